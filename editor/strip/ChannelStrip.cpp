/*
 * Sets up the widgets of one mixer channel, binds them to the engine's parameters and turns user
 * actions into events for the editor. The constructor just fills the pointer tables; the strip is
 * usable after configure, which styles the controls and sets callbacks, creates the meter, adds
 * the widgets to the editor and finally attaches the parameters. That order counts: the
 * attachments read chooser items and overwrite some slider settings, which are then put back.
 * Callbacks and tables point into the strip itself, so it has to stay at one address.
 */
#include "editor/strip/ChannelStrip.h"
#include "platform/Utf8Text.h"

#include "editor/strip/StripArtwork.h"
#include "editor/strip/StripColours.h"
#include "editor/strip/StripValueText.h"
#include "engine/TimbresProcessor.h"
#include "midi/MidiLearnTarget.h"

namespace
{
using tavrel::text::utf8;

void styleLabel(juce::Label& l, const juce::String& text, juce::Font font, juce::Justification j)
{
    l.setText(text, juce::dontSendNotification);
    l.setFont(font);
    l.setJustificationType(j);
    l.setColour(juce::Label::textColourId, stripcolours::dimText);
    // Clicks pass through the label to whatever lies behind it.
    l.setInterceptsMouseClicks(false, false);
}

void colourButton(juce::TextButton& b, juce::uint32 face, juce::uint32 faceOn, juce::uint32 textOff,
                  juce::uint32 textOn)
{
    b.setColour(juce::TextButton::buttonColourId, juce::Colour(face));
    b.setColour(juce::TextButton::buttonOnColourId, juce::Colour(faceOn));
    b.setColour(juce::TextButton::textColourOffId, juce::Colour(textOff));
    b.setColour(juce::TextButton::textColourOnId, juce::Colour(textOn));
}

// One row of the knob table: parameter, double-click value, tooltip, tag suffix, caption.
struct KnobRow
{
    // May be null: the knob is then still styled and shown, but gets neither an attachment nor a
    // learn tag.
    juce::RangedAudioParameter* parameter;
    double doubleClick;
    const char* tooltip;
    const char* tag;
    const char* caption;
    juce::String (*text)(double);
};
} // namespace

namespace tavrel::editor
{
// The order of this list is that of the Knob enum and of the rows table in configure. All three
// are matched by index alone, so a knob must be added or moved in each of them.
ChannelStrip::ChannelStrip()
    : knobs {
          &compKnob, &reverbKnob, &delayKnob, &rotaryKnob, &attackKnob, &releaseKnob, &lowKnob, &midKnob, &highKnob
      }
{
    for (size_t i = 0; i < captions.size(); ++i)
        knobCaptions[i] = &captions[i];
}

// Members are destroyed in reverse order of declaration. The attachments are declared after the
// widgets, so they unregister from sliders, buttons and chooser while these still exist; keep them
// last in the class.
ChannelStrip::~ChannelStrip() = default;

// Configure adds exactly these widgets to the editor, so a control left out here would not appear.
// The order also sets the stacking, later entries lying in front of earlier ones.
std::vector<juce::Component*> ChannelStrip::widgets()
{
    std::vector<juce::Component*> all {
        &channelLabel,   &nameLabel,         &infoLabel,        &octaveLabel,        &gainLabel,
        &activityBar,    &instrumentChooser, &midiInputChooser, &midiChannelChooser, &zoneChooser,
        &fader,          &transposeSlider,   &octaveSlider,     &muteButton,         &soloButton,
        &powerButton,    &autoEqButton,      &eqPageButton,     &openButton,         &addButton,
        &zoneEditButton, &extraActionButton, &clearButton,      &rotarySpeedChooser, &timbreGlyph
    };
    for (int i = 0; i < numKnobs; ++i)
    {
        all.push_back(knobs[(size_t) i]);
        all.push_back(knobCaptions[(size_t) i]);
    }
    // The meter doesn't exist until configure has created it, so a call before that returns the
    // list without it.
    if (meter != nullptr)
        all.push_back(meter.get());
    return all;
}

void ChannelStrip::configure(juce::Component& editor, TimbresProcessor& engine, int c,
                             std::function<void(StripEvent)> onEvent, LevelMeter::LevelSource level,
                             LevelMeter::ClipSource activity)
{
    // Kept zero-based, while the texts count from one: channel 0 is titled "Canal 1". That title
    // also starts the learn names, such as "Canal 1 Volume". Configure is meant to run once per
    // strip, since a second run would append further attachments to the lists instead of replacing
    // them.
    channel = c;
    const auto n = juce::String(c + 1);
    const auto title = "Canal " + n;
    const auto& p = engine.channelParameters(c);
    // Builds a callback that reports one fixed event. The handler and the event are captured by
    // value because the callback lives on in the widget long after this function has returned.
    auto send = [onEvent](StripEvent e) { return [onEvent, e] { onEvent(e); }; };
    // Captures by reference, so this helper may be used during configure but must not be stored in
    // a callback.
    auto tag = [&](juce::Component& control, juce::RangedAudioParameter* parameter, const juce::String& name) {
        MidiLearnTarget::tagSlider(control, &engine, parameter, name, -1, 0);
    };

    // Labels.
    styleLabel(channelLabel, title, juce::Font(11.0f, juce::Font::bold).withExtraKerningFactor(0.14f),
               juce::Justification::centred);
    styleLabel(nameLabel, {}, juce::Font(10.25f, juce::Font::bold), juce::Justification::centredLeft);
    nameLabel.setMinimumHorizontalScale(0.7f);
    styleLabel(infoLabel, "TRANSPOSE", juce::Font(10.0f), juce::Justification::centred);
    styleLabel(octaveLabel, "OITAVA", juce::Font(10.0f), juce::Justification::centred);
    octaveLabel.setMinimumHorizontalScale(0.62f);
    styleLabel(gainLabel, {}, juce::Font(juce::Font::getDefaultSansSerifFontName(), 13.0f, juce::Font::bold),
               juce::Justification::centred);

    // Choosers.
    instrumentChooser.setTextWhenNothingSelected("Adicionar");
    instrumentChooser.onShowPopup = send(StripEvent::instrumentPopup);
    // A combo box also calls onChange for selections made in code, unless they are set with
    // dontSendNotification.
    instrumentChooser.onChange = send(StripEvent::instrumentChosen);
    midiInputChooser.setTextWhenNothingSelected("MIDI: Todos");
    midiInputChooser.setTooltip(utf8("Qual teclado controla este canal. Ex.: teclado 1 no piano, teclado 2 no pad."));
    midiInputChooser.onChange = send(StripEvent::midiInputChosen);
    // Item ids start at 1 because JUCE uses 0 for "nothing selected". Id 1 is therefore all
    // channels and MIDI channel m has id m + 1, so channel 10 is id 11.
    midiChannelChooser.addItem("Canal: Todos", 1);
    for (int m = 1; m <= 16; ++m)
        midiChannelChooser.addItem("Canal " + juce::String(m), m + 1);
    midiChannelChooser.setTextWhenNothingSelected("Canal: Todos");
    midiChannelChooser.setTooltip(
        utf8("Qual canal MIDI este canal do mixer escuta. Todos = qualquer canal. Ex.: bateria no canal 10."));
    midiChannelChooser.onChange = send(StripEvent::midiChannelChosen);
    zoneChooser.setTextWhenNothingSelected("Zona: Toda");
    const char* zones[] = { "Zona: Toda",  "Zona: at\xc3\xa9 B2", "Zona: de C3", "Zona: at\xc3\xa9 B3",
                            "Zona: de C4", "Zona: at\xc3\xa9 B4", "Zona: de C5" };
    // The id is the position in the list plus one: "Zona: Toda" is 1 and "Zona: de C4" is 5.
    // Inserting or reordering zones changes the ids of those after them.
    for (int z = 0; z < 7; ++z)
        zoneChooser.addItem(utf8(zones[z]), z + 1);
    zoneChooser.setTooltip(utf8(
        "Regi\xc3\xa3o do teclado que toca esta camada. Ex.: baixo/pad na m\xc3\xa3o esquerda (Zona: at\xc3\xa9 B3) e piano na direita (Zona: de C4)."));
    zoneChooser.onChange = send(StripEvent::zoneChosen);
    // These items have to be in place before the attachment is made below. It maps the parameter's
    // range onto item positions, not ids, so the order must follow the parameter's: Slow at the
    // low end, Stop in the middle, Fast at the top.
    rotarySpeedChooser.addItem("Slow", 1);
    rotarySpeedChooser.addItem("Stop", 2);
    rotarySpeedChooser.addItem("Fast", 3);
    rotarySpeedChooser.setTooltip("Velocidade do Leslie: Slow, Stop ou Fast");

    // Fader, transpose and octave.
    fader.setSliderStyle(juce::Slider::LinearVertical);
    fader.setTextBoxStyle(juce::Slider::NoTextBox, true, 0, 0);
    fader.setComponentID("channelFader");
    fader.setWantsKeyboardFocus(false);
    fader.setScrollWheelEnabled(true);
    // Pressing the track away from the thumb doesn't make the volume jump; the drag moves it from
    // its present value.
    fader.setSliderSnapsToMousePosition(false);
    fader.setViewportIgnoreDragFlag(true);
    fader.onDragStart = send(StripEvent::select);
    // Fires for changes coming from the parameter as well as from the mouse. The attachment below
    // loads the current value, so this event can reach the handler before configure has returned.
    fader.onValueChange = send(StripEvent::gainChanged);
    for (auto* s : { &transposeSlider, &octaveSlider })
    {
        s->setSliderStyle(juce::Slider::RotaryHorizontalVerticalDrag);
        s->setWantsKeyboardFocus(false);
        // Unlike on the fader and knobs, the wheel is off here, so scrolling over the strip can't
        // shift the pitch.
        s->setScrollWheelEnabled(false);
        s->setDoubleClickReturnValue(true, 0.0);
        s->onDragStart = send(StripEvent::select);
    }
    transposeSlider.setTextBoxStyle(juce::Slider::TextBoxBelow, false, 44, 15);
    transposeSlider.setTextValueSuffix(" st");
    transposeSlider.setTooltip(
        utf8("TRANSPOSE \xe2\x80\x94 afina\xc3\xa7\xc3\xa3o do canal em semitons. Duplo-clique = 0"));
    octaveSlider.setTextBoxStyle(juce::Slider::TextBoxBelow, false, 30, 15);
    octaveSlider.setTooltip(
        utf8("OITAVA \xe2\x80\x94 desloca a regi\xc3\xa3o do teclado em oitavas. Duplo-clique = 0"));

    // The knobs.
    const KnobRow rows[numKnobs] = {
        { p.comp, 0.0, "COMP \xe2\x80\x94 compress\xc3\xa3o (punch/cola). Duplo-clique = 0", "Comp", "COMP",
          stripvalue::formatPercent },
        { p.rvb, 0.0, "REVERB \xe2\x80\x94 quanto deste canal entra no ambiente worship. Duplo-clique = 0", "Reverb",
          "REVERB", stripvalue::formatPercent },
        { p.dly, 0.0, "DELAY \xe2\x80\x94 eco do canal (~380 ms). Duplo-clique = 0", "Delay", "DELAY",
          stripvalue::formatPercent },
        { p.rotAmt, 0.65, "ROTARY \xe2\x80\x94 profundidade do Leslie de \xc3\xb3rg\xc3\xa3o. Duplo-clique = 65%",
          "Rotary", "ROTARY", stripvalue::formatPercent },
        { p.attack, 0.003, "ATTACK \xe2\x80\x94 tempo para o timbre chegar ao volume total", "Attack", "ATK",
          stripvalue::formatTime },
        { p.release, 0.55, "RELEASE \xe2\x80\x94 cauda depois de soltar a tecla ou o pedal", "Release", "REL",
          stripvalue::formatTime },
        { p.eqLow, 0.0, "LOW \xe2\x80\x94 graves em dB. Centro = neutro", "EQ Low", "LOW", stripvalue::formatSignedDb },
        { p.eqMid, 0.0, "MID \xe2\x80\x94 corpo e presen\xc3\xa7\x61 em dB. Centro = neutro", "EQ Mid", "MID",
          stripvalue::formatSignedDb },
        { p.eqHigh, 0.0, "HIGH \xe2\x80\x94 brilho e ar em dB. Centro = neutro", "EQ High", "HIGH",
          stripvalue::formatSignedDb },
    };
    // Row k describes knob k. The formatter and double-click value set in this loop are
    // overwritten by the attachments and set again after them.
    for (int k = 0; k < numKnobs; ++k)
    {
        auto& s = *knobs[(size_t) k];
        const auto& row = rows[k];
        s.setSliderStyle(juce::Slider::RotaryHorizontalVerticalDrag);
        s.setTextBoxStyle(juce::Slider::NoTextBox, true, 0, 0);
        // These knobs have no text box, so the value is shown in a bubble while dragging, not on
        // hover. The bubble is a child of the editor and can extend beyond the knob's own bounds.
        s.setPopupDisplayEnabled(true, false, &editor, 2000);
        s.setScrollWheelEnabled(true);
        s.setSliderSnapsToMousePosition(false);
        s.setWantsKeyboardFocus(false);
        s.setViewportIgnoreDragFlag(true);
        s.setDoubleClickReturnValue(true, row.doubleClick);
        // The tooltips hold UTF-8 bytes as hex escapes. In "presen\xc3\xa7\x61" the last letter is
        // escaped too, because a plain "a" after \xa7 would be read as one more hex digit.
        s.setTooltip(utf8(row.tooltip));
        s.textFromValueFunction = row.text;
        s.onDragStart = send(StripEvent::select);
        styleLabel(*knobCaptions[(size_t) k], row.caption, juce::Font(10.5f, juce::Font::bold),
                   juce::Justification::centred);
    }

    // Buttons.
    muteButton.setComponentID("consoleMute");
    soloButton.setComponentID("consoleSolo");
    powerButton.setComponentID("channelPower");
    autoEqButton.setComponentID("stripAction");
    autoEqButton.setTooltip("Auto EQ do canal");
    // The button attachments write the toggle state to the parameter on a click, so the click
    // itself has to flip that state first.
    for (auto* b : { &muteButton, &soloButton, &powerButton, &autoEqButton })
        b->setClickingTogglesState(true);
    colourButton(powerButton, 0xff2c2c38, 0xff5a1420, 0xffa3a1ad, 0xffffffff);
    colourButton(muteButton, 0xff2c2c38, 0xfff4b73b, 0xffa3a1ad, 0xff000000);
    colourButton(soloButton, 0xff2c2c38, 0xff5a1420, 0xffa3a1ad, 0xffffffff);
    autoEqButton.setColour(juce::TextButton::buttonOnColourId, juce::Colour(0xffff5a6e));
    // onStateChange also fires when the mouse enters, leaves or presses the button. Comparing with
    // the last toggle state lets through real on/off changes only, apart from the first call: -1
    // equals neither 0 nor 1, so that one is reported whatever the state.
    powerButton.onStateChange = [onEvent, this, last = -1]() mutable {
        const int now = powerButton.getToggleState() ? 1 : 0;
        if (now != last)
        {
            last = now;
            onEvent(StripEvent::powerChanged);
        }
    };
    openButton.setComponentID("stripAction");
    // The on and off colours are equal because this button doesn't toggle.
    colourButton(openButton, 0xff5a1420, 0xff5a1420, 0xffffffff, 0xffffffff);
    openButton.onClick = send(StripEvent::openEditor);
    for (auto* b : { &extraActionButton, &clearButton })
    {
        b->setComponentID("stripAction");
        colourButton(*b, 0xff1c1c23, 0xff1c1c23, 0xd9ffffff, 0xd9ffffff);
    }
    extraActionButton.onClick = send(StripEvent::extraAction);
    clearButton.setTooltip("Limpar instrumento do canal");
    clearButton.onClick = send(StripEvent::clearPressed);
    eqPageButton.setComponentID("stripAction");
    eqPageButton.setTooltip("Alternar entre envelope/efeitos e EQ");
    eqPageButton.onClick = send(StripEvent::eqPageToggled);
    addButton.setComponentID("emptyChannelAdd");
    // An alpha of zero leaves the button without a face colour, so it shows through to what is
    // painted behind it.
    colourButton(addButton, 0x00000000, 0x00000000, 0xffa3a1ad, 0xffa3a1ad);
    addButton.onClick = send(StripEvent::addPressed);
    zoneEditButton.setTooltip("Editar a zona no teclado (ver e arrastar a faixa)");
    zoneEditButton.onClick = send(StripEvent::zoneEdit);

    // The meter with its sources; its level feeds the activity bar.
    meter = std::make_unique<LevelMeter>(2, std::move(level), std::move(activity));
    meter->getProperties().set("channelMeter", true);
    meter->onLevelChanged = [this](float shown) {
        shown = juce::jlimit(0.0f, 1.0f, shown);
        // Repaints the bar when the level is more than 0.03 away from the one last drawn: after
        // 0.50, a level of 0.52 is ignored and 0.54 is drawn. As the comparison is with the drawn
        // value, a slow drift still gets through once it adds up.
        if (std::abs(shown - activityBar.level) > 0.03f)
        {
            activityBar.level = shown;
            activityBar.repaint();
        }
    };

    timbreGlyph.draw = drawTimbreArtwork;

    // Children: the buttons the refresh shows only for some channels start hidden.
    for (auto* w : widgets())
    {
        const bool hidden = w == &addButton || w == &zoneEditButton || w == &openButton || w == &extraActionButton
                            || w == &clearButton || w == &timbreGlyph;
        // addChildComponent leaves the widget's visibility alone, and a new component starts out
        // invisible.
        if (hidden)
            editor.addChildComponent(w);
        else
            editor.addAndMakeVisible(w);
    }

    // Attachments and learn tags.
    auto attachSlider = [&](juce::Slider& s, juce::RangedAudioParameter* parameter, const juce::String& name) {
        if (parameter == nullptr)
            return;
        // The attachment gives the slider the parameter's range and current value, which is why no
        // range is set elsewhere in this function. It keeps a reference to the parameter, so the
        // engine has to outlive the strip.
        sliderAttachments.push_back(std::make_unique<juce::SliderParameterAttachment>(*parameter, s, nullptr));
        tag(s, parameter, name);
    };
    attachSlider(fader, p.vol, title + " Volume");
    attachSlider(transposeSlider, p.transp, title + " Transpose");
    attachSlider(octaveSlider, p.oct, title + " Oitava");
    for (int k = 0; k < numKnobs; ++k)
        attachSlider(*knobs[(size_t) k], rows[k].parameter, title + " " + rows[k].tag);
    // The attachments install the parameter's own text and its default as the
    // double-click value; the strip's readouts and reset values win, and the
    // fader has none.
    for (int k = 0; k < numKnobs; ++k)
    {
        knobs[(size_t) k]->textFromValueFunction = rows[k].text;
        // For the rotary knob this brings back 0.65, the 65% its tooltip promises, whatever the
        // parameter's own default is.
        knobs[(size_t) k]->setDoubleClickReturnValue(true, rows[k].doubleClick);
    }
    transposeSlider.setDoubleClickReturnValue(true, 0.0);
    octaveSlider.setDoubleClickReturnValue(true, 0.0);
    fader.setDoubleClickReturnValue(false, 1.0);
    // Without this parameter the chooser still has its three items but drives nothing and has no
    // learn tag.
    if (p.rotMode != nullptr)
    {
        rotaryAttachment = std::make_unique<juce::ComboBoxParameterAttachment>(*p.rotMode, rotarySpeedChooser, nullptr);
        tag(rotarySpeedChooser, p.rotMode, title + " Rotary Slow/Stop/Fast");
    }
    auto attachButton = [&](juce::Button& b, juce::RangedAudioParameter* parameter, const juce::String& name) {
        if (parameter == nullptr)
            return;
        buttonAttachments.push_back(std::make_unique<juce::ButtonParameterAttachment>(*parameter, b, nullptr));
        tag(b, parameter, name);
    };
    attachButton(muteButton, p.mute, title + " Mute");
    attachButton(soloButton, p.solo, title + " Solo");
    attachButton(powerButton, p.on, title + " Ligado");
    attachButton(autoEqButton, p.aeq, title + " Auto EQ");
    // Read after the power attachment has loaded the parameter into the toggle state; earlier, the
    // caption could contradict it. This sets the first caption only, and later changes go out as
    // powerChanged.
    powerButton.setButtonText(powerButton.getToggleState() ? "ON" : "OFF");
}
} // namespace tavrel::editor
