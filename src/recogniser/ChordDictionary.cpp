/*
 * Expands a table of chord types over the twelve roots into three lists that run in step: labels,
 * note profiles and MIDI notes. Each type is turned into interval masks, which are then rotated to
 * each root. "N" is added after all the chords, and a final pass scales the profiles and writes
 * them out flat, so chord c begins at value 24 c. The position in the lists is the chord's only
 * identity.
 */
#include "recogniser/ChordDictionary.h"

#include <cmath>

namespace Recogniser
{
namespace
{
// Intervals are semitones from 0 to 11, since they index twelve-value masks. An empty bass list
// leaves the bass open. The two suffixes are for the plain and the Harte spelling.
struct ChordType
{
    std::vector<int> bass;   // intervals above the root sounding in the bass
    std::vector<int> treble; // intervals above the root sounding above it
    const char* plainSuffix;
    const char* harteSuffix;
};

// The row order sets the chord numbers, so moving a row renumbers its chords. Labels are not
// unique: the first two rows both give "A" for root A, once with the root required in the bass and
// once without.
const ChordType chordTypes[18] = {
    { { 0 }, { 0, 4, 7 }, "", "" },
    { {}, { 0, 4, 7 }, "", "" },
    { { 0 }, { 0, 3, 7 }, "m", ":min" },
    { {}, { 0, 3, 7 }, "m", ":min" },
    { { 10 }, { 0, 3, 6, 10 }, "m7b5", ":hdim7" },
    { { 0 }, { 0, 3, 6, 10 }, "m7b5", ":hdim7" },
    { { 0 }, { 0, 4, 7, 9 }, "6", ":maj6" },
    { { 0 }, { 0, 4, 7, 10 }, "7", ":7" },
    { { 0 }, { 0, 4, 7, 11 }, "maj7", ":maj7" },
    { { 0 }, { 0, 3, 7, 10 }, "m7", ":min7" },
    { { 0 }, { 0, 3, 7, 9 }, "m6", ":min6" },
    { { 4 }, { 0, 4, 7 }, "", "" },
    { { 7 }, { 0, 4, 7 }, "", "" },
    { { 0 }, { 0, 3, 6 }, "dim", ":dim" },
    { { 0 }, { 0, 4, 8 }, "aug", ":aug" },
    { { 2 }, { 0, 4, 7 }, "", "" },
    { { 10 }, { 0, 4, 7 }, "", "" },
    { { 4 }, { 0, 4, 7, 10 }, "7", ":7" },
};

const char* const rootNames[12] = { "A", "Bb", "B", "C", "C#", "D", "Eb", "E", "F", "F#", "G", "Ab" };

// By interval above the root; the empty ones never name a bass note.
const char* const harteBassNames[12] = { "", "", "2", "b3", "3", "4", "", "5", "", "6", "b7", "7" };

// Spelled bass notes by root and interval above it.
const char* const plainBassNames[12][12] = {
    { "", "", "B", "C", "C#", "D", "", "E", "", "F#", "G", "G#" },
    { "", "", "C", "Db", "D", "Eb", "", "F", "", "G", "Ab", "A" },
    { "", "", "C#", "D", "D#", "E", "", "F#", "", "G#", "A", "A#" },
    { "", "", "D", "Eb", "E", "F", "", "G", "", "A", "Bb", "B" },
    { "", "", "D#", "E", "E#", "F#", "", "G#", "", "A#", "B", "B#" },
    { "", "", "E", "F", "F#", "G", "", "A", "", "B", "C", "C#" },
    { "", "", "F", "Gb", "G", "Ab", "", "Bb", "", "C", "Db", "D" },
    { "", "", "F#", "G", "G#", "A", "", "B", "", "C#", "D", "D#" },
    { "", "", "G", "Ab", "A", "Bb", "", "C", "", "D", "Eb", "E" },
    { "", "", "G#", "A", "A#", "B", "", "C#", "", "D#", "E", "E#" },
    { "", "", "A", "Bb", "B", "C", "", "D", "", "E", "F", "F#" },
    { "", "", "Bb", "Cb", "C", "Db", "", "Eb", "", "F", "Gb", "G" },
};

std::vector<float> intervalProfile (const std::vector<int>& intervals)
{
    std::vector<float> profile (12, 0.0f);
    for (int interval : intervals)
        profile[(size_t) interval] = 1.0f;
    return profile;
}
} // namespace

std::vector<std::string> chordDictionary (std::vector<float>* profiles,
                                          std::vector<std::vector<int>>* noteLists,
                                          float boostN,
                                          float harteSyntax)
{
    // The two tests differ for values between: 0.5 gives plain suffixes with Harte slash names.
    const bool harteSuffixes = harteSyntax == 1.0f;
    const bool harteBass = harteSyntax != 0.0f; // NaN counts as set

    std::vector<std::string> labels;
    std::vector<std::vector<float>> chordProfiles;
    std::vector<std::vector<int>> chordNotes;

    for (const ChordType& type : chordTypes)
    {
        const std::vector<float> bass = intervalProfile (type.bass);
        const std::vector<float> treble = intervalProfile (type.treble);

        for (int r = 0; r < 12; ++r)
        {
            // Starting at interval 1 leaves a root in the bass without a slash. For root C and
            // bass interval 4 the name is "E" in plain spelling and "3" in Harte's.
            std::string slash;
            for (int k = 1; k < 12; ++k)
                if (bass[(size_t) k] > 0.99f)
                    slash = harteBass ? harteBassNames[k] : plainBassNames[r][k];

            std::vector<int> notes;
            // A type with an open bass still gets its root as a low note, counted up from MIDI 45,
            // an A.
            if (slash.empty())
                notes.push_back (45 + r);
            // j is a pitch class counted from A, and (j - r + 12) % 12 its interval above the
            // root; the 12 keeps it from going negative. For root C (r = 3), A (j = 0) is interval
            // 9.
            for (int j = 0; j < 12; ++j)
                if (bass[(size_t) ((j - r + 12) % 12)] == 1.0f)
                    notes.push_back (45 + j);

            std::vector<float> profile (24, 0.0f);
            for (int j = 0; j < 12; ++j)
            {
                const size_t d = (size_t) ((j - r + 12) % 12);
                // In the bass half a chord's own bass note counts fully and its other notes half,
                // so an inversion scores differently from the root position.
                profile[(size_t) j] = bass[d] == 1.0f ? 1.0f : (treble[d] == 1.0f ? 0.5f : 0.0f);
            }
            for (int j = 0; j < 12; ++j)
            {
                const size_t d = (size_t) ((j - r + 12) % 12);
                profile[(size_t) (12 + j)] = treble[d];
                // Folds the upper notes into the octave from MIDI 63 to 74: j = 0 to 5 become 69
                // to 74, and j = 6 to 11 become 63 to 68.
                if (treble[d] > 0.0f)
                    notes.push_back ((81 + j) - 12 * ((18 + j) / 12));
            }

            std::string label = rootNames[r];
            label += harteSuffixes ? type.harteSuffix : type.plainSuffix;
            if (! slash.empty())
                label += "/" + slash;

            labels.push_back (label);
            chordProfiles.push_back (profile);
            chordNotes.push_back (notes);
        }
    }

    // "N" must be added last: the scaling below knows it by its place, as does noChordIndex. It
    // has an even profile and an empty note list.
    labels.push_back ("N");
    std::vector<float> none (24, 1.0f);
    for (int j = 0; j < 12; ++j)
        none[(size_t) j] = 0.5f;
    chordProfiles.push_back (none);
    chordNotes.emplace_back();

    for (size_t i = 0; i < chordProfiles.size(); ++i)
    {
        std::vector<float>& profile = chordProfiles[i];
        float sum = 0.0f;
        for (float v : profile)
            sum += v * v / 24.0f;
        // Dividing by the root mean square lets chords with many and few notes compete evenly. "N"
        // has rho = sqrt(15 / 24) = 0.79; a boostN of 0.1 lowers that to 0.72, which raises its
        // treble values from 1.26 to 1.39.
        float rho = std::sqrt (sum);
        if (i + 1 == chordProfiles.size())
            rho /= 1.0f + boostN;
        for (float& v : profile)
            v /= rho;
        // Both lists are appended to, so they have to come in empty for chord numbers to match
        // their places.
        profiles->insert (profiles->end(), profile.begin(), profile.end());
    }
    noteLists->insert (noteLists->end(), chordNotes.begin(), chordNotes.end());
    return labels;
}
} // namespace Recogniser
