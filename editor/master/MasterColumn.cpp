/*
 * Creates the master column's controls, connects them to the engine and the master processor, and
 * keeps them showing what those really hold. User actions go out through the controls' callbacks
 * and parameter attachments; changes come back through changeListenerCallback or through
 * refreshFromEngine, which the owner calls. The plug-in choosers depend on effectPluginChoices:
 * item id 1 means no effect and id i + 2 means entry i, so a rebuilt list requires refilled
 * choosers. Updates coming from the engine set controls without notification, and a suppress flag
 * shared with the owner mutes the chooser callbacks during rebuilds.
 */
#include "editor/master/MasterColumn.h"
#include "platform/Utf8Text.h"

#include "editor/master/MasterValueTexts.h"
#include "master/MasterProcessor.h"
#include "midi/MidiLearnTarget.h"
#include "plugins/PluginIdentity.h"

#include <cmath>

namespace
{
const juce::Colour captionGrey { 0xffa3a1ad };
const juce::Colour switchOnColour { 0xff5a1420 };
const juce::Colour warnColour { 0xff5a1420 };
const juce::Colour sendTextColour { 0xffd9a23a };

using tavrel::text::utf8;

void setCaption(juce::Label& label, const juce::String& text, juce::Font font, juce::Justification justification)
{
    label.setText(text, juce::dontSendNotification);
    label.setFont(font);
    label.setJustificationType(justification);
    label.setColour(juce::Label::textColourId, captionGrey);
}

juce::Font kerned(float height, int style, float kerning)
{
    return juce::Font(height, style).withExtraKerningFactor(kerning);
}

bool containsIgnoringCase(const juce::String& text, const char* part) { return text.containsIgnoreCase(part); }

// Adds a description unless one with the same identifier is already present. The first one wins,
// which keeps identifiers unique for choiceIndexOf.
void addChoice(juce::Array<juce::PluginDescription>& list, const juce::PluginDescription& d)
{
    const auto id = d.createIdentifierString();
    for (const auto& existing : list)
        if (existing.createIdentifierString() == id)
            return;
    list.add(d);
}
} // namespace

MasterColumn::MasterColumn(TimbresProcessor& engine_, MasterProcessor* master_, juce::KnownPluginList* knownPlugins_,
                           Shared shared)
    : engine(engine_), master(master_), knownPlugins(knownPlugins_), aliveFlag(std::move(shared.aliveFlag)),
      suppressControlCallbacks(shared.suppressControlCallbacks)
{
    // An owner that passes no flag gets a private one, so the pointer is not null afterwards.
    if (aliveFlag == nullptr)
        aliveFlag = std::make_shared<std::atomic<bool>>(true);
    buildMasterBus();
    buildUtilityControls();
    // Has to follow the building of the two switches: it replaces their texts and reads their
    // toggle states.
    autoEqLabel();
    setCaption(masterFxLabel, "MASTER FX", kerned(10.5f, juce::Font::bold, 0.08f), juce::Justification::centred);
    // Has to come before buildInsertRows, which fills the choosers from the list made here.
    refreshPluginChoices();
    buildInsertRows();
    reverbSendHint();

    // Listening starts last, because the callbacks work on the controls built above.
    if (master != nullptr)
        master->addChangeListener(this);
    if (knownPlugins != nullptr)
        knownPlugins->addChangeListener(this);
}

MasterColumn::MasterColumn(TimbresProcessor& engine_, MasterProcessor* master_, juce::KnownPluginList* knownPlugins_)
    : MasterColumn(engine_, master_, knownPlugins_, Shared {})
{
}

MasterColumn::~MasterColumn()
{
    // Dropped before the teardown begins, so whatever reads the flag during it already finds the
    // column gone.
    selfAlive->store(false);
    if (knownPlugins != nullptr)
        knownPlugins->removeChangeListener(this);
    if (master != nullptr)
        master->removeChangeListener(this);
    // The knob points to a look-and-feel that is a member of this object, and JUCE requires the
    // pointer to be released before the look is destroyed.
    globalTransposeKnob.setLookAndFeel(nullptr);
    // The attachments go before the controls they hold (declaration order does
    // it too; spelled out because they unregister from the engine's parameters).
    transposeAttachment.reset();
    reverbReturnAttachment.reset();
    sustainAttachment.reset();
    pedalInvertAttachment.reset();
}

//==============================================================================
void MasterColumn::buildMasterBus()
{
    masterLabel.setText("MASTER", juce::dontSendNotification);
    masterLabel.setFont(kerned(13.0f, juce::Font::bold, 0.1f));
    masterLabel.setJustificationType(juce::Justification::centred);
    masterLabel.setColour(juce::Label::textColourId, juce::Colour(0xffff5a6e));

    masterFader.setSliderStyle(juce::Slider::LinearVertical);
    masterFader.setComponentID("masterFader");
    masterFader.setWantsKeyboardFocus(false);
    // A click on the track does not make the level jump; the fader moves relative to the drag.
    masterFader.setSliderSnapsToMousePosition(false);
    masterFader.setRange(-60.0, 10.0, 0.1);
    // Puts -6 dB at the middle of the travel, which leaves half the track for the 16 dB above it.
    masterFader.setSkewFactorFromMidPoint(-6.0);
    masterFader.setDoubleClickReturnValue(true, 0.0);
    masterFader.textFromValueFunction = [](double v) { return tavrel::editor::formatMasterDb(v); };
    masterFader.setTextBoxStyle(juce::Slider::TextBoxBelow, false, 74, 22);
    masterFader.updateText(); // the box was made with the slider's default text
    masterFader.onValueChange = [this] {
        // The flag stops only the write to the master; the text colour follows the value in either
        // case.
        if (!suppressMasterFaderCallback && master != nullptr)
            master->setMasterDb((float) masterFader.getValue());
        refreshMasterGainLabel();
    };

    if (master != nullptr)
    {
        auto& m = *master;
        // The learn target is the master's first parameter, so a processor without parameters goes
        // untagged.
        if (!m.getParameters().isEmpty())
            MidiLearnTarget::tagSlider(masterFader, &m, m.getParameters()[0], "Master Volume", -1, 0);
        // Set silently so that opening the editor does not write the value back. The colour needs
        // its own call, as onValueChange does not run.
        masterFader.setValue(m.getMasterDb(), juce::dontSendNotification);
        refreshMasterGainLabel();

        // The meter's callbacks hold the processor itself by reference, so the master has to
        // outlive both meters. With no master neither meter exists, and later code tests the
        // pointers.
        masterMeter = std::make_unique<LevelMeter>(
            2, [&m](int channel) { return m.takePeak(juce::jlimit(0, 1, channel), 1); },
            [&m] { return m.isClipLatched(); });
        masterMeter->setOnClipReset([&m] { m.clearClipLatch(); });
        // Warns above half a decibel of limiting: -0.6 does, -0.5 does not.
        masterMeter->setWarningProvider([&m] { return m.getGainReductionDb() < -0.5f; });
        masterMeter->setChannelLabelsShown(true);
        masterMeter->showPeakValues = true;
        limiterMeter = std::make_unique<LimiterReductionMeter>(m);
    }
}

void MasterColumn::buildUtilityControls()
{
    const auto& globals = engine.globalParameters();

    panicButton.setButtonText("PANIC");
    panicButton.setComponentID("panicOutline");
    panicButton.setColour(juce::TextButton::buttonColourId, juce::Colour(0xff1a1014));
    panicButton.setColour(juce::TextButton::textColourOffId, juce::Colour(0xffd92b40));
    // The owner's hook replaces the engine's own panic rather than adding to it.
    panicButton.onClick = [this] {
        if (onPanic)
            onPanic();
        else
            engine.channelLifecycle().panic();
    };
    MidiLearnTarget::tagButton(panicButton, 4, -1, "Panic");

    globalTransposeKnob.setSliderStyle(juce::Slider::RotaryHorizontalVerticalDrag);
    globalTransposeKnob.setWantsKeyboardFocus(false);
    globalTransposeKnob.setScrollWheelEnabled(false);
    globalTransposeKnob.setTextBoxStyle(juce::Slider::NoTextBox, true, 0, 0);
    globalTransposeKnob.setLookAndFeel(&transposeKnobLook);
    globalTransposeKnob.setTooltip(utf8("TRANSPOSE GLOBAL \xe2\x80\x94 duplo-clique rep\xc3\xb5\x65 a afina\xc3\xa7\xc3\xa3o em 0"));
    // With no parameter the knob is still built, but it controls nothing and cannot be learned.
    if (globals.gtransp != nullptr)
    {
        transposeAttachment = std::make_unique<juce::SliderParameterAttachment>(*globals.gtransp, globalTransposeKnob);
        MidiLearnTarget::tagSlider(globalTransposeKnob, &engine, globals.gtransp, "Transpose Global", -1, 0);
    }
    // Follows the attachment, which installs the parameter's default as the double-click value and
    // would otherwise override this 0.
    globalTransposeKnob.setDoubleClickReturnValue(true, 0.0);

    setCaption(globalTransposeLabel, "Transpose global", juce::Font(10.0f), juce::Justification::centred);

    static const char* const presetNames[reverbPresetCount] = { "Bloom",     "Cloud",       "Chorale", "Shimmer",
                                                                "Magneto",   "Nonlinear",   "Reflections", "Room",
                                                                "Hall",      "Plate",       "Spring",  "Swell" };
    // JUCE keeps id 0 for "nothing selected", so ids start at 1 and the preset index is id - 1:
    // "Cloud" is id 2 and preset 1.
    for (int i = 0; i < reverbPresetCount; ++i)
        reverbPresetChooser.addItem(presetNames[i], i + 1);
    reverbPresetChooser.setTextWhenNothingSelected("Reverb");
    reverbPresetChooser.setWantsKeyboardFocus(false);
    reverbPresetChooser.onChange = [this] {
        const int id = reverbPresetChooser.getSelectedId();
        // Id 0 means that the selection was cleared, which must not reach the engine as preset -1.
        if (!suppressFlag() && id > 0)
            engine.getReverbLink().setReverbPreset(id - 1);
    };

    reverbEditButton.setButtonText("Editar");
    reverbEditButton.setTooltip("Abrir o editor ou seletor do Reverb");
    reverbEditButton.onClick = [this] {
        // Prefers the slot that hosts the reverb, then the first insert that holds any plug-in.
        // With both empty, the button opens the preset list instead.
        int slot = engine.getHostedPluginSlots().getHostedReverbSlot();
        if (slot < 0)
            slot = slotPlugin(0) != nullptr ? 0 : (slotPlugin(1) != nullptr ? 1 : -1);
        if (slot >= 0)
        {
            if (openPluginEditor)
                openPluginEditor(slot);
        }
        else
            reverbPresetChooser.showPopup();
    };

    reverbReturnSlider.setSliderStyle(juce::Slider::LinearHorizontal);
    reverbReturnSlider.setWantsKeyboardFocus(false);
    reverbReturnSlider.setTextBoxStyle(juce::Slider::TextBoxRight, false, 52, 20);
    reverbReturnSlider.setTooltip(utf8("Retorno \xe2\x80\x94 volume geral da cauda do reverb. Duplo-clique = 72%"));
    if (globals.rvbreturn != nullptr)
    {
        reverbReturnAttachment = std::make_unique<juce::SliderParameterAttachment>(*globals.rvbreturn, reverbReturnSlider);
        MidiLearnTarget::tagSlider(reverbReturnSlider, &engine, globals.rvbreturn, "Reverb Return", -1, 0);
    }
    // After the attachment, which installs the parameter's own texts.
    reverbReturnSlider.textFromValueFunction = [](double v) { return tavrel::editor::formatPercent(v); };
    reverbReturnSlider.valueFromTextFunction = [](const juce::String& t) { return tavrel::editor::parseDecimalInput(t); };
    // Also has to follow the attachment. The parameter runs in fractions, so 0.72 is the 72% named
    // in the tooltip.
    reverbReturnSlider.setDoubleClickReturnValue(true, 0.72);
    reverbReturnSlider.updateText();

    setCaption(reverbReturnLabel, "RETORNO", kerned(9.0f, juce::Font::bold, 0.14f),
               juce::Justification::centredLeft);

    globalSustainButton.setButtonText("Sustain");
    globalSustainButton.setTooltip(utf8("Sustain global: mant\xc3\xa9m as notas mesmo sem pedal f\xc3\xadsico"));
    if (globals.gsus != nullptr)
        sustainAttachment = std::make_unique<juce::ButtonParameterAttachment>(*globals.gsus, globalSustainButton);
    MidiLearnTarget::tagButton(globalSustainButton, 9, -1, "Sustain");

    pedalInvertButton.setButtonText("Inverter pedal");
    pedalInvertButton.setTooltip("Inverter a polaridade do pedal de sustain");
    if (globals.pedinv != nullptr)
    {
        pedalInvertAttachment = std::make_unique<juce::ButtonParameterAttachment>(*globals.pedinv, pedalInvertButton);
        MidiLearnTarget::tagSlider(pedalInvertButton, &engine, globals.pedinv, "Inverter pedal", -1, 0);
    }
    // Read after the attachment has applied the parameter's value, so the starting state does not
    // count as a change.
    lastPedalInverted = pedalInvertButton.getToggleState();
    pedalInvertButton.onStateChange = [this] {
        // The strips show the pedal's polarity: every toggle change refreshes them.
        const bool now = pedalInvertButton.getToggleState();
        // JUCE also calls onStateChange when the mouse enters or presses the button, so the
        // remembered state filters out the calls where the toggle did not move.
        if (now != lastPedalInverted)
        {
            lastPedalInverted = now;
            engine.sendChangeMessage();
        }
    };

    masterAutoEqButton.setButtonText("Auto EQ Master");
    masterAutoEqButton.setTooltip("Auto EQ Master: curva global otimizada para mix de louvor");
    MidiLearnTarget::tagButton(masterAutoEqButton, 12, 100, "Auto EQ do master");
    masterPunchButton.setButtonText("Punch / Peso");
    masterPunchButton.setTooltip(utf8("Punch / Peso: refor\xc3\xa7o de impacto e corpo no master"));
    MidiLearnTarget::tagButton(masterPunchButton, 12, 101, "Peso do master");
    for (auto* b : { &masterAutoEqButton, &masterPunchButton })
    {
        // The toggle flips before onClick runs, so the click handler reads the new state from the
        // button.
        b->setClickingTogglesState(true);
        b->setColour(juce::TextButton::buttonOnColourId, switchOnColour);
        b->setColour(juce::TextButton::textColourOnId, juce::Colours::white);
    }
    if (master != nullptr)
    {
        // The starting states come from the master and are set silently, so they are not sent back
        // to it.
        masterAutoEqButton.setToggleState(master->isAutoEqEnabled(), juce::dontSendNotification);
        masterPunchButton.setToggleState(master->isPunchEnabled(), juce::dontSendNotification);
    }
    masterAutoEqButton.onClick = [this] { masterSwitchClicked(masterAutoEqButton, true); };
    masterPunchButton.onClick = [this] { masterSwitchClicked(masterPunchButton, false); };
}

// Shared click handler of the two master switches; autoEq selects which one is written. Without a
// master the button still toggles and its text still follows.
void MasterColumn::masterSwitchClicked(juce::TextButton& button, bool autoEq)
{
    // The master exchanges its atomic flag and announces a change only when it flipped.
    if (master != nullptr)
    {
        if (autoEq)
            master->setAutoEqEnabled(button.getToggleState());
        else
            master->setPunchEnabled(button.getToggleState());
    }
    autoEqLabel();
}

void MasterColumn::buildInsertRows()
{
    for (int k = 0; k < numMasterInserts; ++k)
    {
        auto& chooser = masterInsertChoosers[(size_t) k];
        fillInsertChooser(k);
        chooser.setTextWhenNothingSelected("Sem efeito");
        chooser.setWantsKeyboardFocus(false);
        // The guard is captured by value and asked first, so a late call returns before it uses
        // this.
        chooser.onChange = [this, k, alive = guard()] {
            if (alive())
                applyMasterInsertChoice(k);
        };

        auto& edit = masterInsertEditButtons[(size_t) k];
        edit.setButtonText("Editar");
        edit.setTooltip("Abrir o editor do efeito carregado");
        edit.setWantsKeyboardFocus(false);
        edit.onClick = [this, k] {
            if (openPluginEditor)
                openPluginEditor(k);
        };

        masterInsertModeButtons[(size_t) k].onClick = [this, k, alive = guard()] {
            if (!alive())
                return;
            // 1 selects send and 0 insert. The current mode comes from the engine, not from the
            // button text, and the hint is redrawn at once from the new mode.
            engine.getHostedPluginSlots().setInsertSlotState(k, isSendMode(k) ? 0 : 1);
            reverbSendHint();
        };
    }
    const char* const slotNames[] = { "Insert 1", "Insert 2", "Reverb" };
    for (size_t i = 0; i < masterSlotLabels.size(); ++i)
    {
        auto& label = masterSlotLabels[i];
        setCaption(label, slotNames[i], juce::Font(13.0f), juce::Justification::centredLeft);
        label.setBorderSize({});
        // Clicks pass through the label to whatever lies beneath it.
        label.setInterceptsMouseClicks(false, false);
    }
}

//==============================================================================
void MasterColumn::addTo(juce::Component& parent)
{
    // The parent only displays these; they remain members of this object. The meters are added
    // separately because they may be missing.
    juce::Component* shown[] = { &masterLabel, &masterFader, &panicButton, &globalTransposeKnob,
                                 &globalTransposeLabel, &globalSustainButton, &pedalInvertButton,
                                 &masterAutoEqButton, &masterPunchButton, &masterFxLabel };
    for (auto* c : shown)
        parent.addAndMakeVisible(c);
    if (masterMeter != nullptr)
        parent.addAndMakeVisible(*masterMeter);
    if (limiterMeter != nullptr)
        parent.addAndMakeVisible(*limiterMeter);
    for (int k = 0; k < numMasterInserts; ++k)
    {
        parent.addAndMakeVisible(masterInsertChoosers[(size_t) k]);
        parent.addAndMakeVisible(masterInsertEditButtons[(size_t) k]);
        parent.addAndMakeVisible(masterInsertModeButtons[(size_t) k]);
    }
    for (auto& label : masterSlotLabels)
        parent.addAndMakeVisible(label);
    // Added hidden, unlike the rest: layoutColumn, or another layout, shows them once they have a
    // place.
    for (juce::Component* c : { (juce::Component*) &reverbPresetChooser, (juce::Component*) &reverbEditButton,
                                (juce::Component*) &reverbReturnSlider, (juce::Component*) &reverbReturnLabel })
        parent.addChildComponent(c);
}

// A self-contained arrangement inside one rectangle. The rows above take 122 px, the utility block
// comes off the bottom, and the fader with its meters gets what remains. For an area 400 high, 392
// - 122 = 270 is left, split into 135 for the utilities and 135 for the fader.
void MasterColumn::layoutColumn(juce::Rectangle<int> area)
{
    auto r = area.reduced(4);
    masterLabel.setBounds(r.removeFromTop(18));
    masterFxLabel.setBounds(r.removeFromTop(14));
    for (int k = 0; k < numMasterInserts; ++k)
    {
        auto row = r.removeFromTop(22);
        masterSlotLabels[(size_t) k].setBounds(row.removeFromLeft(58));
        masterInsertModeButtons[(size_t) k].setBounds(row.removeFromRight(34));
        masterInsertEditButtons[(size_t) k].setBounds(row.removeFromRight(50));
        masterInsertChoosers[(size_t) k].setBounds(row);
        r.removeFromTop(2);
    }
    auto reverbRow = r.removeFromTop(22);
    // Label 2 belongs to the reverb row; labels 0 and 1 were used by the insert rows above.
    masterSlotLabels[2].setBounds(reverbRow.removeFromLeft(58));
    reverbEditButton.setBounds(reverbRow.removeFromRight(58));
    reverbPresetChooser.setBounds(reverbRow);
    auto returnRow = r.removeFromTop(20);
    reverbReturnLabel.setBounds(returnRow.removeFromLeft(58));
    reverbReturnSlider.setBounds(returnRow);
    for (auto* c : { (juce::Component*) &reverbPresetChooser, (juce::Component*) &reverbEditButton,
                     (juce::Component*) &reverbReturnSlider, (juce::Component*) &reverbReturnLabel })
        c->setVisible(true);

    // The block's rows add up to 138 px. With less than that the later cuts come out short, so the
    // two switches at its end shrink first.
    auto utility = r.removeFromBottom(juce::jmin(r.getHeight() / 2, 150));
    panicButton.setBounds(utility.removeFromTop(24));
    auto knobRow = utility.removeFromTop(52);
    globalTransposeLabel.setBounds(knobRow.removeFromBottom(12));
    // A square as high as the row without its caption, normally 52 - 12 = 40.
    globalTransposeKnob.setBounds(knobRow.withSizeKeepingCentre(knobRow.getHeight(), knobRow.getHeight()));
    globalSustainButton.setBounds(utility.removeFromTop(20));
    pedalInvertButton.setBounds(utility.removeFromTop(20));
    auto switches = utility.removeFromTop(22);
    masterAutoEqButton.setBounds(switches.removeFromLeft(switches.getWidth() / 2));
    masterPunchButton.setBounds(switches);

    if (limiterMeter != nullptr)
        limiterMeter->setBounds(r.removeFromRight(28));
    // 42 percent of the width left after the limiter meter, between 50 and 64: 140 px gives 58 and
    // leaves the fader 82.
    if (masterMeter != nullptr)
        masterMeter->setBounds(r.removeFromRight(juce::jlimit(50, 64, r.getWidth() * 42 / 100)));
    masterFader.setBounds(r);
}

// Only stores the facts; the switch texts change with the next autoEqLabel call.
void MasterColumn::setLayoutFacts(bool wideMixerLayout, int editorHeight)
{
    wideLayout = wideMixerLayout;
    hostHeight = editorHeight;
}

//==============================================================================
const juce::AudioPluginInstance* MasterColumn::slotPlugin(int slot) const
{
    // Null both for a missing slot and for an empty one. The pointer is read afresh on each call
    // and is not owned here, so it should not be kept across a load or a clear.
    auto* s = engine.getHostedPluginSlots().insertSlots().get(slot);
    return s != nullptr ? s->instance.load() : nullptr;
}

int MasterColumn::choiceIndexOf(const juce::String& identifier) const
{
    // An empty identifier stands for "no plug-in" and must not match an entry.
    if (identifier.isEmpty())
        return -1;
    for (int i = 0; i < effectPluginChoices.size(); ++i)
        if (effectPluginChoices.getReference(i).createIdentifierString() == identifier)
            return i;
    return -1;
}

// Rebuilds both choice lists from the scan, then adds what is loaded or loading. Indices may
// change, so remember any selection by identifier before the call and refill the choosers after
// it.
void MasterColumn::refreshPluginChoices()
{
    effectPluginChoices.clearQuick();
    instrumentPluginChoices.clearQuick();

    if (knownPlugins != nullptr)
        for (const auto& d : knownPlugins->getTypes())
        {
            // Blocked plug-ins are left out of the scanned and pending entries. One that is
            // already loaded is added below without this test, so its chooser can still name it.
            if (engine.getHostedPluginSlots().isPluginBlocked(d))
                continue;
            // The category counts as well, so a plug-in that does not declare itself an instrument
            // can still land in that list.
            addChoice(d.isInstrument || categoryMeansInstrument(d.category) ? instrumentPluginChoices
                                                                              : effectPluginChoices,
                      d);
        }

    // A plug-in that is loaded or loading stays choosable even when the scan list lost it.
    auto& slots = engine.getHostedPluginSlots();
    for (int s = 0; s < TimbresProcessor::numInsertSlots; ++s)
    {
        if (auto* p = slotPlugin(s))
            addChoice(effectPluginChoices, p->getPluginDescription());
        const auto pending = slots.getInsertPending(s);
        if (pending.pending && pending.hasDescription && !engine.getHostedPluginSlots().isPluginBlocked(pending.description))
            addChoice(effectPluginChoices, pending.description);
    }
    for (int c = 0; c < TimbresProcessor::numTimbreChannels; ++c)
    {
        if (auto* p = engine.getChannelProcessor(c))
            addChoice(instrumentPluginChoices, p->getPluginDescription());
        const auto pending = slots.getChannelPending(c);
        if (pending.pending && pending.hasDescription && !engine.getHostedPluginSlots().isPluginBlocked(pending.description))
            addChoice(instrumentPluginChoices, pending.description);
    }
}

// Item text for the entry at index, which must be valid. Names that occur more than once get
// format and manufacturer appended, e.g. "Hall [VST3 | Fabricante desconhecido]" when the
// manufacturer is empty.
juce::String MasterColumn::insertChoiceText(const juce::Array<juce::PluginDescription>& choices, int index)
{
    const auto textOf = [&choices](int i) {
        const auto& name = choices.getReference(i).name;
        return name.isEmpty() ? juce::String("Plugin") : name;
    };
    const auto text = textOf(index);
    int same = 0;
    for (int i = 0; i < choices.size(); ++i)
        same += textOf(i) == text ? 1 : 0;
    // The count includes the entry itself, so 1 means the name is unique.
    if (same < 2)
        return text;
    const auto& d = choices.getReference(index);
    return text + " [" + (d.pluginFormatName.isEmpty() ? juce::String("Formato desconhecido") : d.pluginFormatName)
           + " | " + (d.manufacturerName.isEmpty() ? juce::String("Fabricante desconhecido") : d.manufacturerName) + "]";
}

// Refills one chooser without selecting anything; until a caller selects an id, it shows its
// nothing-selected text.
void MasterColumn::fillInsertChooser(int slot)
{
    auto& chooser = masterInsertChoosers[(size_t) slot];
    chooser.clear(juce::dontSendNotification);
    chooser.addItem("Sem efeito", 1);
    for (int i = 0; i < effectPluginChoices.size(); ++i)
        chooser.addItem(insertChoiceText(effectPluginChoices, i), i + 2);
}

// Rebuilds the lists after a plug-in scan while keeping the selections. They are remembered as
// identifiers, because an index into the old list may name another plug-in in the new one.
void MasterColumn::rebuildPluginChoosers()
{
    std::array<juce::String, numMasterInserts> remembered;
    for (int k = 0; k < numMasterInserts; ++k)
    {
        // Id 1 gives -1 and id 0 gives -2; both fall through to the plug-in the slot holds, if
        // there is one.
        const int e = masterInsertChoosers[(size_t) k].getSelectedId() - 2;
        if (e >= 0 && e < effectPluginChoices.size())
            remembered[(size_t) k] = effectPluginChoices.getReference(e).createIdentifierString();
        else if (auto* p = slotPlugin(k))
            remembered[(size_t) k] = p->getPluginDescription().createIdentifierString();
    }
    // The owner's instrument choosers read the same lists, so they save their selections before
    // the rebuild and restore them after it.
    if (rememberInstrumentChoices)
        rememberInstrumentChoices();

    auto& suppress = suppressFlag();
    // The earlier value is put back at the end, so a rebuild inside an already muted section does
    // not unmute it.
    const bool previous = suppress;
    suppress = true;
    refreshPluginChoices();
    for (int k = 0; k < numMasterInserts; ++k)
    {
        fillInsertChooser(k);
        const int index = choiceIndexOf(remembered[(size_t) k]);
        // A plug-in that has left the list falls back to "Sem efeito" in the display; the slot
        // itself is not changed here.
        masterInsertChoosers[(size_t) k].setSelectedId(index >= 0 ? index + 2 : 1, juce::dontSendNotification);
    }
    if (restoreInstrumentChoices)
        restoreInstrumentChoices();
    suppress = previous;
    // Skipped when the caller had already muted the controls.
    if (!previous && refreshChannelStrips)
        refreshChannelStrips();
    if (relayout)
        relayout();
}

void MasterColumn::applyMasterInsertChoice(int slot)
{
    // Also stops the calls that arrive while the lists are being rebuilt, when an id may refer to
    // the old list.
    if (slot < 0 || slot >= numMasterInserts || !alive() || suppressFlag())
        return;
    // Closed before the slot changes, since the window belongs to the plug-in that is about to be
    // replaced or removed.
    if (closePluginWindow)
        closePluginWindow(slot);

    const int d = masterInsertChoosers[(size_t) slot].getSelectedId();
    const int e = d - 2;
    // The upper bound rejects an id beyond the current list: id 4 is entry 2 and needs at least 3
    // entries.
    const bool known = d > 1 && e < effectPluginChoices.size();
    auto* s = engine.getHostedPluginSlots().insertSlots().get(slot);
    // A route of -1 means not yet decided. Once set, a later choice leaves it alone, so a mode the
    // user picked survives a change of plug-in. "Sem efeito" as first choice also decides it, as
    // insert.
    if (s != nullptr && s->route.load() == -1)
    {
        // The automatic mode is fixed by the first choice: reverbs are fed by the sends.
        bool send = false;
        if (known)
        {
            const auto& desc = effectPluginChoices.getReference(e);
            send = containsIgnoringCase(desc.name, "bigsky") || containsIgnoringCase(desc.category, "reverb");
        }
        engine.getHostedPluginSlots().setInsertSlotState(slot, send ? 1 : 0);
    }

    // A load that fails (or is refused) leaves the slot's plug-in in place; the
    // chooser then shows again what the slot really holds.
    const auto showSlots = [this] {
        // A new layout is needed only when an edit button appeared or vanished.
        if (syncInsertChoosers() && relayout)
            relayout();
    };
    if (d == 1)
    {
        engine.getHostedPluginSlots().clearInsertSlot(slot);
        showSlots();
    }
    else if (known)
    {
        // Success and message are ignored, because showSlots reads the slot itself. The load may
        // finish after the column is gone, so the guard is checked before this is used.
        auto completion = [showSlots, alive = guard()](bool, const juce::String&) {
            if (alive())
                showSlots();
        };
        // When the call returns false the chooser is put right immediately; otherwise that is left
        // to the completion.
        if (!engine.getHostedPluginSlots().loadInsertPluginAsync(slot, effectPluginChoices.getReference(e), {}, completion, false))
            showSlots();
    }
    reverbSendHint();
}

// Makes the insert choosers and edit buttons match the engine's slots. Returns true when an edit
// button changed state, in which case the caller has to lay out again.
bool MasterColumn::syncInsertChoosers()
{
    bool needsLayout = false;
    auto& slots = engine.getHostedPluginSlots();
    for (int k = 0; k < numMasterInserts; ++k)
    {
        juce::String identifier;
        const auto pending = slots.getInsertPending(k);
        auto* plugin = slotPlugin(k);
        // A load in progress takes precedence over the plug-in still in the slot, so the user's
        // choice stays visible while it loads.
        if (pending.pending && pending.hasDescription)
            identifier = pending.description.createIdentifierString();
        else if (plugin != nullptr)
            identifier = plugin->getPluginDescription().createIdentifierString();
        const int index = choiceIndexOf(identifier);
        // Silent, since a notification would run applyMasterInsertChoice and load the plug-in
        // again.
        masterInsertChoosers[(size_t) k].setSelectedId(index >= 0 ? index + 2 : 1, juce::dontSendNotification);

        auto& edit = masterInsertEditButtons[(size_t) k];
        // Follows the loaded instance, not the pending one: there is no editor to open until the
        // load is done.
        const bool hosts = plugin != nullptr;
        if (edit.isEnabled() != hosts || edit.isVisible() != hosts)
            needsLayout = true;
        edit.setEnabled(hosts);
        edit.setVisible(hosts);
    }
    return needsLayout;
}

void MasterColumn::syncReverbPresetChooser()
{
    // A negative type means there is no preset to show, and id 0 clears the selection. Type 3
    // selects id 4, "Shimmer".
    const int type = engine.getReverbLink().getBigSkyEffectType();
    if (type >= 0)
        reverbPresetChooser.setSelectedId(type + 1, juce::dontSendNotification);
    else
        reverbPresetChooser.setSelectedId(0, juce::dontSendNotification);
}

// Pulls the slots, send hints and reverb preset from the engine. It does not lay out by itself;
// true asks the caller to do so.
bool MasterColumn::refreshFromEngine()
{
    const bool needsLayout = syncInsertChoosers();
    reverbSendHint();
    syncReverbPresetChooser();
    return needsLayout;
}

//==============================================================================
bool MasterColumn::isSendMode(int slot) const { return engine.getReverbLink().isBigSkySlot(slot); }

// True when the highest reverb send of the channels is below 0.0005, so 0.0004 counts as silence
// and 0.001 does not. Channels without the parameter are skipped.
bool MasterColumn::channelsSendNothing() const
{
    float largest = 0.0f;
    for (int c = 0; c < TimbresProcessor::numTimbreChannels; ++c)
        if (auto* rvb = engine.channelParameters(c).rvb)
        {
            const float v = rvb->get();
            // A NaN or infinite value would spoil the comparison, so it is left out.
            if (std::isfinite(v))
                largest = juce::jmax(largest, v);
        }
    return largest < 0.0005f;
}

void MasterColumn::reverbSendHint()
{
    // Worked out once, as the answer is the same for both insert rows.
    const bool silent = channelsSendNothing();
    for (int k = 0; k < numMasterInserts; ++k)
    {
        auto& button = masterInsertModeButtons[(size_t) k];
        const bool send = isSendMode(k);
        // Only a send slot can be starved by closed channel sends; an insert receives the whole
        // mix regardless.
        const bool warn = send && silent;
        button.setButtonText(send ? "ENV" : "INS");
        button.setColour(juce::TextButton::buttonColourId, warn ? warnColour : juce::Colours::transparentBlack);
        const auto text = warn ? juce::Colours::white : (send ? sendTextColour : juce::Colours::white.withAlpha(0.8f));
        // Both text colours are set alike, so the button's toggle state does not affect its look.
        button.setColour(juce::TextButton::textColourOffId, text);
        button.setColour(juce::TextButton::textColourOnId, text);
        if (send && warn)
            button.setTooltip("ENVIO: este plugin so recebe a dose do knob REVERB de cada canal, e NENHUM canal esta "
                              "enviando -- ele esta recebendo silencio. Clique para passar o mix inteiro por ele "
                              "(INSERT), ou abra o knob REVERB dos canais.");
        else if (send)
            button.setTooltip("ENVIO: o plugin recebe a dose do knob REVERB de cada canal. Clique para passar o mix "
                              "inteiro por ele (INSERT).");
        else
            button.setTooltip("INSERT: o mix inteiro dos canais passa dentro do plugin. Clique para transforma-lo em "
                              "ENVIO (dose pelo knob REVERB de cada canal).");
        button.repaint();
    }
}

// Chooses the switch texts by available space: short names in the wide mixer at any height, names
// with ON or OFF from a height of 380, and the shortest below that. The middle form shows the
// state, so this has to run after each toggle as well as after a layout change.
void MasterColumn::autoEqLabel()
{
    if (wideLayout)
    {
        masterAutoEqButton.setButtonText("Auto EQ");
        masterPunchButton.setButtonText("Peso");
    }
    else if (hostHeight >= 380)
    {
        const auto state = [](const juce::Button& b) { return utf8(" \xc2\xb7 ") + (b.getToggleState() ? "ON" : "OFF"); };
        masterAutoEqButton.setButtonText("AUTO EQ" + state(masterAutoEqButton));
        masterPunchButton.setButtonText("PESO" + state(masterPunchButton));
    }
    else
    {
        masterAutoEqButton.setButtonText("EQ");
        masterPunchButton.setButtonText("PESO");
    }
}

void MasterColumn::refreshMasterGainLabel()
{
    const double v = masterFader.getValue();
    // Red above 3 dB, amber above 0.05 and pale white otherwise. With the fader's 0.1 steps, 0.0
    // stays white and 0.1 is the first amber value.
    const auto colour = v > 3.0 ? juce::Colour(0xffd83a3a)
                                : (v > 0.05 ? juce::Colour(0xffe0a83a) : juce::Colours::white.withAlpha(0.85f));
    masterFader.setColour(juce::Slider::textBoxTextColourId, colour);
    masterFader.repaint();
}

// Copies the master's level and switches into the controls after it announces a change. The flag
// and the silent setters keep the values from being written back; the colour and the texts are
// then refreshed by hand, since no callback did it.
void MasterColumn::masterChanged()
{
    if (master == nullptr)
        return;
    suppressMasterFaderCallback = true;
    masterFader.setValue(master->getMasterDb(), juce::dontSendNotification);
    masterAutoEqButton.setToggleState(master->isAutoEqEnabled(), juce::dontSendNotification);
    masterPunchButton.setToggleState(master->isPunchEnabled(), juce::dontSendNotification);
    suppressMasterFaderCallback = false;
    refreshMasterGainLabel();
    autoEqLabel();
}

void MasterColumn::changeListenerCallback(juce::ChangeBroadcaster* source)
{
    // A changed master needs only its controls updated, while a changed plug-in list needs both
    // choice lists and their choosers rebuilt.
    if (master != nullptr && source == master)
        masterChanged();
    else if (knownPlugins != nullptr && source == knownPlugins)
        rebuildPluginChoosers();
}
