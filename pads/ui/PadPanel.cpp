/*
 * Shows twelve tone cells and turns mouse presses, computer keys and menu choices into key changes
 * on the processor. Cell presses and mapped computer keys run flashKey and then selectKey, which
 * hands the tone to MIDI learning or applies its trigger mode through setCurrentKey or stopPad.
 * currentKey mirrors the processor's key, and refreshFromProcessor brings it back in line after a
 * change from elsewhere. Learn mode, edit mode and awaitingKeyTone decide what the next press
 * means. One timer serves both the flash and the playing cell, so updateTimer has to run when
 * either changes.
 */
#include "pads/ui/PadPanel.h"
#include "platform/ChooserFolder.h"
#include "platform/OutsideBytesFile.h"

#include "midi/MidiLearnTarget.h"
#include "pads/ImportedPadFolders.h"
#include "pads/PadProcessor.h"
#include "pads/ui/PadPanelLayout.h"
#include "pads/ui/PadToneMenu.h"
#include "ui/skin/NordLookAndFeel.h"

namespace
{
// The flash ends on the first tick at or after 110 ms: with a freshly started 50 ms timer that is
// the third tick, at about 150 ms.
constexpr juce::uint32 flashMs = 110;
constexpr int flashTimerMs = 50, playingTimerMs = 125;

void styleKnob(juce::Slider& knob, double maximum, double step, double reset)
{
    knob.setSliderStyle(juce::Slider::RotaryHorizontalVerticalDrag);
    knob.setTextBoxStyle(juce::Slider::NoTextBox, false, 0, 0);
    knob.setWantsKeyboardFocus(false);
    knob.setScrollWheelEnabled(false);
    // A slider fits values to the range it has at that moment, so this has to run before the first
    // setValue.
    knob.setRange(0.0, maximum, step);
    // The reset value is reached by a double click or by a single click with Alt held.
    knob.setDoubleClickReturnValue(true, reset, juce::ModifierKeys::altModifier);
}

// Which input source a press came from. Sources of different kinds (mouse,
// pen, each finger) can share an index, so their place in the desktop's list
// tells them apart.
int sourceNumber(const juce::MouseInputSource& source)
{
    auto& desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumMouseSources(); ++i)
        if (*desktop.getMouseSource(i) == source)
            return i;
    return source.getIndex();
}

void styleLabel(juce::Label& label)
{
    label.setFont(juce::Font(9.0f, juce::Font::bold));
    label.setJustificationType(juce::Justification::centred);
    label.setColour(juce::Label::textColourId, juce::Colour(0xffa3a1ad));
}
} // namespace

juce::String padKeyName(int tone)
{
    static const char* names[] = { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };
    // Tones outside 0..11 are clamped, so -1 comes out as "C"; a caller that means "no tone" has
    // to test for it first.
    return names[juce::jlimit(0, 11, tone)];
}

juce::String PadPanel::volumeText(double value)
{
    return "VOLUME  " + juce::String(juce::roundToInt(value * 100.0)) + "%";
}

juce::String PadPanel::cutoffText(double value)
{
    if (value >= 0.999)
        return "CORTE  aberto";
    // The pad's low-pass sweeps 120 Hz .. 19.2 kHz exponentially over the knob.
    const double hz = 120.0 * std::pow(160.0, value);
    // A knob at 0.25 gives about 427 and reads "427 Hz"; at 0.5 it gives about 1518 and reads "1.5
    // kHz".
    if (hz >= 1000.0)
        return "CORTE  " + juce::String(hz / 1000.0, 1) + " kHz";
    return "CORTE  " + juce::String(juce::roundToInt(hz)) + " Hz";
}

PadPanel::PadPanel(PadProcessor* p) : processor(p)
{
    styleKnob(volumeKnob, 1.5, 0.01, 0.9);
    styleKnob(cutoffKnob, 1.0, 0.001, 1.0);
    // The parameter wins over the plain gain value when there is one, and 0.9 stands in without a
    // processor. The value is set silently, so opening the panel writes nothing back.
    volumeKnob.setValue(p == nullptr              ? 0.9
                        : p->padVolume != nullptr ? (double) p->padVolume->get()
                                                  : p->gain.load(),
                        juce::dontSendNotification);
    cutoffKnob.setValue(p != nullptr && p->padCutoff != nullptr ? (double) p->padCutoff->get() : 1.0,
                        juce::dontSendNotification);
    if (p != nullptr)
    {
        MidiLearnTarget::tagSlider(volumeKnob, p, p->padVolume, {}, -1, 0);
        MidiLearnTarget::tagSlider(cutoffKnob, p, p->padCutoff, {}, -1, 0);
    }
    // A knob move reaches the processor and the label through this handler. Code that sets the
    // knob silently skips it, which is why syncSlidersFromProcessor writes the labels itself.
    volumeKnob.onValueChange = [this] {
        const auto v = (float) juce::jlimit(0.0, 1.5, volumeKnob.getValue());
        if (processor != nullptr)
            processor->setGain(v);
        volumeLabel.setText(volumeText(v), juce::dontSendNotification);
    };
    cutoffKnob.onValueChange = [this] {
        const auto v = (float) juce::jlimit(0.0, 1.0, cutoffKnob.getValue());
        if (processor != nullptr)
            processor->setCutoff(v);
        cutoffLabel.setText(cutoffText(v), juce::dontSendNotification);
    };
    // Values go to the processor while the knob moves, but onSettingsChanged waits for the end of
    // the drag, so one drag gives one report.
    for (auto* knob : { &volumeKnob, &cutoffKnob })
        knob->onDragEnd = [this] {
            if (onSettingsChanged)
                onSettingsChanged();
        };
    styleLabel(volumeLabel);
    styleLabel(cutoffLabel);
    volumeLabel.setText(volumeText(volumeKnob.getValue()), juce::dontSendNotification);
    cutoffLabel.setText(cutoffText(cutoffKnob.getValue()), juce::dontSendNotification);

    stopButton.setColour(juce::TextButton::buttonColourId, juce::Colour(0xff8f0c21));
    stopButton.setColour(juce::TextButton::textColourOffId, juce::Colours::white);
    // Goes through selectKey instead of calling stopPad, so that during learning the stop button
    // passes -1 to onLearnKey like any tone.
    stopButton.onClick = [this] { selectKey(-1); };
    editButton.setClickingTogglesState(true);
    editButton.setColour(juce::TextButton::buttonColourId, juce::Colour(0xff25252f));
    editButton.setColour(juce::TextButton::buttonOnColourId, juce::Colour(0xfff59e0b));
    editButton.setColour(juce::TextButton::textColourOnId, juce::Colour(0xffffce80));
    editButton.setTooltip("Configurar cada tom: aprender MIDI, modo de disparo e tecla do computador");
    editButton.onClick = [this] { editClicked(); };
    closeHitArea.setColour(juce::TextButton::buttonColourId, juce::Colours::transparentBlack);
    closeHitArea.setColour(juce::TextButton::buttonOnColourId, juce::Colours::transparentBlack);
    closeButton.setComponentID("timbrePickerClose");
    closeButton.setColour(juce::TextButton::buttonColourId, juce::Colour(0xff2b2b37));
    closeButton.setColour(juce::TextButton::textColourOffId, juce::Colours::white);
    for (auto* b : { &closeHitArea, &closeButton })
        b->onClick = [this] {
            if (onClose)
                onClose();
        };
    for (juce::Component* c :
         { (juce::Component*) &volumeLabel, (juce::Component*) &stopButton, (juce::Component*) &editButton,
           (juce::Component*) &closeHitArea, (juce::Component*) &closeButton, (juce::Component*) &volumeKnob,
           (juce::Component*) &cutoffKnob, (juce::Component*) &cutoffLabel })
        addAndMakeVisible(c);

    currentKey = p != nullptr ? p->getKey() : -1;
    stopButton.setEnabled(currentKey >= 0);
    // Comes last because it triggers resized, which places the children and fills keyCells.
    setSize(640, 470);
}

PadPanel::~PadPanel()
{
    stopTimer();
}

bool PadPanel::desktopShell() const
{
    return isDesktopShell(this);
}

//==============================================================================
// State pushed from outside.

void PadPanel::refreshFromProcessor()
{
    const int key = processor != nullptr ? processor->getKey() : currentKey;
    // playSource is rewritten only when the key differs, so a refresh that follows the panel's own
    // press keeps the source set by that press.
    if (key != currentKey)
    {
        currentKey = key;
        // 3 marks a key that came from outside the panel; setCurrentKey writes 1 and keyPressed
        // writes 2.
        playSource = key < 0 ? 0 : 3;
    }
    updateStopEnabled();
    syncSlidersFromProcessor();
    updateKeyboardFocus();
    updateTimer();
    repaint();
}

void PadPanel::syncSlidersFromProcessor()
{
    if (processor == nullptr)
        return;
    // The silent set matters here: a notification would run the knob's handler and send the value
    // straight back to the processor.
    volumeKnob.setValue(processor->padVolume != nullptr ? (double) processor->padVolume->get() : processor->gain.load(),
                        juce::dontSendNotification);
    cutoffKnob.setValue(processor->padCutoff != nullptr ? (double) processor->padCutoff->get() : 1.0,
                        juce::dontSendNotification);
    volumeLabel.setText(volumeText(volumeKnob.getValue()), juce::dontSendNotification);
    cutoffLabel.setText(cutoffText(cutoffKnob.getValue()), juce::dontSendNotification);
}

void PadPanel::setMidiLearnActive(bool on)
{
    // Learning and editing exclude each other. Turning learning on leaves edit mode, locks its
    // button and drops a tone that was waiting for a computer key; turning it off unlocks the
    // button but does not bring edit mode back.
    learnActive = on;
    if (on && editMode)
    {
        editMode = false;
        editButton.setToggleState(false, juce::dontSendNotification);
        editButton.setButtonText("Editar");
    }
    editButton.setEnabled(!on);
    if (on)
        awaitingKeyTone = -1;
    updateStopEnabled();
    updateKeyboardFocus();
    repaint();
}

void PadPanel::setStopKeyText(const std::array<PadToneMapping, 12>& mappings, const PadToneMapping& stopKey)
{
    toneMappings = mappings;
    stopKeyText = stopKey.label;
    stopKeyConnected = stopKey.connected;
    const auto bullet = juce::String::fromUTF8("  •  ");
    if (stopKeyText.isEmpty())
    {
        stopButton.setButtonText("Parar");
        stopButton.setTooltip(juce::String::fromUTF8("Desliga o Pad Contínuo"));
    }
    else
    {
        // With the label "F1" the button reads "Parar  •  F1", followed by " (?)" while the mapped
        // keyboard is not connected.
        stopButton.setButtonText("Parar" + bullet + stopKeyText + (stopKeyConnected ? "" : " (?)"));
        stopButton.setTooltip(stopKeyConnected
                                  ? juce::String::fromUTF8("Desliga o Pad Contínuo  (tecla ") + stopKeyText + ")"
                                  : "Tecla " + stopKeyText
                                        + juce::String::fromUTF8(" mapeada noutro teclado, que não está ligado agora"));
    }
    repaint();
}

void PadPanel::updateStopEnabled()
{
    // While learning, the stop button has to accept clicks even with nothing playing, because it
    // can be learned too.
    stopButton.setEnabled(learnActive || currentKey >= 0);
}

void PadPanel::editClicked()
{
    if (learnActive)
    {
        // The click has already flipped the button's own toggle state, so refusing the click means
        // flipping it back.
        editButton.setToggleState(false, juce::dontSendNotification);
        return;
    }
    editMode = editButton.getToggleState();
    editButton.setButtonText(editMode ? "Pronto" : "Editar");
    if (!editMode)
        awaitingKeyTone = -1;
    updateKeyboardFocus();
    repaint();
}

//==============================================================================
// Key selection.

void PadPanel::selectKey(int tone)
{
    // Learning comes before everything else: the press then names a tone, or -1 for stop, and
    // playback stays as it is.
    if (learnActive && onLearnKey)
    {
        onLearnKey(tone);
        return;
    }
    if (tone < 0)
    {
        stopPad();
        return;
    }
    // In mode 0 a second press of the playing tone switches it off. With tone 4 playing, another
    // press sends -1 in mode 0 but 4 again in the other modes.
    if (getTriggerMode(tone) == 0 && tone == currentKey)
        setCurrentKey(-1);
    else
        setCurrentKey(tone);
}

void PadPanel::stopPad()
{
    // currentKey, the processor's key, playSource, the stop button and the timer change together
    // here and in setCurrentKey. Changing one of them alone would leave the panel showing a state
    // the processor is not in.
    currentKey = -1;
    if (processor != nullptr)
    {
        // Drops a request still waiting for the loader, which could otherwise start a tone after
        // the stop.
        processor->pendingTone.store(-1);
        processor->setKey(-1);
    }
    playSource = 0;
    updateStopEnabled();
    updateTimer();
    repaint();
}

void PadPanel::setCurrentKey(int tone)
{
    currentKey = tone;
    if (processor != nullptr)
    {
        // A request still queued for the loader must not override this choice.
        processor->pendingTone.store(-1);
        processor->setKey(tone < 0 ? -1 : tone);
    }
    playSource = tone >= 0 ? 1 : 0;
    updateStopEnabled();
    updateTimer();
    repaint();
}

// A press that held a tone ended: the tone stops only while it is still the one playing.
void PadPanel::releaseTone(int tone)
{
    if (tone >= 0 && tone == currentKey)
        stopPad();
}

void PadPanel::flashKey(int tone)
{
    flashTone = tone;
    flashUntilMs = juce::Time::getMillisecondCounter() + flashMs;
    repaintKey(tone);
    updateTimer();
}

int PadPanel::getTriggerMode(int tone) const
{
    // Without a processor the tones count as mode 0, the toggle mode.
    return processor != nullptr ? processor->getKeyTrigger(juce::jlimit(0, 11, tone)).triggerMode : 0;
}

int PadPanel::getComputerKey(int tone) const
{
    return processor != nullptr ? processor->getKeyTrigger(tone).computerKey : 0;
}

void PadPanel::setComputerKey(int tone, int keyCode)
{
    // The whole trigger is read, changed and written back so that the tone's trigger mode
    // survives. There must be a processor and the tone must be 0..11; the callers test both.
    auto t = processor->getKeyTrigger(tone);
    t.computerKey = keyCode;
    processor->setKeyTrigger(tone, t);
}

int PadPanel::keyIndexAt(juce::Point<float> p) const
{
    for (int i = 0; i < 12; ++i)
    {
        const auto& c = keyCells[(size_t) i];
        // Right and bottom edges are left out, so a point on a shared edge belongs to one cell:
        // with cells spanning 0 to 50 and 50 to 100, x = 50 falls in the second. Points in no cell
        // give -1.
        if (p.x >= c.getX() && p.y >= c.getY() && p.x < c.getRight() && p.y < c.getBottom())
            return i;
    }
    return -1;
}

void PadPanel::repaintKey(int tone)
{
    // -1 is accepted as "no key", so callers can pass an old hover key or currentKey without
    // testing it.
    if (tone < 0 || tone > 11 || keyCells[(size_t) tone].isEmpty())
        return;
    const auto grown = keyCells[(size_t) tone].expanded(5.0f);
    repaint(grown.withWidth(juce::jmax(0.0f, grown.getWidth()))
                .withHeight(juce::jmax(0.0f, grown.getHeight()))
                .getSmallestIntegerContainer());
}

void PadPanel::updateTimer()
{
    if (isVisible() && (currentKey >= 0 || flashTone >= 0))
    {
        // A flash needs the finer tick to end on time and takes precedence over the slower one for
        // a playing tone.
        const int wanted = flashTone >= 0 ? flashTimerMs : playingTimerMs;
        // startTimer begins its interval anew, so a timer already running at the wanted rate is
        // left alone; otherwise frequent calls could keep postponing the next tick.
        if (!isTimerRunning() || timerIntervalMs != wanted)
        {
            timerIntervalMs = wanted;
            startTimer(wanted);
        }
        return;
    }
    stopTimer();
    timerIntervalMs = 0;
}

void PadPanel::updateKeyboardFocus()
{
    // The panel asks for keys while a tone waits for one or at least one tone has one assigned,
    // and otherwise leaves the focus to other components. Run this after changing an assignment,
    // or a first assigned key might not reach keyPressed.
    bool want = awaitingKeyTone >= 0;
    for (int i = 0; i < 12 && !want; ++i)
        want = getComputerKey(i) != 0;
    setWantsKeyboardFocus(want);
    if (!want)
    {
        heldComputerKey = 0;
        heldComputerTone = -1;
    }
}

void PadPanel::timerCallback()
{
    if (flashTone >= 0 && juce::Time::getMillisecondCounter() >= flashUntilMs)
    {
        const int old = flashTone;
        flashTone = -1;
        repaintKey(old);
    }
    repaintKey(currentKey);
    // Once the flash is over this slows the timer to 125 ms for a playing tone, or stops it when
    // nothing plays.
    updateTimer();
}

//==============================================================================
// Layout.

void PadPanel::resized()
{
    const auto l = padpanellayout::compute(getWidth(), getHeight(), desktopShell());
    compact = l.compact;
    closeHitArea.setBounds(l.closeHitArea);
    closeButton.setBounds(l.closeButton);
    // The close button is kept above the wider hit area, which runs the same onClose.
    closeButton.toFront(false);
    titleArea = l.title;
    volumeKnob.setBounds(l.volumeKnob);
    volumeLabel.setBounds(l.volumeLabel);
    cutoffKnob.setBounds(l.cutoffKnob);
    cutoffLabel.setBounds(l.cutoffLabel);
    stopButton.setBounds(l.stopButton);
    editButton.setBounds(l.editButton);
    bannerArea = l.banner;
    // Hit testing, partial repaints and the menu position all read these cells, so they have to
    // match the bounds just set.
    keyCells = l.keyCells;
}

//==============================================================================
// Mouse.

void PadPanel::mouseMove(const juce::MouseEvent& e)
{
    const int key = keyIndexAt(e.position);
    // Moving within one cell changes nothing; crossing into another repaints just the cell left
    // and the cell entered.
    if (key == hoverKey)
        return;
    const int old = hoverKey;
    hoverKey = key;
    repaintKey(old);
    repaintKey(key);
}

void PadPanel::mouseExit(const juce::MouseEvent&)
{
    const int old = hoverKey;
    hoverKey = -1;
    repaintKey(old);
}

void PadPanel::mouseDown(const juce::MouseEvent& e)
{
    toFront(false);
    // Focus is taken only when a computer key matters to the panel, so an ordinary click does not
    // pull it away from another component.
    if (getWantsKeyboardFocus() && !hasKeyboardFocus(true))
        grabKeyboardFocus();
    // The drag strip is tested before the cells, so a press there moves the panel and plays
    // nothing.
    if (e.getPosition().y < padpanellayout::dragStripHeight(compact))
    {
        draggingPanel = true;
        dragger.startDraggingComponent(this, e);
        return;
    }
    const int tone = keyIndexAt(e.position);
    if (tone < 0)
        return;
    // A popup click opens the menu in any mode. A plain click does so in edit mode alone, and
    // learning overrides that.
    if (e.mods.isPopupMenu() || (editMode && !learnActive))
    {
        showToneMenu(tone);
        return;
    }
    // Mode 2 sounds while the press lasts, so the tone is stored with the source that pressed it
    // for mouseUp to find. While learning, the press starts no tone and there is nothing to hold.
    if (!learnActive && getTriggerMode(tone) == 2)
    {
        mouseHeldTone = tone;
        mouseHeldSource = sourceNumber(e.source);
    }
    flashKey(tone);
    selectKey(tone);
}

void PadPanel::mouseDrag(const juce::MouseEvent& e)
{
    if (!draggingPanel)
        return;
    toFront(false);
    dragger.dragComponent(this, e, nullptr);
    userMoved = true;
}

void PadPanel::mouseUp(const juce::MouseEvent& e)
{
    draggingPanel = false;
    // Only the source that started the held tone may end it: with two fingers down, lifting the
    // other one leaves the tone playing.
    if (mouseHeldTone < 0 || sourceNumber(e.source) != mouseHeldSource)
        return;
    const int tone = mouseHeldTone;
    mouseHeldTone = mouseHeldSource = -1;
    releaseTone(tone);
}

//==============================================================================
// Computer keys.

bool PadPanel::keyPressed(const juce::KeyPress& key)
{
    // A tone waiting for a key gets the press before any playing logic, so a key that already
    // plays a tone can be reassigned.
    if (awaitingKeyTone >= 0)
        return assignComputerKey(key);
    const int code = key.getKeyCode();
    // Tones without a computer key store 0, so a code of 0 would match the first of them.
    // Returning false lets the key travel on to other components.
    if (processor == nullptr || learnActive || code == 0)
        return false;
    int tone = -1;
    for (int i = 0; i < 12 && tone < 0; ++i)
        if (getComputerKey(i) == code)
            tone = i;
    if (tone < 0)
        return false;
    if (code == heldComputerKey)
        return true; // auto-repeat of the held key
    heldComputerKey = code;
    flashKey(tone);
    // Other modes leave heldComputerTone unset, so for them letting go of the key just ends the
    // auto-repeat guard.
    if (getTriggerMode(tone) == 2)
        heldComputerTone = tone;
    selectKey(tone);
    // Set after selectKey, because setCurrentKey and stopPad write their own source and would
    // overwrite it.
    playSource = 2;
    return true;
}

// The tone waiting for a key takes the pressed one; Escape cancels. A key
// already used by another tone moves, so one key never plays two tones.
bool PadPanel::assignComputerKey(const juce::KeyPress& key)
{
    const int tone = awaitingKeyTone;
    // Cleared at once, so one press ends the waiting whatever it turns out to be, Escape included.
    awaitingKeyTone = -1;
    if (key.getKeyCode() != juce::KeyPress::escapeKey)
    {
        const int code = key.getKeyCode();
        if (processor != nullptr && tone >= 0 && tone <= 11 && code != 0)
        {
            // Stopping at the first match relies on a code having one owner at most, which this
            // step maintains for new assignments. If tone 2 has the key and tone 5 takes it, tone
            // 2 goes back to 0.
            for (int i = 0; i < 12; ++i)
                if (i != tone && getComputerKey(i) == code)
                {
                    setComputerKey(i, 0);
                    break;
                }
            setComputerKey(tone, code);
        }
        if (onSettingsChanged)
            onSettingsChanged();
    }
    updateKeyboardFocus();
    repaint();
    return true;
}

bool PadPanel::keyStateChanged(bool)
{
    // JUCE reports that some key changed but not which one, so the held code is looked up.
    // Releasing a different key therefore leaves the tone playing.
    if (heldComputerKey != 0 && !juce::KeyPress::isKeyCurrentlyDown(heldComputerKey))
    {
        heldComputerKey = 0;
        if (heldComputerTone >= 0)
        {
            const int tone = heldComputerTone;
            heldComputerTone = -1;
            releaseTone(tone);
        }
    }
    return false;
}

// Without focus no key release arrives, so a held key lets go now.
void PadPanel::releaseHeldComputerKey()
{
    // The true argument counts child components too: focus moving to a knob or button inside the
    // panel does not let go of the key.
    if (hasKeyboardFocus(true) || (heldComputerKey == 0 && heldComputerTone < 0))
        return;
    heldComputerKey = 0;
    const int tone = heldComputerTone;
    heldComputerTone = -1;
    // releaseTone ignores -1, so a held key whose tone is not in mode 2 is merely forgotten.
    releaseTone(tone);
    repaint();
}

void PadPanel::focusLost(FocusChangeType)
{
    releaseHeldComputerKey();
}
void PadPanel::focusOfChildComponentChanged(FocusChangeType)
{
    releaseHeldComputerKey();
}

void PadPanel::visibilityChanged()
{
    if (!isVisible())
    {
        // Half-finished gestures do not survive hiding. Otherwise a panel shown again could take
        // the next key for an assignment requested long before.
        mouseHeldTone = heldComputerTone = awaitingKeyTone = flashTone = -1;
        heldComputerKey = 0;
        draggingPanel = false;
    }
    const int old = hoverKey;
    hoverKey = -1;
    repaintKey(old);
    // Stops the timer for a hidden panel and starts it again when a panel with a playing tone is
    // shown.
    updateTimer();
}

//==============================================================================
// Tone menu.

void PadPanel::showToneMenu(int tone)
{
    if (processor == nullptr || tone < 0 || tone > 11)
        return;
    // bundleEntries has to stay in step with the menu shown, because handleToneMenuResult looks up
    // the chosen entry in it by index.
    auto menu = padtonemenu::build(toneMenuFacts(tone), bundleEntries);
    const auto cell = localAreaToGlobal(keyCells[(size_t) tone]).getSmallestIntegerContainer();
    // The menu returns at once and answers later, when the panel may already be deleted; the
    // pointer is then null and the answer is dropped.
    juce::Component::SafePointer<PadPanel> safe(this);
    menu.showMenuAsync(juce::PopupMenu::Options().withTargetScreenArea(cell).withMinimumWidth(compact ? 210 : 240),
                       [safe, tone](int result) {
                           if (safe != nullptr)
                               safe->handleToneMenuResult(tone, result);
                       });
}

padtonemenu::Facts PadPanel::toneMenuFacts(int tone) const
{
    padtonemenu::Facts f;
    if (processor == nullptr || tone < 0 || tone > 11)
        return f;
    f.tone = tone;
    f.learnEnabled = (learnActive && onLearnKey) || onRequestToneLearn;
    f.mapping = toneMappings[(size_t) tone];
    const auto trigger = processor->getKeyTrigger(tone);
    f.triggerMode = trigger.triggerMode;
    f.computerKey = trigger.computerKey;
    f.ccMapped = toneCcMarks[(size_t) tone].mapped;
    f.ccLatched = toneCcMarks[(size_t) tone].latched;
    f.latchCallbackSet = (bool) onToneLatchChanged;
    f.padLoaded = processor->isLoaded();
    if (f.padLoaded)
    {
        f.padName = processor->getPadName();
        const juce::File file(processor->getNordPadPath());
        // The loaded pad may be a single sample, or its file may be gone by now. In both cases the
        // bundle fields keep their defaults.
        if (file.existsAsFile() && padbundle::isBundle(file))
        {
            f.bundle = padbundle::listEntries(file);
            f.bundleFileName = file.getFileName();
            f.loadedEntry = processor->getNordPadSubpath();
        }
    }
    return f;
}

void PadPanel::handleToneMenuResult(int tone, int result)
{
    using namespace padtonemenu;
    // JUCE reports 0 when a menu is closed without a choice.
    if (processor == nullptr || result == 0 || tone < 0 || tone > 11)
        return;
    switch (result)
    {
        case learnMidi:
            if (learnActive && onLearnKey)
                onLearnKey(tone);
            else if (onRequestToneLearn)
                onRequestToneLearn(tone);
            return;
        case padtonemenu::assignComputerKey:
            // This just marks the tone as waiting; the key itself arrives later through
            // keyPressed, which needs the focus requested below.
            awaitingKeyTone = tone;
            updateKeyboardFocus();
            // Focus can be given only to a component that is on screen.
            if (isShowing())
                grabKeyboardFocus();
            break;
        case removeComputerKey:
            setComputerKey(tone, 0);
            if (onSettingsChanged)
                onSettingsChanged();
            updateKeyboardFocus();
            break;
        case playNow:
            flashKey(tone);
            // Bypasses selectKey on purpose of the command: a tone in toggle mode that already
            // plays stays on instead of switching off, and learning is not involved.
            setCurrentKey(tone);
            return;
        case modeToggle:
        case modeSustain:
        case modeWhileHeld:
        {
            auto t = processor->getKeyTrigger(tone);
            // The three mode ids have to be consecutive: modeToggle gives 0, and modeWhileHeld has
            // to give 2, the mode that mouseDown and keyPressed treat as held.
            t.triggerMode = result - modeToggle;
            processor->setKeyTrigger(tone, t);
            if (onSettingsChanged)
                onSettingsChanged();
            break;
        }
        case latchOff:
        case latchOn:
            if (onToneLatchChanged)
                onToneLatchChanged(tone, result == latchOn);
            return;
        case padtonemenu::importNordPad: importNordPad({}); return;
        case defaultPad:
            processor->unloadPad();
            if (onPadSourceChanged)
                onPadSourceChanged();
            break;
        default:
        {
            // Ids from firstBundleEntry upwards stand for bundle entries: firstBundleEntry + 2
            // loads bundleEntries[2]. An id outside the list is ignored.
            const int n = result - firstBundleEntry;
            if (n < 0 || n >= bundleEntries.size())
                return;
            const juce::File file(processor->getNordPadPath());
            // The file is tested again because it may have disappeared while the menu was open.
            if (file.existsAsFile() && processor->loadPad(file, nullptr, bundleEntries[n]))
            {
                if (onPadSourceChanged)
                    onPadSourceChanged();
                repaint();
            }
            return;
        }
    }
    repaint();
}

//==============================================================================
// Stage-keyboard pad import.

void PadPanel::importNordPad(std::function<void(bool)> done)
{
    // done may be empty, as it is when the tone menu starts the import. Sending the exits through
    // this wrapper gives a caller its result on failure as well.
    auto finish = [done](bool ok) {
        if (done)
            done(ok);
    };
    if (processor == nullptr)
    {
        finish(false);
        return;
    }
    static const char* patterns =
        "*.nsmp;*.nsmp2;*.nsmp3;*.nsmp4;*.ns4y;*.NSMP;*.NSMP2;*.NSMP3;*.NSMP4;*.NS4Y;*.ns4b;*.ns4pb;*.ns4pbundle;"
        "*.ns4yb;*.ns4ybundle;*.ns4nb;*.ns4nbundle;*.ns4ob;*.ns4obundle;*.ns4s;*.ns3b;*.ns2b;*.ne7b;*.ne7pbundle;"
        "*.ne7sbundle;*.ne7rbundle;*.ne6b;*.ne5b;*.np6b;*.np6pbundle;*.np5b;*.nw2b;*.nw2pbundle;*.no3b;*.no3pbundle;"
        "*.ng2b;*.ng2pbundle;*.NS4B;*.NS4PB;*.NS4PBUNDLE;*.NS4YB;*.NS4YBUNDLE;*.NS4NB;*.NS4NBUNDLE;*.NS4OB;"
        "*.NS4OBUNDLE;*.NS4S;*.NS3B;*.NS2B;*.NE7B;*.NE7PBUNDLE;*.NE7SBUNDLE;*.NE7RBUNDLE;*.NE6B;*.NE5B;*.NP6B;"
        "*.NP6PBUNDLE;*.NP5B;*.NW2B;*.NW2PBUNDLE;*.NO3B;*.NO3PBUNDLE;*.NG2B;*.NG2PBUNDLE;*.ns4p;*.ns4l;*.zip";
    // Kept in a member because launchAsync returns at once and the chooser has to live until its
    // callback has run.
    fileChooser = std::make_unique<juce::FileChooser>(
        "Importar Pad Nord (.nsmp, .nsmp3, .nsmp4, .ns4y, .ns4b, .zip)",
        tavrelplatform::chooserfolder::special(juce::File::userDocumentsDirectory), patterns, true);
    juce::Component::SafePointer<PadPanel> safe(this);
    fileChooser->launchAsync(juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                             [safe, finish](const juce::FileChooser& chooser) {
                                 // finish is captured by value, so the caller still hears false
                                 // when the panel was deleted while the chooser was open.
                                 if (safe == nullptr || safe->processor == nullptr)
                                 {
                                     finish(false);
                                     return;
                                 }
                                 // A cancelled chooser returns an empty file, which
                                 // completeNordPadImport turns down without showing a warning.
                                 finish(safe->completeNordPadImport(chooser.getResult()));
                             });
}

namespace
{
// The player's reason for a pad file that gave no pad; the reader's own
// detail, in its technical terms, goes to the log.
juce::String padRefusalReason(const juce::File& file)
{
    if (!tavrel::outside::isRegularFile(file))
        return juce::String::fromUTF8("não é um arquivo comum (é um pipe, um dispositivo ou um socket)");
    return juce::String::fromUTF8("o arquivo está danificado ou não traz uma amostra nem um programa do Nord legível");
}
} // namespace

void PadPanel::showImportRefusal(const juce::File& file, const juce::String& detail)
{
    const auto reason = padRefusalReason(file);
    // The log line carries the full path and the reader's detail, or the general reason when there
    // is no detail. The dialog shows the file name and the reason.
    juce::Logger::writeToLog("PAD_CONTINUO: pad Nord recusado: " + file.getFullPathName() + " ("
                             + (detail.isNotEmpty() ? detail : reason) + ")");
    // The box does not block: this call returns while it is still open, and with a null callback
    // nothing waits for the button.
    juce::AlertWindow::showAsync(juce::MessageBoxOptions()
                                     .withIconType(juce::MessageBoxIconType::WarningIcon)
                                     .withTitle("Importar Pad Nord")
                                     .withMessage(juce::String::fromUTF8("Não consegui importar ") + file.getFileName()
                                                  + ": " + reason
                                                  + ".\n\nNada mudou.")
                                     .withButton("OK")
                                     .withAssociatedComponent(this),
                                 nullptr);
}

bool PadPanel::completeNordPadImport(const juce::File& file)
{
    // False without a message, since no file was picked or it no longer exists; the refusal dialog
    // is kept for files that loadPad turned down.
    if (processor == nullptr || !file.existsAsFile())
        return false;
    juce::String detail;
    const bool ok = processor->loadPad(file, &detail);
    if (!ok)
        showImportRefusal(file, detail);
    // A saved pad is taken back only from the stage-keyboard, library and
    // imported-pad folders: the folder the player chose from becomes one of the
    // last, which nothing but the pad reads (its programs stay out of the memory).
    if (ok)
        padlibrary::rememberImportedPad(file);
    // Comes after the folder has been remembered, so a listener that saves or reloads the pad
    // finds it already accepted.
    if (ok && onPadSourceChanged)
        onPadSourceChanged();
    repaint();
    return ok;
}
