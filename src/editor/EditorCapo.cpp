/*
 * Ranks capo positions for the current song and offers the best few as a menu under the capo
 * button. capoMenu() builds the menu without showing it, and showCapoMenu() either opens it or,
 * when it has no items, sets a message saying that the song needs chords first. A chosen item is
 * applied through the engine.
 */
#include "editor/ChordEditor.h"
#include "document/CapoAdvice.h"
#include "editor/EditorText.h"

namespace
{
    constexpr int choicesShown = 3;

    juce::String capoName (int capo)
    {
        return capo == 0 ? utf8 ("不夹变调夹") : utf8 ("变调夹 ") + juce::String (capo) + utf8 (" 品");
    }
}

juce::PopupMenu ChordEditor::capoMenu()
{
    // The shapes the player reads: simplified too when that is on.
    const auto ranked = CapoAdvice::rank (engine.exportDocument(), (int) engine.parameterValue ("transpose"),
                                          engine.instrument() == Instrument::ukulele ? Instrument::ukulele
                                                                                     : Instrument::guitar);
    juce::PopupMenu menu;
    // An empty menu is the signal showCapoMenu() tests for, so the section header must come after
    // this return.
    if (ranked.empty())
        return menu;

    menu.addSectionHeader (utf8 ("推荐变调夹（最容易的在前）"));
    const int now = (int) engine.parameterValue ("capo");
    juce::Component::SafePointer<ChordEditor> safe (this);
    for (size_t i = 0; i < ranked.size() && i < (size_t) choicesShown; ++i)
    {
        const int capo = ranked[i].capo;
        // The reason names the fret itself.
        menu.addItem (ranked[i].reason, true, capo == now, [safe, capo]
        {
            // The menu is asynchronous, so the editor can be closed before a choice is made.
            if (safe == nullptr)
                return;
            safe->engine.applyCapo (capo);
            safe->engine.setMessage (capoName (capo) + utf8 ("；和弦名与和弦图已按指型显示，可撤销。"));
        });
    }
    return menu;
}

void ChordEditor::showCapoMenu()
{
    auto menu = capoMenu();
    if (menu.getNumItems() == 0)
    {
        engine.setMessage (utf8 ("这首歌还没有和弦，无法推荐变调夹：请先分析和弦。"));
        return;
    }
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&capoAdviceButton));
}
