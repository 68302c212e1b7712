#include "pads/ui/NordProgramPadLoad.h"

#include "engine/TimbresProcessor.h"
#include "engine/sources/NordProgramChannelLoad.h"
#include "nord/engine/formats/NordFileKind.h"
#include "nord/engine/formats/Stage4Container.h"
#include "platform/LogLine.h"

namespace
{
using tavreldaw::nord::NordFileKind;

// The synth layer a description names, else the first active one (0 when none is).
int synthLayerOf(const tavreldaw::nord::Stage4Program& program, const juce::String& description)
{
    const auto marker = description.indexOf("#SYNTH=");
    if (marker >= 0)
    {
        const auto digits = description.substring(marker + 7).trim();
        return digits.containsOnly("0123456789") && digits.isNotEmpty() ? digits.getIntValue() : -1;
    }
    for (int layer = 0; layer < 3; ++layer)
        if (program.isSynthLayerActive(layer))
            return layer;
    return 0;
}
} // namespace

bool loadNordProgramPad(TimbresProcessor& engine, int channel, const juce::File& file, const juce::String& description)
{
    namespace nord = tavreldaw::nord;
    if (!tavrel::engine::isValidChannel(channel) || !file.existsAsFile())
        return false;
    const auto kind = nord::detectNordFileKind(file);
    if (kind != NordFileKind::Program && kind != NordFileKind::LiveProgram && kind != NordFileKind::SynthPreset)
        return false;
    // Text before "#" names an entry of a bundle: not a program file of its own.
    if (description.upToFirstOccurrenceOf("#", false, false).trim().isNotEmpty())
        return false;
    juce::String why;
    const auto program = nord::readStage4ProgramFile(file, &why);
    const int layer = program.ok ? synthLayerOf(program, description) : -1;
    if (layer < 0 || layer > 2)
    {
        tavrel::logging::logLine("NORD: pad " + file.getFileName() + " nao carregou: "
                                 + (program.ok ? "camada de sintetizador invalida (" + description + ")" : why));
        return false;
    }
    // The samples beside the program are found through the library index.
    engine.ensureNordFirmwareWaves(file.getParentDirectory());
    if (!NordProgramChannelLoad(engine).bindSynthLayer(channel, program, layer, &why))
    {
        tavrel::logging::logLine("NORD: pad " + file.getFileName() + " nao carregou: " + why);
        return false;
    }
    // The layer replaces what the channel played before.
    ClearChannelOptions keepLayer;
    keepLayer.keepNord = true;
    engine.clearChannel(channel, keepLayer);
    engine.setChannelSoundName(channel, nord::stripNordFileExtension(file.getFileName()), "Nord");
    return true;
}
