#pragma once

// A program started with standard output or error closed (`>&-`) would hand
// descriptor 1 or 2 to the next file it opens, and its messages would land
// in that file: an analysis, a PDF. Before main() runs, a closed one is
// pointed at /dev/null and remembered, so the command can report it.
namespace StandardStreams
{
    bool outputWasClosed();
}
