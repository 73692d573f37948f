/*
 * Exercises chart printing at two levels. The dialog tests build the print dialog directly from a
 * hand-made list of queues and read back its controls, its notice and the job it would send. The
 * CUPS tests start a private server first, because constructing it points this process's CUPS
 * client at it, and then add queues, print and read the resulting PDF with poppler's tools.
 * Anything the dialog does through the message loop needs the loop pumped before its effect can be
 * checked.
 */
#include "ChartFixtures.h"
#include "ChartReaders.h"
#include "PrivateCups.h"
#include "../MessagePump.h"

#include "chart/ChartPrintDialog.h"

namespace
{
    // Three pages: 40 rows of 38 points, 16 a page.
    ChordDocument threePageSong()
    {
        // Each lyric carries its row number counted from 1, so the text of a printed page tells
        // which rows it holds: 1 to 16 on page 1, 17 to 32 on page 2, 33 to 40 on page 3.
        juce::StringArray labels;
        for (int i = 0; i < 40; ++i)
            labels.add (i % 2 == 0 ? "G" : "Em");
        auto document = songOf (labels, 2);
        document.title = utf8 ("打印测试");
        for (int i = 0; i < 40; ++i)
            document.lyrics.add (lyric (i * 2.0, utf8 ("第") + juce::String (i + 1) + utf8 ("句")));
        return document;
    }

    // Extracted PDF text is padded and broken to imitate the layout, which could split a phrase;
    // without blanks and newlines it can be searched whole.
    juce::String flat (const juce::String& text) { return text.removeCharacters (" \n"); }

    int occurrences (const juce::String& text, const juce::String& part)
    {
        // The search resumes after the end of each match, so overlapping matches count once.
        int count = 0;
        for (int at = text.indexOf (part); at >= 0; at = text.indexOf (at + part.length(), part))
            ++count;
        return count;
    }

    // Searches the top-level windows for a dialog window whose content is the print dialog. Null
    // means none is open, which the tests also use to detect closing. The window keeps ownership,
    // so look the pointer up again once messages have run.
    ChartPrintDialog* openPrintDialog()
    {
        for (int i = 0; i < juce::TopLevelWindow::getNumTopLevelWindows(); ++i)
            if (auto* window = dynamic_cast<juce::DialogWindow*> (juce::TopLevelWindow::getTopLevelWindow (i)))
                if (auto* dialog = dynamic_cast<ChartPrintDialog*> (window->getContentComponent()))
                    return dialog;
        return nullptr;
    }

    ChartPrint::Destination queue (const juce::String& name, const juce::String& description, bool isDefault)
    {
        ChartPrint::Destination destination;
        destination.name = name;
        destination.description = description;
        destination.isDefault = isDefault;
        return destination;
    }

    // The default stands second, so choosing the first entry blindly would fail. The last queue's
    // description equals its name, the case in which the list shows the name alone.
    const juce::Array<ChartPrint::Destination> someQueues { queue ("office", "Office", false),
                                                            queue ("chart", utf8 ("谱架打印机"), true),
                                                            queue ("spare", "spare", false) };
}

TEST (ChartPrintDialog, ListsTheDestinationsWithTheDefaultChosen)
{
    ChartPrintDialog dialog (someQueues, 3);

    ASSERT_EQ (dialog.printers.getNumItems(), 3);
    EXPECT_EQ (dialog.printers.getItemText (0), "Office (office)");
    EXPECT_EQ (dialog.printers.getItemText (1), utf8 ("谱架打印机 (chart)"));
    EXPECT_EQ (dialog.printers.getItemText (2), "spare");
    EXPECT_EQ (dialog.printers.getSelectedItemIndex(), 1);
    EXPECT_TRUE (dialog.printButton.isEnabled());
    EXPECT_EQ (dialog.notice(), "");

    // An untouched dialog asks for one copy of the whole chart on the default queue, here pages 1
    // to 3.
    const auto job = dialog.choice();
    EXPECT_EQ (job.destination, "chart");
    EXPECT_EQ (job.copies, 1);
    EXPECT_EQ (job.firstPage, 1);
    EXPECT_EQ (job.lastPage, 3);

    // The range stays within the chart and never turns inside out.
    dialog.lastPage.setValue (9, juce::sendNotificationSync);
    // The synchronous notifications let the dialog react before the next call. Page 9 is past the
    // 3 pages; then, with the first page at 3, a last page of 2 would give the range 3 to 2, so
    // the first page has to follow down to 2.
    dialog.firstPage.setValue (3, juce::sendNotificationSync);
    dialog.lastPage.setValue (2, juce::sendNotificationSync);
    EXPECT_EQ (dialog.choice().firstPage, 2);
    EXPECT_EQ (dialog.choice().lastPage, 2);
    // No messages are pumped before choice() is called, so it has to read the controls as they
    // stand.
    dialog.copies.setValue (4);
    dialog.printers.setSelectedItemIndex (2);
    EXPECT_EQ (dialog.choice().copies, 4);
    EXPECT_EQ (dialog.choice().destination, "spare");
}

TEST (ChartPrintDialog, WithoutPrintersItSaysSo)
{
    // Starts as true so that only a call of onClosed can make it false. It lives outside the inner
    // block because the report comes when the dialog is destroyed.
    bool closedWith = true;
    {
        ChartPrintDialog dialog ({}, 1);
        dialog.onClosed = [&] (bool accepted) { closedWith = accepted; };
        EXPECT_EQ (dialog.notice(), utf8 ("未找到可用的打印机，请先在系统中添加打印机。"));
        EXPECT_FALSE (dialog.printButton.isEnabled());
        EXPECT_FALSE (dialog.printers.isEnabled());
        EXPECT_EQ (dialog.printers.getTextWhenNothingSelected(), utf8 ("（无打印机）"));
        EXPECT_EQ (dialog.choice().destination, "");
    }
    EXPECT_FALSE (closedWith);
}

TEST (ChartPrintDialog, ARefusedJobKeepsTheDialogOpenWithTheReason)
{
    int attempts = 0, closings = 0;   // outlive the dialog, which reports its closing
    ChartPrintDialog dialog (someQueues, 2);
    // Returning false refuses the job, and the text left in reason is what the dialog has to show
    // behind its own prefix.
    dialog.onPrint = [&] (const ChartPrint::Job& job, juce::String& reason)
    {
        ++attempts;
        EXPECT_EQ (job.destination, "chart");
        reason = "queue stopped";
        return false;
    };
    dialog.onClosed = [&] (bool) { ++closings; };

    dialog.printButton.triggerClick();   // the click arrives through the message loop
    EXPECT_TRUE (MessagePump::until ([&] { return attempts > 0; }));
    EXPECT_EQ (attempts, 1);
    EXPECT_EQ (dialog.notice(), utf8 ("打印失败：queue stopped"));
    // Checked while the dialog still exists, since its destruction reports a closing too.
    EXPECT_EQ (closings, 0);
}

//==============================================================================
// Against a real print server of the test's own.

TEST (ChartPrintCups, TheServersQueuesAndItsDefault)
{
    // From here until cups is destroyed, destinations() asks the private server, so the list is
    // empty until addQueue() has run.
    PrivateCups cups;
    ASSERT_TRUE (cups.running()) << cups.log();
    EXPECT_TRUE (ChartPrint::destinations().isEmpty());

    // addQueue() returns an empty string on success and lpadmin's complaint otherwise, which the
    // assertion then prints.
    ASSERT_EQ (cups.addQueue ("office", "Office", false), "");
    ASSERT_EQ (cups.addQueue ("chart", utf8 ("谱架打印机"), true), "");

    const auto destinations = ChartPrint::destinations();
    ASSERT_EQ (destinations.size(), 2);
    // Matched by name, so the order in which the server lists its queues does not matter.
    for (const auto& destination : destinations)
    {
        EXPECT_EQ (destination.isDefault, destination.name == "chart") << destination.name;
        EXPECT_EQ (destination.description, destination.name == "chart" ? utf8 ("谱架打印机") : juce::String ("Office"));
    }
}

TEST (ChartPrintCups, OneJobWithTheChosenPagesAndCopies)
{
    PrivateCups cups;
    ASSERT_TRUE (cups.running()) << cups.log();
    ASSERT_EQ (cups.addQueue ("chart", "Chart", true), "");

    const auto pages = ChordChart::layout (threePageSong(), 0);
    ASSERT_EQ (pages.pages.size(), 3u);

    juce::String error;
    // The job reads: queue, copies, first page, last page. A positive result is the server's job
    // number, which waitForJob() needs; 0 means refusal, with the reason in error.
    const int job = ChartPrint::printChart (pages, { "chart", 2, 2, 3 }, error);
    ASSERT_GT (job, 0) << error;
    ASSERT_TRUE (cups.waitForJob (job, "chart")) << cups.log();

    // Pages 2 and 3, each twice, as the server's PDF filter lays out copies.
    const auto out = cups.output ("chart");
    EXPECT_EQ (pdfPages (out), 4);
    EXPECT_TRUE (readPdf ("pdfinfo", out).contains ("595 x 842 pts (A4)"));
    const auto text = flat (readPdf ("pdftotext", out));
    struct Count { juce::String text; int times; };
    // Row 16 ends page 1 and row 17 begins page 2, so this pair pins the start of the range
    // exactly. Each chosen page must appear twice, once per copy, and the page numbers still count
    // against all 3 pages.
    const Count counts[] = { { utf8 ("第16句"), 0 }, { utf8 ("第17句"), 2 }, { utf8 ("第40句"), 2 },
                             { "1/3", 0 }, { "2/3", 2 }, { "3/3", 2 } };
    for (const auto& c : counts)
        EXPECT_EQ (occurrences (text, c.text), c.times) << c.text << "\n" << text;
}

TEST (ChartPrintCups, AnUnknownQueueIsRefusedWithTheServersReason)
{
    PrivateCups cups;
    ASSERT_TRUE (cups.running()) << cups.log();

    juce::String error;
    // No queue was added, so the name cannot exist. The wording of the reason is the server's,
    // hence only its presence is checked.
    EXPECT_EQ (ChartPrint::printChart (ChordChart::layout (threePageSong(), 0), { "gone", 1, 1, 1 }, error), 0);
    EXPECT_TRUE (error.isNotEmpty());
}

// The whole path: the dialog opens on the server's queues, the user prints,
// the caller hears that the job was accepted and the queue's file holds the chart.
TEST (ChartPrintCups, PrintShowsTheDialogAndPrintsTheChart)
{
    PrivateCups cups;
    ASSERT_TRUE (cups.running()) << cups.log();
    ASSERT_EQ (cups.addQueue ("office", "Office", false), "");
    ASSERT_EQ (cups.addQueue ("chart", "Chart", true), "");

    // Shared by both print calls below: a final count of 1 also proves that the refused second
    // call never reports back.
    int calls = 0;
    bool accepted = false;
    ASSERT_TRUE (ChordChart::print (threePageSong(), 0, [&] (bool ok) { ++calls; accepted = ok; }));
    EXPECT_FALSE (ChordChart::print (threePageSong(), 0, [&] (bool) { ++calls; }));   // one at a time
    // The dialog is looked for only after the pending messages have been delivered.
    MessagePump::deliverPending();

    auto* dialog = openPrintDialog();
    ASSERT_NE (dialog, nullptr);
    EXPECT_TRUE (dialog->isShowing());
    EXPECT_EQ (dialog->printers.getText(), "Chart (chart)");
    EXPECT_EQ (dialog->choice().lastPage, 3);

    dialog->printButton.triggerClick();
    // Waits for both the closing and the report, so neither has to come first.
    EXPECT_TRUE (MessagePump::until ([&] { return openPrintDialog() == nullptr && calls > 0; }));
    EXPECT_EQ (calls, 1);
    EXPECT_TRUE (accepted);

    // The job is the server's now; wait for its file.
    const auto end = juce::Time::getMillisecondCounterHiRes() + 60000.0;
    // The callback gives no job number to wait on, so the file itself is polled. pdfPages()
    // returns -1 while pdfinfo cannot read it, which keeps the loop going until 3 pages are there
    // or a minute has passed.
    while (pdfPages (cups.output ("chart")) != 3 && juce::Time::getMillisecondCounterHiRes() < end)
        juce::Thread::sleep (50);
    EXPECT_EQ (pdfPages (cups.output ("chart")), 3) << cups.log();
    const auto text = flat (readPdf ("pdftotext", cups.output ("chart")));
    EXPECT_TRUE (text.contains (utf8 ("打印测试")));
    EXPECT_LT (text.indexOf (utf8 ("第1句")), text.indexOf (utf8 ("第40句")));
}

TEST (ChartPrintCups, WithoutQueuesTheDialogSaysSoAndClosingReportsNothingPrinted)
{
    PrivateCups cups;
    ASSERT_TRUE (cups.running()) << cups.log();

    int calls = 0;
    // Starts as true, so the final check passes only if closing reports false.
    bool accepted = true;
    ASSERT_TRUE (ChordChart::print (ChordDocument(), 0, [&] (bool ok) { ++calls; accepted = ok; }));
    MessagePump::deliverPending();

    auto* dialog = openPrintDialog();
    ASSERT_NE (dialog, nullptr);
    EXPECT_EQ (dialog->notice(), utf8 ("未找到可用的打印机，请先在系统中添加打印机。"));
    EXPECT_FALSE (dialog->printButton.isEnabled());

    // Closed from the title bar, not the dialog's own button.
    auto* window = dialog->findParentComponentOfClass<juce::DialogWindow>();
    // The window is reached through the dialog's parents, and it must be there before its close
    // button can be pressed.
    ASSERT_NE (window, nullptr);
    window->closeButtonPressed();
    EXPECT_TRUE (MessagePump::until ([&] { return openPrintDialog() == nullptr && calls > 0; }));
    EXPECT_EQ (calls, 1);
    EXPECT_FALSE (accepted);
}
