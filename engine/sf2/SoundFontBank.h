#pragma once

#include "engine/sf2/SoundFontPreset.h"
#include "engine/sf2/SoundFontStream.h"
#include "platform/PageMemory.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <utility>
#include <vector>

namespace tavrelsf2
{
namespace detail
{
struct Hydra;

// Leaves new values uninitialised: the sample data is written by the read
// right after sizing, so zero-filling a hundred megabytes first is waste. The
// block is a bulk one (platform/PageMemory.h): on large pages, a big bank is
// read in with a few dozen page faults, and voices reading it at random miss
// the address translation cache less.
template <typename T>
struct UninitialisedAllocator : std::allocator<T>
{
    template <typename U>
    struct rebind
    {
        using other = UninitialisedAllocator<U>;
    };
    UninitialisedAllocator() = default;
    template <typename U>
    UninitialisedAllocator(const UninitialisedAllocator<U>&) noexcept
    {
    }
    T* allocate(std::size_t n)
    {
        if (void* p = tavrelplatform::pages::allocateBulk(n * sizeof(T)))
            return static_cast<T*>(p);
        throw std::bad_alloc();
    }
    void deallocate(T* p, std::size_t) noexcept { tavrelplatform::pages::releaseBulk(p); }
    template <typename U, typename... Args>
    void construct(U* p, Args&&... args)
    {
        if constexpr (sizeof...(Args) == 0)
            ::new (static_cast<void*>(p)) U;
        else
            ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
};
} // namespace detail

// The file's 16-bit samples as stored: half the memory of floats, and read
// straight from the file with no conversion pass. Voices scale them to -1..1.
using SampleData = std::vector<int16_t, detail::UninitialisedAllocator<int16_t>>;

// A loaded bank: presets sorted by (bank, number, file position), each with its
// flat zone list, and every 16-bit sample of the file (plus one 0).
// Immutable once built; several synthesizers may share it (shared_ptr: its
// use count is the bank's user count). Thread: built on the loading thread,
// read-only afterwards from any thread.
struct SoundFontBank
{
    std::vector<SoundFontPreset> presets;
    SampleData samples; // sampleCount() values + a trailing 0

    int presetCount() const noexcept { return static_cast<int>(presets.size()); }
    uint32_t sampleCount() const noexcept { return samples.empty() ? 0u : static_cast<uint32_t>(samples.size() - 1); }

    // Reads a bank from the stream. Returns none on any failure; `error` (optional)
    // says why.
    static std::shared_ptr<SoundFontBank> read(const SoundFontStream& stream, SoundFontLoadError* error = nullptr);

    // Structural checks of the nine tables; false refuses the bank.
    static bool validateHydra(const detail::Hydra& hydra);
    // Builds the presets from the tables; false when a limit is exceeded.
    bool buildPresets(const detail::Hydra& hydra);

    // Limits the builder enforces.
    static constexpr uint64_t maxGeneratorVisits = 134217728;
    static constexpr size_t maxZonesPerPreset = 65536;
    static constexpr size_t maxZonesTotal = 1048576;
};
} // namespace tavrelsf2
