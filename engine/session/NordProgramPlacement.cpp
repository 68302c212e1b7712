// Which program layer goes to which engine channel.
#include "engine/session/NordProgramPlacement.h"

#include "engine/TimbresProcessor.h"
#include "engine/session/NordSession.h"

bool NordProgramPlacement::loadProgram(int, const tavreldaw::nord::Stage4Program&, const juce::File&,
                                       const juce::String&, bool)
{
    return false;
}

bool NordProgramPlacement::loadNordSessionSectionIntoChannel(int, int, int)
{
    return false;
}

bool TimbresProcessor::loadNordSessionSectionIntoChannel(int channel, int type, int index)
{
    return NordProgramPlacement(*this, stageSession).loadNordSessionSectionIntoChannel(channel, type, index);
}
