#pragma once

#include "nord/engine/formats/Stage4Program.h"

#include <array>
#include <cstdint>
#include <optional>

// The organ word: one 64-bit value carrying what the stage organ models need
// from an organ layer (nine drawbars, percussion, vibrato/chorus, model group).
// Packing and unpacking are pure functions so the session, the state files and
// the renderers read one layout.
// Thread contract: pure functions, any thread.
namespace tavrel::stageorgan
{
// Which engine plays a model group. Groups above 4 never come from the packer;
// they are read as the Farfisa group both when rendering and when unpacking,
// so a stored word plays the same model before and after a save and restore.
enum class StageEngineKind
{
    b3,
    pipe,
    vox,
    farfisa
};

constexpr int kWordBassBit = 44;
constexpr int kWordGroupShift = 45;

struct StageOrganWordFields
{
    std::array<int, 9> drawbars {}; // 0..15 as stored
    bool percussionOn = false, percussionThird = false, percussionFast = false, percussionSoft = false;
    bool vibratoOn = false;
    int vibratoMode = 0; // 0..7 as stored
    bool bass = false;
    std::uint32_t group = 0;
};

inline std::uint32_t wordGroup(std::uint64_t word) noexcept
{
    return (std::uint32_t)(word >> kWordGroupShift);
}
StageOrganWordFields unpackWord(std::uint64_t word) noexcept;
// The engine kind that plays the word's group (groups 4 and above: Farfisa).
StageEngineKind engineForGroup(std::uint32_t group) noexcept;
// The engine kind of a layer model 0..5.
StageEngineKind engineForModel(int model) noexcept;
// The layer model 0..5 a word stands for.
int modelOfWord(std::uint64_t word) noexcept;

// The word for layer `layer` (0..1) of `section`; nothing when the layer's
// model is not 0..5 (the channel then plays its own organ again).
std::optional<std::uint64_t> packWord(const tavreldaw::nord::Stage4OrganSection& section, int layer) noexcept;

// The reverse mapping into a layer and its section. `morph` carries the
// layer's morph values when any of its upper 32 bits is set.
void unpackIntoLayer(std::uint64_t word, std::uint64_t morph, tavreldaw::nord::Stage4OrganLayer& layer,
                     tavreldaw::nord::Stage4OrganSection& section) noexcept;
} // namespace tavrel::stageorgan
