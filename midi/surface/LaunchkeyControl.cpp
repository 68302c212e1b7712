/*
 * Carries traffic both ways between the message thread and a Launchkey's DAW port. Incoming notes
 * and controllers are parked in atomics and a locked list, and handleAsyncUpdate later hands them
 * to the callbacks. Outgoing labels, status lines and pad colours are compared with a cache first,
 * so callers may repeat them freely. The output is opened only by the constructor: when that
 * fails, the object stays without one and a new object is needed, whereas the input can be
 * reopened later.
 */
#include "midi/surface/LaunchkeyControl.h"
#include "midi/surface/LaunchkeyMessages.h"

LaunchkeyControl::LaunchkeyControl(std::unique_ptr<LaunchkeyPorts> p) : ports(std::move(p))
{
    for (auto& v : faderValues)
        v.store(0.0f);
    for (auto& v : knobValues)
        v.store(0.0f);
    // Room reserved here lets the MIDI thread normally add a press without allocating;
    // handleAsyncUpdate takes this storage and gives it back.
    pendingPads.ensureStorageAllocated(32);
    openDawOutput();
}

LaunchkeyControl::~LaunchkeyControl()
{
    closeDawPorts();
    onFaderMoved = nullptr;
    onKnobMoved = nullptr;
    onPadPressed = nullptr;
}

void LaunchkeyControl::send(const juce::MidiMessage& m)
{
    if (output != nullptr)
        output->send(m);
}

void LaunchkeyControl::openDawOutput()
{
    if (ports == nullptr)
        return;
    output = ports->openDawOutput();
    if (output == nullptr)
        return;
    openDawInput();
    send(launchkey::dawModeOn());
    send(launchkey::afterDawModeOn());
    // Display targets share their numbers with the controllers read in handleIncomingMidiMessage:
    // 5 to 13 are the nine faders, 21 to 28 the eight knobs.
    for (int target = 5; target <= 13; ++target)
        sendDisplayConfig(target, 0x64);
    for (int target = 21; target <= 28; ++target)
        sendDisplayConfig(target, 0x64);
}

void LaunchkeyControl::openDawInput()
{
    if (ports != nullptr)
        ports->openDawInput(*this);
}

void LaunchkeyControl::closeDawPorts()
{
    // Movements stored but not yet delivered are dropped.
    cancelPendingUpdate();
    if (ports != nullptr)
        ports->closeDawInput();
    // A second call, such as the destructor's after an explicit close, ends here, so the farewell
    // messages go out once.
    if (output == nullptr)
        return;
    // The controller leaves DAW mode dark: every pad light off, the display
    // back to its own use.
    for (int k = 0; k < 8; ++k)
    {
        send(launchkey::padColour(96 + k, 0, false));
        send(launchkey::padColour(112 + k, 0, false));
    }
    sendDisplayConfig(launchkey::stationaryDisplay, 0x00);
    send(launchkey::dawModeOff());
    output.reset();
}

void LaunchkeyControl::sendDisplayConfig(int target, int value)
{
    send(launchkey::displayConfig(target, value));
}

void LaunchkeyControl::sendDisplayText(int target, int field, const juce::String& text)
{
    send(launchkey::displayText(target, field, text));
}

void LaunchkeyControl::setControlLabel(int target, const juce::String& text)
{
    // The range check also protects the 128-entry cache. Labels start empty, so an empty text for
    // a target not labelled yet sends nothing.
    if (output == nullptr || target < 0 || target > 127 || controlLabels[(size_t) target] == text)
        return;
    controlLabels[(size_t) target] = text;
    sendDisplayText(target, 0, text);
}

void LaunchkeyControl::setStatusLines(const juce::String& line0, const juce::String& line1, const juce::String& line2)
{
    if (output == nullptr)
        return;
    const std::array<juce::String, 3> lines { line0, line1, line2 };
    // The lines are compared as a set: one changed line sends all three again.
    if (lines == displayLines)
        return;
    displayLines = lines;
    sendDisplayConfig(launchkey::stationaryDisplay, 0x02);
    for (int field = 0; field < 3; ++field)
        sendDisplayText(launchkey::stationaryDisplay, field, lines[(size_t) field]);
    sendDisplayConfig(launchkey::stationaryDisplay, 0x7f);
}

void LaunchkeyControl::setPadColour(int note, int colour, bool channel3)
{
    if (output == nullptr || note < 0 || note > 127)
        return;
    // The channel is part of the cached value: colour 21 is 21 on channel 1 and 533 on channel 3,
    // so a change of channel alone is still sent. Entries start at 0, which equals colour 0 on
    // channel 1.
    const int cached = colour + (channel3 ? 512 : 0);
    if (padColours[(size_t) note] == cached)
        return;
    padColours[(size_t) note] = cached;
    send(launchkey::padColour(note, colour, channel3));
}

void LaunchkeyControl::drawSplashScreen(const juce::String& title)
{
    if (output == nullptr)
        return;
    send(launchkey::titleImage(launchkey::packImage(launchkey::drawTitleImage(title))));
}

void LaunchkeyControl::handleIncomingMidiMessage(juce::MidiInput*, const juce::MidiMessage& m)
{
    if (m.isNoteOn() && m.getVelocity() > 0)
    {
        const int note = m.getNoteNumber();
        if ((note >= 96 && note <= 103) || (note >= 112 && note <= 119))
        {
            {
                const juce::ScopedLock sl(padLock);
                pendingPads.add(note);
            }
            triggerAsyncUpdate();
        }
        return;
    }
    if (! m.isController() || m.getChannel() != 16)
        return;
    const int cc = m.getControllerNumber();
    const float value = (float) m.getControllerValue() / 127.0f;
    if (cc >= 5 && cc <= 13)
    {
        // The value is stored before its flag, and the reader clears the flag before loading the
        // value. A movement landing in between sets the flag again, so the last position is not
        // lost. Controller 7 with value 64 becomes fader 2 at about 0.504.
        faderValues[(size_t) (cc - 5)].exchange(value);
        faderChanged[(size_t) (cc - 5)].exchange(true);
    }
    else if (cc >= 21 && cc <= 28)
    {
        knobValues[(size_t) (cc - 21)].exchange(value);
        knobChanged[(size_t) (cc - 21)].exchange(true);
    }
    else
        return;
    triggerAsyncUpdate();
}

void LaunchkeyControl::handleAsyncUpdate()
{
    // Swapping the list out keeps the lock short and leaves it free while the callbacks run. Every
    // queued press is delivered in order, but several movements of one fader or knob merge into
    // the latest value.
    juce::Array<int> pads;
    {
        const juce::ScopedLock sl(padLock);
        pads.swapWith(pendingPads);
    }
    if (onPadPressed)
        for (int note : pads)
            onPadPressed(note);
    for (size_t i = 0; i < faderChanged.size(); ++i)
        if (faderChanged[i].exchange(false) && onFaderMoved)
            onFaderMoved((int) i, faderValues[i].load());
    for (size_t i = 0; i < knobChanged.size(); ++i)
        if (knobChanged[i].exchange(false) && onKnobMoved)
            onKnobMoved((int) i, knobValues[i].load());
    pads.clearQuick();
    const juce::ScopedLock sl(padLock);
    // A press may have arrived during the callbacks; swapping then would move it into the local
    // array and lose it.
    if (pendingPads.isEmpty())
        pendingPads.swapWith(pads); // give the storage back to the MIDI thread
}
