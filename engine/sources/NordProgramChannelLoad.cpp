/*
 * Spreads the active layers of one decoded program over engine channels, in the order organ,
 * piano, synth. The loader settles which panel plays, then walks the sections, and each active one
 * goes to the bind method of its kind. Piano and synth layers are built completely, for the
 * engine's rate and block, before being handed to a channel; an organ is loaded into the channel
 * first and adjusted there. A section's true or false result decides whether the next section
 * moves on to another channel.
 */
#include "engine/sources/NordProgramChannelLoad.h"

#include "engine/TimbresProcessor.h"
#include "nord/engine/NordNpnoPianoBank.h"
#include "nord/engine/NordNsmpSampleBank.h"
#include "nord/engine/layer/NordProgramVoices.h"
#include "nord/engine/layer/NordSynthSetLayerVoices.h"
#include "organ/engine/OrganModelOptionMode.h"

using tavreldaw::nord::Stage4Program;

namespace
{
// The rate and block the layers are made for: the ones the engine was last
// prepared with (its defaults before that; a later prepare makes the layers
// again for its own settings). Not the processor's reported rate: a host or
// the render tool may call prepareToPlay directly, which leaves that at 0.
double nordLoadRate(const TimbresProcessor& engine)
{
    return engine.getEngineSampleRate() > 0.0 ? engine.getEngineSampleRate() : 48000.0;
}

int nordLoadBlock(const TimbresProcessor& engine)
{
    return engine.getEngineBlockSize() > 0 ? engine.getEngineBlockSize() : 512;
}
} // namespace

// Vibrato off and a bad layer index both give 0. The clamp starts at 1 so that a layer with
// vibrato on never reads as off: a mode of 0 becomes 1, and one of 9 becomes 6.
int NordProgramChannelLoad::organOptionValue(const tavreldaw::nord::Stage4OrganSection& section, int layer) noexcept
{
    if (layer < 0 || layer > 1)
        return 0;
    const auto& l = section.layers[(size_t) layer];
    if (l.vibratoOn == 0)
        return 0;
    return juce::jlimit(1, 6, (int) organModelOptionMode(l.model, section.vibratoModeB3, section.vibratoModeVox,
                                                          section.vibratoModeFarfisa));
}

bool NordProgramChannelLoad::bindOrganLayer(int channel, const Stage4Program& program, int layer)
{
    // Both checks come before the load, so a bad index or channel leaves the channel's present
    // content alone.
    if (layer < 0 || layer > 1 || !tavrel::engine::isValidChannel(channel))
        return false;
    if (!engine.loadOrganIntoChannel(channel, 0, nullptr, true))
        return false;
    // The drawbars and the option are set on the organ just loaded, so they must follow the load.
    engine.applyNordOrganDrawbars(channel, program.organ, layer, true);
    if (auto* organ = engine.getOrCreateOrganLayer(channel))
        organ->setParameter(kOrganOptionParameter, (float) organOptionValue(program.organ, layer));
    return true;
}

// Handing the layer to the channel is the last step, so a missing library, bank or instance
// returns false before the channel is touched.
bool NordProgramChannelLoad::bindPianoLayer(int channel, const Stage4Program& program, int layer)
{
    if (layer < 0 || layer > 1)
        return false;
    const auto resolver = engine.getNordLibraryResolver();
    if (resolver == nullptr)
        return false;
    const auto& l = program.piano.layers[(size_t) layer];
    auto bank = tavreldaw::nord::loadProgramPianoBank(*resolver, l.pianoId, l.pianoType);
    if (bank == nullptr)
        return false;
    std::shared_ptr<tavreldaw::nord::NordLayerInstance> instance =
        tavreldaw::nord::createProgramPianoLayer(program, layer, std::move(bank), nordLoadRate(engine), nordLoadBlock(engine));
    return instance != nullptr && engine.setNordLayer(channel, std::move(instance), l.fx, program.tempo);
}

bool NordProgramChannelLoad::bindSynthLayer(int channel, const Stage4Program& program, int layer, juce::String* error)
{
    if (layer < 0 || layer > 2)
        return false;
    const auto& l = program.synth.layers[(size_t) layer];
    // Only the sample oscillator needs a file: the one the layer names, from the
    // library index; without it the layer is not made (it would play nothing).
    std::shared_ptr<const NordSynthSampleBank> samples;
    if (l.oscKind == 0)
    {
        const auto resolver = engine.getNordLibraryResolver();
        // Starts as the text for a missing library, so a null resolver still yields a reason. With
        // a resolver, the loader receives this string and can replace it.
        auto why = juce::String::fromUTF8("Biblioteca de timbres indisponível para a amostra do sintetizador");
        if (resolver != nullptr)
            samples = tavreldaw::nord::loadProgramSampleBank(*resolver, l.sampleId, (int) l.sampleNumber, &why);
        if (samples == nullptr)
        {
            if (error != nullptr)
                *error = why;
            return false;
        }
    }
    // For the other oscillator kinds `samples` is still null here. It is moved from, so nothing
    // below may use it.
    auto voices = std::make_unique<NordSynthSetLayerVoices>(tavreldaw::nord::buildSynthVoiceParameters(l, program.tempo),
                                                            std::move(samples));
    std::shared_ptr<tavreldaw::nord::NordLayerInstance> instance = tavreldaw::nord::createProgramSynthLayer(
        program, layer, std::move(voices), nordLoadRate(engine), nordLoadBlock(engine));
    return instance != nullptr && engine.setNordLayer(channel, std::move(instance), l.fx, program.tempo);
}

bool NordProgramChannelLoad::isSectionActive(int section, const Stage4Program& program) noexcept
{
    // The tests rely on the enum order, each one taking the sections the earlier ones left.
    // Section 5 (synthB) passes both and becomes synth layer 5 - 4 = 1; sectionCount itself gives
    // false.
    if (section <= organB)
        return program.isOrganLayerActive(section - organA);
    if (section <= pianoB)
        return program.isPianoLayerActive(section - pianoA);
    return section < sectionCount && program.isSynthLayerActive(section - synthA);
}

int NordProgramChannelLoad::activeSectionCount(const Stage4Program& program) noexcept
{
    int n = 0;
    for (int section = 0; section < sectionCount; ++section)
        n += isSectionActive(section, program) ? 1 : 0;
    return n;
}

bool NordProgramChannelLoad::bindSection(int section, int channel, const Stage4Program& program, juce::String* error)
{
    // An inactive section leaves `error` untouched, so the loader skips it without reporting a
    // problem. Only the synth path is given `error` to fill.
    if (!isSectionActive(section, program))
        return false;
    if (section <= organB)
        return bindOrganLayer(channel, program, section - organA);
    if (section <= pianoB)
        return bindPianoLayer(channel, program, section - pianoA);
    return bindSynthLayer(channel, program, section - synthA, error);
}

NordProgramChannelLoad::Placement NordProgramChannelLoad::loadProgram(const Stage4Program& stored,
                                                                      const juce::File& programFolder, int firstChannel)
{
    Placement result;
    if (!tavrel::engine::isValidChannel(firstChannel))
        return result;
    // A whole program whose selected panel is empty plays panel B, or else panel A.
    auto program = stored;
    // The count is taken again on each pass: if panel 1 has layers, the second pass changes
    // nothing; if it has none, panel 0 is selected, even when that is empty too.
    if (program.kind == tavreldaw::nord::NordFileKind::Program || program.kind == tavreldaw::nord::NordFileKind::LiveProgram)
        for (const int panel : { 1, 0 })
            if (activeSectionCount(program) == 0)
                program.activePanel = panel;
    // Counted after the panel is settled, so it matches the sections the loop below will try.
    result.active = activeSectionCount(program);
    engine.ensureNordFirmwareWaves(programFolder);
    const int midiChannel = engine.routing(firstChannel).midiChannel.load();
    int next = firstChannel;
    for (int section = 0; section < sectionCount; ++section)
    {
        // Made anew for each section, so one section's text is not reported again for the next.
        juce::String problem;
        if (!bindSection(section, next, program, &problem))
        {
            if (problem.isNotEmpty())
                result.problems.add(problem);
            // Skips the advance of `next`, so a failed or inactive section uses up no channel.
            // From channel 2 with organA and pianoA on and organB off, the layers land on 2 and 3.
            continue;
        }
        result.sectionChannel[(size_t) section] = next;
        ++result.placed;
        const auto& p = engine.channelParameters(next);
        tavrel::engine::setParameterValue(p.on, 1.0f);
        tavrel::engine::setParameterValue(p.mute, 0.0f);
        tavrel::engine::setParameterValue(p.solo, 0.0f);
        if (next != firstChannel)
            engine.setChannelMidiChannel(next, midiChannel);
        next = (next + 1) % tavrel::engine::kNumChannels;
    }
    // The program's master clock for the synth layers that follow it (the
    // session's clock mode stays as it is).
    const std::array<int, 3> synthChannels { result.sectionChannel[(size_t) synthA],
                                             result.sectionChannel[(size_t) synthA + 1],
                                             result.sectionChannel[(size_t) synthA + 2] };
    // Must follow the loop, which fills in the synth channels; a synth section that was not placed
    // is passed as -1.
    engine.updateNordTempoSyncMask(program, synthChannels,
                                   engine.getNordSessionValues().clockMode.load(std::memory_order_relaxed));
    return result;
}

NordProgramChannelLoad::Placement TimbresProcessor::loadNordProgram(const tavreldaw::nord::Stage4Program& program,
                                                                    const juce::File& programFolder, int firstChannel)
{
    return NordProgramChannelLoad(*this).loadProgram(program, programFolder, firstChannel);
}
