#include "engine/MidiPrePass.h"

#include "engine/detail/MidiAppend.h"
#include "engine/detail/MidiStorage.h"
#include "engine/session/NordSession.h"
#include "studio/PianoVisualState.h"

using tavrel::engine::detail::appendInOrder;

void appendMidiResetMessages(juce::MidiBuffer& buffer, int pos)
{
    for (int ch = 1; ch <= 16; ++ch)
    {
        buffer.addEvent(juce::MidiMessage::controllerEvent(ch, 64, 0), pos);
        buffer.addEvent(juce::MidiMessage::controllerEvent(ch, 121, 0), pos);
        buffer.addEvent(juce::MidiMessage::pitchWheel(ch, 8192), pos);
        buffer.addEvent(juce::MidiMessage::controllerEvent(ch, 123, 0), pos);
        buffer.addEvent(juce::MidiMessage::controllerEvent(ch, 120, 0), pos);
    }
}

std::uint16_t channelsWithResetControllers(const juce::MidiBuffer& buffer) noexcept
{
    std::uint16_t mask = 0;
    for (const auto meta : tavrel::engine::detail::eventsOf(buffer))
        if (meta.numBytes == 3 && (meta.data[0] & 0xF0) == 0xB0
            && (meta.data[1] == 120 || meta.data[1] == 121 || meta.data[1] == 123))
            mask = (std::uint16_t) (mask | (1u << (meta.data[0] & 0x0F)));
    return mask;
}

MidiPrePass::MidiPrePass(StuckNoteReconciler& r, MidiSafetyFilter& s) : reconciler(r), safety(s) {}

void MidiPrePass::prepare()
{
    tavrel::engine::detail::reserveWritten(workingMidi, kReservedBytes);
    tavrel::engine::detail::reserveWritten(scratchMidi, kReservedBytes);
}

bool MidiPrePass::pushUserInterfaceMidi(const std::uint8_t* data, int numBytes) noexcept
{
    if (data == nullptr || numBytes < 1 || numBytes > 3)
        return false;
    int s1, n1, s2, n2;
    queueFifo.prepareToWrite(1, s1, n1, s2, n2);
    if (n1 + n2 < 1)
        return false;
    auto& e = queue[(size_t) (n1 > 0 ? s1 : s2)];
    e = { 0, 0, 0, (std::uint8_t) numBytes };
    for (int i = 0; i < numBytes; ++i)
        e[(size_t) i] = data[i];
    queueFifo.finishedWrite(1);
    return true;
}

namespace
{
bool isCC(const juce::MidiMessageMetadata& m, int cc) noexcept
{
    return m.numBytes == 3 && (m.data[0] & 0xF0) == 0xB0 && m.data[1] == cc;
}

// Whether the visual state's note handling may do anything with a message
// the pre-pass does not handle itself: it takes notes, and of the
// controllers only the pedal and the resets, which come here only when their
// number is missing. A burst's controllers and bends, half its messages, are
// left out at once.
bool visualTakes(const juce::MidiMessageMetadata& m) noexcept
{
    if (m.numBytes < 1)
        return true;
    const int type = m.data[0] & 0xF0;
    return type == 0x80 || type == 0x90 || (type == 0xB0 && m.numBytes < 2);
}

// The event as a message. A note, pressure, controller or bend of three bytes
// (a burst's thousands) is made from its bytes, where the general
// constructor copies them through a call of its own.
juce::MidiMessage messageOf(const juce::MidiMessageMetadata& m) noexcept
{
    if (m.numBytes == 3)
        switch (m.data[0] & 0xF0)
        {
            case 0x80:
            case 0x90:
            case 0xA0:
            case 0xB0:
            case 0xE0: return juce::MidiMessage(m.data[0], m.data[1], m.data[2], (double) m.samplePosition);
            default: break;
        }
    return m.getMessage();
}
} // namespace

void MidiPrePass::gather(const juce::MidiBuffer& host, bool hostHadNotes, const BlockInputs& in) noexcept
{
    // Working copy of the host's MIDI, positions kept.
    tavrel::engine::detail::copyInto(workingMidi, host);

    // Visual state and controller display, from the host's MIDI only.
    if (in.visual != nullptr)
    {
        in.visual->globalSustain.store(in.globalSustain ? 1 : 0);
        in.visual->updateSustainIndicator();
    }
    const std::uint16_t hostResetMask = in.insidePluginHost && in.pedalInverted ? channelsWithResetControllers(host) : 0;
    // The indicator follows the last pedal state of the block; recomputing it once
    // after the loop gives readers the same result as after every message.
    bool indicatorDirty = false;
    for (const auto meta : tavrel::engine::detail::eventsOf(host))
    {
        const auto msg = messageOf(meta);
        bool inverted = in.pedalInverted;
        if (isCC(meta, 64) && meta.data[2] < 64 && (hostResetMask & (1u << (meta.data[0] & 0x0F))) != 0)
            inverted = false;
        if (in.visual != nullptr)
        {
            // The controller number read from the event's own bytes: the
            // message's tests are calls of their own, and a burst block
            // brings thousands of events.
            const int controller = meta.numBytes >= 2 && (meta.data[0] & 0xF0) == 0xB0 ? meta.data[1] : -1;
            if (controller == 64)
            {
                in.visual->pedalDown.store(((msg.getControllerValue() >= 64) != inverted) ? 1 : 0);
                indicatorDirty = true;
            }
            else if (controller == 121)
            {
                in.visual->pedalDown.store(0);
                indicatorDirty = true;
            }
            else if (controller == 123 || controller == 120)
                in.visual->clearNotes();
            else if (visualTakes(meta))
                in.visual->noteEvent(msg);
        }
        // The display and the session take bends and controllers alone.
        const int type = meta.numBytes >= 1 ? meta.data[0] & 0xF0 : 0;
        if (type != 0xB0 && type != 0xE0)
            continue;
        if (in.display != nullptr)
            in.display->handle(msg, inverted);
        if (in.session != nullptr)
            in.session->handlePerformanceControl(msg, inverted);
    }
    if (indicatorDirty && in.visual != nullptr)
        in.visual->updateSustainIndicator();

    // Drain the panel queue at position 0, in queue order.
    queueEmpty = true;
    {
        const int ready = queueFifo.getNumReady();
        if (ready > 0)
        {
            int s1, n1, s2, n2;
            queueFifo.prepareToRead(ready, s1, n1, s2, n2);
            auto take = [this](int start, int count) {
                for (int i = 0; i < count; ++i)
                {
                    const auto& e = queue[(size_t) (start + i)];
                    if (e[3] > 0 && e[3] <= 3)
                    {
                        workingMidi.addEvent(e.data(), e[3], 0);
                        queueEmpty = false;
                    }
                }
            };
            take(s1, n1);
            take(s2, n2);
            queueFifo.finishedRead(n1 + n2);
        }
    }

    // Capture volume and expression.
    for (const auto meta : tavrel::engine::detail::eventsOf(workingMidi))
    {
        if (meta.numBytes != 3 || (meta.data[0] & 0xF0) != 0xB0)
            continue;
        const int ch = meta.data[0] & 0x0F, cc = meta.data[1], v = meta.data[2];
        if (cc == 7)
        {
            capturedVolume[(size_t) ch].store(v + 1);
            capturedVolume[16].store(v + 1);
        }
        else if (cc == 11)
        {
            capturedExpression[(size_t) ch].store(v + 1);
            capturedExpression[16].store(v + 1);
        }
        else if (cc == 121)
        {
            capturedExpression[(size_t) ch].store(0);
            capturedExpression[16].store(0);
        }
    }

    // Lost releases, only in a block without notes from either side.
    if (!hostHadNotes && queueEmpty)
    {
        StuckNoteReconciler::Context ctx;
        ctx.nowMs = in.nowMs;
        ctx.pedalInverted = in.pedalInverted;
        ctx.engineSustainHeld = in.sustainHeld;
        ctx.visual = in.visual;
        ctx.display = in.display;
        reconciler.reconcile(workingMidi, ctx);
    }

    if (velocityMonitorEnabled.load(std::memory_order_relaxed))
        for (const auto meta : tavrel::engine::detail::eventsOf(workingMidi))
            if (meta.numBytes == 3 && (meta.data[0] & 0xF0) == 0x90 && meta.data[2] > 0)
            {
                const auto w = velocityMonitorWord.load(std::memory_order_relaxed);
                velocityMonitorWord.store(((w & ~0xFFu) + 256u) | meta.data[2], std::memory_order_relaxed);
            }

    if (in.velocityMode != 2)
        applyVelocityCurve(in.velocityMode, in.drawnCurve);

    applyPedalInversion(in);
}

void MidiPrePass::applyVelocityCurve(int mode, const DrawnVelocityCurve* table) noexcept
{
    scratchMidi.clear();
    for (const auto meta : tavrel::engine::detail::eventsOf(workingMidi))
    {
        if (meta.numBytes == 3 && (meta.data[0] & 0xF0) == 0x90 && meta.data[2] > 0)
        {
            const int v = meta.data[2];
            int nv = v;
            if (mode == 5)
                nv = table != nullptr ? juce::jlimit(1, 127, (int) table->lookup(juce::jmin(v, 127))) : v;
            else
                nv = tavrel::engine::velocity::applyFixedCurve(mode, v);
            const std::uint8_t bytes[3] = { meta.data[0], meta.data[1], (std::uint8_t) nv };
            appendInOrder(scratchMidi, bytes, 3, meta.samplePosition);
        }
        else
            appendInOrder(scratchMidi, meta.data, meta.numBytes, meta.samplePosition);
    }
    workingMidi.swapWith(scratchMidi);
}

void MidiPrePass::applyPedalInversion(const BlockInputs& in) noexcept
{
    const bool inv = in.pedalInverted;
    if (inv != lastPedalInverted)
    {
        lastPedalInverted = inv;
        bool hasPedal = false;
        for (const auto meta : tavrel::engine::detail::eventsOf(workingMidi))
            hasPedal = hasPedal || isCC(meta, 64);
        if (lastPedalValue >= 0 && !hasPedal)
        {
            const auto msg = juce::MidiMessage::controllerEvent(lastPedalChannel + 1, 64, lastPedalValue);
            workingMidi.addEvent(msg, 0);
            if (in.visual != nullptr)
                in.visual->pedalEvent(msg, inv);
            if (in.display != nullptr)
                in.display->handle(msg, inv);
        }
    }

    const std::uint16_t mask = in.insidePluginHost ? channelsWithResetControllers(workingMidi) : 0;
    for (const auto meta : tavrel::engine::detail::eventsOf(workingMidi))
    {
        if (meta.numBytes != 3 || (meta.data[0] & 0xF0) != 0xB0)
            continue;
        const int ch = meta.data[0] & 0x0F;
        if (meta.data[1] == 64)
        {
            if (meta.data[2] < 64 && (mask & (1u << ch)) != 0)
                continue;
            lastPedalValue = (std::int8_t) juce::jmin(127, (int) meta.data[2]);
            lastPedalChannel = ch;
        }
        else if (meta.data[1] == 121 && ch == lastPedalChannel)
            lastPedalValue = -1;
    }

    if (!inv)
        return;
    scratchMidi.clear();
    for (const auto meta : tavrel::engine::detail::eventsOf(workingMidi))
    {
        if (isCC(meta, 64) && !(meta.data[2] < 64 && (mask & (1u << (meta.data[0] & 0x0F))) != 0))
        {
            const std::uint8_t bytes[3] = { meta.data[0], 64, (std::uint8_t) (127 - juce::jmin(127, (int) meta.data[2])) };
            appendInOrder(scratchMidi, bytes, 3, meta.samplePosition);
        }
        else
            appendInOrder(scratchMidi, meta.data, meta.numBytes, meta.samplePosition);
    }
    workingMidi.swapWith(scratchMidi);
}

void MidiPrePass::appendAllChannelsReset() noexcept
{
    safety.reset();
    // The reset goes before the block's own messages: a key pressed in the block
    // that carries a panic's fade is played after the stop, not cut by it.
    scratchMidi.clear();
    appendMidiResetMessages(scratchMidi, 0);
    for (int ch = 0; ch < 16; ++ch)
    {
        const int e = capturedExpression[(size_t) ch].load();
        if (e > 0)
            scratchMidi.addEvent(juce::MidiMessage::controllerEvent(ch + 1, 11, e - 1), 0);
    }
    // The block's own messages after them, appended in their order (inserting
    // each would scan the buffer from its start: quadratic for a burst).
    tavrel::engine::detail::OrderedAdder out { scratchMidi, 0 };
    for (const auto meta : tavrel::engine::detail::eventsOf(workingMidi))
        out.add(meta.data, meta.numBytes, meta.samplePosition);
    workingMidi.swapWith(scratchMidi);
}

void MidiPrePass::runSafetyFilter(bool globalSustain, int sustainMirror) noexcept
{
    safety.process(workingMidi, scratchMidi, globalSustain, sustainMirror);
    workingMidi.swapWith(scratchMidi);
}
