/*
 * Packs an organ layer into a word and gives it to a channel, or hands the channel back to its own
 * organ when the layer has no word.
 */
#include "engine/stageorgan/StageOrganBank.h"

#include "engine/stageorgan/StageOrganWord.h"

#include <algorithm>

void StageOrganBank::prepare(double hostRate) noexcept
{
    // Kept for engines that apply creates later, since the loop below reaches only those that
    // already exist.
    rate.store(hostRate, std::memory_order_relaxed);
    for (auto& c : channels)
        c.prepare(hostRate);
}

StageOrganBank::Result StageOrganBank::apply(int c, const tavreldaw::nord::Stage4OrganSection& section, int layer,
                                             bool forceReset)
{
    Result result;
    if (c < 0 || c >= kChannels)
        return result;
    auto& ch = channels[(size_t) c];
    // packWord clamps the same way, so the word and the engine kind come from one layer.
    const int l = std::clamp(layer, 0, 1);
    const auto word = tavrel::stageorgan::packWord(section, l);
    if (!word)
    {
        result.applied = Applied::handedBack;
        result.wasStage = ch.handBack();
        return result;
    }
    ch.storeWord(*word, tavrel::stageorgan::engineForModel(section.layers[(size_t) l].model), hostRate(), forceReset,
                 section.rotaryDrive, section.rotaryStopAngle, section.organPitchStickOn != 0);
    result.applied = Applied::stage;
    return result;
}
