/*
 * Turns the command line into an Options value, going through the words once from left to right.
 * The first bad word ends the reading, with its message in the error field. Rules about which
 * options go together are checked only after the last word, because options may come in any order.
 * Deciding whether the command line mode is wanted at all is a separate, lighter search that uses
 * the same tables of names but checks no values.
 */
#include "cli/CliOptions.h"
#include "document/UserPath.h"

#include <climits>

namespace CliOptions
{
    namespace
    {
        juce::String utf8 (const char* text) { return juce::String::fromUTF8 (text); }

        // Read only by wanted, through isSwitch; parse tests each switch by itself, so a new one
        // needs an entry here and a line there. The help flags are not listed, so they alone do
        // not make wanted return true.
        const char* const switches[] = { "--analyse", "--midi", "--pdf", "--lab", "--chordpro", "--json", "--beats",
                                         "--force", "--simplify", "--null", "--quiet", "-q" };
        // A name listed here also needs its own branch in parse; without one its value would be
        // read and then dropped without a message.
        const char* const valued[] = { "--out", "--jobs", "-j", "--transpose", "--capo", "--diagrams", "--shape",
                                       "--instrument", "--files-from", "--shard", "--index" };

        // What a shape look-up takes beside it; every other flag belongs to analysis.
        bool belongsToAnalysis (const juce::String& name)
        {
            // These are the flags that may stand beside --shape. The bare "--" is among them
            // because parse asks about each flag before it handles that one.
            for (auto* other : { "--shape", "--instrument", "--capo", "--help", "-h", "--quiet", "-q", "--" })
                if (name == other)
                    return false;
            return true;
        }

        bool readInstrument (const juce::String& word, Instrument& instrument)
        {
            return ChordShapes::fromWord (word, instrument);
        }

        bool isSwitch (const juce::String& a)
        {
            for (auto* s : switches)
                if (a == s)
                    return true;
            return false;
        }

        // The option name of "--out", "--out=DIR", "-j" or "-j4" (as make takes it), or empty.
        juce::String valuedName (const juce::String& a)
        {
            // The length test is needed because a bare "-j" has nothing after it, and an empty
            // text would pass the digits test. "-j4" gives "-j", while "-jx" matches nothing here.
            if (a.startsWith ("-j") && a.length() > 2 && a.substring (2).containsOnly ("0123456789"))
                return "-j";
            // The "=" must follow the name directly, so "--out=DIR" gives "--out" but "--output"
            // gives nothing. Only names with two dashes take this form, so "-j=4" is not
            // recognised.
            for (auto* v : valued)
                if (a == v || (juce::String (v).startsWith ("--") && a.startsWith (juce::String (v) + "=")))
                    return v;
            return {};
        }

        // Whole decimal numbers only: "3", "-2", "+1"; nothing else, no overflow.
        bool readInt (const juce::String& text, int& value)
        {
            auto s = text.toStdString();
            // Index of the first digit, past a single sign. A sign alone leaves no digits and is
            // refused by the next test.
            size_t i = (! s.empty() && (s[0] == '-' || s[0] == '+')) ? 1 : 0;
            // At most six digits, so the largest value is 999999 and stoi cannot go out of range.
            // Leading zeros count as digits: "0000012" is refused.
            if (i >= s.size() || s.size() - i > 6)
                return false;
            for (size_t k = i; k < s.size(); ++k)
                if (s[k] < '0' || s[k] > '9')
                    return false;
            value = std::stoi (s);
            return true;
        }

        bool looksLikeFlag (const juce::String& a)
        {
            int ignored = 0;
            // Decides whether the next word can be a value. "-q" cannot; "-2" can, as a number,
            // and so can "-", which stands for standard input after --files-from.
            return a.startsWith ("-") && a != "-" && ! readInt (a, ignored);
        }
    }

    bool wanted (const juce::StringArray& args)
    {
        for (int i = 1; i < args.size(); ++i)
        {
            // Words after "--" are file names, so a file called "--midi" does not switch the mode
            // on.
            if (args[i] == "--")
                break;
            // One known option anywhere is enough, even if its value is missing or wrong; parse
            // reports that later.
            if (isSwitch (args[i]) || valuedName (args[i]).isNotEmpty())
                return true;
        }
        return false;
    }

    Options parse (const juce::StringArray& args, const juce::File& workingDirectory)
    {
        Options o;
        bool optionsEnded = false;
        bool instrumentGiven = false;
        juce::String analysisFlag;   // the first flag of an analysis, for a --shape that cannot take it
        // Sets the error and returns a copy of the options read so far, so a caller must look at
        // error before using the rest.
        auto fail = [&o] (const juce::String& text) { o.error = text; return o; };

        for (int i = 1; i < args.size(); ++i)
        {
            const auto& a = args[i];
            // A lone "-" is taken as a path here. It means standard input only as the value of
            // --files-from, where it is consumed together with that option.
            if (optionsEnded || ! a.startsWith ("-") || a == "-")
            {
                // An empty word is most often a variable that was never set;
                // taken as a path it would mean the current folder.
                if (a.isEmpty())
                    return fail (utf8 ("文件或目录参数为空（第 ") + juce::String (i) + utf8 (" 个参数）"));
                o.files.add (UserPath::resolve (workingDirectory, a));
                continue;
            }
            // The name without its value, so that "--out=DIR" is remembered and shown as "--out".
            const auto flag = valuedName (a).isNotEmpty() ? valuedName (a) : a;
            // Only the first such flag is kept, and it is judged after the loop, since --shape may
            // still follow.
            if (analysisFlag.isEmpty() && belongsToAnalysis (flag))
                analysisFlag = flag;
            if (a == "--")          { optionsEnded = true; continue; }
            // Sets nothing, as it only selects the mode, but must be accepted here or it would end
            // as an unknown option.
            if (a == "--analyse")   continue;
            if (a == "--midi")      { o.midi = true; continue; }
            if (a == "--pdf")       { o.pdf = true; continue; }
            if (a == "--lab")       { o.lab = true; continue; }
            if (a == "--chordpro")  { o.chordpro = true; continue; }
            if (a == "--json")      { o.json = true; continue; }
            if (a == "--beats")     { o.beats = true; continue; }
            if (a == "--force")     { o.force = true; continue; }
            if (a == "--simplify")  { o.simplify = true; continue; }
            if (a == "--null")      { o.nulSeparated = true; continue; }
            if (a == "--quiet" || a == "-q") { o.quiet = true; continue; }
            if (a == "--help" || a == "-h")  { o.help = true; continue; }

            const auto name = valuedName (a);
            // The plain switches are dealt with above, so a word that is not an option with a
            // value is unknown.
            if (name.isEmpty())
                return fail (utf8 ("未知选项 ") + a);

            // A following flag is a forgotten value, not a folder called
            // "--midi"; "--out=DIR" or "./--odd" name such a folder. Negative
            // numbers are values, so "--transpose -2" works.
            juce::String value;
            bool given = false;
            if (a.containsChar ('='))
            {
                // Split at the first "=", so "--out=a=b" gives "a=b". An empty value, as in
                // "--out=", counts as missing, and the next word is not taken in its place.
                value = a.fromFirstOccurrenceOf ("=", false, false);
                given = value.isNotEmpty();
            }
            else if (name == "-j" && a.length() > 2)
            {
                value = a.substring (2);
                given = true;
            }
            else if (i + 1 < args.size() && ! looksLikeFlag (args[i + 1]) && args[i + 1].isNotEmpty())
            {
                // Moves the loop past the value, which would otherwise be read again as a file.
                value = args[++i];
                given = true;
            }

            if (name == "--out")
            {
                if (! given)
                    return fail (utf8 ("--out 缺少值：需要一个目录"));
                // Relative folders are resolved against the working directory. When the option is
                // repeated, the later one replaces the earlier.
                o.outFolder = UserPath::resolve (workingDirectory, value);
                continue;
            }
            if (name == "--files-from" || name == "--index")
            {
                if (! given)
                    return fail (name + utf8 (name == "--index" ? " 缺少值：需要索引文件的路径" : " 缺少值：需要清单文件的路径，或 - 表示标准输入"));
                if (name == "--index")
                    o.index = UserPath::resolve (workingDirectory, value);
                else if (value == "-")
                    o.manifestFromInput = true;
                else
                    o.manifest = UserPath::resolve (workingDirectory, value);
                continue;
            }
            if (name == "--shard")
            {
                if (! given)
                    return fail (utf8 ("--shard 缺少值：需要 K/N，例如 --shard 2/8"));
                juce::String problem;
                // The shard parser checks the value and words its own problem, which is passed on
                // unchanged.
                if (! CliShard::parse (value, o.shard, problem))
                    return fail (problem);
                o.sharded = true;
                continue;
            }
            if (name == "--shape")
            {
                if (! given)
                    return fail (utf8 ("--shape 缺少值：需要一个和弦名，例如 C 或 Am7"));
                o.shapeWanted = true;
                // Kept as text; the chord name is not checked here.
                o.shape = value;
                continue;
            }
            if (name == "--instrument" || name == "--diagrams")
            {
                Instrument instrument {};
                if (! given)
                    return fail (name + utf8 (" 缺少值：需要 guitar、ukulele 或 piano"));
                if (! readInstrument (value, instrument))
                    return fail (name + utf8 (" 的值无效：") + value + utf8 ("（应为 guitar、ukulele 或 piano）"));
                if (name == "--instrument")
                {
                    o.instrument = instrument;
                    // Remembered apart from the instrument itself, so that the check after the
                    // loop can tell a chosen guitar from the default one.
                    instrumentGiven = true;
                }
                else
                {
                    // One option sets both the wish for diagrams and their instrument. Whether
                    // --pdf is there too is checked at the end, since it may come later.
                    o.diagrams = true;
                    o.diagramInstrument = instrument;
                }
                continue;
            }

            int number = 0;
            if (name == "--jobs" || name == "-j")
            {
                if (! given)
                    return fail (name + utf8 (" 缺少值：需要同时分析的文件数"));
                // The range is tested only after the number was read. Zero is refused, so it
                // cannot be confused with a count left unset, which jobsToRun replaces with the
                // number of cores.
                if (! readInt (value, number) || number < 1 || number > 256)
                    return fail (name + utf8 (" 的值无效：") + value + utf8 ("（应为 1 到 256 的整数）"));
                o.jobs = number;
            }
            else if (name == "--transpose")
            {
                if (! given)
                    return fail (utf8 ("--transpose 缺少值：需要半音数"));
                // Both signs are read, so "-2" and "+3" are fine, while "25" is a valid number
                // outside the range.
                if (! readInt (value, number) || number < -24 || number > 24)
                    return fail (utf8 ("--transpose 的值无效：") + value + utf8 ("（应为 -24 到 24 的整数）"));
                o.transpose = number;
            }
            else if (name == "--capo")
            {
                if (! given)
                    return fail (utf8 ("--capo 缺少值：需要品位"));
                if (! readInt (value, number) || number < 0 || number > 12)
                    return fail (utf8 ("--capo 的值无效：") + value + utf8 ("（应为 0 到 12 的整数）"));
                o.capo = number;
            }
        }
        // Help goes before the rules on combinations, so "--help" needs no files. A faulty option
        // in the loop has already returned its error, even if help was asked for too.
        if (o.help)
            return o;
        if (o.shapeWanted)
        {
            // "--shape C --capo 3 --quiet" passes, while "--shape C --midi" is refused with
            // "--midi" in the message.
            if (analysisFlag.isNotEmpty())
                return fail (utf8 ("--shape 只查一个和弦的指型，不能与 ") + analysisFlag + utf8 (" 同用"));
            if (! o.files.isEmpty())
                return fail (utf8 ("--shape 只查一个和弦的指型，不能与文件或目录同用：") + o.files[0].getFullPathName());
            // Returns before the checks below, since a shape look-up has no files and may name an
            // instrument.
            return o;
        }
        // Only reached without --shape, where the instrument would have no effect.
        if (instrumentGiven)
            return fail (utf8 ("--instrument 只用于 --shape；和弦谱上的和弦图请用 --diagrams"));
        if (o.diagrams && ! o.pdf)
            return fail (utf8 ("--diagrams 需要 --pdf：和弦图印在 PDF 和弦谱上"));
        // An empty File means no manifest path was given.
        const bool manifestGiven = o.manifestFromInput || o.manifest != juce::File();
        if (o.nulSeparated && ! manifestGiven)
            return fail (utf8 ("--null 只用于 --files-from：清单的条目以 NUL 分隔"));
        // A manifest alone is enough; whether it holds any entries is not known at this point.
        if (o.files.isEmpty() && ! manifestGiven)
            return fail (utf8 ("没有给出音频文件或目录"));
        return o;
    }

    int jobsToRun (const Options& options, int cores)
    {
        // An explicit count wins, even above the number of cores. Otherwise there is at least one
        // job: a core count of 0 still gives 1.
        return options.jobs > 0 ? options.jobs : juce::jmax (1, cores);
    }

    juce::String usage()
    {
        // The pieces below form one string literal, so each line needs its own "\n". The ranges
        // and defaults are written out by hand: a change to the limits in parse, such as -24 to 24
        // or 0 to 12, must be made here as well.
        return utf8 (
            "用法：vorla-chord --analyse 文件或目录... [选项]\n"
            "      vorla-chord --shape 和弦 [--instrument guitar|ukulele|piano] [--capo 品]\n"
            "\n"
            "分析每个音频文件的和弦（与应用中“分析和弦”完全相同），在文件旁边（或 --out 目录中）\n"
            "写出 名称.vchord，以及下列选项要求的其他输出。目录会被递归搜索 WAV、AIFF、FLAC、\n"
            "MP3、M4A 文件，顺序固定。与歌曲同名的 .lrc 歌词文件会被一并读入。\n"
            "\n"
            "  --analyse          以命令行方式分析（任何下列选项也会启用此模式）\n"
            "  --out 目录         输出写入该目录，保持输入目录的相对结构\n"
            "  --midi             同时写出 名称.mid（和弦块；有检测到的节拍时带歌曲的速度变化与小节，\n"
            "                     拖入 DAW 与原音频起点对齐即跟拍；否则按检测到的速度）\n"
            "  --pdf              同时写出 名称.pdf（与应用相同的 A4 和弦谱）\n"
            "  --diagrams 乐器    PDF 和弦谱开头印出各和弦的指法图：guitar、ukulele 或 piano（需要 --pdf）\n"
            "  --lab              同时写出 名称.lab（MIREX/Harte 格式“起 止 和弦”行，供评测工具使用；\n"
            "                     按实际音高：移调计入，变调夹不计入）\n"
            "  --chordpro         同时写出 名称.cho（ChordPro：有歌词时和弦嵌入歌词行，否则每小节一行；\n"
            "                     有检测到的小节时按歌曲自己的小节）\n"
            "  --json             同时写出 名称.json（和弦段、调、速度及稳定性、时长、节拍与拍号）\n"
            "  --beats            同时写出 名称.beats（每拍一行“时间<TAB>拍位”，1 为强拍，mir_eval 等工具可读；\n"
            "                     拍位未知时只有时间；没有检测到节拍时为空文件）\n"
            "  --transpose 半音   所有输出中的和弦名移调（-24 到 24），与应用的和弦谱相同\n"
            "  --capo 品          按变调夹显示指型和弦（0 到 12），与应用的和弦谱相同；MIDI 与 .lab 仍按实际音高\n"
            "  --simplify         输出的和弦简化为大三、小三或属七（.vchord 仍保存完整的分析）\n"
            "  --files-from 清单  分析清单中的文件：每行一个路径（UTF-8，相对路径相对于清单所在目录，\n"
            "                     空行和 # 开头的行略过）；- 表示从标准输入读取\n"
            "  --null             清单的条目以 NUL 分隔（find -print0 的格式），按字节原样使用\n"
            "  --shard K/N        只分析 N 份中的第 K 份（按每个输入相对其根的路径划分，各机器互不重复）\n"
            "  --index 文件       写出 JSON Lines 索引：每个输入一行（路径、状态、错误、时长、调、速度、\n"
            "                     和弦数、输出、用时），结束时才以此名出现\n"
            "  --force            即使输出比输入新也重新分析并覆盖\n"
            "  --jobs N, -j N     同时分析 N 个文件（默认：CPU 核心数）；也可写作 -jN\n"
            "  --quiet, -q        只输出错误\n"
            "  --help, -h         显示本帮助\n"
            "  --shape 和弦       不分析，只打印该和弦的指型（x32010，超过 9 品写作 (10)；钢琴 C4 E4 G4）；\n"
            "                     与 --capo 同用时和弦为发声的和弦，品位从变调夹数起\n"
            "  --instrument 乐器  --shape 的乐器：guitar（默认）、ukulele 或 piano（钢琴不计变调夹）\n"
            "  --                 其后的参数都是文件名\n"
            "\n"
            "已有的输出只有在输入更新或其所用选项改变时才会被替换（除非 --force），跳过的文件会被列出。\n"
            "一首歌的输出要么全部写出，要么一个也不写。\n"
            "每个分析完成的文件在标准输出打印一行：文件、段数、需复核段数、BPM、调。\n"
            "进度、汇总和错误写到标准错误。\n"
            "退出状态：0 全部成功；1 有文件失败或和弦没有指型；2 用法错误（含无法识别的和弦）；\n"
            "130 / 143 被 Ctrl+C（SIGINT）/ SIGTERM 中止：手头的歌曲写完后停止，再次运行同一命令即从中断处继续。\n"
            "\n"
            "示例：\n"
            "  vorla-chord --analyse ~/Music --out ~/Charts --midi --pdf --lab\n"
            "  vorla-chord --analyse song.mp3 --chordpro --capo 2 --json\n"
            "  vorla-chord --analyse song.flac --midi --beats\n"
            "  vorla-chord --shape C --capo 3\n"
            "  vorla-chord --files-from list.txt --shard 2/8 --index part2.jsonl --lab\n");
    }
}
