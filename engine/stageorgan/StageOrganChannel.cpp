/*
 * Takes organ words from the message thread and renders them as audio, one block at a time.
 * storeWord publishes the engine, the word, a possible reset request and the change count in that
 * order, and render picks the engine from the word's group. renderEngine then serves the reset,
 * applies a changed word and walks the MIDI events, rendering up to each event before acting on
 * it. A tail counter, refilled while a key is held, decides how long the engine keeps running
 * after release.
 */
#include "engine/stageorgan/StageOrganChannel.h"

#include "engine/stageorgan/StageOrganPitch.h"
#include "platform/SilenceSkipping.h"

#include <algorithm>

using tavrel::stageorgan::StageEngineKind;

void StageOrganChannel::prepare(double hostRate) noexcept
{
    if (auto* e = b3Owned.get())
        e->prepare(hostRate);
    if (auto* e = pipeOwned.get())
        e->prepare(hostRate);
    if (auto* e = voxOwned.get())
        e->prepare(hostRate);
    if (auto* e = farfisaOwned.get())
        e->prepare(hostRate);
    // The change counter starts at 0, so -1 makes the next block apply the word again to the newly
    // prepared engines. The tail counts host samples, so a count made at the old rate would have
    // the wrong length.
    state.lastChangeCount = -1;
    state.tail = 0;
}

template <class Engine>
Engine* StageOrganChannel::ensure(std::unique_ptr<Engine>& owned, std::atomic<Engine*>& slot, double hostRate)
{
    if (owned == nullptr)
    {
        // The engine is built and prepared before its pointer is released to the slot, so an audio
        // thread that sees the pointer sees a finished engine. An engine that already exists keeps
        // its rate and state here.
        auto made = std::make_unique<Engine>();
        made->prepare(hostRate); // power-on state at the processor's rate
        owned = std::move(made);
        slot.store(owned.get(), std::memory_order_release);
    }
    return owned.get();
}

void StageOrganChannel::storeWord(std::uint64_t word, StageEngineKind kind, double hostRate, bool forceReset, int drive,
                                  int stop, bool pitchStick)
{
    // The engine must exist before the word is exchanged; otherwise render could read the new
    // group and find its slot empty.
    switch (kind)
    {
        case StageEngineKind::b3: ensure(b3Owned, b3Slot, hostRate); break;
        case StageEngineKind::pipe: ensure(pipeOwned, pipeSlot, hostRate); break;
        case StageEngineKind::vox: ensure(voxOwned, voxSlot, hostRate); break;
        case StageEngineKind::farfisa: ensure(farfisaOwned, farfisaSlot, hostRate); break;
    }
    const auto old = organWord.exchange(word, std::memory_order_acq_rel);
    driveValue.store(std::clamp(drive, 0, 127), std::memory_order_relaxed);
    stopValue.store(std::clamp(stop, 0, 7), std::memory_order_relaxed);
    stickEnabled.store(pitchStick, std::memory_order_relaxed);
    // A change between the tonewheel model and its bass variant alone keeps
    // the engine running; any model group change starts from power-on.
    if (forceReset || tavrel::stageorgan::wordGroup(old) != tavrel::stageorgan::wordGroup(word))
        resetRequest.store(true, std::memory_order_release);
    // Counted up even when the word is unchanged, and only after the word is stored, so a renderer
    // that sees the new count also reads the new word.
    changeCounter.fetch_add(1, std::memory_order_acq_rel);
    stageFlag.store(true, std::memory_order_release);
}

bool StageOrganChannel::handBack() noexcept
{
    // Keys and pedal held now are forgotten before the stage organ next renders.
    resetRequest.store(true, std::memory_order_release);
    return stageFlag.exchange(false, std::memory_order_acq_rel);
}

bool StageOrganChannel::render(juce::AudioBuffer<float>& out, const juce::MidiBuffer& midi, int n,
                               bool rotarySwitch) noexcept
{
    switch (tavrel::stageorgan::engineForGroup(tavrel::stageorgan::wordGroup(word())))
    {
        case StageEngineKind::farfisa:
            if (auto* e = farfisa())
                return renderEngine(*e, out, midi, n);
            return false;
        case StageEngineKind::vox:
            if (auto* e = vox())
                return renderEngine(*e, out, midi, n);
            return false;
        case StageEngineKind::b3:
            if (auto* e = b3())
                return renderEngine(*e, out, midi, n);
            return false;
        case StageEngineKind::pipe:
            if (auto* e = pipe())
            {
                if (e->rotary() != rotarySwitch)
                    e->setRotary(rotarySwitch);
                return renderEngine(*e, out, midi, n);
            }
            return false;
    }
    return false;
}

template <class Engine>
bool StageOrganChannel::renderEngine(Engine& e, juce::AudioBuffer<float>& out, const juce::MidiBuffer& midi,
                                     int n) noexcept
{
    // Returning before the reset request is taken leaves it waiting for a block that has samples.
    if (n < 1)
        return false;
    n = std::min(n, out.getNumSamples());
    auto& st = state;
    // The exchange takes and clears the request in one step, so each request is served once. This
    // comes before the word check because st.reset() sets the count to -1, which makes the word go
    // into the reset engine just below.
    if (resetRequest.exchange(false, std::memory_order_acq_rel))
    {
        e.reset();
        e.clearHistory();
        st.reset();
    }
    // The count is read before the word. If a new word arrives in between, it is applied now under
    // the old count and once more in the next block, but it is not missed.
    const auto count = changeCounter.load(std::memory_order_acquire);
    if (count != st.lastChangeCount)
    {
        st.lastChangeCount = count;
        const auto w = word();
        e.applyWord(tavrel::stageorgan::unpackWord(w).drawbars, w);
        // No real bend equals this value, so the bendTo call below sends the pitch factor again
        // after the word.
        st.appliedBend = StageOrganChannelState::kBendUnapplied;
    }
    const bool stick = pitchStick();
    auto bendTo = [&e, &st](int target) {
        if (target != st.appliedBend)
        {
            st.appliedBend = target;
            e.setPitchFactor(tavrel::stageorgan::pitchFactor(Engine::kPitchCentre, target));
        }
    };
    // With the stick off the engine gets bend 0, while lastBend still follows the wheel, so
    // switching the stick on takes up its position at the next block.
    bendTo(stick ? st.lastBend : 0);

    // One and a half seconds in host samples, for example 72000 at 48000 Hz.
    const int tailLength = (int) (1.5 * e.hostRate());
    const int channels = std::min(out.getNumChannels(), 2);
    if (channels < 1)
        return false;
    // Taken when something is written (taking them marks the buffer as not clear).
    float* left = nullptr;
    float* right = nullptr;
    auto takePointers = [&] {
        if (left != nullptr)
            return;
        left = out.getWritePointer(0);
        right = channels > 1 ? out.getWritePointer(1) : nullptr;
    };
    bool produced = false;
    int done = 0;
    const bool skipSilence = tavrelplatform::SilenceSkipping::isOn();
    auto renderTo = [&](int end) {
        if (done >= end)
            return;
        if (skipSilence && st.tail < 1 && !e.holdsKey())
        {
            // No key held and the tail has run out: until the next event the
            // engine renders nothing and nothing in it moves. A buffer still
            // marked clear already holds the zeros.
            if (left != nullptr || !out.hasBeenCleared())
            {
                takePointers();
                std::fill(left + done, left + end, 0.0f);
                if (right != nullptr)
                    std::fill(right + done, right + end, 0.0f);
            }
            done = end;
            return;
        }
        takePointers();
        for (; done < end; ++done)
        {
            // Refilled for every sample with a key held, so the countdown starts at release. At
            // 48000 Hz the last held sample leaves 71999 more to render.
            if (e.holdsKey())
                st.tail = tailLength;
            float l = 0.0f, r = 0.0f;
            if (st.tail >= 1)
            {
                --st.tail;
                e.renderSample(l, r);
                produced = true;
            }
            left[done] = l;
            if (right != nullptr)
                right[done] = r;
        }
    };

    for (const auto meta : midi)
    {
        // The clamp keeps positions inside the block and in order: in a 256-sample block an event
        // at 300 takes effect after the last sample, and its key sounds from the next block.
        renderTo(std::clamp(meta.samplePosition, done, n));
        const auto* d = meta.data;
        if (meta.numBytes < 2)
            continue;
        // Drops the MIDI channel, so 0x93 is handled as 0x90.
        const int type = d[0] & 0xF0;
        const int key = d[1] & 0x7F;
        const int value = meta.numBytes > 2 ? d[2] : 0;
        if (type == 0x90 && value > 0)
        {
            // A key struck again under the pedal is no longer waiting for release, so lifting the
            // pedal must not stop it.
            st.sustained[(size_t) key] = false;
            e.keyDown(key);
        }
        else if (type == 0x80 || type == 0x90)
        {
            // Reached by note-off and by note-on with velocity 0. The pedal postpones keyUp until
            // it is lifted.
            if (st.pedalDown)
                st.sustained[(size_t) key] = true;
            else
                e.keyUp(key);
        }
        else if (type == 0xE0 && meta.numBytes > 2)
        {
            // Joins two 7-bit halves around a centre of 8192: bytes 0 and 64 give 0, 127 and 127
            // give 8191, 0 and 0 give -8192.
            st.lastBend = ((value << 7) | (d[1] & 0x7F)) - 8192;
            bendTo(stick ? st.lastBend : 0);
        }
        else if (type == 0xB0 && key == 64)
        {
            // With the organ's sustain switch off the pedal reads as up, which
            // also lets go of keys it held when the switch went off.
            const bool pedal = value >= 64 && !sustainOff();
            // Only the change from down to up releases keys, and only the marked ones; keys still
            // under the fingers have no mark and keep sounding.
            if (st.pedalDown && !pedal)
                for (int k = 0; k < 128; ++k)
                    if (st.sustained[(size_t) k])
                    {
                        st.sustained[(size_t) k] = false;
                        e.keyUp(k);
                    }
            st.pedalDown = pedal;
        }
        else if (type == 0xB0 && (key == 120 || key == 123))
        {
            // Both controllers release all keys and drop the pedal's marks, but pedalDown stays.
            // All notes off (123) lets the tail ring out, while all sound off (120) ends it at
            // once and empties the converter history.
            st.sustained.fill(false);
            e.allKeysUp();
            if (key == 120)
            {
                st.tail = 0;
                e.clearHistory();
            }
        }
    }
    // Renders what follows the last event, or the whole block when there was none.
    renderTo(n);
    return produced;
}

// The template's body is in this source file, so these instantiations let other sources call it
// for the four engines.
template bool StageOrganChannel::renderEngine(StageB3Engine&, juce::AudioBuffer<float>&, const juce::MidiBuffer&,
                                              int) noexcept;
template bool StageOrganChannel::renderEngine(StagePipeEngine&, juce::AudioBuffer<float>&, const juce::MidiBuffer&,
                                              int) noexcept;
template bool StageOrganChannel::renderEngine(StageVoxEngine&, juce::AudioBuffer<float>&, const juce::MidiBuffer&,
                                              int) noexcept;
template bool StageOrganChannel::renderEngine(StageFarfisaEngine&, juce::AudioBuffer<float>&, const juce::MidiBuffer&,
                                              int) noexcept;
