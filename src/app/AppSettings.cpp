/*
 * Keeps the settings in one XML file and replaces that file as a whole when it is written. `open`
 * checks the text, then returns a SettingsFile whose delayed save, last save and background saves
 * all end in writeSettings. A session save travels to the writer thread as a Job and comes back as
 * a Result, which updates the properties and the changed flag. The mutex guards the job slot, the
 * flags and the result list, while the properties have JUCE's own lock. A foreground save first
 * waits for the writer, so the two never write at the same time.
 */
#include "app/AppSettings.h"
#include "app/InterfaceScale.h"
#include "document/SafeWrite.h"
#include "document/SafeXml.h"
#include "engine/Base64Text.h"
#include "engine/ChordProcessor.h"

#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace AppSettings
{
    namespace
    {
        // The text JUCE's PropertiesFile writes in its XML form.
        juce::String settingsText (const juce::StringPairArray& all)
        {
            juce::XmlElement doc ("PROPERTIES");
            for (int i = 0; i < all.size(); ++i)
            {
                auto* value = doc.createNewChildElement ("VALUE");
                value->setAttribute ("name", all.getAllKeys()[i]);

                // A value that is XML is stored as an element, as JUCE does.
                const auto& text = all.getAllValues()[i];
                // Stays null when text that starts with '<' does not parse; such a value is then
                // written as plain text in `val`.
                std::unique_ptr<juce::XmlElement> element;
                if (text.trimStart().startsWithChar ('<'))
                    element = SafeXml::parse (text);

                if (element != nullptr)
                    value->addChildElement (element.release());
                else
                    value->setAttribute ("val", text);
            }
            return doc.toString();
        }

        // Called from the message thread and from the writer thread, so it works on its arguments
        // alone. A missing settings folder is created here.
        bool writeSettings (const juce::File& file, const juce::StringPairArray& all)
        {
            if (file == juce::File() || file.isDirectory() || ! file.getParentDirectory().createDirectory())
                return false;
            return SafeWrite::replace (file, settingsText (all));
        }

        // JUCE's PropertiesFile with every save of its own routed through
        // AppSettings::save: the delayed save after a change runs on our
        // timer instead of JUCE's, and the last save happens here before
        // JUCE's destructor would write the file its own way.
        //
        // It also has the writer thread of the background session saves. A
        // save hands it a copy of the properties (the strings are shared,
        // not copied); the thread makes the block, its text and the file,
        // and the result is taken in on the message thread. Every other
        // save of the file first waits for it, so writes never overtake.
        class SettingsFile final : public juce::PropertiesFile,
                                   private juce::AsyncUpdater
        {
        public:
            explicit SettingsFile (const Options& o)
                : juce::PropertiesFile (o), delay (o.millisecondsBeforeSaving), saver (*this) {}

            ~SettingsFile() override
            {
                // Stopped first, so that no delayed save starts during the teardown.
                saver.stopTimer();
                finishWrites();
                {
                    // Set under the mutex, so the writer cannot miss it between testing its wait
                    // condition and going to sleep.
                    const std::lock_guard<std::mutex> guard (lock);
                    quit = true;
                }
                wake.notify_all();
                // There is no thread to join unless a background save was requested.
                if (writer.joinable())
                    writer.join();

                // Runs after the join because the writer triggers its async update after reporting
                // idle; the takeResults reached from here cancels one that came late. It also has
                // to run while the object is still a SettingsFile, or the cast in settingsFile
                // would fail.
                AppSettings::save (*this);
                // Whatever failed stays unwritten rather than written unsafely.
                setNeedsToBeSaved (false);
            }

            bool writeSessionLater (std::function<juce::MemoryBlock()> makeBlock, std::function<void()> failed)
            {
                Job job;
                {
                    // Keeps the properties still while they are copied. The writer works on the
                    // copy and never needs this lock.
                    const juce::ScopedLock sl (getLock());
                    job.properties = getAllProperties();
                }
                job.file = getFile();
                // Lets takeResults see whether the copy is out of date: if the count is 7 here and
                // 8 when the result comes in, the file lacks one change and the settings stay
                // marked as changed.
                job.changesBefore = changes;
                job.makeBlock = std::move (makeBlock);
                job.failed = std::move (failed);

                {
                    const std::lock_guard<std::mutex> guard (lock);
                    // There is one slot, so a job the writer has not picked up yet is dropped
                    // here, and neither its `makeBlock` nor its `failed` is called.
                    waiting = std::move (job);
                    if (! writer.joinable())
                        writer = std::thread ([this] { run(); });
                }
                wake.notify_all();
                // This job has only been queued, so the answer is about an earlier write. It is
                // true until a failure has been taken in.
                return lastWriteOk;
            }

            // Waits until the thread has nothing left, then takes in its results.
            void finishWrites()
            {
                {
                    std::unique_lock<std::mutex> guard (lock);
                    // An empty slot is not enough: a job leaves `waiting` before it is written,
                    // and `writing` covers that time. The writer switches from one to the other in
                    // a single locked step, so there is no gap between them.
                    idle.wait (guard, [this] { return ! waiting.has_value() && ! writing; });
                }
                takeResults();
            }

        protected:
            void propertyChanged() override
            {
                ++changes;
                sendChangeMessage();
                setNeedsToBeSaved (true);
                // Each change restarts the timer, so a burst of changes ends in one save, `delay`
                // milliseconds after the last. Zero saves at once, and a negative delay leaves the
                // write to an explicit save or the destructor.
                if (delay > 0)
                    saver.startTimer (delay);
                else if (delay == 0)
                    AppSettings::save (*this);
            }

        private:
            // What the writer needs for one save, held by value so the settings can go on changing
            // meanwhile.
            struct Job
            {
                juce::StringPairArray properties;
                juce::File file;
                juce::uint64 changesBefore = 0;
                std::function<juce::MemoryBlock()> makeBlock;
                std::function<void()> failed;
            };

            struct Result
            {
                bool ok = false;
                // The exact text that was written, so the properties can take over the same
                // session as the file.
                juce::String session;
                juce::uint64 changesBefore = 0;
                std::function<void()> failed;
            };

            void run()
            {
               #if JUCE_LINUX || JUCE_BSD
                // Below the message thread: on a busy machine the window goes
                // first and the file is written a little later.
                ::setpriority (PRIO_PROCESS, (id_t) ::syscall (SYS_gettid), 10);
               #endif

                for (;;)
                {
                    Job job;
                    {
                        std::unique_lock<std::mutex> guard (lock);
                        wake.wait (guard, [this] { return quit || waiting.has_value(); });
                        // Looks at the slot and not at `quit`: a job handed over before quitting
                        // is still written, and the thread ends once the slot is empty.
                        if (! waiting.has_value())
                            return;
                        job = std::move (*waiting);
                        waiting.reset();
                        writing = true;
                    }

                    // The mutex is not held while the block is made, encoded and written, so
                    // handing over a newer job does not wait for the disk.
                    Result result;
                    result.session = job.makeBlock().toBase64Encoding();
                    job.properties.set ("session", result.session);
                    result.ok = writeSettings (job.file, job.properties);
                    result.changesBefore = job.changesBefore;
                    result.failed = std::move (job.failed);

                    {
                        // The result is stored in the same locked step that clears `writing`, so
                        // finishWrites finds it in the list when it wakes.
                        const std::lock_guard<std::mutex> guard (lock);
                        results.push_back (std::move (result));
                        writing = false;
                    }
                    idle.notify_all();
                    // Takes in the results of saves nobody waits for. If finishWrites was quicker,
                    // takeResults finds an empty list and does nothing.
                    triggerAsyncUpdate();
                }
            }

            void handleAsyncUpdate() override { takeResults(); }

            void takeResults()
            {
                cancelPendingUpdate();
                std::vector<Result> done;
                {
                    const std::lock_guard<std::mutex> guard (lock);
                    // Moved out of the shared list so that `failed` runs without the mutex; a
                    // callback that asked for another save would otherwise deadlock on it.
                    done.swap (results);
                }

                for (auto& result : done)
                {
                    lastWriteOk = result.ok;
                    if (! result.ok)
                    {
                        if (result.failed)
                            result.failed();
                        continue;
                    }

                    // The file now holds this session: so do the settings, without
                    // counting it as a change. What changed since the copy was
                    // taken is still to be written.
                    const juce::ScopedLock sl (getLock());
                    // Setting the array directly instead of calling setValue bypasses
                    // propertyChanged, so no change message is sent and no delayed save is
                    // started.
                    getAllProperties().set ("session", result.session);
                    if (changes == result.changesBefore)
                        setNeedsToBeSaved (false);
                }
            }

            struct Saver : juce::Timer
            {
                explicit Saver (juce::PropertiesFile& f) : file (f) {}
                void timerCallback() override
                {
                    // A JUCE timer repeats until stopped, and one save is wanted for each delay. A
                    // save that fails is not tried again by this timer until another change starts
                    // it.
                    stopTimer();
                    AppSettings::save (file);
                }
                juce::PropertiesFile& file;
            };

            int delay;
            Saver saver;
            juce::uint64 changes = 0;
            bool lastWriteOk = true;

            std::mutex lock;
            std::condition_variable wake, idle;
            std::optional<Job> waiting;
            bool writing = false;
            bool quit = false;
            std::vector<Result> results;
            std::thread writer;
        };

        // Null for a plain PropertiesFile such as the one readOnly returns, which has no writer
        // thread to wait for.
        SettingsFile* settingsFile (juce::PropertiesFile& settings)
        {
            return dynamic_cast<SettingsFile*> (&settings);
        }
    }

    juce::PropertiesFile::Options options()
    {
        juce::PropertiesFile::Options o;
        o.applicationName = "VORLA Chord";
        o.filenameSuffix = "settings";
        o.osxLibrarySubFolder = "Application Support/VORLA";
       #if JUCE_LINUX || JUCE_BSD
        // JUCE places Linux settings under "~/" + folderName.
        o.folderName = ".config/VORLA";
       #endif
        return o;
    }

    std::unique_ptr<juce::PropertiesFile> open (const juce::PropertiesFile::Options& o, juce::File* setAsideCopy)
    {
        const auto file = o.getDefaultFile();
        if (file.existsAsFile())
        {
            const auto text = file.loadFileAsString();
            if (auto xml = SafeXml::parse (text))
            {
                // The SettingsFile constructor loads the file again, so the canonical text has to
                // be in place before it runs.
                const auto canonical = xml->toString();
                if (canonical != text)
                    SafeWrite::replace (file, canonical);
            }
            else
            {
                // Once the file is moved away, the constructor below finds nothing to load and the
                // settings start empty. `kept` is an empty File if the move failed.
                const auto kept = setAside (file);
                if (setAsideCopy != nullptr)
                    *setAsideCopy = kept;
            }
        }
        return std::make_unique<SettingsFile> (o);
    }

    juce::File setAside (const juce::File& file)
    {
        // Never over an earlier copy: each may hold settings the user wants
        // back. renameat2 refuses an existing name instead of checking first.
        const auto from = file.getFullPathName().toStdString();
        for (int number = 1; number < 10000; ++number)
        {
            const auto copy = file.getSiblingFile (file.getFileName() + ".damaged"
                                                   + (number > 1 ? "-" + juce::String (number) : juce::String()));
            if (::renameat2 (AT_FDCWD, from.c_str(), AT_FDCWD, copy.getFullPathName().toRawUTF8(), RENAME_NOREPLACE) == 0)
                return copy;
            // A taken name is the one error that the next number can cure. Others, such as a
            // missing permission, would come back for each name, so they end the loop.
            if (errno == EEXIST)
                continue;
            // A file system without that flag: the check, then the move.
            if (errno == EINVAL && ! copy.exists() && file.moveFileTo (copy))
                return copy;
            break;
        }
        return {};
    }

    std::unique_ptr<juce::PropertiesFile> readOnly (const juce::PropertiesFile::Options& o)
    {
        // Bound to no file: the object starts empty, takes the values read
        // here, and any save of it (its destructor's too) writes nothing.
        auto settings = std::make_unique<juce::PropertiesFile> (juce::File(), o);

        const auto file = o.getDefaultFile();
        if (file.existsAsFile())
        {
            if (auto xml = SafeXml::parse (file.loadFileAsString()))
            {
                for (auto* value : xml->getChildWithTagNameIterator ("VALUE"))
                {
                    const auto name = value->getStringAttribute ("name");
                    if (name.isEmpty())
                        continue;
                    // Reverses settingsText: a nested element becomes one line of XML text again,
                    // anything else is read from `val`.
                    settings->setValue (name, value->getFirstChildElement() != nullptr
                                                  ? value->getFirstChildElement()->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader())
                                                  : value->getStringAttribute ("val"));
                }
            }
        }
        // The setValue calls marked the object as changed. With the mark cleared, `save` returns
        // true early and does not try to write to the empty File.
        settings->setNeedsToBeSaved (false);
        return settings;
    }

    bool save (juce::PropertiesFile& settings)
    {
        // Has to come before the flag is tested, because taking in a finished write may clear it
        // and leave nothing to do.
        finishBackgroundSaves (settings);

        const juce::ScopedLock lock (settings.getLock());
        if (! settings.needsToBeSaved())
            return true;

        if (! writeSettings (settings.getFile(), settings.getAllProperties()))
            return false;

        settings.setNeedsToBeSaved (false);
        return true;
    }

    void storeSession (juce::PropertiesFile& settings, const juce::MemoryBlock& block)
    {
        finishBackgroundSaves (settings);
        settings.setValue ("session", block.toBase64Encoding());
    }

    bool saveSessionInBackground (juce::PropertiesFile& settings, std::function<juce::MemoryBlock()> makeBlock,
                                  std::function<void()> failed)
    {
        if (auto* file = settingsFile (settings))
            return file->writeSessionLater (std::move (makeBlock), std::move (failed));

        // Without a writer thread the block is made and saved before returning. `failed` is not
        // called on this path; the return value alone reports a failure.
        storeSession (settings, makeBlock());
        return save (settings);
    }

    bool saveSessionInBackground (juce::PropertiesFile& settings, ChordProcessor& engine)
    {
        // Held by shared_ptr because std::function copies its callable, and the copies then share
        // one snapshot. Turning it into a block is left to the writer thread.
        auto snapshot = std::make_shared<const SessionBlock::Snapshot> (engine.sessionSnapshot());
        return saveSessionInBackground (
            settings,
            [snapshot]
            {
                juce::MemoryBlock block;
                snapshot->writeTo (block);
                return block;
            },
            [&engine] { engine.sessionSaveFailed(); });
    }

    void finishBackgroundSaves (juce::PropertiesFile& settings)
    {
        if (auto* file = settingsFile (settings))
            file->finishWrites();
    }

    bool readSession (juce::PropertiesFile& settings, juce::MemoryBlock& result)
    {
        // Decoded into a local first, so `result` keeps its content when this returns false.
        juce::MemoryBlock decoded;
        if (! Base64Text::decode (settings.getValue ("session"), decoded) || decoded.isEmpty())
            return false;
        result = std::move (decoded);
        return true;
    }

    juce::Point<int> windowSize (juce::PropertiesFile& settings)
    {
        return { settings.getIntValue ("windowWidth", 1000), settings.getIntValue ("windowHeight", 800) };
    }

    void storeWindowSize (juce::PropertiesFile& settings, int width, int height)
    {
        settings.setValue ("windowWidth", width);
        settings.setValue ("windowHeight", height);
    }

    int interfaceScale (juce::PropertiesFile& settings)
    {
        const auto text = settings.getValue ("interfaceScale").trim();
        // Accepts one to three digits, which also keeps the number far from overflowing: "125" is
        // passed on to InterfaceScale::valid, while "-5", "1.5", "1000" and "auto" give the
        // automatic scale.
        if (text.isEmpty() || ! text.containsOnly ("0123456789") || text.length() > 3)
            return InterfaceScale::automatic;
        return InterfaceScale::valid (text.getIntValue());
    }

    void storeInterfaceScale (juce::PropertiesFile& settings, int choice)
    {
        choice = InterfaceScale::valid (choice);
        // The automatic choice is stored as a word, which interfaceScale reads back as automatic
        // because it is not made of digits.
        settings.setValue ("interfaceScale", choice == InterfaceScale::automatic ? juce::String ("auto") : juce::String (choice));
    }
}
