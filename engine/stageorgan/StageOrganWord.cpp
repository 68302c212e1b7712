/*
 * Converts between an organ layer and its 64-bit word, and maps models and groups to engines.
 * Drawbars fill bits 0 to 35, percussion 36 to 39, vibrato 40 to 43, then come the bass bit and
 * the group. packWord and unpackIntoLayer must keep the same layout, because stored words are read
 * back through it.
 */
#include "engine/stageorgan/StageOrganWord.h"

#include <algorithm>

namespace tavrel::stageorgan
{
namespace
{
// Model group per layer model 0..5 ("B3", "Vox", "Farfisa", "Pipe 1", "Pipe 2", "B3 Bass").
constexpr std::uint32_t kStageGroupOfModel[6] = { 0, 3, 4, 1, 2, 0 };
// Layer model per model group 0..4 (groups above 4 saturate at 4).
constexpr int kStageModelOfGroup[5] = { 0, 3, 4, 1, 2 };
} // namespace

StageOrganWordFields unpackWord(std::uint64_t word) noexcept
{
    StageOrganWordFields f;
    for (int d = 0; d < 9; ++d)
        f.drawbars[(size_t) d] = (int) ((word >> (4 * d)) & 0xF);
    f.percussionOn = ((word >> 36) & 1) != 0;
    f.percussionThird = ((word >> 37) & 1) != 0;
    f.percussionFast = ((word >> 38) & 1) != 0;
    f.percussionSoft = ((word >> 39) & 1) != 0;
    f.vibratoOn = ((word >> 40) & 1) != 0;
    f.vibratoMode = (int) ((word >> 41) & 7);
    f.bass = ((word >> kWordBassBit) & 1) != 0;
    f.group = wordGroup(word);
    return f;
}

StageEngineKind engineForGroup(std::uint32_t group) noexcept
{
    switch (group)
    {
        case 0: return StageEngineKind::b3;
        case 1:
        case 2: return StageEngineKind::pipe;
        case 3: return StageEngineKind::vox;
        default: return StageEngineKind::farfisa;
    }
}

StageEngineKind engineForModel(int model) noexcept
{
    // A model out of range takes the nearest end, and both 0 and 5 lead to the B3 engine.
    return engineForGroup(kStageGroupOfModel[std::clamp(model, 0, 5)]);
}

int modelOfWord(std::uint64_t word) noexcept
{
    const auto group = wordGroup(word);
    // Models 0 and 5 share group 0, so only the bass bit tells them apart.
    if (group == 0 && ((word >> kWordBassBit) & 1) != 0)
        return 5;
    // Saturates like the default case in engineForGroup: group 7 reads entry 4, the Farfisa model.
    return kStageModelOfGroup[std::min<std::uint32_t>(group, 4)];
}

std::optional<std::uint64_t> packWord(const tavreldaw::nord::Stage4OrganSection& section, int layer) noexcept
{
    const auto& l = section.layers[(size_t) std::clamp(layer, 0, 1)];
    if (l.model < 0 || l.model > 5)
        return std::nullopt;
    std::uint64_t w = 0;
    // Four bits per drawbar: drawbar 2 at 8 adds 0x800. The clamp keeps a value out of its
    // neighbour's bits.
    for (int d = 0; d < 9; ++d)
        w |= (std::uint64_t) std::clamp(l.drawbars[(size_t) d], 0, 8) << (4 * d);
    if (l.model == 5)
        w |= std::uint64_t { 1 } << kWordBassBit;
    w |= (std::uint64_t) kStageGroupOfModel[l.model] << kWordGroupShift;
    // The bass model never carries the percussion switch, though its other percussion bits are
    // still packed.
    if (l.percussionOn != 0 && l.model != 5)
        w |= std::uint64_t { 1 } << 36;
    if (l.percussionThird != 0)
        w |= std::uint64_t { 1 } << 37;
    if (l.percussionFast != 0)
        w |= std::uint64_t { 1 } << 38;
    if (l.percussionSoft != 0)
        w |= std::uint64_t { 1 } << 39;
    if (l.vibratoOn != 0)
        w |= std::uint64_t { 1 } << 40;
    // Each mode comes from the section, not the layer, and both pipe models use the B3 setting.
    // The largest value, 5, fits the three bits below the bass bit.
    int mode = 0;
    if (l.model == 2)
        mode = std::clamp(section.vibratoModeFarfisa, 0, 3);
    else if (l.model == 1)
        mode = std::clamp(section.vibratoModeVox, 0, 2);
    else
        mode = std::clamp(section.vibratoModeB3, 0, 5);
    w |= (std::uint64_t) mode << 41;
    return w;
}

void unpackIntoLayer(std::uint64_t word, std::uint64_t morph, tavreldaw::nord::Stage4OrganLayer& layer,
                     tavreldaw::nord::Stage4OrganSection& section) noexcept
{
    const auto f = unpackWord(word);
    layer.model = modelOfWord(word);
    for (int d = 0; d < 9; ++d)
        layer.drawbars[(size_t) d] = f.drawbars[(size_t) d];
    layer.percussionThird = f.percussionThird ? 1 : 0;
    layer.percussionFast = f.percussionFast ? 1 : 0;
    layer.percussionSoft = f.percussionSoft ? 1 : 0;
    layer.vibratoOn = f.vibratoOn ? 1 : 0;
    // The word holds no percussion switch for the bass model, so the layer keeps the one it has.
    if (layer.model != 5)
        layer.percussionOn = f.percussionOn ? 1 : 0;
    if (layer.model == 2)
        section.vibratoModeFarfisa = f.vibratoMode;
    else if (layer.model == 1)
        section.vibratoModeVox = f.vibratoMode;
    else
        section.vibratoModeB3 = f.vibratoMode;
    // Cleared first, so a morph word with an empty upper half leaves no morph. Otherwise bytes 1
    // to 3 are read as signed values, 0xFF as -1.
    layer.levelMorph = {};
    if ((morph >> 32) != 0)
        for (int i = 0; i < 3; ++i)
            layer.levelMorph[i] = (std::int8_t)((morph >> (8 * (i + 1))) & 0xFF);
}
} // namespace tavrel::stageorgan
