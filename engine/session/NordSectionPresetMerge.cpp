// The engine side of merging a section preset: the program change itself is
// mergeSectionIntoProgram; here the channels that play the section follow it.
#include "engine/session/NordSectionPresetMerge.h"

#include "engine/EngineParameters.h"
#include "engine/TimbresProcessor.h"
#include "nord/memory/NordSectionMerge.h"

#include <vector>

namespace tavreldaw::nord
{
namespace
{
bool layerActive(const Stage4Program& p, int section, int layer)
{
    return section == 0   ? p.isOrganLayerActive(layer)
           : section == 1 ? p.isPianoLayerActive(layer)
                          : p.isSynthLayerActive(layer);
}

// The layer no longer plays: its channel is emptied and plays the whole
// keyboard again, outside the session.
void freeLayerChannel(TimbresProcessor& processor, NordSession& session, int slot, int c)
{
    const NordSession::RebuildScope rebuilding(session);
    processor.channelLifecycle().clearChannel(c);
    processor.getChannelRouting().setKeyRange(c, 0, 127);
    processor.sendChangeMessage();
    auto& record = session.record();
    record.channelMask &= ~(1u << c);
    record.sectionChannel[(size_t) slot] = -1;
}
} // namespace

bool mergeSectionPreset(TimbresProcessor& processor, int channel, int section, const Stage4Program& preset, int layer,
                        std::uint32_t nameHash, bool restore)
{
    if (section < 0 || section >= 3 || !preset.ok)
        return false;
    processor.stageSession().ensureNordSession(channel);
    auto& session = processor.stageSession();
    if (!session.isActive() || !session.record().program.ok)
        return false;

    auto& program = session.record().program;
    if (!mergeSectionIntoProgram(program, preset, section, layer, nameHash, restore))
        return false;

    std::vector<int> failed;
    for (int j = 0; j < NordSession::layerCount(section); ++j)
    {
        const int slot = NordSession::sectionSlot(section, j);
        const int c = session.record().sectionChannel[(size_t) slot];
        if (c < 0 || c >= NordSession::kChannels)
            continue; // unbound layers are left to applyNordSession
        const int host = session.record().carrierChannel;
        if (layerActive(session.record().program, section, j) || c == host)
        {
            if (!processor.stageSession().placement().loadNordSessionSectionIntoChannel(c, section, j) && c != host)
                failed.push_back(c);
        }
        else
            freeLayerChannel(processor, session, slot, c);
    }
    processor.stageSession().applyNordSession();

    // A layer whose sound could not be set up is silenced rather than left
    // playing the previous preset.
    for (const int c : failed)
        if (auto* ch = processor.getChannel(c); ch != nullptr && tavrel::engine::readBool(ch->params.on, false))
            tavrel::engine::setParameterValue(ch->params.on, 0.0f);
    return true;
}
} // namespace tavreldaw::nord
