#pragma once

#include "cli/CliOptions.h"

#include <iosfwd>

// `vorla-chord --shape CHORD`: one chord's shape as one line, for a quick
// look-up from a terminal or a script.
namespace CliShape
{
    // The shape's line on `out` and 0; a chord that cannot be read, "N" (2)
    // or one with no shape on the instrument (1): the reason on `err`.
    int run (const CliOptions::Options& options, std::ostream& out, std::ostream& err);
}
