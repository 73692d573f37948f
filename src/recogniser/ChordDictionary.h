#pragma once

#include <string>
#include <vector>

namespace Recogniser
{
// 18 chord types on 12 roots (index 12 t + r, root pitch class r counted
// from A) and "N" last.
constexpr int chordCount = 217;
constexpr int noChordIndex = chordCount - 1;

// Builds the chord vocabulary: appends a 24-value profile per chord (bass
// part then treble part, root-mean-square 1, "N" 1 + boostN) to profiles and
// its MIDI notes to noteLists, and returns the labels. harteSyntax 1 selects
// the Harte suffixes; any non-zero value selects the Harte slash names.
std::vector<std::string> chordDictionary (std::vector<float>* profiles,
                                          std::vector<std::vector<int>>* noteLists,
                                          float boostN,
                                          float harteSyntax);
} // namespace Recogniser
