#include "cli/CliCommand.h"
#include "cli/CliErrors.h"
#include "cli/CliInputs.h"
#include "cli/CliOptions.h"
#include "cli/CliOutputs.h"
#include "cli/CliPool.h"
#include "cli/CliProgress.h"
#include "cli/CliRecord.h"
#include "cli/CliScratch.h"
#include "cli/CliWrite.h"
#include "cli/RawPath.h"
#include "document/DocumentFile.h"

#include "../TestFileSystem.h"
#include "../document/SongFixture.h"

#include <gtest/gtest.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <functional>
#include <mutex>
#include <optional>
#include <sstream>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>

namespace
{
    juce::String utf8 (const char* text) { return juce::String::fromUTF8 (text); }

    juce::StringArray args (const char* line)
    {
        return juce::StringArray::fromTokens (juce::String ("vorla-chord ") + line, " ", "");
    }

    // A folder of its own for one test, removed afterwards.
    struct Tree
    {
        juce::File root = juce::File::createTempFile ("vorla-cli");
        Tree() { root.createDirectory(); }
        ~Tree() { root.deleteRecursively(); }

        juce::File make (const char* relative, const char* content = "x")
        {
            juce::File f (root.getFullPathName() + "/" + relative);
            f.getParentDirectory().createDirectory();
            f.replaceWithText (content);
            return f;
        }
        juce::String rel (const juce::File& f) const { return f.getRelativePathFrom (root); }
    };
}

//==============================================================================
// The command line is asked for by any of its options, in any order.
TEST (CliCommand, OptionsInAnyOrder)
{
    const juce::File cwd ("/work/songs");
    const auto args = [] (const char* line) { return juce::StringArray::fromTokens (juce::String ("vorla-chord ") + line, " ", ""); };

    const struct { const char* line; bool wanted; const char* files; const char* out; bool midi; const char* error; } cases[] = {
        { "--analyse a.wav",                    true,  "/work/songs/a.wav", "",              false, "" },
        { "--midi --analyse a.wav",             true,  "/work/songs/a.wav", "",              true,  "" },
        { "--out d --analyse a.wav b.mp3",      true,  "/work/songs/a.wav,/work/songs/b.mp3", "/work/songs/d", false, "" },
        { "a.wav --analyse --midi --out=/x",    true,  "/work/songs/a.wav", "/x",            true,  "" },
        { "--analyse ~song.wav --out ./~out",   true,  "/work/songs/~song.wav", "/work/songs/~out", false, "" },
        { "--analyse -- --odd.wav",             true,  "/work/songs/--odd.wav", "",          false, "" },
        { "--analyse a.wav --out --midi",       true,  "", "", false, "--out 缺少值：需要一个目录" },
        { "--analyse a.wav --out",              true,  "", "", false, "--out 缺少值：需要一个目录" },
        { "--analyse a.wav --out=",             true,  "", "", false, "--out 缺少值：需要一个目录" },
        { "--analyse --midi",                   true,  "", "", true,  "没有给出音频文件或目录" },
        { "--midi a.wav",                       true,  "/work/songs/a.wav", "",              true,  "" },
        { "--analyse a.wav --loud",             true,  "", "", false, "未知选项 --loud" },
        { "a.wav",                              false, "/work/songs/a.wav", "",              false, "" },
        { "-- --midi",                          false, "/work/songs/--midi", "",             false, "" },
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (CliCommand::wanted (args (c.line)), c.wanted) << c.line;
        const auto o = CliCommand::parse (args (c.line), cwd);
        EXPECT_EQ (o.error, c.error) << c.line;
        if (o.error.isNotEmpty())
            continue;
        juce::StringArray files;
        for (const auto& f : o.files)
            files.add (f.getFullPathName());
        EXPECT_EQ (files.joinIntoString (","), c.files) << c.line;
        EXPECT_EQ (o.outFolder.getFullPathName(), c.out) << c.line;
        EXPECT_EQ (o.midi, c.midi) << c.line;
    }
}

//==============================================================================
// The new flags, their values, and every way a value can be missing or wrong.
TEST (CliOptions, FlagsValuesAndUsageErrors)
{
    const juce::File cwd ("/work/songs");
    const struct
    {
        const char* line;
        const char* error;      // empty: parses
        int jobs, transpose, capo;
        const char* outputs;    // m p l c j b for midi pdf lab chordpro json beats
    } cases[] = {
        { "--analyse a.wav --midi --pdf --lab --chordpro --json", "", 0, 0, 0, "mplcj" },
        { "a.wav --lab --jobs 3",                 "", 3, 0, 0, "l" },
        { "--beats a.wav --midi",                 "", 0, 0, 0, "mb" },
        { "-j 2 a.wav",                           "", 2, 0, 0, "" },
        { "--jobs=4 a.wav",                       "", 4, 0, 0, "" },
        { "-j3 a.wav",                            "", 3, 0, 0, "" },
        { "a.wav -j0",                            "-j 的值无效：0（应为 1 到 256 的整数）", 0, 0, 0, "" },
        { "a.wav -jx",                            "未知选项 -jx", 0, 0, 0, "" },
        { "--transpose -2 a.wav --capo 3",        "", 0, -2, 3, "" },
        { "--transpose=+5 a.wav",                 "", 0, 5, 0, "" },
        { "a.wav --transpose 24 --capo 0",        "", 0, 24, 0, "" },
        { "a.wav --jobs",                         "--jobs 缺少值：需要同时分析的文件数", 0, 0, 0, "" },
        { "a.wav --jobs --midi",                  "--jobs 缺少值：需要同时分析的文件数", 0, 0, 0, "" },
        { "a.wav -j --midi",                      "-j 缺少值：需要同时分析的文件数", 0, 0, 0, "" },
        { "a.wav --jobs 0",                       "--jobs 的值无效：0（应为 1 到 256 的整数）", 0, 0, 0, "" },
        { "a.wav --jobs two",                     "--jobs 的值无效：two（应为 1 到 256 的整数）", 0, 0, 0, "" },
        { "a.wav --jobs 2.5",                     "--jobs 的值无效：2.5（应为 1 到 256 的整数）", 0, 0, 0, "" },
        { "a.wav --jobs 99999999999",             "--jobs 的值无效：99999999999（应为 1 到 256 的整数）", 0, 0, 0, "" },
        { "a.wav --transpose",                    "--transpose 缺少值：需要半音数", 0, 0, 0, "" },
        { "a.wav --transpose --capo 2",           "--transpose 缺少值：需要半音数", 0, 0, 0, "" },
        { "a.wav --transpose 25",                 "--transpose 的值无效：25（应为 -24 到 24 的整数）", 0, 0, 0, "" },
        { "a.wav --capo -1",                      "--capo 的值无效：-1（应为 0 到 12 的整数）", 0, 0, 0, "" },
        { "a.wav --capo",                         "--capo 缺少值：需要品位", 0, 0, 0, "" },
        { "a.wav --capo=",                        "--capo 缺少值：需要品位", 0, 0, 0, "" },
        { "a.wav --pdff",                         "未知选项 --pdff", 0, 0, 0, "" },
        { "--json --quiet",                       "没有给出音频文件或目录", 0, 0, 0, "" },
    };

    for (const auto& c : cases)
    {
        const auto o = CliOptions::parse (args (c.line), cwd);
        EXPECT_EQ (o.error, utf8 (c.error)) << c.line;
        if (o.error.isNotEmpty())
            continue;
        EXPECT_EQ (o.jobs, c.jobs) << c.line;
        EXPECT_EQ (o.transpose, c.transpose) << c.line;
        EXPECT_EQ (o.capo, c.capo) << c.line;
        juce::String outputs;
        outputs << (o.midi ? "m" : "") << (o.pdf ? "p" : "") << (o.lab ? "l" : "") << (o.chordpro ? "c" : "") << (o.json ? "j" : "")
                << (o.beats ? "b" : "");
        EXPECT_EQ (outputs, c.outputs) << c.line;
        EXPECT_EQ (o.files.size(), 1) << c.line;
    }

    // An empty word (an unset variable) is never the current folder, also after "--".
    for (const auto& line : { juce::StringArray { "vorla-chord", "--analyse", "" },
                              juce::StringArray { "vorla-chord", "a.wav", "", "--lab" },
                              juce::StringArray { "vorla-chord", "--lab", "--", "a.wav", "" } })
    {
        const auto o = CliOptions::parse (line, cwd);
        EXPECT_TRUE (o.error.startsWith (utf8 ("文件或目录参数为空"))) << line.joinIntoString ("|") << ": " << o.error;
    }

    // Any of the command's own flags means the command, but not after "--".
    for (auto* line : { "--pdf a.wav", "a.wav --beats", "a.wav --quiet", "a.wav -j 2", "--force a.wav", "a.wav --capo=2" })
        EXPECT_TRUE (CliOptions::wanted (args (line))) << line;
    for (auto* line : { "a.wav", "-- --pdf", "--verify folder" })
        EXPECT_FALSE (CliOptions::wanted (args (line))) << line;

    EXPECT_EQ (CliOptions::jobsToRun (CliOptions::parse (args ("a.wav"), cwd), 2), 2);
    EXPECT_EQ (CliOptions::jobsToRun (CliOptions::parse (args ("a.wav -j 1"), cwd), 8), 1);
    EXPECT_EQ (CliOptions::jobsToRun (CliOptions::parse (args ("a.wav"), cwd), 0), 1);
}

// The shape look-up, the simplified reading and the chart's diagrams: what
// goes with what, and each bad value named.
TEST (CliOptions, ShapeSimplifyAndDiagrams)
{
    const juce::File cwd ("/work/songs");
    const struct
    {
        const char* line;
        const char* error;       // empty: parses
        const char* shape;       // empty: no look-up
        const char* instrument;  // for --shape
        int capo;
        bool simplify;
        const char* diagrams;    // empty: none
    } cases[] = {
        { "--shape C",                              "", "C", "guitar", 0, false, "" },
        { "--shape=F#m7b5 --instrument ukulele",    "", "F#m7b5", "ukulele", 0, false, "" },
        { "--instrument piano --shape G/B --capo 3", "", "G/B", "piano", 3, false, "" },
        { "--shape C --capo=5 -q",                  "", "C", "guitar", 5, false, "" },
        { "--shape N",                              "", "N", "guitar", 0, false, "" },   // refused when run, not here
        { "--shape",                                "--shape 缺少值：需要一个和弦名，例如 C 或 Am7", "", "", 0, false, "" },
        { "--shape --capo 2",                       "--shape 缺少值：需要一个和弦名，例如 C 或 Am7", "", "", 0, false, "" },
        { "--shape C --instrument banjo",           "--instrument 的值无效：banjo（应为 guitar、ukulele 或 piano）", "", "", 0, false, "" },
        { "--shape C --instrument",                 "--instrument 缺少值：需要 guitar、ukulele 或 piano", "", "", 0, false, "" },
        { "--shape C a.wav",                        "--shape 只查一个和弦的指型，不能与文件或目录同用：/work/songs/a.wav", "", "", 0, false, "" },
        { "--shape C --midi",                       "--shape 只查一个和弦的指型，不能与 --midi 同用", "", "", 0, false, "" },
        { "--analyse --shape C",                    "--shape 只查一个和弦的指型，不能与 --analyse 同用", "", "", 0, false, "" },
        { "--shape C -j4",                          "--shape 只查一个和弦的指型，不能与 -j 同用", "", "", 0, false, "" },
        { "--shape C --out=x",                      "--shape 只查一个和弦的指型，不能与 --out 同用", "", "", 0, false, "" },
        { "--shape C --transpose 2",                "--shape 只查一个和弦的指型，不能与 --transpose 同用", "", "", 0, false, "" },
        { "--shape C --simplify",                   "--shape 只查一个和弦的指型，不能与 --simplify 同用", "", "", 0, false, "" },
        { "--instrument piano a.wav",               "--instrument 只用于 --shape；和弦谱上的和弦图请用 --diagrams", "", "", 0, false, "" },
        { "a.wav --lab --simplify",                 "", "", "", 0, true, "" },
        { "a.wav --pdf --diagrams piano",           "", "", "", 0, false, "piano" },
        { "--diagrams=ukulele --simplify --pdf a.wav", "", "", "", 0, true, "ukulele" },
        { "a.wav --diagrams guitar",                "--diagrams 需要 --pdf：和弦图印在 PDF 和弦谱上", "", "", 0, false, "" },
        { "a.wav --pdf --diagrams",                 "--diagrams 缺少值：需要 guitar、ukulele 或 piano", "", "", 0, false, "" },
        { "a.wav --pdf --diagrams --lab",           "--diagrams 缺少值：需要 guitar、ukulele 或 piano", "", "", 0, false, "" },
        { "a.wav --pdf --diagrams Guitar",          "--diagrams 的值无效：Guitar（应为 guitar、ukulele 或 piano）", "", "", 0, false, "" },
        { "--simplify",                             "没有给出音频文件或目录", "", "", 0, false, "" },
    };

    for (const auto& c : cases)
    {
        const auto o = CliOptions::parse (args (c.line), cwd);
        EXPECT_EQ (o.error, utf8 (c.error)) << c.line;
        if (o.error.isNotEmpty())
            continue;
        EXPECT_EQ (o.shapeWanted, juce::String (c.shape).isNotEmpty()) << c.line;
        EXPECT_EQ (o.shape, c.shape) << c.line;
        if (o.shapeWanted)
        {
            EXPECT_EQ (juce::String (ChordShapes::word (o.instrument)), c.instrument) << c.line;
            EXPECT_TRUE (o.files.isEmpty()) << c.line;
        }
        EXPECT_EQ (o.capo, c.capo) << c.line;
        EXPECT_EQ (o.simplify, c.simplify) << c.line;
        EXPECT_EQ (o.diagrams ? juce::String (ChordShapes::word (o.diagramInstrument)) : juce::String(), c.diagrams) << c.line;
    }

    for (auto* line : { "--shape C", "--simplify a.wav", "a.wav --diagrams=piano", "--instrument piano" })
        EXPECT_TRUE (CliOptions::wanted (args (line))) << line;
}

TEST (CliOptions, HelpNamesEveryFlagWithAnExample)
{
    const auto text = CliOptions::usage();
    for (auto* flag : { "--analyse", "--out", "--midi", "--pdf", "--lab", "--chordpro", "--json", "--beats",
                        "--transpose", "--capo", "--force", "--jobs", "--quiet", "--help", "--simplify", "--diagrams",
                        "--shape", "--instrument", "--files-from", "--null", "--shard", "--index" })
        EXPECT_TRUE (text.contains (juce::String ("  ") + flag)) << flag;
    EXPECT_TRUE (text.contains ("vorla-chord --analyse ~/Music --out ~/Charts --midi --pdf --lab"));
    EXPECT_TRUE (text.contains ("vorla-chord --shape C --capo 3"));
}

//==============================================================================
// Folders are searched name by name in byte order, whatever order the file
// system returns; hidden entries, other files and links back up are left out.
TEST (CliInputs, FoldersInAStableOrderWithTheirRelativeFolders)
{
    Tree t;
    for (auto* name : { "lib/b.mp3", "lib/B.wav", "lib/a/z.flac", "lib/a/y.M4A", "lib/a b/x.aiff", "lib/c.aif",
                        "lib/notes.txt", "lib/.hidden.wav", "lib/.git/k.wav", "lib/song", "other.wav" })
        t.make (name);
    ::symlink (t.root.getFullPathName().toRawUTF8(), (t.root.getFullPathName() + "/lib/loop").toRawUTF8());
    const auto lib = t.root.getChildFile ("lib");

    const auto inputs = CliInputs::discover ({ lib, t.root.getChildFile ("other.wav"), lib.getChildFile ("b.mp3"),
                                                 t.root.getChildFile ("missing.wav") });
    juce::StringArray seen;
    for (const auto& in : inputs)
        seen.add (t.rel (juce::File (in.shown())) + "|" + juce::String (in.relativeFolder) + "|"
                  + (in.problem.isEmpty() ? "" : "problem") + (in.sameFileAs >= 0 ? "same as " + juce::String (in.sameFileAs) : ""));

    // The song named again is kept, pointing at its first name.
    EXPECT_EQ (seen.joinIntoString (" "),
               "lib/B.wav|| lib/a/y.M4A|a| lib/a/z.flac|a| lib/a b/x.aiff|a b| lib/b.mp3|| lib/c.aif|| "
               "other.wav|| lib/b.mp3||same as 4 missing.wav||problem");

    // The cause of a missing argument is the system's.
    EXPECT_EQ (inputs.back().problem, CliErrors::system (ENOENT));

    // A file named on the command line is taken whatever its name; a folder
    // without audio is a problem of its own.
    t.make ("empty/readme.md");
    const auto more = CliInputs::discover ({ t.root.getChildFile ("lib/notes.txt"), t.root.getChildFile ("empty") });
    ASSERT_EQ (more.size(), 2u);
    EXPECT_TRUE (more[0].problem.isEmpty());
    EXPECT_TRUE (more[1].problem.isNotEmpty());
}

// A manifest's entries come after the arguments, each with its shard key
// as the manifest writes it and, for --out, its folder mirrored; nothing
// climbs out of the out folder.
TEST (CliInputs, ManifestEntriesKeepTheirWrittenPaths)
{
    Tree t;
    for (auto* name : { "lists/x/a.wav", "lists/y/b.mp3", "lists/y/c/d.flac", "outside/e.wav", "abs/f.wav" })
        t.make (name);
    const auto folder = RawPath::of (t.root.getChildFile ("lists"));
    const auto absolute = RawPath::of (t.root.getChildFile ("abs/f.wav"));
    const auto text = "x/a.wav\n./y\n../outside/e.wav\n" + absolute + "\nmissing.wav\n";
    const auto inputs = CliInputs::discover ({ t.root.getChildFile ("lists/x") }, CliManifest::parse (text, folder, false));

    juce::StringArray seen;
    for (const auto& in : inputs)
        seen.add (t.rel (juce::File (in.shown())) + "|" + juce::String (in.relativeFolder) + "|"
                  + juce::String (in.shardKey) + (in.problem.isEmpty() ? "" : "|problem")
                  + (in.sameFileAs >= 0 ? "|same as " + juce::String (in.sameFileAs) : ""));
    EXPECT_EQ (seen.joinIntoString (" "),
               "lists/x/a.wav||a.wav "                      // the folder argument: keyed under its folder
               "lists/x/a.wav|x|x/a.wav|same as 0 "         // the manifest's name of the same song
               "lists/y/b.mp3|y|./y/b.mp3 "
               "lists/y/c/d.flac|y/c|./y/c/d.flac "
               "outside/e.wav||../outside/e.wav "           // ".." is never mirrored
               "abs/f.wav||" + juce::String (absolute) + " "
               "lists/missing.wav||missing.wav|problem");
}

TEST (CliInputs, AudioNames)
{
    for (auto* name : { "a.wav", "A.WAV", "b.aif", "b.aiff", "b.aifc", "B.AIFC", "c.flac", "d.mp3", "e.m4a", "x.y.Mp3", "\xb8\xe8.wav" })
        EXPECT_TRUE (CliInputs::isAudioName (name)) << name;
    for (auto* name : { "wav", "a.wav.txt", "a.vchord", "a.lrc", "a.mid", "a.", ".wav2" })
        EXPECT_FALSE (CliInputs::isAudioName (name)) << name;
}

//==============================================================================
TEST (CliOutputs, MirroredUnderTheOutputFolderAndCollisionsNamed)
{
    using CliInputs::Input;
    const std::vector<Input> inputs {
        { "/m/lib/a/song.wav", "a", {}, -1, {} },
        { "/m/lib/b/song.wav", "b", {}, -1, {} },      // same name, other folder: no collision
        { "/m/lib/a/song.mp3", "a", {}, -1, {} },      // same outputs as the first
        { "/m/lib/top.flac", "", {}, -1, {} },
        { "/m/x/top.wav", "", {}, -1, {} },            // a file argument: straight into --out, like lib/top
        { "/m/gone/top.wav", "", juce::String ("missing"), -1, {} },   // a problem claims nothing
        { "/m/lib/link.wav", "", {}, 3, {} },      // a second name of lib/top.flac claims nothing either
        { "/m/lib/\xb8\xe8/\xb8\xe8.w.flac", "\xb8\xe8", {}, -1, {} },   // GBK bytes stay bytes
    };

    const auto out = CliOutputs::plan (inputs, juce::File ("/charts"));
    ASSERT_EQ (out.size(), inputs.size());
    EXPECT_EQ (out[0].path (CliOutputs::analysis), "/charts/a/song.vchord");
    EXPECT_EQ (out[1].path (CliOutputs::midi), "/charts/b/song.mid");
    EXPECT_EQ (out[3].path (CliOutputs::chordpro), "/charts/top.cho");
    EXPECT_EQ (out[7].path (CliOutputs::lab), "/charts/\xb8\xe8/\xb8\xe8.w.lab");
    const int sameAs[] = { -1, -1, 0, -1, 3, -1, -1, -1 };
    for (size_t i = 0; i < out.size(); ++i)
        EXPECT_EQ (out[i].sameAs, sameAs[i]) << i;

    // Without --out, next to each input: only song.wav and song.mp3 collide.
    const auto beside = CliOutputs::plan (inputs, {});
    EXPECT_EQ (beside[1].path (CliOutputs::json), "/m/lib/b/song.json");
    EXPECT_EQ (beside[7].path (CliOutputs::analysis), "/m/lib/\xb8\xe8/\xb8\xe8.w.vchord");
    EXPECT_EQ (beside[2].sameAs, 0);
    EXPECT_EQ (beside[4].sameAs, -1);
}

// An output is replaced when it is missing, older than the input, made with
// other options, or with --force.
TEST (CliOutputs, SkipRule)
{
    using CliOutputs::Stamp;
    const struct { std::vector<Stamp> outputs; std::vector<bool> same; bool force; std::vector<bool> write; } cases[] = {
        { { { true, 200 }, { true, 300 } },   { true, true },   false, { false, false } },   // both newer: skip the song
        { { { true, 100 }, { true, 300 } },   { true, true },   false, { false, false } },   // as new as the input counts as done
        { { { true, 99 },  { true, 300 } },   { true, true },   false, { true, false } },    // one older
        { { { true, 200 }, { false, 0 } },    { true, true },   false, { false, true } },    // one missing
        { { { true, 200 }, { true, 300 } },   { true, false },  false, { false, true } },    // one made with other options
        { { { true, 200 }, { true, 300 } },   { false, false }, false, { true, true } },     // options unknown
        { { { true, 200 }, { true, 300 } },   { true, true },   true,  { true, true } },     // --force
    };
    for (const auto& c : cases)
        EXPECT_EQ (CliOutputs::toWrite (100, c.outputs, c.same, c.force), c.write);

    // What counts for each output: the .lab and MIDI sound, so a capo does not.
    EXPECT_EQ (CliOutputs::madeWith (CliOutputs::lab, 2, 3), CliOutputs::madeWith (CliOutputs::lab, 2, 0));
    EXPECT_EQ (CliOutputs::madeWith (CliOutputs::midi, -1, 3), CliOutputs::madeWith (CliOutputs::midi, -1, 0));
    EXPECT_NE (CliOutputs::madeWith (CliOutputs::lab, 2, 0), CliOutputs::madeWith (CliOutputs::lab, 1, 0));
    for (auto kind : { CliOutputs::analysis, CliOutputs::pdf, CliOutputs::chordpro, CliOutputs::json })
        EXPECT_NE (CliOutputs::madeWith (kind, 0, 2), CliOutputs::madeWith (kind, 0, 0)) << kind;
    // The beats are the song's whatever the chord names: no option counts.
    EXPECT_EQ (CliOutputs::madeWith (CliOutputs::beats, 3, 2), CliOutputs::madeWith (CliOutputs::beats, 0, 0));
    EXPECT_EQ (CliOutputs::madeWith (CliOutputs::beats, 0, 0, true, "guitar"), CliOutputs::madeWith (CliOutputs::beats, 0, 0));

    // The simplified reading counts for every output that names chords, but
    // the analysis file keeps the full chords; the diagrams only for the PDF.
    // Made without either, a record reads as it did before they existed.
    using namespace CliOutputs;
    for (auto kind : { midi, pdf, lab, chordpro, json })
        EXPECT_NE (madeWith (kind, 1, 2, true), madeWith (kind, 1, 2)) << kind;
    EXPECT_EQ (madeWith (analysis, 1, 2, true, "piano"), madeWith (analysis, 1, 2));
    EXPECT_EQ (madeWith (pdf, 0, 2), "transpose=0 capo=2");
    EXPECT_EQ (madeWith (lab, -1, 2), "transpose=-1");
    EXPECT_EQ (madeWith (pdf, 0, 0, true, "ukulele"), "transpose=0 capo=0 simplify diagrams=ukulele");
    EXPECT_NE (madeWith (pdf, 0, 0, false, "guitar"), madeWith (pdf, 0, 0, false, "piano"));
    for (auto kind : { midi, lab, chordpro, json })
        EXPECT_EQ (madeWith (kind, 0, 0, false, "guitar"), madeWith (kind, 0, 0)) << kind;
    EXPECT_EQ (std::string (CliOutputs::extension (CliOutputs::beats)), ".beats");

    Tree t;
    const auto old = t.make ("old.txt");
    const auto young = t.make ("young.txt");
    old.setLastModificationTime (juce::Time (2020, 0, 1, 0, 0));
    EXPECT_LT (CliOutputs::stamp (RawPath::of (old)).modified, CliOutputs::stamp (RawPath::of (young)).modified);
    EXPECT_FALSE (CliOutputs::stamp (RawPath::of (t.root.getChildFile ("none"))).exists);
}

//==============================================================================
// Names as bytes: shown with every byte that is not UTF-8 (and every control
// character) escaped, so one name is one line and two names never look alike.
TEST (RawPath, NamesShownWithTheirBytesEscaped)
{
    const std::tuple<std::string, const char*, bool> cases[] = {
        { "/m/song.wav",                    "/m/song.wav",                  true },
        { "/m/\xe6\xad\x8c.wav",             "/m/\xe6\xad\x8c.wav",           true },    // UTF-8 歌 as it is
        { "/m/\xb8\xe8.wav",                 "/m/\\xB8\\xE8.wav",            false },   // GBK 歌
        { "/m/a\nb.wav",                     "/m/a\\x0Ab.wav",               true },    // a newline
        { "/m/\x1b[2J.wav",                  "/m/\\x1B[2J.wav",              true },
        { "/m/back\\slash.wav",              "/m/back\\\\slash.wav",         true },    // so "\\xB8" is never a byte
        { "/m/\xed\xa0\x80.wav",             "/m/\\xED\\xA0\\x80.wav",      false },   // a surrogate is not UTF-8
        { "/m/\xc0\xaf.wav",                 "/m/\\xC0\\xAF.wav",            false },   // nor an overlong "/"
        { "/m/\xe6\xad",                     "/m/\\xE6\\xAD",                false },   // a cut sequence
        // GBK 歌曲一: its last two bytes would read as UTF-8 "һ" on their own
        { "/\xe6\xad\x8c/\xb8\xe8\xc7\xfa\xd2\xbb.wav", "/\xe6\xad\x8c/\\xB8\\xE8\\xC7\\xFA\\xD2\\xBB.wav", false },
    };
    for (const auto& [bytes, shown, valid] : cases)
    {
        EXPECT_EQ (RawPath::shown (bytes), juce::String::fromUTF8 (shown)) << shown;
        EXPECT_EQ (RawPath::isUtf8 (bytes), valid) << shown;
    }

    const std::tuple<std::string, std::string, std::string, std::string> parts[] = {
        { "/m/a/song.w.flac", "/m/a", "song.w.flac", "song.w" },
        { "/song",            "/",    "song",        "song" },
        { "/m/.hidden",       "/m",   ".hidden",     ".hidden" },
        { "/m/\xb8.\xe8",     "/m",   "\xb8.\xe8",   "\xb8" },
    };
    for (const auto& [path, folder, name, stem] : parts)
    {
        EXPECT_EQ (RawPath::folderOf (path), folder) << path;
        EXPECT_EQ (RawPath::nameOf (path), name) << path;
        EXPECT_EQ (RawPath::stemOf (RawPath::nameOf (path)), stem) << path;
    }
    EXPECT_EQ (RawPath::join ("/", "a"), "/a");
    EXPECT_EQ (RawPath::join ("/m", "a"), "/m/a");
}

//==============================================================================
// A song's outputs go in together or not at all; a replaced file keeps its
// mode, a new one gets the umask's.
TEST (CliWrite, AllOrNoneAndModesKept)
{
    Tree t;
    const auto folder = RawPath::of (t.root);
    const auto old = t.make ("song.vchord", "old analysis");
    ::chmod (old.getFullPathName().toRawUTF8(), 0600);
    t.root.getChildFile ("song.pdf").createDirectory();          // a folder in the way of one output
    const std::string tooLong (300, 'x');

    const struct { const char* what; std::vector<CliWrite::Output> outputs; const char* failed; int error; } cases[] = {
        { "a folder in the way",   { { "song.vchord", "new" }, { "song.lab", "lab" }, { "song.pdf", "pdf" } }, "song.pdf", EISDIR },
        { "a name too long",       { { "song.vchord", "new" }, { "song.lab", "lab" }, { tooLong + ".mid", "mid" } }, nullptr, ENAMETOOLONG },
    };
    for (const auto& c : cases)
    {
        const auto outcome = CliWrite::all (folder, c.outputs);
        EXPECT_FALSE (outcome.ok) << c.what;
        EXPECT_EQ (outcome.error, c.error) << c.what;
        EXPECT_EQ (outcome.failed, RawPath::join (folder, c.failed != nullptr ? c.failed : c.outputs.back().name)) << c.what;
        // Nothing changed: the old file as it was, no new file, no temporary file.
        EXPECT_EQ (old.loadFileAsString(), "old analysis") << c.what;
        EXPECT_FALSE (t.root.getChildFile ("song.lab").exists()) << c.what;
        EXPECT_EQ (t.root.getNumberOfChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles, "*"), 2) << c.what;
        EXPECT_EQ (t.root.getNumberOfChildFiles (juce::File::findFiles, ".*"), 0) << c.what;
    }

    t.root.getChildFile ("song.pdf").deleteRecursively();
    const auto mask = ::umask (022);
    const std::string gbk = "\xb8\xe8.lab";
    const auto outcome = CliWrite::all (folder, { { "song.vchord", "new" }, { gbk, "lab" } });
    ::umask (mask);
    ASSERT_TRUE (outcome.ok) << outcome.error;
    EXPECT_EQ (old.loadFileAsString(), "new");
    struct stat s {};
    ASSERT_EQ (::stat (old.getFullPathName().toRawUTF8(), &s), 0);
    EXPECT_EQ (s.st_mode & 07777, 0600u) << "a replaced file keeps its mode";
    ASSERT_EQ (::stat (RawPath::join (folder, gbk).c_str(), &s), 0) << "the name is written byte for byte";
    EXPECT_EQ (s.st_mode & 07777, 0644u) << "a new file follows the umask";
    EXPECT_EQ (t.root.getNumberOfChildFiles (juce::File::findFiles, ".*"), 0);
}

//==============================================================================
// What each output was made with, kept in the analysis file and read back; an
// analysis file from before the records counts as made with its own options.
TEST (CliRecord, ReadBackAndInferred)
{
    using namespace CliOutputs;
    auto d = SongFixture::progression();
    d.capoFret = 2;
    d.displayTranspose = 1;
    const auto legacy = DocumentFile::text (d.save()).toStdString();

    const auto inferred = CliRecord::read (legacy);
    EXPECT_FALSE (inferred.stored);
    EXPECT_EQ (inferred.records.at (analysis), madeWith (analysis, 1, 2));
    EXPECT_EQ (inferred.records.at (pdf), madeWith (pdf, 1, 2));
    EXPECT_EQ (inferred.records.count (lab), 0u) << "a .lab with a capo was written in shapes: unknown";

    const CliRecord::Records records { { analysis, madeWith (analysis, 0, 0) }, { lab, madeWith (lab, 3, 0) } };
    const auto text = DocumentFile::text (CliRecord::with (d.save(), records)).toStdString();
    const auto stored = CliRecord::read (text);
    EXPECT_TRUE (stored.stored);
    EXPECT_EQ (stored.records, records);

    // The app still reads such a file as the same document.
    const auto back = DocumentFile::parse (juce::String::fromUTF8 (text.c_str()), {});
    ASSERT_EQ (back.outcome, DocumentFile::Outcome::ok);
    EXPECT_TRUE (back.document == d);

    EXPECT_TRUE (CliRecord::read ("").records.empty());
    EXPECT_TRUE (CliRecord::read ("<OTHER/>").records.empty());
}

//==============================================================================
TEST (CliProgress, LinesFitTheTerminalAndCarryNoControlCharacters)
{
    EXPECT_EQ (CliProgress::clock (0), "0:00");
    EXPECT_EQ (CliProgress::clock (65.4), "1:05");
    EXPECT_EQ (CliProgress::clock (3723), "1:02:03");
    EXPECT_EQ (CliProgress::columns (utf8 ("ab和弦")), 6);
    EXPECT_EQ (CliProgress::fit (utf8 ("和弦和弦"), 5), utf8 ("和弦…"));
    EXPECT_EQ (CliProgress::fit ("abc", 3), "abc");

    CliProgress::Tally t;
    t.total = 10;
    t.done = 4;
    t.elapsed = 40;
    const auto line = CliProgress::progressLine (t, utf8 ("歌.wav"), 200);
    EXPECT_TRUE (line.startsWith ("[4/10] 0:40")) << line;
    EXPECT_TRUE (line.contains (utf8 ("约 1:00 剩余"))) << line;   // 10 s a file, six to go
    EXPECT_TRUE (line.endsWith (utf8 ("歌.wav"))) << line;
    EXPECT_LE (CliProgress::columns (CliProgress::progressLine (t, juce::String::repeatedString ("x", 300), 80)), 79);

    const auto failed = CliProgress::finishedLine (t, CliProgress::Outcome::failed, "/a/\x1b[2Jevil.wav", "bad\rthing");
    EXPECT_FALSE (failed.containsAnyOf ("\x1b\r\n")) << failed;
    EXPECT_TRUE (failed.startsWith (utf8 ("[4/10] 失败 /a/?[2Jevil.wav"))) << failed;

    t.done = t.total = 16;
    t.analysed = 14;
    t.failed = 1;
    t.skipped = 1;
    t.audioSeconds = 14 * 240;
    t.elapsed = 30;
    EXPECT_EQ (CliProgress::summary (t),
               utf8 ("共 16 个文件：分析 14 个，失败 1 个，跳过 1 个；音频共 56:00，用时 30.0 秒，速度为实时的 112.0 倍"));
}

//==============================================================================
TEST (CliErrors, AudioByItsFirstBytes)
{
    const std::pair<std::string, bool> cases[] = {
        { std::string ("RIFF\x24\0\0\0WAVEfmt ", 16), true },
        { std::string ("FORM\0\0\0\x10" "AIFC", 12), true },
        { "fLaC\0\0\0\x22", true },
        { "ID3\x04", true },
        { "\xFF\xFB\x90\x64", true },
        { std::string ("\0\0\0\x20" "ftypM4A ", 12), true },
        { "OggS", true },
        { "not audio\n", false },
        { "RIFF\x24\0\0\0AVI ", false },
        { "", false },
    };
    for (const auto& [bytes, audio] : cases)
        EXPECT_EQ (CliErrors::looksLikeAudio (bytes.data(), bytes.size()), audio) << bytes;

    Tree t;
    EXPECT_EQ (CliErrors::unreadable (t.root.getChildFile ("none.wav")), CliErrors::system (ENOENT));
    EXPECT_EQ (CliErrors::unreadable (t.root), CliErrors::system (EISDIR));
    EXPECT_TRUE (CliErrors::unreadable (t.make ("ok.wav")).isEmpty());
    const auto fifo = t.root.getFullPathName() + "/pipe.wav";
    ASSERT_EQ (::mkfifo (fifo.toRawUTF8(), 0600), 0);
    EXPECT_TRUE (CliErrors::unreadable (juce::File (fifo)).isNotEmpty()) << "and it must not wait for a writer";
}

//==============================================================================
// Every item once; never more than the given number in hand; the caller hears
// of each start before its finish, on its own thread.
TEST (CliPool, RunsEachItemOnceWithAtMostNInHand)
{
    for (int threads : { 1, 2, 3 })
    {
        constexpr int count = 12;
        std::atomic<int> inHand { 0 }, most { 0 };
        std::vector<std::atomic<int>> runs (count);
        std::vector<int> order;
        const auto caller = std::this_thread::get_id();
        bool onCaller = true;
        const auto partnerDeadline = std::chrono::steady_clock::now() + std::chrono::minutes (1);

        CliPool::run (count, threads,
            [&] (int item)
            {
                const int now = ++inHand;
                for (int seen = most; now > seen && ! most.compare_exchange_weak (seen, now);) {}
                // With more than one thread, the first items wait (all of
                // them a minute at most) for another to be in hand beside
                // them: side by side is then seen however the machine
                // shares its cores.
                while (threads > 1 && most.load() < 2 && std::chrono::steady_clock::now() < partnerDeadline)
                    std::this_thread::sleep_for (std::chrono::milliseconds (1));
                std::this_thread::sleep_for (std::chrono::milliseconds (5 + item % 3));
                ++runs[(size_t) item];
                --inHand;
            },
            [&] (CliPool::Event e, int item)
            {
                onCaller = onCaller && std::this_thread::get_id() == caller;
                order.push_back (e == CliPool::Event::started ? item + 1 : -(item + 1));
            },
            {}, 10);

        EXPECT_TRUE (onCaller);
        EXPECT_LE (most.load(), threads);
        if (threads > 1)
        {
            EXPECT_GE (most.load(), 2) << "the items must really run side by side";
        }
        for (int i = 0; i < count; ++i)
        {
            EXPECT_EQ (runs[(size_t) i].load(), 1);
            const auto started = std::find (order.begin(), order.end(), i + 1);
            const auto finished = std::find (order.begin(), order.end(), -(i + 1));
            EXPECT_LT (started, finished) << i;
        }
    }
    CliPool::run (0, 2, [] (int) { FAIL(); }, [] (CliPool::Event, int) { FAIL(); }, {}, 10);
}

//==============================================================================
// The command in this process, so the sanitizers and the thread checker see
// two chord jobs run side by side: the same bytes as one at a time, and the
// result lines in the order of the inputs.
TEST (CliCommand, TwoJobsWriteWhatOneJobWrites)
{
    Tree t;
    const double chords[3][3] = { { 261.63, 329.63, 392.00 }, { 220.00, 261.63, 329.63 }, { 196.00, 246.94, 293.66 } };
    for (int song = 0; song < 3; ++song)
    {
        juce::WavAudioFormat wav;
        const auto file = t.root.getChildFile ("in/song-" + juce::String (song) + ".wav");
        file.getParentDirectory().createDirectory();
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (file.createOutputStream().release(), 44100, 1, 16, {}, 0));
        ASSERT_NE (writer, nullptr);
        juce::AudioBuffer<float> audio (1, 44100 * 4);
        for (int i = 0; i < audio.getNumSamples(); ++i)
        {
            const auto& chord = chords[(song + i / 88200) % 3];
            float x = 0;
            for (auto f : chord)
                x += 0.2f * (float) std::sin (juce::MathConstants<double>::twoPi * f * i / 44100.0);
            audio.setSample (0, i, x);
        }
        writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
    }

    std::ostringstream out[3], err[3];
    for (int jobs : { 1, 2 })
    {
        const auto status = CliCommand::run ({ "vorla-chord", "--analyse", t.root.getChildFile ("in").getFullPathName(),
                                                    "--out", t.root.getChildFile ("out" + juce::String (jobs)).getFullPathName(),
                                                    "--jobs", juce::String (jobs), "--midi", "--lab", "--json", "--chordpro" },
                                                  out[jobs], err[jobs]);
        ASSERT_EQ (status, 0) << err[jobs].str();
    }
    EXPECT_EQ (out[1].str(), out[2].str());
    EXPECT_EQ (juce::StringArray::fromLines (juce::String (out[2].str())).size(), 4);   // three lines and the final newline

    int compared = 0;
    for (const auto& one : juce::RangedDirectoryIterator (t.root.getChildFile ("out1"), false, "*"))
    {
        const auto two = t.root.getChildFile ("out2").getChildFile (one.getFile().getFileName());
        juce::MemoryBlock a, b;
        ASSERT_TRUE (one.getFile().loadFileAsData (a) && two.loadFileAsData (b)) << two.getFullPathName();
        EXPECT_TRUE (a == b) << one.getFile().getFileName();
        ++compared;
    }
    EXPECT_EQ (compared, 15);
}

//==============================================================================
// Each run's private folder is locked while the run lives; the next run
// removes those of runs that were killed, and nothing else: not a live run's
// (in this process or another), not another user's, not a name that only
// looks like ours, and never what a link inside one points at.
TEST (CliScratch, ANewRunRemovesTheFoldersOfKilledRunsOnly)
{
    Tree t;
    const auto base = RawPath::of (t.root.getChildFile ("tmp"));
    ASSERT_TRUE (t.root.getChildFile ("tmp").createDirectory());
    TestFileSystem::Environment tmpdir ("TMPDIR", base);
    const auto at = [&] (const std::string& name) { return base + "/" + name; };
    const auto exists = [] (const std::string& path) { struct stat s {}; return ::lstat (path.c_str(), &s) == 0; };

    std::optional<CliScratch> live;
    live.emplace();
    ASSERT_TRUE (live->problem().isEmpty()) << live->problem();
    ASSERT_TRUE (exists (live->path()));

    // A killed run's folder as a run fills it: a link to a song, a file
    // half written, and (though runs make none) a folder inside.
    const auto song = t.make ("songs/song.wav", "audio");
    const auto stale = at ("vorla-chord-k1lL3d");
    ASSERT_TRUE (t.make ("tmp/vorla-chord-k1lL3d/0.mid").existsAsFile());
    ASSERT_TRUE (t.make ("tmp/vorla-chord-k1lL3d/deeper/1.pdf").existsAsFile());
    ASSERT_EQ (::symlink (song.getFullPathName().toRawUTF8(), (stale + "/2.wav").c_str()), 0);
    ASSERT_EQ (::symlink (t.root.getChildFile ("songs").getFullPathName().toRawUTF8(), (stale + "/3").c_str()), 0);

    const auto heldElsewhere = at ("vorla-chord-h0ld3r");
    ASSERT_EQ (::mkdir (heldElsewhere.c_str(), 0700), 0);
    TestFileSystem::LockHolder holder (heldElsewhere);
    ASSERT_TRUE (holder.holding);

    const char* notOurs[] = { "vorla-chord-abc12", "vorla-chord-abc1234", "vorla-chord-ab_123",
                              "Vorla-chord-abc123", "vorla-chord-abc123.old", "vorla-chords-abc123" };
    for (const auto* name : notOurs)
        ASSERT_EQ (::mkdir (at (name).c_str(), 0700), 0) << name;
    ASSERT_TRUE (t.make ("tmp/vorla-chord-file00", "a file").existsAsFile());
    ASSERT_EQ (::symlink (t.root.getChildFile ("songs").getFullPathName().toRawUTF8(), at ("vorla-chord-link00").c_str()), 0);
    // Another user's, where this process may make one (as root).
    const auto othersFolder = at ("vorla-chord-0ther5");
    ASSERT_EQ (::mkdir (othersFolder.c_str(), 0700), 0);
    const bool othersMade = ::geteuid() == 0 && ::chown (othersFolder.c_str(), 65534, 65534) == 0;
    if (! othersMade)
        ::rmdir (othersFolder.c_str());

    std::string nextPath;
    {
        CliScratch next;
        ASSERT_TRUE (next.problem().isEmpty()) << next.problem();
        nextPath = next.path();
        EXPECT_TRUE (exists (nextPath));
        EXPECT_NE (nextPath, live->path());
        EXPECT_FALSE (exists (stale)) << "a killed run's folder";
        EXPECT_TRUE (exists (live->path())) << "a live run's folder, in this process";
        EXPECT_TRUE (exists (heldElsewhere)) << "a live run's folder, in another process";
        for (const auto* name : notOurs)
            EXPECT_TRUE (exists (at (name))) << name;
        EXPECT_TRUE (exists (at ("vorla-chord-file00")));
        EXPECT_TRUE (exists (at ("vorla-chord-link00")));
        if (othersMade)
        {
            EXPECT_TRUE (exists (othersFolder)) << "another user's";
        }
        EXPECT_EQ (song.loadFileAsString(), "audio") << "links inside are not followed";
    }
    EXPECT_FALSE (exists (nextPath)) << "a run removes its own folder";
    const auto livePath = live->path();
    live.reset();
    EXPECT_FALSE (exists (livePath));
    EXPECT_EQ (CliScratch::sweep (base), 0) << "the held one is held still";
}

// Scratch names: what mkdtemp makes, except the name of the app's hand-off
// folder for a user whose id has six digits.
TEST (CliScratch, NamesOfItsOwnOnly)
{
    const struct { const char* name; unsigned user; bool ours; } cases[] = {
        { "vorla-chord-a1B2c3", 1000,   true },
        { "vorla-chord-123456", 1000,   true },
        { "vorla-chord-123456", 123456, false },
        { "vorla-chord-123457", 123456, true },
        { "vorla-chord-1000",   1000,   false },
        { "vorla-chord-a1B2c",  1000,   false },
        { "vorla-chord-a1B2c3d", 1000,  false },
        { "vorla-chord-a1B.c3", 1000,   false },
        { "vorla-chord-",       1000,   false },
        { "xvorla-chord-a1B2c3", 1000,  false },
    };
    for (const auto& c : cases)
        EXPECT_EQ (CliScratch::isScratchName (c.name, c.user), c.ours) << c.name << " " << c.user;
}

// The one moment a new folder is not locked yet: another run's sweep may
// take it there, removing it before the run opens it or while the run waits
// for the lock. The run notices and makes another.
TEST (CliScratch, AFolderSweptBeforeItsLockIsMadeAgain)
{
    Tree t;
    const auto base = RawPath::of (t.root);
    TestFileSystem::Environment tmpdir ("TMPDIR", base);

    std::thread sweeper;
    const struct { const char* what; std::function<void (const std::string&)> strike; } cases[] = {
        { "swept before the run opens it",
          [&] (const std::string&) { EXPECT_EQ (CliScratch::sweep (base), 1); } },
        { "the sweeper holds the lock when the run asks for it",
          [&] (const std::string& path)
          {
              const int fd = ::open (path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
              ASSERT_GE (fd, 0);
              ASSERT_EQ (::flock (fd, LOCK_EX | LOCK_NB), 0);
              sweeper = std::thread ([fd, path] { ::rmdir (path.c_str()); ::close (fd); });
          } },
    };
    for (const auto& c : cases)
    {
        std::vector<std::string> made;
        CliScratch scratch ([&] (const std::string& path)
        {
            made.push_back (path);
            if (made.size() == 1)
                c.strike (path);
        });
        if (sweeper.joinable())
            sweeper.join();

        ASSERT_TRUE (scratch.problem().isEmpty()) << c.what << ": " << scratch.problem();
        ASSERT_EQ (made.size(), 2u) << c.what;
        EXPECT_EQ (scratch.path(), made[1]) << c.what;
        EXPECT_FALSE (juce::File (made[0]).exists()) << c.what;
        EXPECT_EQ (CliScratch::sweep (base), 0) << c.what << ": the second one is held";
        const auto file = scratch.fresh (".mid");
        EXPECT_TRUE (file.replaceWithText ("MThd")) << c.what << ": the folder is there to be used";
    }
}

// Where a run writes, what killed runs left goes before it writes: the
// stale temporaries beside the index, the stale private folders under
// TMPDIR; what live runs hold stays.
TEST (CliCommand, ARunRemovesWhatKilledRunsLeftWhereItWrites)
{
    Tree t;
    const auto base = RawPath::of (t.root.getChildFile ("tmp"));
    ASSERT_TRUE (t.root.getChildFile ("tmp").createDirectory());
    TestFileSystem::Environment tmpdir ("TMPDIR", base);
    const auto stale = t.make (".vorla-Stal3x.tmp", "half an index");
    const auto held = t.make (".vorla-H3ld0n.tmp", "a shard's index");
    const auto staleFolder = t.make ("tmp/vorla-chord-St4le0/0.mid").getParentDirectory();
    TestFileSystem::LockHolder holder (RawPath::of (held));
    ASSERT_TRUE (holder.holding);

    std::ostringstream out, err;
    const auto index = t.root.getChildFile ("index.jsonl");
    const auto status = CliCommand::run ({ "vorla-chord", "--analyse", t.root.getChildFile ("gone.wav").getFullPathName(),
                                           "--index", index.getFullPathName() }, out, err);
    EXPECT_EQ (status, 1) << err.str();
    EXPECT_FALSE (stale.exists());
    EXPECT_FALSE (staleFolder.exists());
    EXPECT_TRUE (held.existsAsFile());
    EXPECT_TRUE (index.loadFileAsString().contains ("gone.wav")) << "the run's own temporary was not swept";
    EXPECT_EQ (t.root.getChildFile ("tmp").getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 0);
}
