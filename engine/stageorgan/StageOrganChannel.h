#pragma once

#include "engine/stageorgan/StageB3Engine.h"
#include "engine/stageorgan/StageFarfisaEngine.h"
#include "engine/stageorgan/StageOrganChannelState.h"
#include "engine/stageorgan/StageOrganWord.h"
#include "engine/stageorgan/StagePipeEngine.h"
#include "engine/stageorgan/StageVoxEngine.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <cstdint>
#include <memory>

// One engine channel's stage organ: the organ word and its change counter,
// the reset request, the stage organ flag, drive, stop and pitch-stick values,
// the four engine slots and the renderer's per-channel state.
// Thread contract: the setters (storeWord, prepare, the engine creation) run
// on the message thread, prepare with processing suspended; the audio thread
// reads what they publish (atomics, in the order engine, word, reset request,
// change counter, flag) and runs render. Engines are never freed while the
// channel lives, so a published engine pointer stays valid.
class StageOrganChannel
{
public:
    // Message thread: prepares every engine the channel owns at `hostRate` and
    // makes the renderer apply the word again (processing suspended).
    void prepare(double hostRate) noexcept;

    // Message thread: makes sure the engine of `kind` exists (created,
    // prepared at `hostRate`), then publishes `word` with the channel values
    // and sets the stage organ flag. A reset is requested when `forceReset` is
    // set or the model group changes.
    void storeWord(std::uint64_t word, tavrel::stageorgan::StageEngineKind kind, double hostRate, bool forceReset,
                   int drive, int stop, bool pitchStick);
    // Message thread: the channel plays its own organ layer again (the word
    // stays). True when the stage organ flag was set.
    bool handBack() noexcept;
    // Message thread: an organ loaded into the channel plays its own layer; the
    // word, engines and reset request stay.
    // The organ sustain switch is cleared too (a loaded organ takes the pedal).
    void leave() noexcept
    {
        stageFlag.store(false, std::memory_order_release);
        sustainOffFlag.store(false, std::memory_order_relaxed);
    }

    // Message thread: the model starts again from power-on at the next block
    // (a panic: keys and pedal it still holds are forgotten).
    void requestReset() noexcept { resetRequest.store(true, std::memory_order_release); }

    // Any thread.
    bool isActive() const noexcept { return stageFlag.load(std::memory_order_acquire); }
    std::uint64_t word() const noexcept { return organWord.load(std::memory_order_acquire); }
    std::int32_t changeCount() const noexcept { return changeCounter.load(std::memory_order_acquire); }
    bool resetRequested() const noexcept { return resetRequest.load(std::memory_order_acquire); }
    int drive() const noexcept { return driveValue.load(std::memory_order_relaxed); }
    // Message thread: the rotary drive alone (the panel's drive knob), 0..127.
    void setDrive(int value) noexcept { driveValue.store(juce::jlimit(0, 127, value), std::memory_order_relaxed); }
    int stop() const noexcept { return stopValue.load(std::memory_order_relaxed); }
    bool pitchStick() const noexcept { return stickEnabled.load(std::memory_order_relaxed); }
    void setPitchStick(bool on) noexcept { stickEnabled.store(on, std::memory_order_relaxed); }
    std::uint64_t morphWord() const noexcept { return morph.load(std::memory_order_relaxed); }
    // The organ's sustain switch off: the sustain pedal does not hold its keys.
    bool sustainOff() const noexcept { return sustainOffFlag.load(std::memory_order_relaxed); }
    void setSustainOff(bool off) noexcept { sustainOffFlag.store(off, std::memory_order_relaxed); }
    void setMorphWord(std::uint64_t w) noexcept { morph.store(w, std::memory_order_relaxed); }

    StageB3Engine* b3() const noexcept { return b3Slot.load(std::memory_order_acquire); }
    StagePipeEngine* pipe() const noexcept { return pipeSlot.load(std::memory_order_acquire); }
    StageVoxEngine* vox() const noexcept { return voxSlot.load(std::memory_order_acquire); }
    StageFarfisaEngine* farfisa() const noexcept { return farfisaSlot.load(std::memory_order_acquire); }

    // Audio thread: one block of the model the word's group chooses into
    // `out` (one or two channels, n samples). The Pipe engine first takes the
    // rotary switch. False when nothing was computed (empty slot, tail over).
    bool render(juce::AudioBuffer<float>& out, const juce::MidiBuffer& midi, int n, bool rotarySwitch) noexcept;

    // Audio thread: the per-block renderer for one engine kind.
    template <class Engine>
    bool renderEngine(Engine& engine, juce::AudioBuffer<float>& out, const juce::MidiBuffer& midi, int n) noexcept;

    // The renderer's per-channel memory (audio thread, or processing suspended).
    StageOrganChannelState state;

private:
    template <class Engine>
    static Engine* ensure(std::unique_ptr<Engine>& owned, std::atomic<Engine*>& slot, double hostRate);

    std::atomic<std::uint64_t> organWord { 0 };
    std::atomic<std::int32_t> changeCounter { 0 };
    std::atomic<bool> resetRequest { false };
    std::atomic<bool> stageFlag { false };
    std::atomic<int> driveValue { 0 }, stopValue { 0 };
    std::atomic<bool> stickEnabled { false };
    std::atomic<std::uint64_t> morph { 0 };
    std::atomic<bool> sustainOffFlag { false };

    std::unique_ptr<StageB3Engine> b3Owned;
    std::unique_ptr<StagePipeEngine> pipeOwned;
    std::unique_ptr<StageVoxEngine> voxOwned;
    std::unique_ptr<StageFarfisaEngine> farfisaOwned;
    std::atomic<StageB3Engine*> b3Slot { nullptr };
    std::atomic<StagePipeEngine*> pipeSlot { nullptr };
    std::atomic<StageVoxEngine*> voxSlot { nullptr };
    std::atomic<StageFarfisaEngine*> farfisaSlot { nullptr };
};
