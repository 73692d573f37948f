#include "ChartFixtures.h"
#include "ChartReaders.h"
#include "chart/ChartBackEnd.h"

#include <sys/wait.h>
#include <unistd.h>
#include <ctime>

namespace
{
    ChordDocument moonSong()
    {
        auto document = songOf ({ "C", "E7/G#", "Am", "C7", "F", "G", "C" }, 4);
        document.title = utf8 ("月亮代表我的心");
        document.artist = utf8 ("邓丽君");
        document.bpm = 72;
        document.lyrics = { lyric (0.5, utf8 ("你问我爱你有多深")),
                            lyric (8.2, utf8 ("我爱你有几分")),
                            lyric (16.1, utf8 ("我的情也真")),
                            lyric (-1, utf8 ("尾声轻轻唱")) };
        return document;
    }

    struct TemporaryFolder
    {
        juce::File folder = juce::File::createTempFile ("chart");
        TemporaryFolder() { folder.createDirectory(); }
        ~TemporaryFolder()
        {
            folder.setReadOnly (false, true);
            folder.deleteRecursively();
        }
    };

    // Whether `parts` appear in `text` in this order; spaces do not count
    // (the reader spaces text by its positions).
    bool inOrder (const juce::String& laidOut, const juce::StringArray& parts)
    {
        const auto text = laidOut.removeCharacters (" ");
        int from = 0;
        for (auto part : parts)
        {
            part = part.removeCharacters (" ");
            const auto at = text.indexOf (from, part);
            if (at < 0)
                return false;
            from = at + part.length();
        }
        return true;
    }
}

TEST (ChartPdf, ReadsBackAsA4WithEmbeddedSubsetsAndTheTextInOrder)
{
    TemporaryFolder temp;
    const auto file = temp.folder.getChildFile (utf8 ("月亮.pdf"));
    auto document = moonSong();
    document.capoFret = 2;   // shapes two semitones down: C → Bb, E7/G# → D7/F#

    juce::String error ("untouched");
    ASSERT_TRUE (ChordChart::writePdf (document, file, 0, error));
    EXPECT_EQ (error, "untouched");

    const auto info = readPdf ("pdfinfo", file);
    EXPECT_TRUE (info.contains ("595 x 842 pts (A4)")) << info;
    EXPECT_EQ (pdfPages (file), ChordChart::pageCount (document, 0));
    EXPECT_TRUE (info.contains (utf8 ("月亮代表我的心"))) << info;   // the document's title

    // Both faces, each embedded as a subset (name prefixed with six letters and "+").
    const auto fonts = juce::StringArray::fromLines (readPdf ("pdffonts", file));
    for (const auto* face : { "NotoSansCJK", "-Bold" })
    {
        bool found = false;
        for (const auto& line : fonts)
        {
            auto columns = juce::StringArray::fromTokens (line, " ", "");
            columns.removeEmptyStrings();
            if (line.contains ("NotoSansCJK") && line.contains (face) && columns[0].indexOfChar ('+') == 6)
            {
                found = true;
                // Columns from the right: object id, generation, uni, sub, emb.
                const auto n = columns.size();
                EXPECT_EQ (columns[n - 5], "yes") << line;   // embedded
                EXPECT_EQ (columns[n - 4], "yes") << line;   // subset
            }
        }
        EXPECT_TRUE (found) << face << "\n" << fonts.joinIntoString ("\n");
    }
    bool regular = false;
    for (const auto& line : fonts)
        regular = regular || (line.contains ("NotoSansCJK") && line.contains ("-Regular"));
    EXPECT_TRUE (regular) << fonts.joinIntoString ("\n");

    const auto text = readPdf ("pdftotext", file);
    EXPECT_TRUE (inOrder (text, { utf8 ("月亮代表我的心"), utf8 ("邓丽君"), "VORLA / CHORD CHART",
                                  utf8 ("起止时间"), "Bb", utf8 ("你问我爱你有多深"), "D7/F#",
                                  "Gm", utf8 ("我爱你有几分"), "Bb7", "Eb", utf8 ("我的情也真"), "F",
                                  utf8 ("歌词（未标记时间，不自动对齐和弦）"), utf8 ("尾声轻轻唱"),
                                  utf8 ("和声骨架 / 请试听校对；歌词由使用者添加。"), "1 / 1" }))
        << text;
}

TEST (ChartPdf, EveryPageOfALongChartIsWritten)
{
    juce::StringArray labels;
    for (int i = 0; i < 40; ++i)
        labels.add (i % 2 == 0 ? "Am" : "Dm");
    auto document = songOf (labels, 2);
    for (int i = 0; i < 40; ++i)
        document.lyrics.add (lyric (i * 2.0, utf8 ("第") + juce::String (i + 1) + utf8 ("句")));

    TemporaryFolder temp;
    const auto file = temp.folder.getChildFile ("long.pdf");
    juce::String error;
    ASSERT_TRUE (ChordChart::writePdf (document, file, 0, error)) << error;

    const auto pages = ChordChart::pageCount (document, 0);
    EXPECT_EQ (pages, 3);   // rows of 38 points, 16 a page
    EXPECT_EQ (pdfPages (file), pages);

    const auto text = readPdf ("pdftotext", file);
    EXPECT_TRUE (inOrder (text, { utf8 ("第1句"), "1 / 3", utf8 ("第17句"), "2 / 3", utf8 ("第40句"), "3 / 3" })) << text;
}

// A folder the user cannot write to: the message, and the chart already
// there stays as it was. Root may write anywhere, so the write runs in a
// child process that gives its rights up first.
TEST (ChartPdf, UnwritableFolderGivesTheMessageAndKeepsTheOldFile)
{
    TemporaryFolder temp;
    const auto folder = temp.folder.getChildFile ("locked");
    ASSERT_TRUE (folder.createDirectory());
    const auto file = folder.getChildFile ("chart.pdf");
    ASSERT_TRUE (file.replaceWithText ("old chart"));
    ASSERT_EQ (::chmod (temp.folder.getFullPathName().toRawUTF8(), 0755), 0);
    ASSERT_EQ (::chmod (folder.getFullPathName().toRawUTF8(), 0555), 0);
    ASSERT_EQ (::chmod (file.getFullPathName().toRawUTF8(), 0444), 0);

    const auto document = moonSong();
    ChordChart::layout (document, 0);   // fonts loaded before the fork

    int pipeEnds[2];
    ASSERT_EQ (::pipe (pipeEnds), 0);
    const auto child = ::fork();
    ASSERT_GE (child, 0);
    if (child == 0)
    {
        ::close (pipeEnds[0]);
        if (::geteuid() == 0 && (::setgid (65534) != 0 || ::setuid (65534) != 0))
            ::_exit (2);
        juce::String error;
        const bool written = ChordChart::writePdf (document, file, 0, error);
        const auto report = juce::String (written ? "written" : "refused") + "\n" + error;
        const auto bytes = report.toStdString();
        const auto sent = ::write (pipeEnds[1], bytes.data(), bytes.size());
        ::_exit (sent == (ssize_t) bytes.size() ? 0 : 3);
    }

    ::close (pipeEnds[1]);
    std::string report;
    char buffer[512];
    for (ssize_t n; (n = ::read (pipeEnds[0], buffer, sizeof buffer)) > 0;)
        report.append (buffer, (size_t) n);
    ::close (pipeEnds[0]);
    int status = 0;
    ::waitpid (child, &status, 0);
    ASSERT_TRUE (WIFEXITED (status) && WEXITSTATUS (status) == 0) << "child status " << status;

    EXPECT_EQ (juce::String::fromUTF8 (report.c_str()), "refused\n" + utf8 ("无法创建PDF，请检查目录写权限。"));
    EXPECT_EQ (file.loadFileAsString(), "old chart");
    // Nothing left behind, not even a hidden temporary file.
    EXPECT_EQ (folder.findChildFiles (juce::File::findFilesAndDirectories, false, "*"), juce::Array<juce::File> { file });
}

TEST (ChartPdf, MissingFolderGivesTheMessage)
{
    TemporaryFolder temp;
    juce::String error;
    EXPECT_FALSE (ChordChart::writePdf (moonSong(), temp.folder.getChildFile ("gone/chart.pdf"), 0, error));
    EXPECT_EQ (error, utf8 ("无法创建PDF，请检查目录写权限。"));
    EXPECT_FALSE (temp.folder.getChildFile ("gone").exists());
}

// An existing chart is replaced whole by the new one.
TEST (ChartPdf, ReplacesAnEarlierChart)
{
    TemporaryFolder temp;
    const auto file = temp.folder.getChildFile ("chart.pdf");
    ASSERT_TRUE (file.replaceWithText ("old chart"));

    juce::String error;
    ASSERT_TRUE (ChordChart::writePdf (moonSong(), file, 0, error)) << error;
    EXPECT_TRUE (file.loadFileAsString().startsWith ("%PDF-"));
    EXPECT_EQ (temp.folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 1);
}

// With SOURCE_DATE_EPOCH set, the same song gives the same bytes on every
// run, dated as asked; without it the chart carries the time it was made.
TEST (ChartPdf, SourceDateEpochMakesTheFileReproducible)
{
    TemporaryFolder temp;
    const auto first = temp.folder.getChildFile ("first.pdf"), second = temp.folder.getChildFile ("second.pdf");
    juce::String error;

    ::setenv ("SOURCE_DATE_EPOCH", "1700000000", 1);
    ASSERT_TRUE (ChordChart::writePdf (moonSong(), first, 0, error)) << error;
    // The second run in a later second of the clock, so that a date taken
    // from the clock would differ.
    const auto firstSecond = std::time (nullptr);
    while (std::time (nullptr) == firstSecond)
        juce::Thread::sleep (10);
    ASSERT_TRUE (ChordChart::writePdf (moonSong(), second, 0, error)) << error;
    ::unsetenv ("SOURCE_DATE_EPOCH");

    juce::MemoryBlock a, b;
    ASSERT_TRUE (first.loadFileAsData (a) && second.loadFileAsData (b));
    EXPECT_TRUE (a == b) << "two runs, one second apart, differ";
    const std::string bytes (static_cast<const char*> (a.getData()), a.getSize());
    EXPECT_NE (bytes.find ("/CreationDate (D:20231114221320"), std::string::npos) << "the date of 1700000000 (UTC)";
}

namespace
{
    ChordDocument sevenths()
    {
        auto document = songOf ({ "C", "Dm7", "G7", "Cmaj7", "Dm7", "E7/G#", "Am" }, 4);
        document.title = utf8 ("七和弦");
        document.lyrics = { lyric (0.5, utf8 ("第一句歌词")), lyric (4.5, utf8 ("第二句歌词")) };
        return document;
    }
}

// The diagrams' names come in order after the header and before the table.
TEST (ChartPdf, DiagramsOpenTheFirstPageBeforeTheTable)
{
    TemporaryFolder temp;
    const auto file = temp.folder.getChildFile ("diagrams.pdf");
    const auto document = sevenths();
    const ChordChart::Diagrams diagrams { true, Instrument::guitar };

    juce::String error;
    ASSERT_TRUE (ChordChart::writePdf (document, file, 0, error, diagrams)) << error;
    EXPECT_EQ (pdfPages (file), ChordChart::pageCount (document, 0, diagrams));

    const auto text = readPdf ("pdftotext", file);
    EXPECT_TRUE (inOrder (text, { "VORLA / CHORD CHART", utf8 ("指型"), "C", "Dm7", "G7", "Cmaj7", "E7/G#", "Am",
                                  utf8 ("起止时间"), "C", utf8 ("第一句歌词"), "Dm7", utf8 ("第二句歌词"), "G7" }))
        << text;
    // Each chord has one diagram: Dm7 comes twice in the table, three times in all.
    int count = 0;
    for (int at = text.indexOf ("Dm7"); at >= 0; at = text.indexOf (at + 1, "Dm7"))
        ++count;
    EXPECT_EQ (count, 3) << text;

    // Without diagrams the table follows the header straight away.
    ASSERT_TRUE (ChordChart::writePdf (document, file, 0, error)) << error;
    EXPECT_FALSE (inOrder (readPdf ("pdftotext", file), { utf8 ("指型"), "Cmaj7", "E7/G#", utf8 ("起止时间") }));
}

// Rendered, the guitar C's diagram is inked where its fingers go and blank
// beside the open strings. Its strings and frets are found by drawing the
// same page on the recording canvas.
TEST (ChartPdf, GuitarDiagramIsInkedWhereTheFingersGo)
{
    TemporaryFolder temp;
    const auto file = temp.folder.getChildFile ("c.pdf");
    const auto document = sevenths();
    const ChordChart::Diagrams diagrams { true, Instrument::guitar };
    ASSERT_EQ (ChordShapes::shape ("C", Instrument::guitar).text(), "x32010");

    juce::String error;
    ASSERT_TRUE (ChordChart::writePdf (document, file, 0, error, diagrams)) << error;
    const auto pages = ChordChart::layout (document, 0, diagrams);
    RecordingCanvas canvas;
    ChordChart::draw (pages, 0, canvas, ChartBackEnd::typesetter());
    const double top = 128, width = ChordChart::diagramWidth (Instrument::guitar);
    const auto board = boardOf (canvas, 40, top, 40 + width, top + pages.pages[0][0].height);
    ASSERT_EQ (board.strings.size(), 6u);
    ASSERT_EQ (board.frets.size(), 6u);

    const auto page = renderPage (file, 1, 288);
    ASSERT_GT (page.width, 0) << "pdftoppm failed";

    // Beside the string, clear of the finger number written in the dot.
    const double aside = (board.strings[1] - board.strings[0]) * 0.22;
    const auto shade = [&] (int string, int row)
    { return page.shadeAt (board.strings[(size_t) string] + aside, (board.frets[(size_t) row - 1] + board.frets[(size_t) row]) / 2, 0.35); };

    const int fretted[][2] = { { 1, 3 }, { 2, 2 }, { 4, 1 } };
    for (const auto& f : fretted)
        EXPECT_LT (shade (f[0], f[1]), 100) << "string " << f[0] << " fret " << f[1];
    for (const int open : { 3, 5 })
        for (int row = 1; row <= 5; ++row)
            EXPECT_GT (shade (open, row), 200) << "open string " << open << " fret " << row;
    // And the fretted strings are blank at the frets they do not press.
    for (const auto& f : fretted)
        for (int row = 1; row <= 5; ++row)
            if (row != f[1])
                EXPECT_GT (shade (f[0], row), 200) << "string " << f[0] << " fret " << row;
}
