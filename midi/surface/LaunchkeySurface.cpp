/*
 * Connects the Launchkey to the host in both directions. Movements arrive through the callbacks
 * set by installCallbacks and become host calls, while updateLaunchkeyDisplay reads the host's
 * state back into labels and lights. tick drives the retries and then the redraw, so it must be
 * called regularly. The control object may exist without an output, which is why its ports are
 * checked as well as the pointer.
 */
#include "midi/surface/LaunchkeySurface.h"

#include <cmath>

namespace
{
// Pads 96..102 play the natural keys C D E F G A B.
constexpr int naturalKeys[7] = { 0, 2, 4, 5, 7, 9, 11 };
// These two have no sharp of their own: the semitone above is the next natural key.
bool isEOrB(int pad)
{
    return pad == 98 || pad == 102;
}
} // namespace

LaunchkeySurface::LaunchkeySurface(Host& h, std::shared_ptr<std::atomic<bool>> a) : host(h), alive(std::move(a))
{
    // Without a flag from the caller, one that stays true lets the callbacks run.
    if (alive == nullptr)
        alive = std::make_shared<std::atomic<bool>>(true);
}

LaunchkeySurface::~LaunchkeySurface() = default;

juce::String LaunchkeySurface::keyName(int key)
{
    static const char* names[] = { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };
    return key >= 0 && key < 12 ? names[key] : "";
}

void LaunchkeySurface::openLaunchkeyDawPort(std::uint32_t nowMs)
{
    // Recorded for failed attempts too, because tick measures its waiting times from here.
    lastOpenAttemptMs = nowMs;
    auto old = std::move(control);
    if (! host.launchkeyMappingEnabled())
    {
        old.reset();
        launchkeyPortState = -1;
        return;
    }
    // The old surface leaves DAW mode before the new one enters it.
    old.reset();
    control = std::make_unique<LaunchkeyControl>(host.makePorts());
    if (control->hasDawOutput())
    {
        launchkeyPortState = 1;
        host.log(juce::String("LAUNCHKEY: porta DAW aberta")
                 + (control->hasDawInput() ? " (entrada e saida)" : " (somente saida)"));
        installCallbacks();
        control->drawSplashScreen("TavrelDAW");
        updateLaunchkeyDisplay();
    }
    else
    {
        // Logged only on entering state 0, so repeated attempts do not repeat the line. The states
        // are -1 for switched off, 0 for no output and 1 for open.
        if (launchkeyPortState != 0)
            host.log("LAUNCHKEY: porta DAW ainda nao disponivel");
        launchkeyPortState = 0;
    }
}

void LaunchkeySurface::installCallbacks()
{
    // Each callback holds its own share of the flag and tests it before touching this object.
    const auto guard = alive;
    control->onFaderMoved = [this, guard](int fader, float value) {
        if (guard->load())
            faderMoved(fader, value);
    };
    control->onKnobMoved = [this, guard](int knob, float value) {
        if (guard->load())
            knobMoved(knob, value);
    };
    control->onPadPressed = [this, guard](int note) {
        if (guard->load())
            padPressed(note);
    };
}

void LaunchkeySurface::faderMoved(int fader, float value)
{
    // Rebuilds the controller number and 7-bit value that came in: 64 / 127 rounds back to 64. A
    // movement taken by a mapping must not move the built-in mixer as well.
    if (host.offerMappedControl(5 + fader, (int) std::lround(value * 127.0f)))
        return;
    if (fader == 8)
        host.setMasterLevelProportion(value);
    else
        host.setChannelParameter("vol" + juce::String(fader), value);
}

void LaunchkeySurface::knobMoved(int knob, float value)
{
    // Knob 7 has no built-in use, so this offer is all it does.
    if (host.offerMappedControl(21 + knob, (int) std::lround(value * 127.0f)))
        return;
    if (knob == 0)
        host.setChannelParameter("rvbreturn", value);
    else if (knob == 1)
    {
        // The full turn reaches 1.5; a controller value of 64 gives about 0.76.
        host.setPadVolume(value * 1.5f);
        host.refreshPadPanel();
    }
    else if (knob >= 2 && knob <= 6)
        host.setChannelParameter("comp" + juce::String(knob - 2), value);
}

void LaunchkeySurface::padPressed(int note)
{
    if (note >= 96 && note <= 102)
    {
        int key = naturalKeys[note - 96];
        // Pad 97 gives D (2), or D# (3) in sharp mode; pad 98 stays E (4) in both.
        if (padSharpMode && ! isEOrB(note))
            ++key;
        // Pressing the key already playing switches it off with -1.
        host.setPadKey(host.padCurrentKey() == key ? -1 : key);
        host.refreshPadPanel();
    }
    else if (note == 103)
    {
        padSharpMode = ! padSharpMode;
        updateLaunchkeyDisplay();
    }
    else if (note >= 112 && note <= 116)
        host.setChannelOn(note - 112, ! host.isChannelOn(note - 112));
    else if (note == 117)
    {
        host.setPadKey(-1);
        host.refreshPadPanel();
    }
    else if (note == 119)
        host.resetPadTrigger();
}

void LaunchkeySurface::updateLaunchkeyDisplay()
{
    // Cheap enough for every tick, since the control sends only labels, lines and colours that
    // changed.
    if (control == nullptr || ! control->hasDawOutput())
        return;
    auto& c = *control;
    // 1.-2.
    for (int ch = 1; ch <= 8; ++ch)
    {
        const auto text = host.channelText(ch - 1);
        // Host channels count from 0 and the texts from 1: channel 0 is "CANAL 1" on target 5, the
        // first fader, and "COMP 1" on target 23, the knob that sets "comp0".
        c.setControlLabel(4 + ch, "CANAL " + juce::String(ch) + (text.isEmpty() ? " vazio" : " " + text));
        if (ch <= 5)
            c.setControlLabel(22 + ch, "COMP " + juce::String(ch));
    }
    c.setControlLabel(13, "MASTER");
    c.setControlLabel(21, "REVERB RETURN");
    c.setControlLabel(22, "PAD VOL");
    c.setControlLabel(28, "LIVRE - MAPEAR");

    // 3.
    const int padKey = host.padCurrentKey();
    const bool playing = padKey >= 0 && padKey < 12;
    c.setStatusLines("TavrelDAW", "PAD",
                     playing ? "Tom " + keyName(padKey) : (padSharpMode ? "# ligado" : "desligado"));

    // 4.-7.
    for (int pad = 96; pad <= 102; ++pad)
    {
        const int k = naturalKeys[pad - 96];
        // A pad lights for its natural key and for its sharp, whatever the mode: key 3 lights pad
        // 97. Without the exception, key 5 (F) would light the E pad as well as its own.
        if (padKey == k || (! isEOrB(pad) && padKey == k + 1))
            c.setPadColour(pad, 21, true);
        else if (padSharpMode && ! isEOrB(pad))
            c.setPadColour(pad, 45, false);
        else
            c.setPadColour(pad, 1, false);
    }
    c.setPadColour(103, padSharpMode ? 9 : 1, false);
    // Three states: 0 with no sound loaded, 5 when switched on, 1 when loaded but off.
    for (int ch = 0; ch < 5; ++ch)
        c.setPadColour(112 + ch, ! host.channelHasSound(ch) ? 0 : (host.isChannelOn(ch) ? 5 : 1), false);
    c.setPadColour(117, playing ? 5 : 1, false);
    c.setPadColour(118, 0, false);
    c.setPadColour(119, 9, false);
}

void LaunchkeySurface::tick(std::uint32_t nowMs)
{
    if (! host.launchkeyMappingEnabled())
        launchkeyReopenAttempts = 0;
    else if (launchkeyReopenAttempts > 0)
    {
        // Unsigned subtraction stays right when the millisecond counter wraps: from 0xFFFFF000 to
        // 0x00000400 gives 5120.
        if ((std::uint32_t) (nowMs - lastOpenAttemptMs) > 4999u)
        {
            // A connection open both ways and still listed ends the attempts without being closed.
            // The listing comes last because it may have to ask the system for its devices.
            if (control != nullptr && control->hasDawOutput() && control->hasDawInput() && control->isDawOutputListed())
                launchkeyReopenAttempts = 0;
            else
            {
                --launchkeyReopenAttempts;
                openLaunchkeyDawPort(nowMs);
            }
        }
    }
    else if (control != nullptr && control->hasDawOutput() && ! control->hasDawInput()
             && (std::uint32_t) (nowMs - lastOpenAttemptMs) > 29999u
             && (std::uint32_t) (nowMs - lastInputRetryMs) > 29999u)
    {
        // Only the input is retried, so DAW mode and the display stay as they are. The time is set
        // before the attempt, so a failure also waits its 30 seconds.
        lastInputRetryMs = nowMs;
        control->openDawInput();
        if (control->hasDawInput())
            host.log("LAUNCHKEY: porta DAW aberta (entrada e saida)");
    }
    updateLaunchkeyDisplay();
}
