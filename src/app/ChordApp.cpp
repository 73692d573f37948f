#include "app/ChordApp.h"
#include "app/AppSettings.h"
#include "app/AudioOutput.h"
#include "app/AudioSettingsPanel.h"
#include "app/DesktopScale.h"
#include "app/InterfaceScale.h"
#include "app/LaunchFiles.h"
#include "app/QuietJack.h"
#include "app/SelfVerification.h"
#include "document/SafeXml.h"
#include "document/UserPath.h"
#include "editor/ChordEditor.h"
#include "editor/EditorFactory.h"
#include "editor/PlatformFonts.h"

#include <VorlaVersion.h>

namespace
{
    const juce::Colour windowBackground { 0xFFEAE7DE };

    juce::String fromUtf8 (const char* text) { return juce::String::fromUTF8 (text); }

    juce::String reducedScaleMessage (const InterfaceScale::Outcome& scale)
    {
        return fromUtf8 ("屏幕放不下 ") + InterfaceScale::percentText (scale.wanted) + fromUtf8 (" 的窗口，界面按 ")
               + InterfaceScale::percentText (scale.drawn) + fromUtf8 (" 显示。");
    }
}

//==============================================================================
ChordApp::Window::Window (ChordApp& a, ChordProcessor& processor, juce::Point<int> size)
    : juce::DocumentWindow ("VORLA Chord", windowBackground, juce::DocumentWindow::allButtons, false),
      app (a)
{
    // The desktop window is made once, when everything about it is set: on
    // Linux JUCE makes a new X window for each change of title bar or
    // resizability of a window on the desktop, and maps it straight away, so
    // the desktop (and anything that tracked it) would see windows come and
    // go while the app starts.
    setUsingNativeTitleBar (true);
    setContentOwned (new ChordEditor (processor), false);
    setResizable (true, false);
    setResizeLimits (smallestWidth, smallestHeight, 2200, 1600);
    centreWithSize (juce::jlimit (smallestWidth, 2200, size.x), juce::jlimit (smallestHeight, 1600, size.y));
    addToDesktop();
    setVisible (true);
}

void ChordApp::Window::closeButtonPressed()
{
    app.systemRequestedQuit();
}

ChordEditor* ChordApp::Window::editor() const
{
    return dynamic_cast<ChordEditor*> (getContentComponent());
}

//==============================================================================
ChordApp::ChordApp() = default;
ChordApp::~ChordApp() = default;

const juce::String ChordApp::getApplicationName() { return "VORLA Chord"; }
const juce::String ChordApp::getApplicationVersion() { return VorlaVersion::text; }

bool ChordApp::moreThanOneInstanceAllowed()
{
   #if JUCE_LINUX || JUCE_BSD
    // The one-instance rule is kept per user before JUCE starts (see main).
    // JUCE's own lock here is a file in /var/tmp shared by all users: whoever
    // made it first would silently stop every other user's app from starting.
    return true;
   #else
    return getCommandLineParameters().startsWith ("--verify");
   #endif
}

void ChordApp::initialise (const juce::String& commandLine)
{
    juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);
    PlatformFonts::install (lookAndFeel);
    EditorFactory::install();

    const auto tokens = juce::StringArray::fromTokens (commandLine, true);
    if (tokens.size() >= 2 && tokens[0] == "--verify")
        verificationFolder = UserPath::resolve (juce::File::getCurrentWorkingDirectory(), tokens[1].unquoted());

    if (tokens.size() == 1 && tokens[0] == "--verify")
    {
        // Without a folder this would open a song called "--verify".
        std::cerr << "VORLA Chord: " << fromUtf8 ("自检模式需要一个文件夹：vorla-chord --verify FOLDER") << std::endl;
        setApplicationReturnValue (2);
        quit();
        return;
    }

    processor = std::make_unique<ChordProcessor>();
    const auto freshMessage = processor->message();
    // A verification run reads the user's device choice and writes nothing.
    juce::File damagedSettings;
    settings = verificationMode() ? AppSettings::readOnly (AppSettings::options())
                                  : AppSettings::open (AppSettings::options(), &damagedSettings);

    QuietJack::silenceLibraryMessages();
    const auto savedDevice = SafeXml::parse (settings->getValue ("audioOutput"));
    const auto deviceError = audio.open (savedDevice.get());
    audio.attach (*processor);

    processor->onAudioSettings = [this] { openAudioSettings(); };

    if (! verificationMode())
    {
        juce::MemoryBlock session;
        if (AppSettings::readSession (*settings, session))
            processor->setStateInformation (session.getData(), (int) session.getSize());
    }

    processor->onSaveSession = [this] { return saveSession(); };

    // Before the window exists, so that it comes up at its final size.
    const auto scale = InterfaceScale::apply (AppSettings::interfaceScale (*settings),
                                              { Window::smallestWidth, Window::smallestHeight });

    const auto size = verificationMode() ? juce::Point<int> (1000, 800) : AppSettings::windowSize (*settings);
    window = std::make_unique<Window> (*this, *processor, size);

    if (deviceError.isNotEmpty())
        processor->setMessage (fromUtf8 ("音频设备未就绪，请打开音频设置：") + deviceError);
    else if (audio.deviceNote().isNotEmpty() && processor->message() == freshMessage)
        // Says which output plays when the user did not pick it, but never
        // hides what the restored session had to say.
        processor->setMessage (audio.deviceNote());
    else if (scale.reduced() && processor->message() == freshMessage)
        processor->setMessage (reducedScaleMessage (scale));

    // Said once, at the start that found the file damaged: the user's
    // settings and session are not lost, only set aside.
    if (damagedSettings != juce::File())
    {
        const auto note = fromUtf8 ("设置文件已损坏，已另存为 ") + damagedSettings.getFullPathName()
                        + fromUtf8 ("，本次使用默认设置。");
        processor->setMessage (deviceError.isNotEmpty() ? note + " " + processor->message() : note);
    }

    quitSignals = std::make_unique<QuitSignals> ([this] { systemRequestedQuit(); });

    if (verificationMode())
    {
        // Verification runs stay out of the one-instance rule: they neither
        // take over a running window nor listen for second launches. A run
        // that ends before its last step (a signal, say) has not passed.
        setApplicationReturnValue (1);
        if (auto* editor = window->editor())
            referenceAudioLoaded = SelfVerification::prepare (verificationFolder, *processor, *editor);
        else
            referenceAudioLoaded = false;
        verificationPlayTime = SelfVerification::playTime;
        startTimer (SelfVerification::stepIntervalMs);
        return;
    }

    instanceChannel.listen ([] (const juce::String& line)
    {
        juce::MessageManager::callAsync ([line]
        {
            if (auto* app = dynamic_cast<ChordApp*> (juce::JUCEApplication::getInstance()))
                app->anotherInstanceStarted (line);
        });
    });

    if (! tokens.isEmpty())
    {
        const auto path = tokens.joinIntoString (" ").unquoted();
        if (auto* editor = window->editor())
        {
            const auto files = LaunchFiles::several (commandLine, juce::File::getCurrentWorkingDirectory());
            if (files.isEmpty())
                editor->open (UserPath::resolve (juce::File::getCurrentWorkingDirectory(), path));
            else
                editor->filesDropped (files, 0, 0);
        }
    }
}

void ChordApp::shutdown()
{
    stopTimer();
    quitSignals.reset();
    instanceChannel.stop();

    if (window != nullptr)
    {
        if (auto* editor = window->editor())
            editor->flushLyrics();

        if (! verificationMode())
        {
            storeSession();
            AppSettings::storeWindowSize (*settings, window->getWidth(), window->getHeight());
            if (auto state = audio.devices().createStateXml())
                settings->setValue ("audioOutput", state.get());
            AppSettings::save (*settings);
        }
    }

    audioSettingsDialog.reset();
    window.reset();

    // A background save still running ends before the engine it reports to
    // (the exit save above has waited for it already, unless there was none).
    if (settings != nullptr)
        AppSettings::finishBackgroundSaves (*settings);
    audio.detach();

    processor.reset();
    settings.reset();
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
}

void ChordApp::anotherInstanceStarted (const juce::String& commandLine)
{
    if (commandLine.isNotEmpty() && window != nullptr)
        if (auto* editor = window->editor())
        {
            const auto files = LaunchFiles::several (commandLine, juce::File::getCurrentWorkingDirectory());
            if (files.isEmpty())
                editor->open (UserPath::resolve (juce::File::getCurrentWorkingDirectory(), commandLine.unquoted()));
            else
                editor->filesDropped (files, 0, 0);
        }

    if (window != nullptr)
    {
        window->setMinimised (false);
        window->toFront (true);
        window->grabKeyboardFocus();
    }
}

void ChordApp::systemRequestedQuit()
{
    quit();
}

void ChordApp::timerCallback()
{
    using namespace SelfVerification;

    auto* editor = window != nullptr ? window->editor() : nullptr;
    if (! verificationMode() || editor == nullptr)
    {
        stopTimer();
        return;
    }

    if (verificationStep++ == 0)
    {
        const PhaseOne seen { processor->position.load(), editor->viewStart(), editor->animationFrames,
                              processor->audioCallbacks.load() };
        verificationReport = phaseOneLine (seen);
        referenceAudioLoaded = referenceAudioLoaded && phaseOnePassed (seen, verificationPlayTime);

        processor->setPractice (loopStart, loopEnd, true);
        processor->seek (loopSeek);
        return;
    }

    stopTimer();
    const double position = processor->position.load();
    verificationReport << phaseTwoLine (position, editor->animationFrames);
    referenceAudioLoaded = referenceAudioLoaded && phaseTwoPassed (position, processor->previewing.load());
    processor->preview (false);

    savePicture (*editor, UserPath::child (verificationFolder, previewPicture), 1.4f);
    showLyricsPanel (*editor);
    savePicture (*editor, UserPath::child (verificationFolder, lyricsPicture), 1.4f);
    writeReport (verificationFolder, reportText (referenceAudioLoaded, verificationReport, processor->audioCallbacks.load(),
                                                 editor->animationFrames, editor->slowestFrameMs));
    editor->setSize (1400, 1000);
    savePicture (*editor, UserPath::child (verificationFolder, resizedPicture), 1.0f);

    setApplicationReturnValue (referenceAudioLoaded ? 0 : 1);
    quit();
}

void ChordApp::storeSession()
{
    juce::MemoryBlock session;
    processor->getStateInformation (session);
    AppSettings::storeSession (*settings, session);
}

// The autosave after every change: the engine's snapshot takes a moment on
// the message thread; the block, its base64 text and the file are made on the
// settings file's writer thread.
bool ChordApp::saveSession()
{
    if (verificationMode())
        return true;
    return AppSettings::saveSessionInBackground (*settings, *processor);
}

void ChordApp::applyInterfaceScale (int choice)
{
    // JUCE keeps an open window's pixels when the scale changes, shrinking
    // or growing its content instead; the windows keep their own size here.
    juce::Rectangle<int> windowBounds, dialogBounds;
    if (window != nullptr)
        windowBounds = window->getBounds();
    if (audioSettingsDialog != nullptr)
        dialogBounds = audioSettingsDialog->getBounds();

    const auto scale = InterfaceScale::apply (choice, { Window::smallestWidth, Window::smallestHeight });

    if (window != nullptr)
        window->centreWithSize (windowBounds.getWidth(), windowBounds.getHeight());
    if (audioSettingsDialog != nullptr)
        audioSettingsDialog->setBounds (dialogBounds);
    if (scale.reduced())
        processor->setMessage (reducedScaleMessage (scale));
}

void ChordApp::openAudioSettings()
{
    auto* panel = new AudioSettingsPanel (audio.devices(), AppSettings::interfaceScale (*settings),
                                          DesktopScale::automatic (DesktopScale::read (DesktopScale::system())));
    panel->onScaleChosen = [this] (int choice)
    {
        AppSettings::storeInterfaceScale (*settings, choice);
        applyInterfaceScale (choice);
    };

    juce::DialogWindow::LaunchOptions options;
    options.dialogTitle = fromUtf8 ("音频输出设置");
    options.content.setOwned (panel);
    options.useNativeTitleBar = true;
    options.resizable = false;
    options.escapeKeyTriggersCloseButton = true;

    audioSettingsDialog.reset (options.create());
    audioSettingsDialog->setVisible (true);
}
