// Building the overlay: every control with its text, tooltip, style and
// initial state, added as a hidden child (the layout decides what shows).
#include "nord/ui/NordStageEditorOverlay.h"
#include "nord/ui/overlay/OverlayText.h"

#include "engine/TimbresProcessor.h"
#include "nord/memory/NordProgramMemory.h"
#include "ui/skin/TavrelLiveSkin.h"

namespace tavreldaw::nord
{
using Overlay = NordStageEditorOverlay<TimbresProcessor>;

namespace
{
using overlaytext::accentRed;
// Dark red face for buttons that should stand out; the brighter accentRed marks the lit state.
const juce::Colour primaryFace(0xff5a1420);

using overlaytext::utf8;

// Sets colours only, so text, tooltip and toggle behaviour keep what they had.
void topBarStyle(juce::TextButton& b, bool primary)
{
    b.setColour(juce::TextButton::buttonColourId, primary ? primaryFace : juce::Colour(0xff20222a));
    b.setColour(juce::TextButton::buttonOnColourId, accentRed);
    b.setColour(juce::TextButton::textColourOffId, juce::Colours::white.withAlpha(0.92f));
    b.setColour(juce::TextButton::textColourOnId, juce::Colours::white);
}

void studioButtonStyle(juce::TextButton& b, const juce::String& text, const juce::String& tooltip)
{
    b.setButtonText(text);
    b.setTooltip(tooltip);
    // A click does not flip the button by itself; its lit state is set from code. Buttons bound to
    // a parameter need the opposite, so they call setClickingTogglesState(true) after this
    // function, not before it.
    b.setClickingTogglesState(false);
    b.setColour(juce::TextButton::buttonColourId, juce::Colour(0xff20232b));
    b.setColour(juce::TextButton::buttonOnColourId, accentRed);
    b.setColour(juce::TextButton::textColourOffId, juce::Colour(0xffa3a1ad));
    b.setColour(juce::TextButton::textColourOnId, juce::Colours::white);
}

// Studio style with near-white text, keeping the button's present caption. The "brightText"
// property is what setSkinnedToggle reads later; without it the next state change would turn the
// text back to grey.
void brightTopBarStyle(juce::TextButton& b, const juce::String& tooltip)
{
    studioButtonStyle(b, b.getButtonText(), tooltip);
    b.getProperties().set("brightText", true);
    b.setColour(juce::TextButton::textColourOffId, juce::Colour(0xfff5f3f4));
}

// Sets the look and range of a rotary knob but no starting value. Callers that want one set it
// afterwards, so that it is checked against the new range.
void knobStyle(juce::Slider& s, double min, double max, double step, const juce::String& suffix)
{
    s.setSliderStyle(juce::Slider::RotaryHorizontalVerticalDrag);
    s.setTextBoxStyle(juce::Slider::NoTextBox, false, 0, 0);
    s.setRange(min, max, step);
    s.setTextValueSuffix(suffix);
    s.setColour(juce::Slider::rotarySliderFillColourId, accentRed);
    s.setColour(juce::Slider::rotarySliderOutlineColourId, juce::Colour(0xff292d37));
    s.setColour(juce::Slider::thumbColourId, juce::Colours::white);
}

// Styles a row from its first button on, with one shared tooltip. The index is not checked, so
// there must be no more texts than buttons; with fewer, the remaining buttons stay unstyled.
template <size_t N>
void studioRow(std::array<juce::TextButton, N>& row, std::initializer_list<const char*> texts,
               const juce::String& tooltip)
{
    size_t i = 0;
    for (auto* t : texts)
        studioButtonStyle(row[i++], utf8(t), tooltip);
}
} // namespace

// Shows a state on a button without acting as a click. Three faces are possible: darkest when
// disabled, red when on, dark grey when off.
void setSkinnedToggle(juce::Button& button, bool on, bool enabled)
{
    // A disabled button is shown as off even when on is true, so getToggleState cannot be used to
    // recover the wanted state. No notification is sent, which keeps a display update from running
    // click handlers or writing to an attached parameter.
    button.setToggleState(on && enabled, juce::dontSendNotification);
    button.setEnabled(enabled);
    const auto face = !enabled ? juce::Colour(0xff181a20) : (on ? accentRed : juce::Colour(0xff20232b));
    button.setColour(juce::TextButton::buttonColourId, face);
    if (on && enabled)
        button.setColour(juce::TextButton::buttonOnColourId, accentRed);
    // Buttons that brightTopBarStyle has not marked lack the property and fall back to the grey
    // text.
    const bool bright = static_cast<bool>(button.getProperties().getWithDefault("brightText", false));
    const auto text = !enabled ? juce::Colour(0xff7d7b88) : juce::Colour(bright ? 0xfff5f3f4 : 0xffa3a1ad);
    button.setColour(juce::TextButton::textColourOffId, text);
}

// The list buildPedals walks to add the top bar as children. A new top bar button has to be
// entered here to be added with the rest; the pointers refer to members and own nothing.
std::vector<juce::Button*> Overlay::topBarButtons()
{
    return { &prevButton,      &nextButton,   &programsButton, &catalogueButton, &sceneButton,    &releaseButton,
             &listenButton,    &importButton, &mesaButton,     &consoleButton,   &fullNordButton, &camButton,
             &viewWholeButton, &learnButton,  &reverbButton,   &padButton,       &panicButton,    &moreButton };
}

// Counterpart of topBarButtons for the Studio page: buildStudio adds as children exactly what is
// listed here, so a control left out would be styled but never added by it.
std::vector<juce::Component*> Overlay::studioControls()
{
    std::vector<juce::Component*> all;
    // Takes a container by reference and stores the addresses of its elements, which stay valid
    // because they live inside the overlay.
    auto add = [&all](auto& container) {
        for (auto& c : container)
            all.push_back(&c);
    };
    add(sectionTabs);
    add(layerButtons);
    add(groupFaders);
    add(pianoTimbreButtons);
    add(kbTouchButtons);
    add(dynCompButtons);
    add(unisonButtons);
    all.insert(all.end(), { &stringResButton, &softReleaseButton, &pedalNoiseButton, &resLevelKnob });
    add(pianoCategoryButtons);
    all.insert(all.end(), { &modelPrevButton, &modelNextButton, &sampleEditorButton });
    add(synthEngineButtons);
    all.insert(all.end(), { &wavePrevButton, &waveNextButton, &filterOnButton, &brightButton });
    add(filterTypeButtons);
    add(filterKnobs);
    add(envelopeKnobs);
    add(organModelButtons);
    add(drawbars);
    all.insert(all.end(), { &percOnButton, &percThirdButton, &percFastButton, &percSoftButton, &vibratoButton });
    add(rotaryButtons);
    all.push_back(&driveKnob);
    add(fxButtons);
    add(fxKnobs);
    add(splitButtons);
    all.insert(all.end(), { &transposeDownButton, &transposeUpButton, &eqOnButton });
    add(eqKnobs);
    return all;
}

// Styles the top bar and wires the handlers that need no menu. The buttons become children later,
// in buildPedals.
void Overlay::buildTopBar()
{
    for (auto* b : { &prevButton, &nextButton, &catalogueButton, &sceneButton, &releaseButton, &moreButton,
                     &importButton, &mesaButton })
        topBarStyle(*b, false);
    topBarStyle(programsButton, true);
    topBarStyle(listenButton, true);

    moreButton.setTooltip(utf8("O que n\xc3\xa3o coube na barra nesta janela"));
    listenButton.setTooltip("Tocar previa estereo do timbre Nord carregado");
    importButton.setTooltip(utf8("Importar arquivo .npno, .nsmp4, .ns4p ou pacote .ns4b / .ns4pbundle do computador. "
                                 "Para as ondas Wave originais do synth, importe o \"Update Nord Stage 4 OS\" "
                                 "(.zip do site da Nord)"));
    mesaButton.setTooltip("Voltar para a Mesa sem interromper o som (Esc)");

    // The literal is split after \xba on purpose: a hex escape takes in each hex digit that
    // follows, and the "d" of "dio" is one, so a joined literal would read \xbad.
    studioButtonStyle(consoleButton, "Console",
                      utf8("Alternar entre modo Est\xc3\xba"
                           "dio e Console de Hardware Completo"));
    studioButtonStyle(fullNordButton, "Full Nord",
                      "Mostrar so o Nord Stage 4 em tela cheia: tudo se controla nele (Esc volta)");
    brightTopBarStyle(camButton, "Abrir o TavrelCam para gravar a tela, a webcam e o audio (fica vermelho gravando)");
    brightTopBarStyle(viewWholeButton,
                      "Alternar entre o painel em duas fileiras (maior, com as 88 teclas inteiras embaixo) e o Nord "
                      "inteiro na largura da tela, com o pitch stick e a roda");
    brightTopBarStyle(
        learnButton,
        utf8("Mapear o seu controlador: ligue, clique num knob, fader, drawbar ou bot\xc3\xa3o do painel e "
             "mexa no controle f\xc3\xadsico. Bot\xc3\xa3o direito escolhe a fun\xc3\xa7\xc3\xa3o impressa "
             "embaixo do bot\xc3\xa3o. Clique aqui de novo para concluir e salvar"));
    brightTopBarStyle(reverbButton,
                      utf8("Mostrar ou esconder o pedal de reverb em cima do teclado: 12 m\xc3\xa1quinas, DECAY, "
                           "PRE-DELAY, MIX, TONE, MOD, ON e HOLD (congela a cauda). Arraste o pedal pela caixa para "
                           "mudar de lugar"));
    brightTopBarStyle(padButton,
                      utf8("Mostrar ou esconder o pedal do Pad Cont\xc3\xadnuo em cima do teclado: ON / OFF, o tom "
                           "(uma oitava), VOLUME e CORTE. Arraste o pedal pela caixa para mudar de lugar"));

    panicButton.setTooltip("Corta todo o som na hora (o mesmo PANIC da Mesa)");
    panicButton.setComponentID("nordBarPanic");
    panicButton.getProperties().set("tavrelSkin", "safetyPanic");
    panicButton.getProperties().set("tavrelU", 0.6);
    // The button refers to the look-and-feel without owning it; the instance is a shared one.
    panicButton.setLookAndFeel(&TavrelLiveSkin::getSharedLookAndFeel());
    // Neither a click nor tabbing moves keyboard focus to PANIC, so the keys keep going to the
    // component that had the focus.
    panicButton.setWantsKeyboardFocus(false);
    panicButton.setMouseClickGrabsKeyboardFocus(false);

    // The commands behind the top bar come with the menus and actions; the
    // ones the overlay's own life needs are wired here.
    mesaButton.onClick = [this] {
        if (closing)
            return;
        // The canvas commits its pending note before onClose runs, because the callback may take
        // the overlay away. For the same reason nothing in this handler touches the overlay after
        // that call.
        canvas.commitPendingNote();
        if (onClose)
            onClose();
    };
    prevButton.onClick = [this] { stepProgram(-1); };
    nextButton.onClick = [this] { stepProgram(1); };
    consoleButton.onClick = [this] {
        if (closing)
            return;
        consoleMode = !consoleMode;
        // The caption names the mode the next click leads to, not the present one: in console mode
        // it offers the Studio. The layout is then redone, because the two modes do not share one.
        consoleButton.setButtonText(consoleMode ? utf8("Est\xc3\xba"
                                                       "dio")
                                                : juce::String("Console"));
        resized();
        repaint();
    };
    fullNordButton.onClick = [this] {
        if (!closing)
            setFullNord(!fullNord);
    };
}

// Wires the pedals and adds them, followed by the top bar buttons. addChildComponent leaves each
// of them hidden until it is made visible elsewhere.
void Overlay::buildPedals()
{
    pedalBar.setTooltip(utf8("Pedal de express\xc3\xa3o (CC11): arraste para trazer as camadas presas ao pedal, "
                             "como cordas e pads. Um pedal ou bot\xc3\xa3o MIDI em CC11 faz o mesmo"));
    // A drag becomes a MIDI message, controller 11 on channel 1 (JUCE counts MIDI channels from
    // 1), and enters through the panel's MIDI handler. The value must therefore lie within 0 to
    // 127.
    pedalBar.onChange = [this](int v) {
        if (!closing)
            processor.handleNordPanelMidi(juce::MidiMessage::controllerEvent(1, 11, v));
    };
    wirePadPedal();
    addChildComponent(pedalBar);
    addChildComponent(reverbPedal);
    connectReverbPedal();
    addChildComponent(padPedal);
    // Added after the pedals so that the buttons lie in front: JUCE draws later children over
    // earlier ones, and a pedal can be dragged about.
    for (auto* b : topBarButtons())
        addChildComponent(b);
}

// Gives the Studio controls their look, ranges and starting values, wires the section tabs and
// adds everything as hidden children. Starting values go in without notification, so building the
// page does not edit the sound.
void Overlay::buildStudio()
{
    studioRow(sectionTabs, { "ORGAN", "PIANO", "SYNTH / PAD", "FX & SPLITS" }, "Selecionar secao do Nord Stage 4");
    studioRow(layerButtons, { "LAYER A", "LAYER B", "LAYER C" },
              "Selecionar / ativar sub-camada Nord Stage 4 (Clique duplo muta/ativa)");
    // Tips and track colours are matched to the faders by index: organ, piano, synth. The loop
    // runs over groupFaders, so these tables must be at least as long as that array.
    const std::array<const char*, 3> faderTips { "Volume da camada Organ ativa (A/B)",
                                                 "Volume da camada Piano ativa (A/B)",
                                                 "Volume do Pad / Synth ativo (A/B/C)" };
    const std::array<juce::uint32, 3> faderTracks { 0xfff4b73b, 0xffff5a6e, 0xff48ea9b };
    for (size_t i = 0; i < groupFaders.size(); ++i)
    {
        auto& f = groupFaders[i];
        f.setSliderStyle(juce::Slider::LinearHorizontal);
        f.setTextBoxStyle(juce::Slider::NoTextBox, false, 0, 0);
        f.setRange(0.0, 127.0, 1.0);
        f.setTooltip(faderTips[i]);
        f.setColour(juce::Slider::trackColourId, juce::Colour(faderTracks[i]));
        f.setColour(juce::Slider::backgroundColourId, juce::Colour(0xff232632));
        f.setColour(juce::Slider::thumbColourId, juce::Colours::white);
    }

    // Texts and tips share an index with the buttons; a new timbre needs an entry in both tables
    // as well as a button.
    const std::array<const char*, 6> timbreTexts { "OFF", "SOFT", "MID", "BRIGHT", "DYNO 1", "DYNO 2" };
    const std::array<const char*, 6> timbreTips { "Resposta natural sem curva adicional de timbre",
                                                  "Feltro macio e agudos suaves para worship / baladas",
                                                  "Presenca focada nos medios (1.5 kHz) para cortar no mix",
                                                  "Ataque brilhante e cristalino nos harmonicos superiores",
                                                  "Curva classica Dyno Preamp 1 (campana cristalina em 3.5 kHz)",
                                                  "Curva Dyno Preamp 2 (corpo em 120 Hz + brilho harmonico)" };
    for (size_t i = 0; i < pianoTimbreButtons.size(); ++i)
        studioButtonStyle(pianoTimbreButtons[i], timbreTexts[i], timbreTips[i]);
    studioRow(kbTouchButtons, { "LIGHT", "NORMAL", "HEAVY" }, "Curva de resposta de velocidade do teclado (KB Touch)");
    studioRow(dynCompButtons, { "OFF", "SOFT", "MID", "HEAVY" },
              "Compressao dinamica de pianissimo estilo Nord Stage 4");
    studioRow(unisonButtons, { "OFF", "1", "2", "3" }, "Unison por zonas vizinhas sem comb-filtering");
    studioButtonStyle(stringResButton, "STRING RES", "Ressonancia simpatica fisica de 128 cordas abertas");
    studioButtonStyle(softReleaseButton, "SOFT RELEASE", "Amortecimento longo dos abafadores ao soltar as teclas");
    studioButtonStyle(pedalNoiseButton, "PEDAL NOISE", "Ruido mecanico e impacto acustico dos abafadores no sustain");
    knobStyle(resLevelKnob, 0.0, 150.0, 1.0, " %");
    // A display value of 45 % until something else sets the knob; the range goes up to 150 %.
    resLevelKnob.setValue(45.0, juce::dontSendNotification);
    studioRow(pianoCategoryButtons, { "GRAND", "UPR", "ELEC", "CLAV", "DIGI", "MISC" },
              "Categoria da Nord Piano Library");
    studioButtonStyle(modelPrevButton, "< MODEL", "Modelo anterior da categoria");
    studioButtonStyle(modelNextButton, "MODEL >", "Proximo modelo da categoria");
    studioButtonStyle(sampleEditorButton, "EDITOR COMPLETO DE SAMPLE / PAD",
                      "Abrir editor completo de envelope, filtro e loop de sample");
    // Has to follow studioButtonStyle, which sets the same colour id to the plain grey face.
    sampleEditorButton.setColour(juce::TextButton::buttonColourId, primaryFace);

    studioRow(synthEngineButtons, { "SAMPLE", "ANALOG", "WAVE", "FM" },
              "Motor do Nord Stage 4 Synth (Sample Library / Osciladores)");
    studioButtonStyle(wavePrevButton, "< WAVE/SMP", "Sample ou forma de onda anterior");
    studioButtonStyle(waveNextButton, "WAVE/SMP >", "Proximo sample ou forma de onda");
    studioButtonStyle(filterOnButton, "FILTER ON", "Ativar filtro dedicado Nord Synth / Sample");
    studioButtonStyle(brightButton, "BRIGHT", "Realce harmonico de brilho do sample");
    // Turns toggling back on after studioButtonStyle switched it off. ButtonParameterAttachment
    // writes the button's toggle state when it is clicked, so without this a click would not
    // change the parameter.
    filterOnButton.setClickingTogglesState(true);
    brightButton.setClickingTogglesState(true);
    studioRow(filterTypeButtons, { "LP12", "LP24", "LP M", "LP+HP", "BP", "HP" },
              "Topologia do filtro do motor Nord Synth");
    // Ranges for the unbound state, in the order cutoff, resonance, envelope amount that
    // rebindChannelAttachments uses. Once a SliderParameterAttachment is made, the parameter's own
    // range replaces the one given here.
    knobStyle(filterKnobs[0], 13.97, 32000.0, 0.1, " Hz");
    knobStyle(filterKnobs[1], 0.0, 1.0, 0.01, {});
    knobStyle(filterKnobs[2], 0.0, 1.0, 0.01, {});
    // Starting positions by knob index, each within the 0 to 127 range set in the loop.
    const std::array<double, 4> envelopeStart { 0.0, 127.0, 45.0, 0.0 };
    for (size_t i = 0; i < envelopeKnobs.size(); ++i)
    {
        knobStyle(envelopeKnobs[i], 0.0, 127.0, 1.0, {});
        envelopeKnobs[i].setValue(envelopeStart[i], juce::dontSendNotification);
    }

    studioRow(organModelButtons, { "B3", "VOX", "FARF", "PIPE 1", "PIPE 2", "BASS" },
              "Modelo do motor Nord Stage 4 Organ");
    // Opens with the first three of nine drawbars fully out and the others in, the registration
    // written 888000000. Each moves in whole steps from 0 to 8.
    const std::array<double, 9> drawbarStart { 8, 8, 8, 0, 0, 0, 0, 0, 0 };
    for (size_t i = 0; i < drawbars.size(); ++i)
    {
        auto& d = drawbars[i];
        d.setSliderStyle(juce::Slider::LinearVertical);
        d.setTextBoxStyle(juce::Slider::NoTextBox, false, 0, 0);
        d.setRange(0.0, 8.0, 1.0);
        d.setValue(drawbarStart[i], juce::dontSendNotification);
        d.setColour(juce::Slider::trackColourId, accentRed);
        d.setColour(juce::Slider::backgroundColourId, juce::Colour(0xff1a1d24));
        d.setColour(juce::Slider::thumbColourId, juce::Colours::white);
    }
    studioButtonStyle(percOnButton, "PERC ON", "Ativar percussao harmonica B3");
    studioButtonStyle(percThirdButton, "3RD", "Harmonica 3rd (ligado) vs 2nd (desligado)");
    studioButtonStyle(percFastButton, "FAST", "Decaimento rapido da percussao");
    studioButtonStyle(percSoftButton, "SOFT", "Volume suave da percussao");
    studioButtonStyle(vibratoButton, "VIB / CHOR", "Scanner Vibrato / Chorus");
    studioButtonStyle(rotaryButtons[0], "STOP", "Parar alto-falante rotativo Leslie");
    studioButtonStyle(rotaryButtons[1], "SLOW", "Velocidade Chorale (Slow)");
    studioButtonStyle(rotaryButtons[2], "FAST", "Velocidade Tremolo (Fast)");
    knobStyle(driveKnob, 0.0, 100.0, 1.0, " %");

    const juce::String fxTip("Clique: ligar/desligar modulo Nord Stage 4 | Shift+Clique: trocar algoritmo "
                             "(Pan/Trem/AutoWah / Phaser/Chorus/Ensemble/Spin)");
    studioRow(fxButtons, { "FX 1", "FX 2", "COMP", "DELAY", "REVERB" }, "Ativar modulo de efeito Nord Stage 4");
    // The row call above gave all five buttons one tooltip, so the longer one for the two units
    // with selectable types must be set after it.
    fxButtons[0].setTooltip(fxTip);
    fxButtons[1].setTooltip(fxTip);
    for (auto& k : fxKnobs)
        knobStyle(k, 0.0, 100.0, 1.0, " %");
    // The row mixes roles by index: 0 switches the split on, 1 to 3 are the split points from low
    // to high, and 4 is the crossfade width.
    studioButtonStyle(splitButtons[0], "SPLIT ON", "Ativar divisao de zonas no teclado (Splits)");
    studioButtonStyle(splitButtons[1], "LOW",
                      "Ponto de divisao grave (Shift+Clique ou arraste o LED verde no teclado para mudar nota)");
    studioButtonStyle(splitButtons[2], "MID",
                      "Ponto de divisao central (Shift+Clique ou arraste o LED verde no teclado para mudar nota)");
    studioButtonStyle(splitButtons[3], "HIGH",
                      "Ponto de divisao agudo (Shift+Clique ou arraste o LED verde no teclado para mudar nota)");
    studioButtonStyle(splitButtons[4], "XFADE", "Largura de crossfade de potencia constante (Off / 6st / 12st)");
    studioButtonStyle(transposeDownButton, "TR -", "Transposicao global -1 semitom");
    studioButtonStyle(transposeUpButton, "TR +", "Transposicao global +1 semitom");
    studioButtonStyle(eqOnButton, "EQ ON", "Ativar equalizador de palco Nord de 3 bandas neste canal");
    eqOnButton.setClickingTogglesState(true);
    // Order of the EQ knobs: bass, mid, mid frequency, treble. rebindChannelAttachments attaches
    // parameters by the same index, so swapping two knobs here would mislabel their values.
    knobStyle(eqKnobs[0], -15.0, 15.0, 0.1, " dB");
    knobStyle(eqKnobs[1], -15.0, 15.0, 0.1, " dB");
    knobStyle(eqKnobs[2], 200.0, 8000.0, 1.0, " Hz");
    knobStyle(eqKnobs[3], -15.0, 15.0, 0.1, " dB");

    // The section tabs are the one Studio row the overlay's own layout needs
    // working now; the other handlers come with the Studio actions.
    for (size_t i = 0; i < sectionTabs.size(); ++i)
        sectionTabs[i].onClick = [this, i] {
            // Clicks are ignored while the overlay is closing or while its controls are being
            // updated from code.
            if (closing || updatingControls)
                return;
            sectionChosenByUser = true;
            // The tab index is used directly as the section value, so the order of the tabs must
            // match the section constants.
            activeSection = static_cast<int>(i);
            // The FX tab (index 3) has no section on the panel, so the canvas keeps the focus it
            // had.
            if (i < 3)
            {
                canvas.setFocusedSection(static_cast<int>(i));
                canvas.repaint();
            }
            // The controls are refreshed for the new section before the layout is redone and the
            // overlay repainted.
            refresh();
            resized();
            repaint();
        };

    // None of these is made visible here, so adding them does not put controls of different
    // sections on screen together.
    for (auto* c : studioControls())
        addChildComponent(c);
}

void Overlay::wireCanvasCallbacks()
{
    // The panel's own edits reach the engine through the canvas; the overlay
    // mirrors them on its next refresh. The menus, program stepping and
    // learning that the canvas asks for come with the top bar's commands.
    canvas.onPanelChanged = [this] {
        if (!closing)
            refresh();
    };
    // Unlike a plain panel change, an edit of the sections is also passed on to the owner through
    // onProgramLoaded, after the overlay has refreshed itself.
    canvas.onSectionsEdited = [this] {
        if (closing)
            return;
        refresh();
        if (onProgramLoaded)
            onProgramLoaded();
    };
    canvas.onStepProgram = [this](int delta) { stepProgram(delta); };
    wireCanvasPanelCallbacks();
}

// The channel is limited to 0 to 13 separately for the canvas: members are initialised in their
// declaration order, so reading the channel member there would depend on where it is declared.
Overlay::NordStageEditorOverlay(TimbresProcessor& p, int c)
    : processor(p), channel(juce::jlimit(0, 13, c)), canvas(&p, juce::jlimit(0, 13, c))
{
    setName("NordStageEditorOverlay");
    // An opaque component promises JUCE that its paint covers the whole area, since what lies
    // behind is not drawn.
    setOpaque(true);
    setWantsKeyboardFocus(true);
    // Added first, so the pedals, buttons and Studio controls that follow lie in front of the
    // panel.
    addAndMakeVisible(canvas);
    wireCanvasCallbacks();
    buildTopBar();
    wireTopBarButtons();
    // The program's MIDI-learn layer leaves this overlay's controls to it.
    getProperties().set("tavreldawMidiLearnSelfHandled", true);
    buildPedals();
    wireFullNordStrip();
    buildStudio();
    wireSectionControls();
    wireStudioActions();
    buildMemoryEditing();

    // The order matters: this sets the section and layer indexes from which synthLayerChannel and
    // targetSection work out the two channels bound next.
    chooseInitialSection();
    // The first argument feeds the filter widgets and the second the EQ widgets. Either may be
    // negative when no channel plays the layer, which leaves those widgets unattached.
    rebindChannelAttachments(synthLayerChannel(),
                             processor.stageSession().resolveNordPanelChannel(channel, targetSection().first, targetSection().second));
    rebuildCatalogue();
    memoryPresent = NordProgramMemory::buildProgramList(programList, liveList);
    // Fills the controls at once instead of leaving them at their building values until a later
    // update.
    refresh();
    // Started last, once the controls and bindings are in place; 15 Hz means a callback about
    // every 67 ms.
    startTimerHz(15);
}
} // namespace tavreldaw::nord
