#include "document/CapoAdvice.h"

namespace CapoAdvice
{
std::vector<Suggestion> rank (const ChordDocument&, int, Instrument) { return {}; }
}
