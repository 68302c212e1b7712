/*
 * Turns a snapshot of facts about one tone into a popup menu, without showing it or acting on a
 * choice. The caller gets the chosen item's code and, for codes from firstBundleEntry up, looks
 * the path up in the string array filled during the same build. Sections appear or are greyed out
 * according to the facts, and explanatory lines are added as disabled items.
 */
#include "pads/ui/PadToneMenu.h"
#include "platform/Utf8Text.h"

namespace padtonemenu
{
namespace
{
using tavrel::text::utf8;

void info(juce::PopupMenu& m, const juce::String& text)
{
    m.addItem(information, text, false);
}

// The bundle's pad, synth and program entries, grouped, when more than one is offered.
void addBundle(juce::PopupMenu& menu, const Facts& f, juce::StringArray& entries)
{
    // Index 0 holds kinds 2 to 4, index 1 kind 7 and index 2 kinds 5 and 6; other kinds are left
    // out and use up no number.
    juce::PopupMenu lists[3];
    int counts[3] {};
    for (const auto& e : f.bundle)
    {
        const int list = e.kind >= 2 && e.kind <= 4 ? 0 : e.kind == 7 ? 1 : e.kind == 5 || e.kind == 6 ? 2 : -1;
        if (list < 0)
            continue;
        // The path is added first, so size() - 1 is its index. Numbering runs across the three
        // lists in bundle order: kinds 5, 2, 7 get 10000 under Programs, 10001 under Samples and
        // 10002 under Synth Presets.
        entries.add(e.path);
        lists[list].addItem(firstBundleEntry + entries.size() - 1, e.displayName.isNotEmpty() ? e.displayName : e.path,
                            true, e.path == f.loadedEntry);
        ++counts[list];
    }
    // A single offered entry leaves no choice to make, so no submenu appears, though its path
    // stays in `entries`.
    if (entries.size() <= 1)
        return;
    const char* names[] = { "Samples / Pads (", "Synth Presets (", "Programs (" };
    juce::PopupMenu chooser;
    for (int i = 0; i < 3; ++i)
        if (counts[i] > 0)
            chooser.addSubMenu(names[i] + juce::String(counts[i]) + ")", lists[i]);
    menu.addSubMenu("Escolher Pad do Bundle (" + f.bundleFileName + ")...", chooser);
}
} // namespace

juce::String computerKeyLabel(int keyCode)
{
    return keyCode != 0 ? "[" + juce::KeyPress(keyCode).getTextDescription() + "]" : juce::String();
}

juce::PopupMenu build(const Facts& f, juce::StringArray& bundleEntries)
{
    juce::PopupMenu menu;
    menu.addSectionHeader("TOM " + padKeyName(f.tone));
    // Texts with characters outside ASCII go through utf8(), since juce::String reads a plain char
    // literal as ASCII.
    menu.addItem(learnMidi, utf8("Aprender MIDI para este tom…"), f.learnEnabled);
    if (!f.learnEnabled)
        info(menu, "   ligue \"Mapear MIDI\" no topo da tela");
    const auto& m = f.mapping;
    if (m.label.isNotEmpty())
    {
        info(menu, "   tecla atual: " + m.label + (m.connected ? "" : "  (teclado desligado)"));
        // Only the known parts are joined: channel 1 and note 60 without a source give "canal 1 •
        // nota 60". Note 0 is a real note, while channel 0 means none.
        juce::StringArray parts;
        if (m.source.isNotEmpty())
            parts.add(m.source);
        if (m.channel > 0)
            parts.add("canal " + juce::String(m.channel));
        if (m.note >= 0)
            parts.add("nota " + juce::String(m.note));
        if (!parts.isEmpty())
            info(menu, "   " + parts.joinIntoString(utf8(" • ")));
        info(menu, "   para remover: no Mapear MIDI, toque a tecla de novo");
    }
    menu.addSeparator();

    juce::PopupMenu trigger;
    info(trigger, "vale para o toque e a tecla do computador");
    info(trigger, "a tecla MIDI sempre SELECIONA o tom");
    trigger.addSeparator();
    // The tick follows triggerMode 0, 1 or 2; another value ticks none of the three.
    trigger.addItem(modeToggle, "Alternar  (liga / desliga)", true, f.triggerMode == 0);
    trigger.addItem(modeSustain, utf8("Sustentar  (só Parar desliga)"), true, f.triggerMode == 1);
    trigger.addItem(modeWhileHeld, "Enquanto pressionado", true, f.triggerMode == 2);
    menu.addSubMenu("Disparo  (toque / tecla do PC)", trigger);

    if (f.ccMapped && f.latchCallbackSet)
    {
        juce::PopupMenu latch;
        info(latch, utf8("vale para o pad / pedal que você mapeou"));
        latch.addSeparator();
        latch.addItem(latchOff, "Aperta liga, aperta desliga  (normal)", true, !f.ccLatched);
        latch.addItem(latchOn, "Meu pad tem trava (fica aceso sozinho)", true, f.ccLatched);
        menu.addSubMenu(utf8("Se o pad não estiver funcionando…"), latch);
    }

    menu.addSeparator();
    menu.addItem(assignComputerKey, utf8("Atribuir tecla do computador…"));
    if (f.computerKey != 0)
        menu.addItem(removeComputerKey, "Remover tecla " + juce::KeyPress(f.computerKey).getTextDescription());
    else
        menu.addItem(removeComputerKey, "Remover tecla do computador", false);
    menu.addSeparator();
    menu.addItem(playNow, "Tocar este tom agora");
    menu.addSeparator();

    // Cleared even when no pad is loaded, so paths from an earlier menu cannot be matched with
    // this one.
    bundleEntries.clear();
    menu.addItem(importNordPad, "Importar Pad Nord (.nsmp/.nsmp2/.nsmp3/.nsmp4/.ns4y/.ns4b)...");
    if (f.padLoaded)
    {
        addBundle(menu, f, bundleEntries);
        menu.addItem(defaultPad, f.padName.isNotEmpty() ? utf8("Voltar ao Pad padrão (atual: ") + f.padName + ")"
                                                        : utf8("Voltar ao Pad padrão"));
    }
    return menu;
}
} // namespace padtonemenu
