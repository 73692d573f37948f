/*
 * Offers the beat-grid corrections as a popup menu and turns a run of key taps into a new grid. A
 * menu action hands an edit function to correctGrid, which tries it on a copy of the engine's
 * document and gives the copy back only if the edit returns true. Tapping works in two halves that
 * share the tap list and its clock and song origins: tapTempo records a press, and settleTaps,
 * once the pause is long enough, takes the whole run and builds the grid from it. Both routes end
 * in engine.replace, then refresh, then a status message.
 */
#include "editor/ChordEditor.h"
#include "document/BeatGrid.h"
#include "document/GridEdits.h"
#include "editor/EditorText.h"

namespace
{
    juce::String tempoText (const ChordDocument& doc)
    {
        return juce::String (BeatGrid::tempo (doc.tempo), 1) + " BPM";
    }

    juce::String meterText (const ChordDocument& doc)
    {
        // A meter of zero or less yields an empty string, so the result can be appended after the
        // tempo without a test.
        const auto meter = BeatGrid::beatsPerBar (doc.tempo);
        return meter > 0 ? utf8 ("，每小节 ") + juce::String (meter) + utf8 (" 拍") : juce::String();
    }

    // The grid moves by this much per nudge: about what a listener notices.
    constexpr double nudgeSeconds = 0.010;
}

juce::PopupMenu ChordEditor::gridMenu (double time)
{
    const bool grid = BeatGrid::present (documentCopy);
    // Zero without a grid, so neither the 3 nor the 4 beat entry is ticked.
    const auto meter = grid ? BeatGrid::beatsPerBar (documentCopy.tempo) : 0;
    juce::Component::SafePointer<ChordEditor> safe (this);
    // The menu is shown asynchronously and may outlive the editor. Each action therefore holds a
    // SafePointer, which turns null when the editor is deleted, and the pick then does nothing.
    const auto item = [safe] (std::function<void (ChordEditor&)> action)
    {
        return [safe, action]
        {
            if (safe != nullptr)
                action (*safe);
        };
    };

    juce::PopupMenu menu;
    if (! grid)
        menu.addSectionHeader (utf8 ("还没有节拍网格：播放时按 T 键敲击速度"));

    menu.addItem (utf8 ("此拍设为小节第一拍"), grid, false, item ([time] (ChordEditor& e)
    {
        e.correctGrid ([time] (ChordDocument& d) { return GridEdits::makeDownbeat (d, time); },
                       utf8 ("已将 ") + ChordDocument::timeText (time) + utf8 (" 附近的拍设为小节第一拍"),
                       utf8 ("这一拍已是小节第一拍。"));
    }));
    menu.addSeparator();
    menu.addItem (utf8 ("速度加倍"), grid, false, item ([] (ChordEditor& e)
    {
        // The empty last argument makes correctGrid stay silent when the edit returns false.
        e.correctGrid (GridEdits::doubleTempo, utf8 ("节拍速度已加倍"), {});
    }));
    menu.addItem (utf8 ("速度减半"), grid, false, item ([] (ChordEditor& e)
    {
        e.correctGrid (GridEdits::halveTempo, utf8 ("节拍速度已减半"), utf8 ("拍数太少，无法减半。"));
    }));
    for (int beats : { 3, 4 })
        menu.addItem (utf8 ("每小节 ") + juce::String (beats) + utf8 (" 拍"), grid, meter == beats, item ([beats] (ChordEditor& e)
        {
            e.correctGrid ([beats] (ChordDocument& d) { return GridEdits::setMeter (d, beats); },
                           utf8 ("拍号已更改"),
                           utf8 ("已是每小节 ") + juce::String (beats) + utf8 (" 拍。"));
        }));
    menu.addSeparator();
    for (double shift : { -nudgeSeconds, nudgeSeconds })
        menu.addItem (utf8 (shift < 0 ? "网格前移 10 毫秒" : "网格后移 10 毫秒"), grid, false, item ([shift] (ChordEditor& e)
        {
            e.correctGrid ([shift] (ChordDocument& d) { return GridEdits::nudge (d, shift); },
                           utf8 (shift < 0 ? "节拍网格已前移 10 毫秒" : "节拍网格已后移 10 毫秒"), {});
        }));
    menu.addSeparator();
    menu.addItem (utf8 ("和弦对齐到拍"), grid, false, item ([] (ChordEditor& e) { e.alignChordsToBeats(); }));
    return menu;
}

void ChordEditor::showGridMenu (double time)
{
    // Just below the pointer, where the user right-clicked (not under the
    // whole timeline), with no entry under the pointer to be taken by mistake.
    const auto pointer = juce::Desktop::getMousePosition();
    gridMenu (time).showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&timeline)
                                       .withTargetScreenArea ({ pointer.x, pointer.y, 1, 1 }));
}

void ChordEditor::correctGrid (const std::function<bool (ChordDocument&)>& edit, const juce::String& done,
                               const juce::String& unchanged)
{
    if (! idle())
    {
        engine.setMessage (utf8 ("请等待分析结束后再校正节拍。"));
        return;
    }

    // Starts from what the engine holds now, not from documentCopy, on which the menu entries were
    // based.
    const auto before = engine.document();
    if (! BeatGrid::present (before))
    {
        engine.setMessage (utf8 ("还没有节拍网格：播放时按 T 键敲击速度，或先分析。"));
        return;
    }
    auto copy = before;
    // A false result drops the copy, so the engine's document stays as it was whatever the edit
    // did to the copy.
    if (! edit (copy))
    {
        if (unchanged.isNotEmpty())
            engine.setMessage (unchanged);
        return;
    }

    engine.replace (copy, true);
    refresh();
    // A changed grid is told as it now stands; moved chords need no more.
    engine.setMessage (copy.tempo == before.tempo ? done
                                                  : done + utf8 ("：") + tempoText (copy) + meterText (copy) + utf8 ("。"));
}

void ChordEditor::alignChordsToBeats()
{
    correctGrid (GridEdits::snapChords, utf8 ("和弦边界已对齐到最近的拍。"),
                 utf8 ("和弦边界已在拍上或离拍太远，未改动。"));
}

//==============================================================================
void ChordEditor::tapTempo()
{
    if (! hasAudio())
        return;
    if (! idle())
    {
        engine.setMessage (utf8 ("请等待分析结束后再敲击速度。"));
        return;
    }

    const double now = tapClock();
    // Clock values are in milliseconds. The first press, or one after a pause longer than
    // tapSettleSeconds, starts a new run and fixes its origins.
    if (taps.empty() || now - lastTapClock > 1000.0 * tapSettleSeconds)
    {
        taps.clear();
        firstTapClock = now;
        // The song position is read once per run and later taps are derived from the clock. At
        // speed 0.5 with a first tap at 10.0 s, a press 2000 ms later is stored as 10.0 + 2.0 *
        // 0.5 = 11.0 s.
        firstTapSong = current();
    }
    lastTapClock = now;
    // The taps keep time with what is heard: slowed down, a second of the
    // hand is less of the song.
    taps.push_back (firstTapSong + (now - firstTapClock) / 1000.0 * engine.speed());

    auto text = utf8 ("敲击速度：第 ") + juce::String ((int) taps.size()) + utf8 (" 下");
    // n taps span n - 1 beats: five taps from 10.0 s to 12.0 s give 60 * 4 / 2 = 120.0 BPM.
    if (taps.size() >= 2)
        text << utf8 ("，约 ") << juce::String (60.0 * (double) (taps.size() - 1) / (taps.back() - taps.front()), 1)
             << " BPM";
    text << utf8 (taps.size() >= (size_t) GridEdits::minimumTaps ? "；停下后应用" : "；至少敲 4 下");
    engine.setMessage (text);
}

void ChordEditor::settleTaps()
{
    // The exact complement of the pause test in tapTempo: a run can either still be extended or be
    // settled, not both.
    if (taps.empty() || tapClock() - lastTapClock <= 1000.0 * tapSettleSeconds)
        return;

    // Takes the run out before any check, so every exit below discards it and a refused run is not
    // tried again. The clear gives the moved-from container a definite empty state.
    const auto tapped = std::move (taps);
    taps.clear();
    if (tapped.size() < (size_t) GridEdits::minimumTaps)
    {
        engine.setMessage (utf8 ("请连续敲击至少 4 下以设定速度。"));
        return;
    }
    // The run is already gone from taps here, so it is dropped without a message.
    if (! idle())
        return;

    auto copy = engine.document();
    if (copy.captured)
    {
        engine.setMessage (utf8 ("捕获的速度映射不能用敲击替换。"));
        return;
    }
    if (! GridEdits::tap (copy, tapped))
    {
        engine.setMessage (utf8 ("敲击不均匀或速度不在 30–300 BPM 之间，节拍网格未改动。"));
        return;
    }

    engine.replace (copy, true);
    refresh();
    engine.setMessage (utf8 ("已按敲击设定节拍网格：") + tempoText (copy) + meterText (copy) + utf8 ("。"));
}
