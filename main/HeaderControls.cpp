/*
 * Configures the header's buttons and labels, then lays them out and relabels them for each
 * computed layout. The constructor sets ids, tooltips, colours and toggle behaviour; addTo puts
 * the controls in a parent, some of them hidden; apply then decides bounds, texts, skin and
 * visibility from the layout result. navButton maps layout indices to buttons, so apply can treat
 * them in loops. wasRailMode carries over from one apply to the next, so that rail styling is
 * undone on leaving that mode. The audio button is held by pointer because it can be replaced
 * while in use.
 */
#include "main/HeaderControls.h"

#include "main/BrandMark.h"
#include "ui/skin/TavrelDAWArtwork.h"
#include "ui/skin/TavrelLiveSkin.h"

namespace
{
using juce::Colour;
using juce::TextButton;

// A null tooltip leaves the button's present one untouched. Refusing focus, also on clicks, keeps
// keyboard focus where it was when a header button is pressed.
void style(TextButton& b, const char* id, const char* tooltip)
{
    b.setComponentID(id);
    if (tooltip != nullptr)
        b.setTooltip(juce::String::fromUTF8(tooltip));
    b.setWantsKeyboardFocus(false);
    b.setMouseClickGrabsKeyboardFocus(false);
}

void colours(TextButton& b, juce::Colour button, juce::Colour on, juce::Colour textOff, juce::Colour textOn)
{
    b.setColour(TextButton::buttonColourId, button);
    b.setColour(TextButton::buttonOnColourId, on);
    b.setColour(TextButton::textColourOffId, textOff);
    b.setColour(TextButton::textColourOnId, textOn);
}

// The audio button draws its label; the button text stays the same for tests and accessibility.
void setAudioMidiText(AudioMidiButtonBase& b, const juce::String& text)
{
    b.setButtonText(text);
    b.setLabel(text);
}

const juce::Colour transparent(0x00000000);
const juce::Colour white(0xffffffff);
} // namespace

HeaderControls::HeaderControls()
{
    // Returns the colours in the parameter order of colours(): background off, background on, text
    // off, text on. It must run before colours() on the same button, as findColour would then
    // return the new values. The buttons have no parent yet, so the values come from the default
    // look, and writing them back pins them on the button.
    const auto defaults = [](TextButton& b) {
        return std::array<Colour, 4> { b.findColour(TextButton::buttonColourId), b.findColour(TextButton::buttonOnColourId),
                                       b.findColour(TextButton::textColourOffId), b.findColour(TextButton::textColourOnId) };
    };
    style(live, "navLive", "Abrir ou fechar o modo Live de cenas");
    colours(live, transparent, Colour(0xff3b6f8e), white.withAlpha(0.88f), white);
    // The toggle state flips on a click before onClick runs, and it selects the "on" colours set
    // above.
    live.setClickingTogglesState(true);

    style(liveCam, "navLiveCam", "TavrelCam: grave a mesa, sua webcam e o áudio da sessão.");
    // This goes through the same setter as a later replacement; with no earlier button there is
    // nothing to carry over. From here on audioMidiButton is non-null, which addTo, navButton and
    // apply rely on.
    setAudioMidiButton(std::make_unique<AudioMidiButtonBase>(juce::String::fromUTF8("Áudio / MIDI")));

    style(libraries, "navLibraries", "Bibliotecas: baixar e gerenciar os timbres");
    auto d = defaults(libraries);
    // Only the off background and off text change; d[1] and d[3] hand the default "on" colours
    // back.
    colours(libraries, Colour(0xff262630), d[1], white.withAlpha(0.86f), d[3]);

    style(plugins, "navPlugins", "Plugins: instrumentos e efeitos instalados no computador");
    style(pad, "navPad", "Abrir ou fechar o Pad Contínuo");
    d = defaults(pad);
    colours(pad, d[0], Colour(0xffc4112e), d[2], white);
    pad.setClickingTogglesState(true);

    style(save, "navSave", "Salvar a cena atual e, junto, todo o projeto");
    save.setButtonText(juce::String::fromUTF8("✓ Salvo"));
    d = defaults(save);
    // Background off and on are both transparent, so toggling would not show a fill; the state is
    // told by the text and its colour.
    colours(save, transparent, transparent, savedColour, d[3]);

    style(brevox, "", "Saturacao suave no barramento master (Brevox). Desligado = som igual ao original.");
    brevox.setClickingTogglesState(true);

    style(scenes, "navScenes", "Cenas: guarde o som completo de cada música do culto");
    scenes.setButtonText("Cenas");
    d = defaults(scenes);
    colours(scenes, Colour(0xffc4112e), d[1], white, d[3]);

    style(stage, "navStage", "Stage: o painel do Nord Stage 4 em tela cheia");
    style(more, "navMore", "Ferramentas e sistema");
    style(midi, "navMidi", "Mapear MIDI: ligar um botão ou knob do controlador a um controle do app");
    d = defaults(midi);
    colours(midi, d[0], Colour(0xff2c171d), d[2], Colour(0xfff5f5f6));
    style(clear, "", nullptr);
    style(mappings, "navMappings", "Mapeamentos: todos os comandos com o controle MIDI de cada um");
    d = defaults(clear);
    colours(clear, Colour(0xff312b22), d[1], Colour(0xffffb648), d[3]);

    struct Strip { TextButton* b; const char* text; const char* icon; const char* tip; };
    // These three bypass style(), so they get no component id here. The icon is passed as a
    // property for the look-and-feel to read, and notes alone gets "on" colours and the focus
    // settings below.
    for (auto s : { Strip { &undo, "Desfazer", "undo", "Desfazer o último ajuste de canal" },
                    Strip { &redo, "Refazer", "redo", "Refazer ajuste de canal" },
                    Strip { &notes, "Notas", "notes",
                            "Mostrar as notas tocadas no rodapé (no lugar dos efeitos do canal)" } })
    {
        s.b->setButtonText(s.text);
        s.b->getProperties().set("tavrelBtnIcon", s.icon);
        s.b->setTooltip(juce::String::fromUTF8(s.tip));
        s.b->setColour(TextButton::buttonColourId, Colour(0xff1c1c23));
        s.b->setColour(TextButton::textColourOffId, Colour(0xfff5f3f4));
    }
    notes.setColour(TextButton::buttonOnColourId, Colour(0xff5a1420));
    notes.setColour(TextButton::textColourOnId, Colour(0xffff8a98));
    notes.setWantsKeyboardFocus(false);
    notes.setMouseClickGrabsKeyboardFocus(false);

    inputSwitch.setButtonText(juce::String::fromUTF8("Entrada de áudio (guitarra/mic)"));

    statusLabel.setJustificationType(juce::Justification::centredLeft);
    statusLabel.setFont(juce::Font(12.0f));
    statusLabel.setColour(juce::Label::textColourId, Colour(0xfff5f3f4));
    brandSubtitle.setFont(juce::Font(juce::Font::getDefaultMonospacedFontName(), 9.5f, juce::Font::bold));
    brandSubtitle.setJustificationType(juce::Justification::centred);
    brandSubtitle.setColour(juce::Label::textColourId, white.withAlpha(0.86f));
    // It holds no text of its own (the header paints the wordmark under it):
    // it carries the tooltip that says why the audio failed.
    brandSubtitle.setMouseCursor(juce::MouseCursor::PointingHandCursor);

    brandSource = TavrelDAWArtwork::brandSource();
    // Needs the source image assigned just above, so the order of these two lines matters.
    brandMark = BrandMark::derive(brandSource);
}

// The parent gets the controls as children but does not own them. The second group is added
// without being made visible and waits for apply or other code to show it.
void HeaderControls::addTo(juce::Component& parent)
{
    for (juce::Component* c : std::initializer_list<juce::Component*> { &live, &liveCam, audioMidiButton.get(), &libraries, &plugins, &pad,
                                &save, &midi, &statusLabel, &brandSubtitle })
        parent.addAndMakeVisible(c);
    // Not the audio input switch: it is shown only on the audio page, which
    // adopts it while open; with the page closed it has no parent, so it can
    // never show (or take clicks) anywhere over the main window.
    for (juce::Component* c :
         std::initializer_list<juce::Component*> { &brevox, &scenes, &stage, &more, &clear, &mappings, &undo, &redo, &notes })
        parent.addChildComponent(c);
}

// Any value without a case of its own falls to clear, so a newly added navigation entry needs a
// case here or it would lay out the clear button instead. The navAudio reference is valid only
// until setAudioMidiButton replaces that button.
juce::Button& HeaderControls::navButton(mainlayout::NavButton which)
{
    using namespace mainlayout;
    switch (which)
    {
        case navScenes: return scenes;
        case navLive: return live;
        case navStage: return stage;
        case navMidi: return midi;
        case navSave: return save;
        case navPad: return pad;
        case navPlugins: return plugins;
        case navStudio: return liveCam;
        case navLibraries: return libraries;
        case navAudio: return *audioMidiButton;
        case navMappings: return mappings;
        case navClear: default: return clear;
    }
}

// Can be called repeatedly: each call sets texts, bounds and visibility afresh. The learn flags
// differ: learnMode changes the MIDI button's text and hides the status label, while
// visualLearnMode decides whether clear may show.
void HeaderControls::apply(const mainlayout::Result& r, bool learnMode, bool visualLearnMode)
{
    using namespace mainlayout;
    const auto u8 = [](const char* t) { return juce::String::fromUTF8(t); };
    if (r.railMode)
    {
        live.setButtonText("Mesa");
        stage.setButtonText("Stage");
        liveCam.setButtonText("TavrelCam");
        setAudioMidiText(*audioMidiButton, u8("Áudio e MIDI"));
        // The rail's look is the live-stage skin's "rail" style (icon above
        // label, active by toggle state); the properties alone would leave the
        // buttons to the dark skin, which draws them as header buttons.
        for (int b = 0; b < navButtonCount; ++b)
        {
            if (b == navSave) // "Salvar" stays in the header
                continue;
            auto& button = navButton((NavButton) b);
            button.getProperties().set("tavrelSkin", "rail");
            button.getProperties().set("tavrelU", 0.7);
            button.getProperties().set("tavrelActiveFromToggle", true);
            button.setLookAndFeel(&TavrelLiveSkin::getSharedLookAndFeel());
        }
        // The icon names do not follow the buttons' own ids: live carries "navAudio", while the
        // audio button carries "navSpeaker".
        clear.getProperties().set("tavrelIcon", "navClear");
        live.getProperties().set("tavrelIcon", "navAudio");
        stage.getProperties().set("tavrelIcon", "navInstruments");
        audioMidiButton->getProperties().set("tavrelIcon", "navSpeaker");
        clear.setButtonText("Limpar mapas");
        midi.setButtonText(learnMode ? "Concluir MIDI" : "Mapear MIDI");
    }
    else
    {
        // Needed only on the change from rail to header. A null look-and-feel makes each button
        // inherit its parent's again, and the properties go with it so that no rail styling
        // lingers. Save is skipped because the rail branch never touched it.
        if (wasRailMode)
            for (int b = 0; b < navButtonCount; ++b)
            {
                if (b == navSave)
                    continue;
                auto& props = navButton((NavButton) b).getProperties();
                for (auto* name : { "tavrelSkin", "tavrelU", "tavrelActiveFromToggle", "tavrelIcon" })
                    props.remove(name);
                navButton((NavButton) b).setLookAndFeel(nullptr);
            }
        live.setButtonText(r.desktopShell ? "Mesa" : "Live");
        setAudioMidiText(*audioMidiButton, u8("Áudio"));
        // The desktop shell uses capitals; elsewhere a narrow compact layout shortens "Mapear
        // MIDI" to "Mapear", and learn mode shows "Concluir" at either width.
        if (r.desktopShell)
            midi.setButtonText(learnMode ? "CONCLUIR MIDI" : "MAPEAR MIDI");
        else
            midi.setButtonText(learnMode ? "Concluir" : (r.narrowCompact ? "Mapear" : "Mapear MIDI"));
        clear.setButtonText(r.desktopShell ? "Limpar mapas" : "Limpar");
    }
    wasRailMode = r.railMode;
    audioMidiButton->setTooltip(u8("Abrir configurações de áudio e MIDI"));

    for (int b = 0; b < navButtonCount; ++b)
    {
        auto& button = navButton((NavButton) b);
        button.setBounds(r.nav[(size_t) b]);
        // An empty rectangle hides a button even when the layout marks it as shown.
        button.setVisible(r.navShown[(size_t) b] && !r.nav[(size_t) b].isEmpty());
    }
    // Must follow the loop, which has just set clear's visibility from the layout alone; this
    // narrows it to visual learn mode.
    clear.setVisible(visualLearnMode && r.navShown[navClear]);
    brevox.setBounds(r.brevoxButton);
    brevox.setVisible(r.brevoxShown);
    statusLabel.setBounds(r.statusLabel);
    brandSubtitle.setBounds(r.brand);
    // A compact layout hides the status unless it is also narrow: compact with narrow shows it,
    // compact without narrow does not. Learn mode or empty bounds hide it in either case.
    statusLabel.setVisible(!r.statusLabel.isEmpty() && !learnMode && !(r.compact && !r.narrow));
    undo.setBounds(r.undoButton);
    redo.setBounds(r.redoButton);
    notes.setBounds(r.notesButton);
    undo.setVisible(r.undoShown && r.consoleBandShown);
    // Redo copies undo's own visibility flag, so undo has to be set first.
    redo.setVisible(undo.isVisible());
    notes.setVisible(r.notesShown && r.consoleBandShown);
}

// Takes ownership of a non-null button and puts it in the old one's place. The click handler,
// bounds, visibility and parent carry over; listeners added to the old button do not. The text
// starts as the general label until the next apply chooses one for the layout.
void HeaderControls::setAudioMidiButton(std::unique_ptr<AudioMidiButtonBase> button)
{
    jassert(button != nullptr);
    style(*button, "headerNav", nullptr);
    setAudioMidiText(*button, juce::String::fromUTF8("Áudio / MIDI"));
    if (audioMidiButton != nullptr)
    {
        button->onClick = std::move(audioMidiButton->onClick);
        button->setBounds(audioMidiButton->getBounds());
        button->setVisible(audioMidiButton->isVisible());
        if (auto* parent = audioMidiButton->getParentComponent())
        {
            parent->removeChildComponent(audioMidiButton.get());
            // Adding without making visible keeps the visibility copied above, so a hidden button
            // stays hidden after the swap.
            parent->addChildComponent(*button);
        }
    }
    // Destroys the old button, so this comes last, after everything needed has been read from it.
    audioMidiButton = std::move(button);
}
