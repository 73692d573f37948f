/*
 * Checks the command line's handling of large collections: reading a list of songs, splitting it
 * into shares for several machines, writing a JSON line per song, and parsing the flags that ask
 * for these. Inputs are built in memory and results compared with literals, so the paths are mere
 * text and need not exist on disk. The tests share nothing but the utf8 helper and can run in any
 * order. Table rows print their text or index on failure, which is how to find the row that broke.
 */
#include "cli/CliManifest.h"
#include "cli/CliShard.h"

#include <gtest/gtest.h>

#include <set>

namespace
{
    // Chinese text must go through fromUTF8, because juce::String's plain const char* constructor
    // expects ASCII and would turn each byte into a character of its own.
    juce::String utf8 (const char* text) { return juce::String::fromUTF8 (text); }
}

TEST (CliManifest, LinesAsALabWritesThem)
{
    // The byte order mark has to be dropped before the "#" test, or the first line would become an
    // entry. Blank lines, lines of only whitespace and the "\r" of a Windows line ending must go
    // too, while leading spaces belong to the name.
    const std::string text = "\xEF\xBB\xBF"
                             "# my collection\n"
                             "songs/one.wav\n"
                             "\n"
                             "   \t\n"
                             "/abs/two.flac\r\n"
                             "sub dir/三.mp3\n"
                             "bad\xFF\xFEname.wav\n"
                             "  # not a comment: a name starting with spaces\n"
                             "last-without-newline.m4a";
    const auto entries = CliManifest::parse (text, "/data/lists", false);

    struct Expected { const char* path; const char* written; int line; bool problem; };
    const Expected expected[] = {
        { "/data/lists/songs/one.wav", "songs/one.wav", 2, false },
        { "/abs/two.flac", "/abs/two.flac", 5, false },
        { "/data/lists/sub dir/三.mp3", "sub dir/三.mp3", 6, false },
        { "/data/lists/bad\xFF\xFEname.wav", "bad\xFF\xFEname.wav", 7, true },
        { "/data/lists/  # not a comment: a name starting with spaces", "  # not a comment: a name starting with spaces", 8, false },
        { "/data/lists/last-without-newline.m4a", "last-without-newline.m4a", 9, false },
    };
    // Must stop the test on a mismatch, since the loop indexes the expected table by the number of
    // entries.
    ASSERT_EQ (entries.size(), std::size (expected));
    for (size_t i = 0; i < entries.size(); ++i)
    {
        EXPECT_EQ (entries[i].path, expected[i].path) << i;
        EXPECT_EQ (entries[i].written, expected[i].written) << i;
        EXPECT_EQ (entries[i].line, expected[i].line) << i;
        // A name that is not UTF-8 is still returned as an entry, with its bytes intact and a
        // problem attached, so it can be reported instead of vanishing.
        EXPECT_EQ (entries[i].problem.isNotEmpty(), expected[i].problem) << i;
    }
    EXPECT_TRUE (entries[3].problem.contains (utf8 ("第 7 行"))) << entries[3].problem;
}

// As `find -print0` writes: names byte for byte, newlines and "#" included.
TEST (CliManifest, NulSeparatedEntriesAreTakenByteForByte)
{
    // The length is given because a plain literal would end at its first NUL. It adds up as 8 + 7
    // + 15 + 1 + 10 = 41, where the 1 is an empty entry that must be skipped, leaving four.
    const std::string text ("./a.wav\0#b.wav\0line\nbreak.wav\0\0gbk\xC4\xE3.wav\0", 41);
    const auto entries = CliManifest::parse (text, "/m", true);
    ASSERT_EQ (entries.size(), 4u);
    // The "./" stays: the base folder is put in front and the path is not normalised.
    EXPECT_EQ (entries[0].path, "/m/./a.wav");
    EXPECT_EQ (entries[1].path, "/m/#b.wav");
    EXPECT_EQ (entries[2].path, "/m/line\nbreak.wav");
    EXPECT_EQ (entries[3].path, "/m/gbk\xC4\xE3.wav");
    for (const auto& e : entries)
        EXPECT_TRUE (e.problem.isEmpty());
    EXPECT_TRUE (CliManifest::parse ("", "/m", true).empty());
    EXPECT_TRUE (CliManifest::parse ("\n# only a comment\n", "/m", false).empty());
}

TEST (CliShard, ParsesKOfN)
{
    struct Case { const char* text; bool ok; int k, n; };
    // Both ends of 1 <= k <= n are tried, then malformed text, then an n too large for a 32-bit
    // int. The zeros in refused rows are fillers and are not compared.
    const Case cases[] = {
        { "1/1", true, 1, 1 }, { "3/80", true, 3, 80 }, { "80/80", true, 80, 80 },
        { "0/3", false, 0, 0 }, { "4/3", false, 0, 0 }, { "3", false, 0, 0 }, { "-1/3", false, 0, 0 },
        { "1/0", false, 0, 0 }, { "a/b", false, 0, 0 }, { "1/3/4", false, 0, 0 }, { "", false, 0, 0 },
        { "1/99999999999", false, 0, 0 },
    };
    for (const auto& c : cases)
    {
        CliShard::Shard shard;
        juce::String error;
        EXPECT_EQ (CliShard::parse (c.text, shard, error), c.ok) << c.text;
        if (c.ok)
            EXPECT_EQ (std::make_pair (shard.k, shard.n), std::make_pair (c.k, c.n)) << c.text;
        else
            EXPECT_TRUE (error.contains ("--shard")) << c.text;
    }
}

// The definition's own test values pin the hash, so a lab's script and
// another machine compute the same shard.
TEST (CliShard, SharesAreDisjointCompleteAndFixedByDefinition)
{
    // Another well-mixed hash would pass the checks for disjoint and even shares below, yet move
    // songs between shards; these literals catch that.
    EXPECT_EQ (CliShard::hash (""), 0xcbf29ce484222325ull);
    EXPECT_EQ (CliShard::hash ("a"), 0xaf63dc4c8601ec8cull);
    EXPECT_EQ (CliShard::hash ("foobar"), 0x85944171f73967e8ull);

    std::vector<std::string> keys;
    // The running number makes each key unique, while the artists repeat every 97 songs: 98 gives
    // "artist 1/album/98.flac".
    for (int i = 0; i < 10000; ++i)
        keys.push_back ("artist " + std::to_string (i % 97) + "/album/" + std::to_string (i) + ".flac");

    for (int n : { 1, 3, 80 })
    {
        // Counts how many shards take each key: 0 would be a lost song, 2 a song analysed twice.
        // Requiring exactly 1 proves the shares both complete and disjoint.
        std::vector<int> owners (keys.size(), 0);
        std::vector<int> sizes ((size_t) n, 0);
        for (int k = 1; k <= n; ++k)
            for (size_t i = 0; i < keys.size(); ++i)
                if (CliShard::takes ({ k, n }, keys[i]))
                {
                    ++owners[i];
                    ++sizes[(size_t) k - 1];
                }
        EXPECT_TRUE (std::all_of (owners.begin(), owners.end(), [] (int o) { return o == 1; })) << n;
        // As even as chance makes it: 125 songs a shard of 80 vary by about
        // 11, so none is far from the mean.
        const auto [least, most] = std::minmax_element (sizes.begin(), sizes.end());
        // Integer division sets the limits: for 80 shards the mean is 125, so each must hold 63 to
        // 186 songs; for 3 shards, 1667 to 4998.
        EXPECT_GT (*least, 10000 / n / 2) << n;
        EXPECT_LT (*most, 10000 / n * 3 / 2) << n;
    }
}

#include "cli/CliIndex.h"

// One line of JSON for each song; read back by JUCE's parser here and by
// Python's json module in the command-line scripts.
TEST (CliIndex, OneObjectALineWithEveryKeyInOrder)
{
    CliIndex::Line analysed;
    analysed.path = "/music/歌 \"one\".wav";
    analysed.status = "analysed";
    analysed.duration = 181.23456;
    analysed.key = "Eb";
    analysed.tempo = 96.0049;
    analysed.chords = 42;
    analysed.outputs = { "/out/歌 \"one\".vchord", "/out/歌 \"one\".lab" };
    analysed.seconds = 3.5;

    const auto text = CliIndex::write (analysed);
    ASSERT_EQ (text.back(), '\n');
    EXPECT_EQ (std::count (text.begin(), text.end(), '\n'), 1);
    const auto parsed = juce::JSON::parse (juce::String::fromUTF8 (text.data(), (int) text.size()));
    ASSERT_TRUE (parsed.isObject());
    EXPECT_EQ (parsed["path"].toString(), utf8 ("/music/歌 \"one\".wav"));
    EXPECT_EQ (parsed["status"].toString(), "analysed");
    // A null and an absent key both read back as void, so the search for the key names below is
    // what shows that "error" is written.
    EXPECT_TRUE (parsed["error"].isVoid());
    EXPECT_DOUBLE_EQ ((double) parsed["duration"], 181.235);
    EXPECT_EQ (parsed["key"].toString(), "Eb");
    // Tempo is rounded more coarsely than duration: three decimals would have given 96.005.
    EXPECT_DOUBLE_EQ ((double) parsed["tempo"], 96.0);
    EXPECT_EQ ((int) parsed["chords"], 42);
    EXPECT_EQ (parsed["outputs"].size(), 2);
    EXPECT_EQ (parsed["outputs"][1].toString(), utf8 ("/out/歌 \"one\".lab"));

    const juce::StringArray order { "path", "status", "error", "duration", "key", "tempo", "chords", "outputs", "seconds" };
    // A missing key gives -1, which is never greater than the last position, so the one check
    // covers both presence and order, even for the first key.
    int at = -1;
    for (const auto& name : order)
    {
        const int found = juce::String (text).indexOf ("\"" + name + "\":");
        EXPECT_GT (found, at) << name;
        at = found;
    }

    CliIndex::Line failed;
    failed.path = "/music/bad\xFF.wav";
    failed.status = "failed";
    failed.error = utf8 ("无法读取：文件已损坏");
    const auto failedLine = juce::JSON::parse (juce::String::fromUTF8 (CliIndex::write (failed).c_str()));
    // The bad byte comes back as the four characters \xFF, which keeps the line valid UTF-8 and
    // the name recognisable.
    EXPECT_EQ (failedLine["path"].toString(), "/music/bad\\xFF.wav");
    EXPECT_EQ (failedLine["error"].toString(), utf8 ("无法读取：文件已损坏"));
    // Values that were never set must not appear as a number or text that could pass for a result.
    for (const char* unknown : { "duration", "key", "tempo", "chords" })
        EXPECT_TRUE (failedLine[unknown].isVoid()) << unknown;
    EXPECT_EQ (failedLine["outputs"].size(), 0);
}

#include "cli/CliOptions.h"

TEST (CliOptions, ManifestShardAndIndexFlags)
{
    const juce::File cwd ("/work/songs");
    // Splits at spaces with no quoting, so no argument in the table can contain a space. The
    // program name comes first, as in a real argument list.
    const auto args = [] (const char* line) { return juce::StringArray::fromTokens (juce::String ("vorla-chord ") + line, " ", ""); };
    const struct
    {
        const char* line;
        const char* error;      // a part of the usage error; empty: parses
        const char* manifest;   // "-" for standard input
        bool nul;
        int k, n;               // 0: no shard
        const char* index;
    } cases[] = {
        { "--files-from list.txt",                     "", "/work/songs/list.txt", false, 0, 0, "" },
        { "--files-from - --null --lab",               "", "-", true, 0, 0, "" },
        { "--files-from=/l --shard 2/8 --index i.jsonl", "", "/l", false, 2, 8, "/work/songs/i.jsonl" },
        { "a.wav --shard 1/1",                         "", "", false, 1, 1, "" },
        { "a.wav --files-from l.txt",                  "", "/work/songs/l.txt", false, 0, 0, "" },
        { "--null a.wav",                              "--null 只用于 --files-from", "", false, 0, 0, "" },
        { "--files-from",                              "--files-from 缺少值", "", false, 0, 0, "" },
        { "--files-from --lab",                        "--files-from 缺少值", "", false, 0, 0, "" },
        { "a.wav --shard 9/8",                         "--shard 9/8", "", false, 0, 0, "" },
        { "a.wav --shard",                             "--shard 缺少值", "", false, 0, 0, "" },
        { "a.wav --index",                             "--index 缺少值", "", false, 0, 0, "" },
        { "--shard 1/2 --index i.jsonl",               "没有给出音频文件或目录", "", false, 0, 0, "" },
    };
    for (const auto& c : cases)
    {
        // Lines with a usage error must be recognised as well, so that the error is reported by
        // the command.
        EXPECT_TRUE (CliOptions::wanted (args (c.line))) << c.line;
        const auto o = CliOptions::parse (args (c.line), cwd);
        if (*c.error != 0)
        {
            EXPECT_TRUE (o.error.contains (utf8 (c.error))) << c.line << ": " << o.error;
            continue;
        }
        EXPECT_EQ (o.error, "") << c.line;
        // Folds the two manifest fields into the table's one column: "-" for standard input, empty
        // for no manifest, otherwise the full path. A relative list.txt is resolved against cwd,
        // while /l stays as it is.
        const juce::String manifest = o.manifestFromInput ? "-" : o.manifest == juce::File() ? "" : o.manifest.getFullPathName();
        EXPECT_EQ (manifest, c.manifest) << c.line;
        EXPECT_EQ (o.nulSeparated, c.nul) << c.line;
        // The shard is read only when the flag was given, so the test does not depend on its
        // default values.
        EXPECT_EQ (o.sharded ? o.shard.k : 0, c.k) << c.line;
        EXPECT_EQ (o.sharded ? o.shard.n : 0, c.n) << c.line;
        EXPECT_EQ (o.index == juce::File() ? juce::String() : o.index.getFullPathName(), c.index) << c.line;
    }
}
