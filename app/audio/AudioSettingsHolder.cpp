/*
 * Shows the audio and MIDI settings as a card over a dimmed page. User changes go straight to the
 * audio host, the device manager or the engine, while a 700 ms timer reads their state back into
 * the controls through refreshInputs. The layout methods compute the section cards, status pill
 * and hints that paint later draws. The constructor borrows the main component's audio input
 * toggle and marks the page as open; the destructor undoes both and saves the setup. The main
 * component is held by a SafePointer and tested before use, since it can go first.
 */
#include "app/audio/AudioSettingsHolder.h"
#include "platform/Utf8Text.h"

#include "app/audio/AudioDialogLog.h"
#include "editor/velocity/VelocityCurvePanel.h"
#include "engine/TimbresProcessor.h"
#include "engine/ui/KeyboardResponseBox.h"
#include "main/AudioSetupKeeper.h"
#include "main/MainComponent.h"
#include "midi/MidiInputList.h"

namespace
{
using tavrel::text::utf8;

void styleComboBox(juce::ComboBox& box)
{
    box.setColour(juce::ComboBox::backgroundColourId, juce::Colour(0xff2b2b37));
    box.setColour(juce::ComboBox::outlineColourId, juce::Colour(0xff2b2b36));
    box.setColour(juce::ComboBox::textColourId, juce::Colour(0xfff5f3f4));
    box.setColour(juce::ComboBox::arrowColourId, juce::Colour(0xffff5a6e));
}

// Matches on both type and ID, so a parameter with the right ID but another type gives null, as
// does a missing one; callers then leave the setting alone.
juce::AudioParameterBool* findBoolParameter(juce::AudioProcessor& processor, const juce::String& id)
{
    for (auto* p : processor.getParameters())
        if (auto* b = dynamic_cast<juce::AudioParameterBool*>(p))
            if (b->getParameterID() == id)
                return b;
    return nullptr;
}

// Takes at most `wanted` (and at least 0) from the top of area.
juce::Rectangle<int> takeTop(juce::Rectangle<int>& area, int wanted)
{
    // Limiting the request lets a short card shrink its rows instead of overlapping them: asking
    // for 36 from an area 10 high returns 10, and later requests get empty rectangles.
    return area.removeFromTop(juce::jlimit(0, juce::jmax(0, area.getHeight()), wanted));
}

juce::Rectangle<int> takeBottom(juce::Rectangle<int>& area, int wanted)
{
    return area.removeFromBottom(juce::jlimit(0, juce::jmax(0, area.getHeight()), wanted));
}
} // namespace

juce::Rectangle<int> AudioSettingsHolder::cardBounds(int pageWidth, int pageHeight)
{
    // A page of 1020 by 650 gives a card of 980 by 618 at (20, 16). The lower limits win on a
    // small page: at 300 wide the card stays 320 and starts at x -10, centred but cut at both
    // sides.
    const int cw = juce::jlimit(320, 1320, pageWidth - 40);
    const int ch = juce::jlimit(360, 780, pageHeight - 32);
    return { (pageWidth - cw) / 2, (pageHeight - ch) / 2, cw, ch };
}

AudioSettingsHolder::AudioSettingsHolder(MainComponent& owner)
    : mainComponent(&owner), deviceSelector(owner.getAudioHost().getDeviceManager(),
                                            [safe = juce::Component::SafePointer<MainComponent>(&owner)] {
                                                // The selector keeps this callback, so it holds a
                                                // SafePointer and not the owner reference; once the
                                                // main component is gone the test tone request does
                                                // nothing.
                                                if (auto* mc = safe.getComponent())
                                                    mc->getAudioHost().requestTestTone(1);
                                            }),
      levelBar(owner.getAudioHost().getDeviceManager().getInputLevelGetter()), dialogLog(std::make_unique<AudioDialogLog>())
{
    selectorViewport.setScrollBarsShown(true, false);
    selectorViewport.setScrollBarThickness(8);
    selectorViewport.setWantsKeyboardFocus(false);
    switchesViewport.setScrollBarsShown(true, false);
    switchesViewport.setScrollBarThickness(6);
    switchesViewport.setWantsKeyboardFocus(false);

    if (auto* keeper = owner.getAudioHost().getAudioSetupKeeper())
        keeper->setAudioPageOpen(true);
    setWantsKeyboardFocus(true);
    setName(utf8("Áudio e MIDI"));

    // The false means that the viewport does not own the selector, which is a member of this page;
    // the destructor detaches it again. The MIDI switches are attached in the same way.
    selectorViewport.setViewedComponent(&deviceSelector, false);
    addAndMakeVisible(selectorViewport);
    deviceSelector.setItemHeight(36);
    // The combo box belongs to the selector, so the callback asks for the current one each time it
    // runs instead of keeping a pointer from an earlier run.
    deviceSelector.setBufferSizeControl(&bufferButtons, [this] {
        bufferButtons.setComboBox(deviceSelector.getBufferComboBox());
        bufferButtons.refresh();
    });

    midiSwitches.onToggle = [this](const juce::String& id, bool on) { midiSwitchToggled(id, on); };
    switchesViewport.setViewedComponent(&midiSwitches, false);
    addAndMakeVisible(switchesViewport);

    inputChooser.setWantsKeyboardFocus(false);
    inputChooser.setTooltip(utf8("A entrada da placa onde estão o microfone ou a guitarra"));
    // The refresh code changes this box with dontSendNotification, so the handler runs for a
    // choice by the user and not for the periodic update, which would otherwise reopen the device.
    inputChooser.onChange = [this] { applyInputChoice(); };
    styleComboBox(inputChooser);
    addAndMakeVisible(inputChooser);

    levelBar.startTimerHz(20);
    addAndMakeVisible(levelBar);

    doneButton.setButtonText("Concluir");
    doneButton.setColour(juce::TextButton::buttonColourId, juce::Colour(0xffd92b40));
    doneButton.setColour(juce::TextButton::textColourOffId, juce::Colours::white);
    // Done, Escape and a click outside the card all trigger the close button, so closing has a
    // single path through closeClicked.
    doneButton.onClick = [this] { closeButton.triggerClick(); };
    addAndMakeVisible(doneButton);

    // The toggle belongs to the main component. Adding it below takes it away from its former
    // parent, as a component has one parent at a time, and the listener must be removed before
    // this page dies.
    owner.getAudioInputToggle().addListener(this);
    deviceSelector.restyleChildren();
    startTimer(700);
    addAndMakeVisible(owner.getAudioInputToggle());

    launchkeySwitch.setTooltip(utf8("Quando desligado, o Launchkey funciona apenas como entrada MIDI comum; faders, "
                                    "knobs e pads deixam de controlar o TavrelDAW automaticamente."));
    launchkeySwitch.setToggleState(owner.getAudioHost().isLaunchkeyMappingEnabled(), juce::dontSendNotification);
    launchkeySwitch.onClick = [this] { launchkeyClicked(); };
    addAndMakeVisible(launchkeySwitch);

    auto* engine = owner.findTimbresProcessor();
    sustainSwitch.setButtonText("Inverter pedal de sustain");
    sustainSwitch.setTooltip("Ligue se o sustain soa ao contrario (solto = segurando): pedais de outras marcas.");
    // getValue is private in AudioParameterBool but public in its base class, hence the cast. The
    // value is normalised, so 0.5 and above counts as on.
    if (engine != nullptr)
        if (auto* pedinv = findBoolParameter(*engine, "pedinv"))
            sustainSwitch.setToggleState(static_cast<juce::AudioProcessorParameter*>(pedinv)->getValue() >= 0.5f,
                                         juce::dontSendNotification);
    sustainSwitch.onClick = [this] { sustainClicked(); };
    addAndMakeVisible(sustainSwitch);

    keyResponseLabel.setColour(juce::Label::textColourId, juce::Colour(0xffa3a1ad));
    keyResponseLabel.setFont(juce::Font(12.0f));
    addAndMakeVisible(keyResponseLabel);

    keyResponseBox.setWantsKeyboardFocus(false);
    // The binder ties the box to the engine. Without an engine there is no binder, and the curve
    // button further down uses that same fact to stay disabled.
    if (engine != nullptr)
        keyResponseBinder = std::make_unique<KeyboardResponseBox>(*engine, keyResponseBox);
    else
        KeyboardResponseBox::showNoEngine(keyResponseBox);
    keyResponseBox.setTooltip(utf8("Leve = o instrumento soa cheio com menos força (teclas pesadas de martelo). "
                                   "Pesada = exige mais força (teclado leve que manda velocity alta em qualquer "
                                   "toque). Fixa = ignora a dinâmica, bom para órgão e pad."));
    styleComboBox(keyResponseBox);
    addAndMakeVisible(keyResponseBox);

    curveButton.setButtonText("Editar curva");
    curveButton.setTooltip(utf8("Desenhe a resposta das teclas ponto a ponto e veja onde o seu toque cai."));
    curveButton.setWantsKeyboardFocus(false);
    curveButton.setColour(juce::TextButton::buttonColourId, juce::Colour(0xff23232c));
    curveButton.setColour(juce::TextButton::textColourOffId, juce::Colours::white);
    curveButton.setEnabled(keyResponseBinder != nullptr);
    curveButton.onClick = [this] { openCurveEditor(); };
    addAndMakeVisible(curveButton);

    closeButton.setComponentID("timbrePickerClose");
    closeButton.setButtonText(utf8("×"));
    closeButton.setColour(juce::TextButton::buttonColourId, juce::Colour(0xff2b2b37));
    closeButton.setColour(juce::TextButton::textColourOffId, juce::Colours::white);
    closeButton.onClick = [this] { closeClicked(); };
    addAndMakeVisible(closeButton);

    restartButton.setButtonText(utf8("↻ Reiniciar áudio"));
    restartButton.setColour(juce::TextButton::buttonColourId, juce::Colour(0xff23232c));
    restartButton.setColour(juce::TextButton::buttonOnColourId, juce::Colour(0xffff5a6e));
    restartButton.setColour(juce::TextButton::textColourOffId, juce::Colours::white);
    restartButton.setColour(juce::TextButton::textColourOnId, juce::Colours::white);
    restartButton.setTooltip(utf8("Fecha e reabre o driver de áudio sem desligar o app."));
    restartButton.onClick = [this] { restartClicked(); };
    addAndMakeVisible(restartButton);

    // The lists are filled before the size is set because the layout depends on the height of the
    // switch list. The size then triggers resized: 1020 gives a card 980 wide, so the first layout
    // is the wide one.
    refreshInputs();
    setSize(1020, 650);
}

AudioSettingsHolder::~AudioSettingsHolder()
{
    // Stopping the timer comes first, so no tick can refresh controls while they are being taken
    // apart.
    stopTimer();
    // The panel was built on a reference to the engine, so it is deleted here rather than left to
    // member destruction.
    curveEditor.reset();
    selectorViewport.setViewedComponent(nullptr, false);
    deviceSelector.setBufferSizeControl(nullptr, {});
    switchesViewport.setViewedComponent(nullptr, false);

    if (auto* mc = mainComponent.getComponent())
    {
        auto& toggle = mc->getAudioInputToggle();
        toggle.removeListener(this);
        // While the page is open resized gives the toggle a shorter text; this is the one it
        // carries elsewhere. Removing it as a child does not delete it, since the main component
        // still owns it.
        toggle.setButtonText(utf8("Entrada de áudio (guitarra/mic)"));
        removeChildComponent(&toggle);
        if (auto* keeper = mc->getAudioHost().getAudioSetupKeeper())
        {
            keeper->setAudioPageOpen(false);
            keeper->saveAudioSetup();
        }
    }
    // The binder was built on references to the engine and to keyResponseBox, so it is released
    // while the box still exists.
    keyResponseBinder.reset();
}

//==============================================================================
void AudioSettingsHolder::closeClicked()
{
    // Closing can delete this page, so it waits until the button's click handler has returned. The
    // lambda captures a copy of the SafePointer and not this, and stays valid if the page is
    // already gone.
    juce::MessageManager::callAsync([safe = mainComponent] {
        if (auto* mc = safe.getComponent())
            mc->closeAudioSettings();
    });
}

void AudioSettingsHolder::openCurveEditor()
{
    auto* mc = mainComponent.getComponent();
    auto* engine = mc != nullptr ? mc->findTimbresProcessor() : nullptr;
    if (engine == nullptr)
        return;
    // Any editor still open is deleted before the new one is built, so two panels never exist
    // together.
    curveEditor.reset();
    curveEditor = std::make_unique<VelocityCurvePanel>(*engine, 18.0f);
    curveEditor->onClose = [this] {
        // The panel's own button or key asks: delete it once that handler has returned.
        juce::MessageManager::callAsync([weak = juce::WeakReference<AudioSettingsHolder>(this)] {
            // The page may be deleted between the request and this message, hence the weak
            // reference. Taking the focus back lets Escape reach keyPressed again once the panel
            // is gone.
            if (auto* page = weak.get())
            {
                page->curveEditor.reset();
                page->grabKeyboardFocus();
            }
        });
    };
    addAndMakeVisible(*curveEditor);
    curveEditor->setBounds(getCardBounds());
    curveEditor->toFront(true);
    curveEditor->grabKeyboardFocus();
}

void AudioSettingsHolder::restartClicked()
{
    // The restart runs after the click handler has returned, and the button stays disabled until
    // 600 ms after the restart call, so a second press cannot queue another one. The old text
    // travels with the lambdas to be put back. Both steps test the weak reference: if the page
    // goes before the first, no restart takes place; if it goes before the second, there is no
    // button left to restore.
    const auto text = restartButton.getButtonText();
    restartButton.setEnabled(false);
    restartButton.setButtonText("...");
    juce::WeakReference<AudioSettingsHolder> weak(this);
    juce::MessageManager::callAsync([weak, text] {
        auto* page = weak.get();
        if (page == nullptr)
            return;
        if (auto* mc = page->mainComponent.getComponent())
            if (auto* keeper = mc->getAudioHost().getAudioSetupKeeper())
                keeper->restartAudio();
        juce::Timer::callAfterDelay(600, [weak, text] {
            if (auto* p = weak.get())
            {
                p->restartButton.setEnabled(true);
                p->restartButton.setButtonText(text);
            }
        });
    });
}

void AudioSettingsHolder::launchkeyClicked()
{
    auto* mc = mainComponent.getComponent();
    // A switch that already agrees with the host changes nothing, so the host's setter is called
    // for real changes alone.
    if (mc == nullptr || launchkeySwitch.getToggleState() == mc->getAudioHost().isLaunchkeyMappingEnabled())
        return;
    mc->getAudioHost().setLaunchkeyMappingEnabled(launchkeySwitch.getToggleState());
}

void AudioSettingsHolder::sustainClicked()
{
    auto* mc = mainComponent.getComponent();
    auto* engine = mc != nullptr ? mc->findTimbresProcessor() : nullptr;
    if (engine == nullptr)
        return;
    // The parameter takes a normalised value, so on and off become 1 and 0. The change message
    // after it is sent even when the parameter was not found.
    if (auto* pedinv = findBoolParameter(*engine, "pedinv"))
        pedinv->setValueNotifyingHost(sustainSwitch.getToggleState() ? 1.0f : 0.0f);
    engine->sendChangeMessage();
}

void AudioSettingsHolder::midiSwitchToggled(const juce::String& identifier, bool on)
{
    if (auto* mc = mainComponent.getComponent())
        mc->getAudioHost().getMidiInputList().setEnabled(identifier, on);
}

void AudioSettingsHolder::buttonClicked(juce::Button*)
{
    // The audio input toggle is the one button this page listens to, so the argument is not
    // needed. Refreshing now enables or disables the input chooser at once instead of up to 700 ms
    // later.
    refreshInputs();
}

bool AudioSettingsHolder::keyPressed(const juce::KeyPress& key)
{
    // Escape is reported as handled even while the close button is disabled, so it does not travel
    // on to a parent; other keys do.
    if (key.getKeyCode() != juce::KeyPress::escapeKey)
        return false;
    if (closeButton.isEnabled())
        closeButton.triggerClick();
    return true;
}

void AudioSettingsHolder::mouseDown(const juce::MouseEvent& e)
{
    // On a 1020 by 650 page the card covers x 20 to 1000, so a press at x 10 closes the page.
    // Presses on the bare card are ignored, and child controls receive their own.
    if (!getCardBounds().contains(e.getPosition()) && closeButton.isEnabled())
        closeButton.triggerClick();
}

void AudioSettingsHolder::timerCallback()
{
    if (auto* mc = mainComponent.getComponent())
        dialogLog->report(AudioDialogLog::describe(mc->getAudioHost().getDeviceManager()));
    // Repeating the styling and placement on each tick also reaches controls that the selector has
    // created since the previous one.
    deviceSelector.restyleChildren();
    deviceSelector.placeBufferSizeControl();
    refreshInputs();
}

//==============================================================================
void AudioSettingsHolder::refreshInputs()
{
    auto* mc = mainComponent.getComponent();
    if (mc == nullptr)
        return;

    const auto now = juce::Time::getMillisecondCounter();
    const int heightBefore = midiSwitches.listHeight();
    auto& inputs = mc->getAudioHost().getMidiInputList();
    const auto devices = inputs.snapshot(now);
    const auto lastMidi = (std::uint32_t)(juce::int64) mc->getAudioHost().getLastMidiActivityMs();
    // Zero stands for no activity yet. The unsigned subtraction survives the wrap of the 32-bit
    // millisecond counter: with now at 100 and the last event at 4294967196 the difference is 200,
    // still recent. The 1100 ms window is longer than the 700 ms timer period, so a short burst
    // between two ticks is still seen by the next.
    const bool recent = lastMidi != 0 && (std::uint32_t)(now - lastMidi) < 1100u;
    midiSwitches.update(
        devices, [&inputs](const juce::String& identifier) { return inputs.isEnabled(identifier); }, recent);
    // The layout runs again when the list's height changed, not on every tick. resized does not
    // call back into this method, so there is no recursion.
    if (midiSwitches.listHeight() != heightBefore)
        resized();

    bufferButtons.refresh();

    auto& dm = mc->getAudioHost().getDeviceManager();
    const auto setup = dm.getAudioDeviceSetup();
    auto* type = dm.getCurrentDeviceTypeObject();
    const bool separate = type != nullptr && type->hasSeparateInputsAndOutputs();

    juce::StringArray candidates;
    // Some driver types, ASIO among them, use one device for both directions; the output device is
    // then the sole candidate and the chooser is disabled below.
    if (type != nullptr)
        candidates = separate ? type->getDeviceNames(true) : juce::StringArray(setup.outputDeviceName);
    // The loop runs backwards because a removal shifts the later entries. With no output device
    // the single candidate is an empty name, and removing it leaves the list empty.
    for (int i = candidates.size(); --i >= 0;)
        if (candidates[i].trim().isEmpty())
            candidates.remove(i);

    // Refilling only after a real change keeps the box steady between ticks. Item IDs start at 1
    // because a combo box uses 0 for no selection.
    if (candidates != inputNames)
    {
        inputNames = candidates;
        inputChooser.clear(juce::dontSendNotification);
        for (int i = 0; i < inputNames.size(); ++i)
            inputChooser.addItem(inputNames[i], i + 1);
    }

    auto wanted = (separate || type == nullptr) ? setup.inputDeviceName : setup.outputDeviceName;
    // With no input named in the setup, an input that shares the output device's name is preferred
    // over the driver's default. If neither yields a listed name, indexOf returns -1 and the ID
    // becomes 0, so the placeholder text shows.
    if (wanted.isEmpty() && type != nullptr)
    {
        if (inputNames.contains(setup.outputDeviceName))
            wanted = setup.outputDeviceName;
        else
            wanted = type->getDeviceNames(true)[type->getDefaultDeviceIndex(true)];
    }
    // While the popup is open the selection is left alone, so a tick does not change it during the
    // user's choice.
    if (!inputChooser.isPopupActive())
        inputChooser.setSelectedId(inputNames.indexOf(wanted) + 1, juce::dontSendNotification);
    inputChooser.setTextWhenNothingSelected(inputNames.isEmpty() ? "Sem entrada neste driver" : "Escolha a entrada");
    inputChooser.setEnabled(separate && mc->getAudioInputToggle().getToggleState() && !inputNames.isEmpty());

    const bool open = dm.getCurrentAudioDevice() != nullptr && dm.getCurrentAudioDevice()->isOpen();
    // Only a change between open and closed repaints, and then just the pill's rectangle, so idle
    // ticks cost no painting here.
    if (open != audioOpen)
    {
        audioOpen = open;
        repaint(statusPill);
    }
}

void AudioSettingsHolder::applyInputChoice()
{
    auto* mc = mainComponent.getComponent();
    // No selection has ID 0 and gives index -1, which the range test rejects together with an
    // index past the end of the list.
    const int index = inputChooser.getSelectedId() - 1;
    if (mc == nullptr || !juce::isPositiveAndBelow(index, inputNames.size()))
        return;
    auto& dm = mc->getAudioHost().getDeviceManager();
    auto setup = dm.getAudioDeviceSetup();
    const auto chosen = inputNames[index];
    // Choosing the device already in use returns early, which keeps its present channel selection
    // and avoids reopening it.
    if (setup.inputDeviceName == chosen)
        return;

    setup.inputDeviceName = chosen;
    // With default channels left on, the device manager would choose the channels itself and
    // ignore the mask. The mask switches on channels 0 and 1, and the true passed with the setup
    // marks it as the user's explicit choice.
    setup.useDefaultInputChannels = false;
    setup.inputChannels.clear();
    setup.inputChannels.setRange(0, 2, true);
    const auto error = dm.setAudioDeviceSetup(setup, true);

    juce::String line = "AUDIO_INPUT device=\"" + chosen + "\"";
    if (error.isNotEmpty())
        line << " error=\"" << error << "\"";
    juce::Logger::writeToLog(line);
    if (error.isNotEmpty())
        juce::AlertWindow::showMessageBoxAsync(juce::MessageBoxIconType::WarningIcon,
                                               TRANS("Error when trying to open audio device!"), error);
    // Runs after success and failure alike, so the chooser returns to what the device manager
    // reports and not to what was asked for.
    refreshInputs();
}

//==============================================================================
void AudioSettingsHolder::addHint(juce::Rectangle<int> bounds, const juce::String& text, bool muted)
{
    hints.push_back({ bounds, text, muted });
}

void AudioSettingsHolder::resized()
{
    const auto card = getCardBounds();
    if (curveEditor != nullptr)
        curveEditor->setBounds(card);
    const int cw = card.getWidth();

    closeButton.setBounds(card.getRight() - 60, card.getY() + 22, 40, 40);
    // With the card at x 20 and 980 wide, the close button starts at 940 and the pill spans 756 to
    // 924, a gap of 16. Below 620 the pill is empty and paint skips it.
    statusPill =
        cw >= 620 ? juce::Rectangle<int>(closeButton.getX() - 184, card.getY() + 26, 168, 32) : juce::Rectangle<int>();
    // Hints are appended during layout, so without clearing they would pile up with each resize.
    // Emptied section cards make paint skip them, which the compact layout relies on as it sets
    // none.
    hints.clear();
    sectionCards = {};

    launchkeySwitch.setButtonText(utf8("Launchkey automático"));
    if (auto* mc = mainComponent.getComponent())
        mc->getAudioInputToggle().setButtonText(utf8("Usar entrada de áudio"));
    keyResponseLabel.setText("Resposta das teclas", juce::dontSendNotification);
    keyResponseLabel.setJustificationType(juce::Justification::centredLeft);
    keyResponseLabel.setFont(juce::Font(13.0f));

    const int body = juce::jmax(0, card.getHeight() - headerHeight);
    const int footerHeight = juce::jmin(68, body);
    footer = juce::Rectangle<int>(card.getX(), card.getBottom() - footerHeight, cw, footerHeight);

    // Margins of 14 above and below leave a 68 px footer with a row of 40. On a 980 px card the
    // row is 932 wide: Done takes 120 at the right, then a gap of 12 and 176 for restart, which
    // leaves 624 for the hint before its own trim of 16.
    auto row = juce::Rectangle<int>(card.getX() + 24, footer.getY() + 14, juce::jmax(0, cw - 48),
                                    footerHeight > 28 ? footerHeight - 28 : 0);
    doneButton.setBounds(row.removeFromRight(juce::jmin(120, cw - 48)));
    row.removeFromRight(juce::jmin(12, row.getWidth()));
    restartButton.setBounds(row.removeFromRight(juce::jmin(176, row.getWidth())));
    if (cw > 939)
        addHint(row.withTrimmedRight(juce::jmin(16, row.getWidth())),
                utf8("Se o som parar, reinicie o áudio. Suas configurações ficam como estão."), false);

    const auto content = juce::Rectangle<int>(card.getX() + 24, card.getY() + headerHeight + 20, juce::jmax(0, cw - 48),
                                              juce::jmax(0, body - footerHeight - 40));
    if (cw >= 940)
        layoutWide(content);
    else
        layoutCompact(content);

    // Must follow the layout, which sets the viewport's width. The 10 px leave room for the 8 px
    // scroll bar, and the fixed height of 600 scrolls when the viewport is shorter.
    deviceSelector.setSize(juce::jmax(1, selectorViewport.getWidth() - 10), 600);
}

void AudioSettingsHolder::layoutKeyResponseRow(juce::Rectangle<int> r)
{
    // The button takes 45 percent of the row but no more than 112: a row of 300 gives it 112 and
    // the box 180, a row of 200 gives 90 and 102.
    const int curveW = juce::jmin(juce::jmin(r.getWidth() * 45 / 100, 112), r.getWidth());
    curveButton.setBounds(r.removeFromRight(curveW));
    r.removeFromRight(juce::jmin(8, r.getWidth()));
    keyResponseBox.setBounds(r);
}

void AudioSettingsHolder::layoutWide(juce::Rectangle<int> content)
{
    const int u = content.getWidth();
    // For a content width of 932 the gaps leave 900, and integer division gives 337 and 323. The
    // third card takes what remains, 240, so rounding never leaves a strip unused.
    const int w1 = (u - 32) * 120 / 320, w2 = (u - 32) * 115 / 320;
    auto area = content;
    sectionCards[0] = area.removeFromLeft(w1);
    area.removeFromLeft(16);
    sectionCards[1] = area.removeFromLeft(w2);
    area.removeFromLeft(16);
    sectionCards[2] = area;

    // The 64 px at the top keep the controls clear of the number and title that paint draws there;
    // 84 is that plus a bottom margin of 20.
    auto inner = [](juce::Rectangle<int> c) {
        return juce::Rectangle<int>(c.getX() + 20, c.getY() + 64, juce::jmax(0, c.getWidth() - 40),
                                    juce::jmax(0, c.getHeight() - 84));
    };

    // 1 "Saída de som": hints at the bottom, the device panel above them.
    auto a = inner(sectionCards[0]);
    // Taken from the bottom, so this first hint ends up lowest and the next one sits above it.
    addHint(takeBottom(a, 20), utf8("Se a sua placa tiver ASIO, ele dá menos atraso."), true);
    addHint(takeBottom(a, 20), utf8("Buffer menor dá menos atraso. Se o som estalar, suba um passo."), true);
    selectorViewport.setBounds(a.withTrimmedBottom(juce::jmin(8, a.getHeight())));

    // 2 "Teclado MIDI".
    auto b = inner(sectionCards[1]);
    addHint(takeTop(b, 20), "Entradas MIDI", false);
    takeTop(b, 6);
    const int listH = midiSwitches.listHeight();
    const int remaining = b.getHeight();
    // The 216 is the sum of the rows and gaps taken below the list. With 400 px remaining the list
    // may use 184: one of 300 gets a view of 184 and gives up 8 px to the scroll bar, one of 100
    // is shown whole. Under 261 the limit is one row, and the rows at the end shrink if space runs
    // out.
    const int t = remaining < 261 ? MidiInputSwitches::rowHeight : remaining - 216;
    const int viewH = juce::jmin(remaining, listH, t);
    switchesViewport.setBounds(takeTop(b, viewH));
    midiSwitches.setSize(switchesViewport.getWidth() - (listH > t ? 8 : 0), listH);
    takeTop(b, 16);
    keyResponseLabel.setBounds(takeTop(b, 20));
    takeTop(b, 6);
    layoutKeyResponseRow(takeTop(b, 36));
    takeTop(b, 4);
    addHint(takeTop(b, 18), utf8("Como a força do toque vira volume."), true);
    takeTop(b, 16);
    launchkeySwitch.setBounds(takeTop(b, 26));
    addHint(takeTop(b, 20).withTrimmedLeft(42), utf8("Faders, knobs e pads do Launchkey já vêm mapeados."), true);
    takeTop(b, 8);
    sustainSwitch.setBounds(takeTop(b, 26));
    addHint(takeTop(b, 20).withTrimmedLeft(42), utf8("Ligue se o pedal segurar a nota ao contrário."), true);

    // 3 "Entrada de áudio".
    auto c = inner(sectionCards[2]);
    if (auto* mc = mainComponent.getComponent())
        mc->getAudioInputToggle().setBounds(takeTop(c, 26));
    else
        takeTop(c, 26);
    addHint(takeTop(c, 38).withTrimmedLeft(42),
            utf8("Para guitarra ou microfone. Deixe desligada se você só toca teclado."), true);
    takeTop(c, 12);
    addHint(takeTop(c, 20), "Entrada", false);
    takeTop(c, 6);
    inputChooser.setBounds(takeTop(c, 36));
    takeTop(c, 16);
    addHint(takeTop(c, 20), utf8("Nível de entrada"), false);
    takeTop(c, 8);
    levelBar.setBounds(takeTop(c, 8));
    // The compact layout hides the bar, so returning to the wide one has to show it again.
    levelBar.setVisible(true);
}

void AudioSettingsHolder::layoutCompact(juce::Rectangle<int> content)
{
    const int u = content.getWidth();
    auto area = content;

    // Rows are taken from the bottom upwards, so the input row is lowest and the device selector
    // gets whatever is left at the top. No section cards or hints are placed here.
    auto inputRow = takeBottom(area, 40);
    if (auto* mc = mainComponent.getComponent())
        mc->getAudioInputToggle().setBounds(inputRow.withWidth(u / 2));
    inputChooser.setBounds(inputRow.withTrimmedLeft(u / 2).reduced(0, 2));

    takeBottom(area, 6);
    auto switchRow = takeBottom(area, 30);
    launchkeySwitch.setBounds(switchRow.withWidth(u / 2));
    sustainSwitch.setBounds(switchRow.withTrimmedLeft(u / 2));

    takeBottom(area, 6);
    auto responseRow = takeBottom(area, 40);
    const int labelW = juce::jmin(u, 160);
    keyResponseLabel.setBounds(responseRow.withWidth(labelW));
    // With a width of 400 the label takes 160 and the controls 232, starting at 164 and ending 4
    // px before the right edge.
    layoutKeyResponseRow(juce::Rectangle<int>(responseRow.getX() + labelW + 4, responseRow.getY() + 4,
                                              juce::jmax(0, u - labelW - 8),
                                              juce::jmax(0, responseRow.getHeight() - 8)));

    takeBottom(area, 6);
    const int r = area.getHeight();
    const int n = midiSwitches.getNumSwitches();
    // At 300 px or more two switches are shown, otherwise one, and never more than exist; with
    // none, one row's space is kept. With 320 px and five switches the view is two rows high, and
    // the list is 8 px narrower for the scroll bar.
    const int wantedRows = juce::jmax(1, juce::jmin(r >= 300 ? 2 : 1, n));
    const int viewH = juce::jmin(r, wantedRows * MidiInputSwitches::rowHeight);
    switchesViewport.setBounds(takeBottom(area, viewH));
    const bool allFit = juce::jmax(1, n) <= wantedRows;
    midiSwitches.setSize(switchesViewport.getWidth() - (allFit ? 0 : 8), midiSwitches.listHeight());

    selectorViewport.setBounds(area.withTrimmedBottom(juce::jmin(6, area.getHeight())));
    levelBar.setVisible(false);
}

//==============================================================================
void AudioSettingsHolder::paint(juce::Graphics& g)
{
    g.fillAll(juce::Colours::black.withAlpha(0.64f));
    const auto card = getCardBounds();
    const auto cardF = card.toFloat();
    g.setColour(juce::Colour(0xff14141a));
    g.fillRoundedRectangle(cardF, 18.0f);
    g.setColour(juce::Colour(0xff2b2b36));
    g.drawRoundedRectangle(
        cardF.translated(0.5f, 0.5f).withSizeKeepingCentre(cardF.getWidth() - 1.0f, cardF.getHeight() - 1.0f), 18.0f,
        1.0f);

    g.setColour(juce::Colour(0xfff5f3f4));
    g.setFont(juce::Font(24.0f, juce::Font::bold));
    g.drawText(utf8("Áudio e MIDI"), juce::Rectangle<int>(card.getX() + 24, card.getY() + 15, card.getWidth() - 48, 30),
               juce::Justification::centredLeft, true);
    g.setColour(juce::Colour(0xffa3a1ad));
    g.setFont(juce::Font(14.0f));
    g.drawText("Seu equipamento, pronto para tocar.",
               juce::Rectangle<int>(card.getX() + 24, card.getY() + 48, card.getWidth() - 48, 20),
               juce::Justification::centredLeft, true);

    if (!statusPill.isEmpty())
    {
        const auto colour = juce::Colour(audioOpen ? 0xff3ddc84 : 0xffffb648);
        const auto pill = statusPill.toFloat();
        g.setColour(colour.withAlpha(0.1f));
        g.fillRoundedRectangle(pill, pill.getHeight() * 0.5f);
        g.setColour(colour.withAlpha(0.42f));
        g.drawRoundedRectangle(pill, pill.getHeight() * 0.5f, 1.0f);
        g.setColour(colour);
        g.fillEllipse(pill.getX() + 13.0f, pill.getCentreY() - 4.0f, 8.0f, 8.0f);
        g.setFont(juce::Font(13.0f, juce::Font::bold));
        g.drawText(audioOpen ? "Pronto para tocar" : "Sem áudio", statusPill.withTrimmedLeft(29),
                   juce::Justification::centredLeft, true);
    }

    g.setColour(juce::Colour(0xff22222b));
    g.fillRect(card.getX(), card.getY() + 83, card.getWidth(), 1);
    if (!footer.isEmpty())
        g.fillRect(footer.getX(), footer.getY(), footer.getWidth(), 1);

    static const char* titles[] = { "Saída de som", "Teclado MIDI", "Entrada de áudio" };
    for (int i = 0; i < 3; ++i)
    {
        const auto sc = sectionCards[(size_t) i];
        // Section cards are empty in the compact layout, so neither frames nor titles are drawn
        // there.
        if (sc.isEmpty())
            continue;
        g.setColour(juce::Colour(0xff0d0d11));
        g.fillRoundedRectangle(sc.toFloat(), 14.0f);
        g.setColour(juce::Colour(0xff2b2b36));
        g.drawRoundedRectangle(sc.toFloat(), 14.0f, 1.0f);

        const auto badge = juce::Rectangle<float>((float) sc.getX() + 20.0f, (float) sc.getY() + 22.0f, 24.0f, 24.0f);
        g.setColour(juce::Colour(0xff1c1c24));
        g.fillEllipse(badge);
        g.setColour(juce::Colour(0xff2b2b36));
        g.drawEllipse(badge, 1.0f);
        g.setColour(juce::Colour(0xfff5f3f4));
        g.setFont(juce::Font(12.0f, juce::Font::bold));
        g.drawText(juce::String(i + 1), badge, juce::Justification::centred, false);

        const auto title = utf8(titles[i]);
        // Starts with no width; setRight then stretches it to 20 px before the card's edge. On a
        // card 240 wide the title gets 166.
        auto titleArea = juce::Rectangle<int>(juce::roundToInt(badge.getRight()) + 10, sc.getY() + 20, 0, 28);
        titleArea.setRight(sc.getRight() - 20);
        juce::Font titleFont(18.0f, juce::Font::bold);
        if (i == 2)
        {
            // The wide tag needs 90 px beside the title, its own 78 and the gap of 12. With 166 px
            // and a title 130 wide that fails, so the tag is 62 and the title keeps 92.
            const int tagW = titleArea.getWidth() >= titleFont.getStringWidth(title) + 90 ? 78 : 62;
            const auto tag =
                juce::Rectangle<int>(titleArea.getRight() - tagW, juce::roundToInt(badge.getY()), tagW, 23);
            g.setColour(juce::Colour(0xff2b2b36));
            g.drawRoundedRectangle(tag.toFloat(), 6.0f, 1.0f);
            g.setColour(juce::Colour(0xffa3a1ad));
            g.setFont(juce::Font(12.0f, juce::Font::bold));
            g.drawText("Opcional", tag, juce::Justification::centred, false);
            titleArea.setRight(tag.getX() - 12);
        }
        const int textW = titleFont.getStringWidth(title);
        // Scales the font to the space, so 130 px of text in 92 px would give a height of 12.7,
        // raised to the minimum of 13. Text that is still too wide ends in an ellipsis.
        if (textW > titleArea.getWidth() && textW > 0)
            titleFont.setHeight(juce::jmax(13.0f, 18.0f * (float) titleArea.getWidth() / (float) textW));
        g.setColour(juce::Colour(0xfff5f3f4));
        g.setFont(titleFont);
        g.drawText(title, titleArea, juce::Justification::centredLeft, true);
    }

    g.setFont(juce::Font(13.0f));
    for (const auto& hint : hints)
    {
        g.setColour(juce::Colour(hint.muted ? 0xff8e8c99 : 0xffa3a1ad));
        // A hint may wrap to two lines and be squeezed to 90 percent of its width before it is
        // cut.
        g.drawFittedText(hint.text, hint.bounds, juce::Justification::centredLeft, 2, 0.9f);
    }
}
