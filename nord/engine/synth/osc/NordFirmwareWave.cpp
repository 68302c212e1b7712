#include "nord/engine/synth/osc/NordFirmwareWave.h"

#include <atomic>
#include <memory>
#include <mutex>

namespace
{
std::atomic<const std::vector<NordFirmwareWave>*> firmwarePublished { nullptr };

// Every list ever published stays alive: the audio thread may still be
// reading an older one when a new one arrives.
std::vector<std::unique_ptr<const std::vector<NordFirmwareWave>>>& firmwareKept()
{
    static std::vector<std::unique_ptr<const std::vector<NordFirmwareWave>>> kept;
    return kept;
}

std::mutex& firmwareLock()
{
    static std::mutex lock;
    return lock;
}
} // namespace

namespace NordSynth
{
const int16_t* validWaveSlot(const NordFirmwareWave& wave, int slot, uint32_t& length) noexcept
{
    length = 0;
    if (slot < 0 || slot >= (int) wave.slots.size())
        return nullptr;
    const auto& s = wave.slots[(size_t) slot];
    // 64-bit sum: a hostile start near 2^32 must not wrap into range.
    const uint64_t end = (uint64_t) s.start + s.length + kWaveSlotGuard;
    if (s.length == 0 || end > (uint64_t) wave.samples.size())
        return nullptr;
    length = s.length;
    return wave.samples.data() + s.start;
}

void publishFirmwareWaves(std::vector<NordFirmwareWave> waves)
{
    auto list = std::make_unique<const std::vector<NordFirmwareWave>>(std::move(waves));
    const std::lock_guard<std::mutex> hold(firmwareLock());
    firmwarePublished.store(list.get(), std::memory_order_release);
    firmwareKept().push_back(std::move(list));
}

const std::vector<NordFirmwareWave>* firmwareWaves() noexcept
{
    return firmwarePublished.load(std::memory_order_acquire);
}
} // namespace NordSynth
