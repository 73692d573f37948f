/*
 * Draws chord diagrams onto a canvas that records every rule, disc, box and text, then checks the
 * recorded geometry. For fretted instruments, boardOf() recovers the grid from the recording, and
 * the helpers turn points into string and row numbers that can be compared with the shape. Piano
 * diagrams are checked by finding the key box under each disc. The last tests cover a shape that
 * was not found and the limits every drawing must keep within.
 */
#include "ChartFixtures.h"
#include "chart/ChordDiagram.h"

#include <algorithm>

// Diagrams of shapes written out by hand, so these hold whatever the shape
// search picks. Where things land is read back from the drawing itself: the
// upright rules are the strings, the level ones the frets.
namespace
{
    // Frets and fingers hold one entry per string, with fret -1 for a silent string and 0 for an
    // open one, while notes list only the strings that sound. The chord is "X" on purpose: the
    // tests pass another name to draw(), so a name taken from the shape would show up as wrong
    // text.
    ChordShape fretted (Instrument instrument, std::vector<int> frets, std::vector<int> fingers, std::vector<int> notes)
    {
        ChordShape shape;
        shape.instrument = instrument;
        shape.chord = "X";
        shape.frets = std::move (frets);
        shape.fingers = std::move (fingers);
        shape.notes = std::move (notes);
        return shape;
    }

    // String 0 is the lowest. It is silent here, which is why six frets go with five notes: 48 is
    // the next string, tuned to 45, at fret 3.
    ChordShape guitarC() { return fretted (Instrument::guitar, { -1, 3, 2, 0, 1, 0 }, { 0, 3, 2, 0, 1, 0 }, { 48, 52, 55, 60, 64 }); }

    // The barre runs over strings 0 to 5, both ends included. Finger 1 holds strings 0, 4 and 5 at
    // fret 1, and the other three are pressed higher up.
    ChordShape guitarF()
    {
        auto shape = fretted (Instrument::guitar, { 1, 3, 3, 2, 1, 1 }, { 1, 3, 4, 2, 1, 1 }, { 41, 48, 53, 57, 60, 65 });
        shape.barreFret = 1;
        shape.barreFrom = 0;
        shape.barreTo = 5;
        return shape;
    }

    // D as the A shape barred at the fifth fret: the diagram starts there.
    ChordShape guitarDAtFive()
    {
        // The barre begins at string 1 because string 0 is silent. With fret 5 in the first row,
        // fret 7 falls in row 7 - 5 + 1 = 3.
        auto shape = fretted (Instrument::guitar, { -1, 5, 7, 7, 7, 5 }, { 0, 1, 2, 3, 4, 1 }, { 50, 57, 62, 66, 69 });
        shape.barreFret = 5;
        shape.barreFrom = 1;
        shape.barreTo = 5;
        return shape;
    }

    // Frets and fingers stay empty, as a keyboard is drawn from the notes alone.
    ChordShape piano (std::vector<int> notes)
    {
        ChordShape shape;
        shape.instrument = Instrument::piano;
        shape.chord = "X";
        shape.notes = std::move (notes);
        return shape;
    }

    // The string a point lies on, or -1.
    int stringAt (const Board& board, double x)
    {
        // Positions are computed in floating point, so a hundredth of a point is allowed either
        // way.
        for (size_t s = 0; s < board.strings.size(); ++s)
            if (std::abs (board.strings[s] - x) < 0.01)
                return (int) s;
        return -1;
    }

    // The fret space a point lies in counted from 1 below the top line, or -1.
    int rowAt (const Board& board, double y)
    {
        // Both comparisons are strict: a point exactly on a fret line belongs to no row and gives
        // -1, as does one above the grid.
        for (size_t f = 1; f < board.frets.size(); ++f)
            if (board.frets[f - 1] < y && y < board.frets[f])
                return (int) f;
        return -1;
    }

    // A misplaced dot keeps its -1 here, so it shows up as a mismatch instead of being dropped.
    // The ordering, by string and then row, is what lets the marks be sorted.
    struct Mark
    {
        int string, row;
        bool operator== (const Mark& o) const { return string == o.string && row == o.row; }
        bool operator< (const Mark& o) const { return std::tie (string, row) < std::tie (o.string, o.row); }
    };

    // Where the filled dots are, as (string, fret row).
    std::vector<Mark> dots (const RecordingCanvas& canvas, const Board& board)
    {
        std::vector<Mark> marks;
        for (const auto& d : canvas.discs)
            if (d.filled)
                marks.push_back ({ stringAt (board, d.x), rowAt (board, d.y) });
        // Sorted so that the comparison does not depend on the order of drawing.
        std::sort (marks.begin(), marks.end());
        return marks;
    }

    // The strings with a ring above them, and those with a cross (a pair of rules above the grid).
    std::vector<int> rings (const RecordingCanvas& canvas, const Board& board)
    {
        std::vector<int> strings;
        // An open string is told from a pressed one by two things: its disc is only outlined, and
        // it lies above the top line.
        for (const auto& d : canvas.discs)
            if (! d.filled && d.y < board.frets.front())
                strings.push_back (stringAt (board, d.x));
        std::sort (strings.begin(), strings.end());
        return strings;
    }

    std::vector<int> crosses (const RecordingCanvas& canvas, const Board& board)
    {
        std::vector<int> strings;
        // Only slanting rules count, since strings and frets are upright or level. The middle of a
        // stroke lies on the string that it crosses out.
        for (const auto& r : canvas.rules)
            if (r.x1 != r.x2 && r.y1 != r.y2 && r.y1 < board.frets.front() && r.y2 < board.frets.front())
                strings.push_back (stringAt (board, (r.x1 + r.x2) / 2));
        std::sort (strings.begin(), strings.end());
        // The two strokes of a cross share a centre and give the same string twice. Equal entries
        // must be neighbours for unique() to merge them, hence the sort first.
        strings.erase (std::unique (strings.begin(), strings.end()), strings.end());
        return strings;
    }

    // Finger numbers are written in the paper's colour on top of the filled marks, which sets them
    // apart from the name and the base fret. They come back in the order drawn.
    juce::StringArray paperTexts (const RecordingCanvas& canvas)
    {
        juce::StringArray numbers;
        for (const auto& t : canvas.texts)
            if (t.ink == ChartInk::paper)
                numbers.add (t.text);
        return numbers;
    }
}

TEST (ChordDiagram, OpenShapeMarksEachStringWhereItIsPlayed)
{
    struct Case
    {
        const char* what;
        ChordShape shape;
        size_t strings;
        std::vector<Mark> dots;
        std::vector<int> rings, crosses;
        juce::StringArray fingers;   // in string order
    };
    // In the guitar C, frets -1, 3, 2, 0, 1, 0 give dots at (1, 3), (2, 2) and (4, 1), rings over
    // strings 3 and 5 and a cross over string 0. The ukulele has four strings and no silent one,
    // so its list of crosses is empty.
    const Case cases[] = {
        { "guitar C", guitarC(), 6, { { 1, 3 }, { 2, 2 }, { 4, 1 } }, { 3, 5 }, { 0 }, { "3", "2", "1" } },
        { "ukulele C", fretted (Instrument::ukulele, { 0, 0, 0, 3 }, { 0, 0, 0, 3 }, { 67, 60, 64, 72 }), 4,
          { { 3, 3 } }, { 0, 1, 2 }, {}, { "3" } },
        { "guitar D", fretted (Instrument::guitar, { -1, -1, 0, 2, 3, 2 }, { 0, 0, 0, 1, 3, 2 }, { 50, 57, 62, 66 }), 6,
          { { 3, 2 }, { 4, 3 }, { 5, 2 } }, { 2 }, { 0, 1 }, { "1", "3", "2" } },
    };

    for (const auto& c : cases)
    {
        RecordingCanvas canvas;
        // The origin is away from zero, so a drawing that ignores x or y cannot pass by luck where
        // the limits are checked.
        ChordDiagram::draw (c.shape, "C", canvas, 10, 20, 100);
        const auto board = boardOf (canvas);
        ASSERT_EQ (board.strings.size(), c.strings) << c.what;
        ASSERT_EQ (board.frets.size(), 6u) << c.what << ": the nut's line and five frets";

        EXPECT_EQ (dots (canvas, board), c.dots) << c.what;
        EXPECT_EQ (rings (canvas, board), c.rings) << c.what;
        EXPECT_EQ (crosses (canvas, board), c.crosses) << c.what;
        // This list is not sorted, so the numbers must also be drawn from the lowest string
        // upwards.
        EXPECT_EQ (paperTexts (canvas), c.fingers) << c.what;
        EXPECT_TRUE (canvas.boxes.empty()) << c.what << ": no barre";

        // From the nut: the top line is the thick one, and no base fret number.
        EXPECT_GT (board.fretWidths.front(), 2 * board.fretWidths.back()) << c.what;
        const auto* name = canvas.find ("C");
        ASSERT_NE (name, nullptr) << c.what;
        EXPECT_TRUE (name->bold);
        // A text's y is its top, so adding the size gives roughly its lower edge.
        EXPECT_LT (name->y + name->size, board.frets.front()) << c.what << ": the name stands above the grid";
        // Comparing addresses exempts that one name only; a second text saying the same would
        // still count as stray.
        for (const auto& t : canvas.texts)
            EXPECT_TRUE (t.ink == ChartInk::paper || &t == name) << c.what << ": stray text " << t.text;
    }
}

TEST (ChordDiagram, BarreIsOneBarAcrossItsStrings)
{
    RecordingCanvas canvas;
    ChordDiagram::draw (guitarF(), "F", canvas, 0, 0, 80);
    const auto board = boardOf (canvas);
    ASSERT_EQ (board.strings.size(), 6u);

    // In a fretted diagram the barre is the only box, so a single entry means it was drawn in one
    // piece.
    ASSERT_EQ (canvas.boxes.size(), 1u);
    const auto& bar = canvas.boxes[0];
    EXPECT_TRUE (bar.filled);
    // The bar has to reach past the outer strings on both sides, not stop on them.
    EXPECT_LT (bar.x, board.strings[0]);
    EXPECT_GT (bar.x + bar.width, board.strings[5]);
    EXPECT_EQ (rowAt (board, bar.y + bar.height / 2), 1);
    // A corner radius of half the height makes the ends full half circles.
    EXPECT_DOUBLE_EQ (bar.cornerRadius, bar.height / 2);

    // The fingers off the barre keep their dots; the strings under it have none.
    EXPECT_EQ (dots (canvas, board), (std::vector<Mark> { { 1, 3 }, { 2, 3 }, { 3, 2 } }));
    // The barre is numbered once although finger 1 holds three strings; one number per string
    // would read "1 3 4 2 1 1".
    EXPECT_EQ (paperTexts (canvas).joinIntoString (" "), "1 3 4 2");
    EXPECT_TRUE (rings (canvas, board).empty());
    EXPECT_TRUE (crosses (canvas, board).empty());
}

// Up the neck the grid starts at the shape's base fret, named beside its
// first row, and the nut's thick line is gone.
TEST (ChordDiagram, HighShapeShowsItsBaseFret)
{
    const auto shape = guitarDAtFive();
    ASSERT_EQ (shape.baseFret(), 5);

    RecordingCanvas canvas;
    ChordDiagram::draw (shape, "D", canvas, 0, 0, 120);
    const auto board = boardOf (canvas);

    // The fingers of this shape go up to 4 only, so a "5" can be nothing but the base fret.
    const auto* label = canvas.find ("5");
    ASSERT_NE (label, nullptr);
    EXPECT_LT (label->x, board.strings.front());
    // Six tenths of the size below the text's top is about the middle of the digit, and that point
    // must lie in the first row.
    EXPECT_EQ (rowAt (board, label->y + label->size * 0.6), 1);
    EXPECT_EQ (board.fretWidths.front(), board.fretWidths.back());

    ASSERT_EQ (canvas.boxes.size(), 1u);
    // The left end must fall between strings 0 and 1: past the first string that is held, but
    // clear of the silent one.
    EXPECT_LT (canvas.boxes[0].x, board.strings[1]);
    EXPECT_GT (canvas.boxes[0].x, board.strings[0]);
    EXPECT_GT (canvas.boxes[0].x + canvas.boxes[0].width, board.strings[5]);
    EXPECT_EQ (rowAt (board, canvas.boxes[0].y + canvas.boxes[0].height / 2), 1);
    // All three dots come from fret 7, which is row 3 when the grid starts at fret 5.
    EXPECT_EQ (dots (canvas, board), (std::vector<Mark> { { 2, 3 }, { 3, 3 }, { 4, 3 } }));
    EXPECT_EQ (crosses (canvas, board), std::vector<int> { 0 });
}

TEST (ChordDiagram, PianoMarksThePressedKeys)
{
    struct Case
    {
        std::vector<int> notes;
        std::vector<int> whiteKeys;   // pressed white keys, counted from the first C shown
        int blackKeys;
        size_t octaves;
    };
    // White keys are numbered from the C at or below the lowest note, seven to an octave. In the
    // last case the keys start at C3, note 48, so 53 is key 3, 65 is key 7 + 3 = 10 and 72 is key
    // 14. Two octaves end at key 13, so a third is needed; 61 and 68 are the two black ones.
    const Case cases[] = {
        { { 60, 64, 67 }, { 0, 2, 4 }, 0, 2 },              // C E G from middle C
        { { 62, 66, 69 }, { 1, 5 }, 1, 2 },                 // D F# A: F# is black
        { { 55, 59, 62, 65 }, { 4, 6, 8, 10 }, 0, 2 },      // G7 from G3: the keys start at C3
        { { 53, 61, 65, 68, 72 }, { 3, 10, 14 }, 2, 3 },    // Dbmaj7/F from F3 up to C5: a third octave
    };

    for (const auto& c : cases)
    {
        RecordingCanvas canvas;
        const double width = 140, x = 5, y = 7;
        ChordDiagram::draw (piano (c.notes), "P", canvas, x, y, width);

        // The keys: fourteen white boxes outlined and ten black ones, filled.
        std::vector<RecordingCanvas::Box> white, black;
        for (const auto& b : canvas.boxes)
        {
            // An outlined box is a white key and a box filled with the text ink a black one. A box
            // filled with another ink joins neither list.
            if (! b.filled)
                white.push_back (b);
            else if (b.ink == ChartInk::text)
                black.push_back (b);
        }
        ASSERT_EQ (white.size(), 7 * c.octaves);
        ASSERT_EQ (black.size(), 5 * c.octaves);
        // From left to right, so that an index in the list is the key's number counted from the
        // first C.
        std::sort (white.begin(), white.end(), [] (auto& a, auto& b) { return a.x < b.x; });

        std::vector<int> whites;
        int blacks = 0;
        for (const auto& d : canvas.discs)
        {
            ASSERT_TRUE (d.filled);
            EXPECT_EQ (d.ink, ChartInk::accent);
            // Black keys are tried first because they lie over the white ones: a disc on a black
            // key is also inside a white key's box, and without the early continue it would be
            // counted twice.
            const auto onBlack = std::find_if (black.begin(), black.end(), [&d] (auto& b)
                                               { return b.x < d.x && d.x < b.x + b.width && d.y < b.y + b.height; });
            if (onBlack != black.end())
            {
                ++blacks;
                continue;
            }
            for (size_t k = 0; k < white.size(); ++k)
                if (white[k].x < d.x && d.x < white[k].x + white[k].width && d.y < white[k].y + white[k].height)
                    whites.push_back ((int) k);
        }
        std::sort (whites.begin(), whites.end());
        EXPECT_EQ (whites, c.whiteKeys) << c.notes[0];
        EXPECT_EQ (blacks, c.blackKeys) << c.notes[0];
        // Together with the two counts above, this catches a note drawn twice or left out.
        EXPECT_EQ (canvas.discs.size(), c.notes.size()) << c.notes[0] << ": every note marked once";
        // A third octave makes the keys narrower, not the keyboard wider: the same 140 points hold
        // 14 white keys or 21.
        EXPECT_NEAR (white.back().x + white.back().width, x + width, 1e-9) << "the keyboard keeps its width";
    }
}

TEST (ChordDiagram, ShapeNotFoundShowsTheNameAndSaysSo)
{
    for (auto instrument : { Instrument::guitar, Instrument::ukulele, Instrument::piano })
    {
        // Without frets and notes the shape counts as not found. Name and message must still
        // appear, but no part of a grid or keyboard.
        ChordShape none;
        none.instrument = instrument;
        RecordingCanvas canvas;
        ChordDiagram::draw (none, "C13b9#11", canvas, 0, 0, 100);
        EXPECT_NE (canvas.find ("C13b9#11"), nullptr);
        EXPECT_NE (canvas.find (utf8 ("无指型")), nullptr);
        EXPECT_TRUE (canvas.discs.empty() && canvas.boxes.empty() && canvas.rules.empty());
    }
}

// Everything a diagram draws stays inside its width and its height, at the
// sizes of the printed chart and of the window.
TEST (ChordDiagram, DrawingStaysInsideItsBox)
{
    // Chosen for their extremes: open strings, a full barre, a base fret label beside the grid,
    // four strings instead of six, and keyboards of two and three octaves.
    const ChordShape shapes[] = { guitarC(), guitarF(), guitarDAtFive(),
                                  fretted (Instrument::ukulele, { 0, 0, 0, 3 }, { 0, 0, 0, 3 }, { 67, 60, 64, 72 }),
                                  piano ({ 60, 64, 67 }), piano ({ 59, 62, 66, 69 }), piano ({ 53, 61, 65, 68, 72 }) };
    for (const double width : { 60.0, 120.0, 200.0 })
        for (const auto& shape : shapes)
        {
            const double x = 30, y = 50;
            // The height follows from the instrument and the width alone, so a caller can reserve
            // the room before it has a shape to draw.
            const double height = ChordDiagram::height (shape.instrument, width);
            // Keeps the box check below meaningful, as a hugely overstated height would let any
            // drawing pass. At width 60 a fretted diagram must be between 48 and 120 high, and a
            // keyboard more than 18.
            ASSERT_GT (height, width * (shape.instrument == Instrument::piano ? 0.3 : 0.8));
            ASSERT_LT (height, width * 2.0);

            RecordingCanvas canvas;
            ChordDiagram::draw (shape, "Am", canvas, x, y, width);
            // The hundredth of a point on each side absorbs rounding where something is drawn
            // right along the edge.
            const auto inside = [&] (double left, double top, double right, double bottom)
            { return left >= x - 0.01 && right <= x + width + 0.01 && top >= y - 0.01 && bottom <= y + height + 0.01; };
            const auto what = juce::String (ChordShapes::word (shape.instrument)) + " " + shape.text() + " at "
                            + juce::String (width);

            // A rule may be recorded from either end, so its corners are put in order first.
            for (const auto& r : canvas.rules)
                EXPECT_TRUE (inside (std::min (r.x1, r.x2), std::min (r.y1, r.y2), std::max (r.x1, r.x2), std::max (r.y1, r.y2)))
                    << what;
            // The radius is included, since a disc centred inside the box could still stick out of
            // it.
            for (const auto& d : canvas.discs)
                EXPECT_TRUE (inside (d.x - d.radius, d.y - d.radius, d.x + d.radius, d.y + d.radius)) << what;
            for (const auto& b : canvas.boxes)
                EXPECT_TRUE (inside (b.x, b.y, b.x + b.width, b.y + b.height)) << what;
            // A text is tested by its x alone, without a width, and by a line height of 1.2 times
            // its size.
            for (const auto& t : canvas.texts)
                EXPECT_TRUE (inside (t.x, t.y, t.x, t.y + t.size * 1.2)) << what << " " << t.text;

            // Legible: the name at least 8 points, finger numbers at least 3.5.
            EXPECT_GE (canvas.find ("Am")->size, 8.0) << what;
            for (const auto& t : canvas.texts)
                EXPECT_TRUE (t.ink != ChartInk::paper || t.size >= 3.5) << what << " finger at " << t.size;
        }
}
