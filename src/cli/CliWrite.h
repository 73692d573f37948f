#pragma once

#include <string>
#include <vector>

// A song's outputs, all of them or none: each goes to a temporary sibling
// first; only when every one is complete and on disk are they renamed into
// place, and when a rename fails the ones already renamed are put back as
// they were. Paths are bytes, so an output takes its input's name exactly.
// A replaced file keeps its mode (and its owner where the process may set
// it); a new file gets the mode the umask gives.
namespace CliWrite
{
    struct Output
    {
        std::string name;    // one path component
        std::string bytes;
    };

    struct Outcome
    {
        bool ok = true;
        std::string failed;  // the path that could not be written
        int error = 0;       // its errno
    };

    Outcome all (const std::string& folder, const std::vector<Output>& outputs);
}
