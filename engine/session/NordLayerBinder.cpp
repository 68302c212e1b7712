// One program layer onto one channel: piano and synth layers as bound layer
// instances, organ layers as the channel's organ engine.
#include "engine/session/NordLayerBinder.h"

#include "engine/TimbresProcessor.h"
#include "engine/session/NordSoundFileLoader.h"
#include "nord/engine/NordNpnoPianoBank.h"
#include "nord/engine/NordNsmpSampleBank.h"
#include "nord/engine/curves/NordSynthCurves.h"
#include "nord/engine/layer/NordLayerInstance.h"
#include "nord/engine/layer/NordProgramVoices.h"
#include "nord/engine/layer/NordSynthSetLayerVoices.h"
#include "organ/engine/OrganModelOptionMode.h"

using tavrel::engine::isValidChannel;
using tavrel::engine::setParameterValue;
using tavreldaw::nord::NordLayerInstance;
using tavreldaw::nord::Stage4Program;

namespace
{
// The organ engine's parameters a program layer writes.
constexpr int kBinderFirstDrawbar = 4; // 16' .. 1' are 4..12
constexpr int kBinderPercussionOn = 26;
constexpr int kBinderPercussionHarmonic = 27;
constexpr int kBinderPercussionVolume = 28;
constexpr int kBinderPercussionDecay = 29;
constexpr int kBinderScannerMode = 31;
constexpr int kBinderDrive = 41;

bool binderLevelMorphed(const NordMorphAmounts& m) noexcept
{
    return !m.isZero();
}

// Models 1 and 2 are the transistor family, 3 and 4 the pipe family, the rest
// the tonewheel.
int binderOrganFamily(int model) noexcept
{
    return model == 1 || model == 2 ? 1 : model == 3 || model == 4 ? 2 : 0;
}
} // namespace

int NordLayerBinder::organScannerModeFor(const tavreldaw::nord::Stage4OrganSection& section, int layer) noexcept
{
    const auto& l = section.layers[(size_t) juce::jlimit(0, 1, layer)];
    if (l.vibratoOn == 0)
        return 0;
    return juce::jlimit(
        1, 6,
        (int) organModelOptionMode(l.model, section.vibratoModeB3, section.vibratoModeVox, section.vibratoModeFarfisa));
}

NordLayerBinder::Source NordLayerBinder::layerSource(const char* tag, int layer, const juce::File& bankFile) const
{
    Source s;
    s.path = context.sourcePath;
    const auto selector = juce::String(tag) + juce::String(layer);
    s.subpath = context.entryPath.isNotEmpty() ? context.entryPath + selector : selector;
    // A program with no file of its own (data from memory) still lets a reload
    // find the layer's sound: the bank's own file names it.
    if (s.path.isEmpty() && bankFile != juce::File() && bankFile.existsAsFile())
    {
        s.path = bankFile.getFullPathName();
        s.subpath = {};
    }
    return s;
}

void NordLayerBinder::applyLayerRange(int channel, bool wholeProgram, int zone)
{
    const auto& p = *context.program;
    if (wholeProgram && p.splitOn != 0)
    {
        const auto range = computeSplitRange(tavreldaw::nord::programSplitSettings(p), zone);
        setChannelNoteRange(channel, range.first, range.second);
    }
    else
        setChannelNoteRange(channel, 0, 127);
}

bool NordLayerBinder::bindProgramPianoLayer(int channel, int layerIndex, bool wholeProgram)
{
    if (!isValidChannel(channel) || context.program == nullptr)
        return false;
    const auto& p = *context.program;
    const int index = juce::jlimit(0, 1, layerIndex);
    const auto& l = p.piano.layers[(size_t) index];
    const auto resolver = engine.nordLibrary().getNordLibraryResolver();
    if (resolver == nullptr)
        return false;
    const auto entry = resolver->findPianoEntry(l.pianoId, l.pianoType);
    if (!entry)
        return false;
    auto bank = tavreldaw::nord::loadProgramPianoBank(*resolver, l.pianoId, l.pianoType);
    if (bank == nullptr || !bank->hasSamples())
        return false;

    auto voice = tavreldaw::nord::buildPianoVoiceParameters(l);
    const int channelOctave = channelOctavePart(l.octaveShift);
    voice.octaveShift = juce::jlimit(-4, 4, l.octaveShift - channelOctave);
    const bool morphed = binderLevelMorphed(l.levelMorph);
    if (!morphed)
        voice.level = 1.0f;
    const int channelLevel = morphed ? 127 : juce::jlimit(0, 127, l.level);

    const auto bankName = resolver->getPianoDisplayName(l.pianoId, l.pianoType);
    const auto display = p.name + " - " + bankName;
    const auto* npno = dynamic_cast<const tavreldaw::nord::NordNpnoPianoBank*>(bank.get());
    const juce::String category =
        npno != nullptr && (npno->file().isElectricModel() || npno->modelCode() == 16) ? "EP & TECLAS" : "PIANOS";
    const auto source = layerSource("#PIANO=", index, entry->file);

    auto layer = NordLayerInstance::createPiano(std::move(bank), voice, context.sampleRate, context.blockSize, display,
                                                source.subpath);
    if (layer == nullptr)
        return false;
    layer->setSplitMask(
        wholeProgram && p.splitOn != 0 ? tavreldaw::nord::programSplitSettings(p) : NordSplitSettings {}, l.kbZone);
    layer->setMorphTargets(l.levelMorph, {}, {}, {});
    auto settings = layer->getSettings();
    settings.levelMorphOff = morphed ? 0 : 1;
    layer->setSettings(settings);
    layer->markPending();

    if (!engine.getNordSoundLoader().bindNordLayerToChannel(channel, std::move(layer), source.path, source.subpath, display,
                                       "Nord Stage 4 Piano", category, context.userInitiated))
        return false;
    if (context.userInitiated)
    {
        applySectionToChannel(channel, l.fx, channelLevel, channelOctave, context.transposition, p.tempo);
        applyLayerRange(channel, wholeProgram, l.kbZone);
    }
    else
        engine.stageSession().setChannelFxState(channel, l.fx, p.tempo);
    return true;
}

bool NordLayerBinder::bindProgramSynthLayer(int channel, int layerIndex, bool wholeProgram,
                                            const juce::String& displayName)
{
    if (!isValidChannel(channel) || context.program == nullptr)
        return false;
    const auto& p = *context.program;
    const int index = juce::jlimit(0, 2, layerIndex);
    const auto& l = p.synth.layers[(size_t) index];
    const auto resolver = engine.nordLibrary().getNordLibraryResolver();

    // Only the sample oscillator needs a file: the one the layer names.
    std::shared_ptr<const NordSynthSampleBank> samples;
    juce::String bankName;
    juce::File bankFile;
    if (l.oscKind == 0)
    {
        if (resolver == nullptr)
            return false;
        const auto entry = resolver->findSampleEntry(l.sampleId, (int) l.sampleNumber);
        if (!entry)
            return false;
        samples = tavreldaw::nord::loadProgramSampleBank(*resolver, l.sampleId, (int) l.sampleNumber);
        if (samples == nullptr)
            return false;
        bankName = resolver->getSampleDisplayName(l.sampleId, l.sampleNumber);
        bankFile = entry->file;
    }

    auto settings = tavreldaw::nord::buildSynthLayerSettings(l, p.tempo);
    const int channelOctave = channelOctavePart(l.octaveShift);
    settings.octaveShift = juce::jlimit(-6, 6, l.octaveShift - channelOctave);
    const bool morphed = binderLevelMorphed(l.levelMorph);
    if (!morphed)
        settings.level = 1.0f;
    settings.levelMorphOff = morphed ? 0 : 1;
    settings.splitWord = packSplitWord(
        wholeProgram && p.splitOn != 0 ? tavreldaw::nord::programSplitSettings(p) : NordSplitSettings {}, l.kbZone);
    const int channelLevel = morphed ? 127 : juce::jlimit(0, 127, l.level);

    auto voiceRecord = tavreldaw::nord::buildSynthVoiceParameters(l, p.tempo);
    voiceRecord.octaveShift = settings.octaveShift;
    auto voices = std::make_unique<NordSynthSetLayerVoices>(voiceRecord, std::move(samples));

    juce::String display = displayName;
    if (display.isEmpty())
        display = p.kind == tavreldaw::nord::NordFileKind::SynthPreset
                      ? p.name
                      : p.name + " - " + (bankName.isNotEmpty() ? bankName : juce::String("Stage 4 Synth"));
    const auto source = layerSource("#SYNTH=", index, bankFile);

    auto layer = NordLayerInstance::createSynth(std::move(voices), settings, l.pitchBendOn != 0, context.sampleRate,
                                                context.blockSize, display, source.subpath);
    if (layer == nullptr)
        return false;
    // A layer that listens to the control pedal starts from where the pedal is
    // now, not from heel down.
    bool pedalDriven = false;
    for (const auto& m : settings.morphTargets)
        pedalDriven = pedalDriven || m.pedal != 0;
    if (pedalDriven)
        layer->setPedal(engine.stageSession().getPedalPosition());
    layer->markPending();

    if (!engine.getNordSoundLoader().bindNordLayerToChannel(channel, std::move(layer), source.path, source.subpath, display,
                                       "Nord Stage 4 Synth", "PADS", context.userInitiated))
        return false;
    const bool sectionOn = (p.activePanel == 1 ? p.synth.sectionOnPanelB : p.synth.sectionOnPanelA) != 0;
    engine.nordLayers().setKeyboardHold(channel, sectionOn && p.synth.kbHold != 0);
    if (context.userInitiated)
    {
        applySynthFilterToChannel(channel, l);
        applySectionToChannel(channel, l.fx, channelLevel, channelOctave, context.transposition, p.tempo);
        applyLayerRange(channel, wholeProgram, l.kbZone);
    }
    else
        engine.stageSession().setChannelFxState(channel, l.fx, p.tempo);
    return true;
}

bool NordLayerBinder::applyNordOrganToChannel(int channel, const tavreldaw::nord::Stage4OrganSection& section,
                                              int layerIndex, const juce::String& displayName,
                                              const NordSplitSettings* split, int transposition, int tempo)
{
    if (!isValidChannel(channel))
        return false;
    const int index = juce::jlimit(0, 1, layerIndex);
    const auto& l = section.layers[(size_t) index];
    if (!engine.loadOrganIntoChannel(channel, binderOrganFamily(l.model), nullptr, true))
        return false;

    // A neutral strip for the organ, with its category's profile.
    const auto& params = engine.channelParameters(channel);
    {
        const TimbresProcessor::InternalChange internal(engine);
        engine.getStateKeeper().setToneProfileRevision(channel, 0);
        for (auto* q : { params.lcut, params.hcut, params.eqLow, params.eqMid, params.eqHigh })
            setParameterValue(q, 0.0f);
        setParameterValue(params.aeq, 0.0f);
    }
    engine.channelLifecycle().applyChannelCategoryProfile(channel);
    engine.channelLifecycle().setChannelEqImmediate(channel);

    if (auto* organ = engine.getOrCreateOrganLayer(channel))
    {
        if (l.model == 5)
        {
            // The bass model sounds from the 16' and 8' only; a layer with both
            // pulled out would be silent, so it gets both full.
            int sixteen = juce::jlimit(0, 8, l.drawbars[0]);
            int eight = juce::jlimit(0, 8, l.drawbars[2]);
            if (sixteen <= 0 && eight <= 0)
                sixteen = eight = 8;
            for (int d = 0; d < 9; ++d)
                organ->setParameter(kBinderFirstDrawbar + d, 0.0f);
            organ->setParameter(kBinderFirstDrawbar, (float) sixteen);
            organ->setParameter(kBinderFirstDrawbar + 2, (float) eight);
            organ->setParameter(kBinderPercussionOn, 0.0f);
            organ->setParameter(kBinderScannerMode, 0.0f);
        }
        else
        {
            for (int d = 0; d < 9; ++d)
                organ->setParameter(kBinderFirstDrawbar + d, (float) juce::jlimit(0, 8, l.drawbars[(size_t) d]));
            organ->setParameter(kBinderPercussionOn, l.percussionOn != 0 ? 1.0f : 0.0f);
            organ->setParameter(kBinderPercussionHarmonic, l.percussionThird != 0 ? 1.0f : 0.0f);
            organ->setParameter(kBinderPercussionVolume, l.percussionSoft != 0 ? 1.0f : 0.0f);
            organ->setParameter(kBinderPercussionDecay, l.percussionFast != 0 ? 1.0f : 0.0f);
            organ->setParameter(kBinderScannerMode, (float) organScannerModeFor(section, index));
        }
        organ->setParameter(kBinderDrive, juce::jlimit(0.0f, 1.0f, (float) section.rotaryDrive / 127.0f));
    }

    engine.stageSession().applyNordOrganDrawbars(channel, section, index, true);
    // The layer's sustain switch: off, the pedal does not hold the organ's keys.
    engine.stageOrgans().channel(channel).setSustainOff(l.sustainPedalOn == 0);

    const int rotMode = section.rotaryOn == 0             ? 1
                        : section.rotaryFast != 0         ? 2
                        : section.rotaryStopModeSlow == 0 ? 0
                                                          : 1;
    setParameterValue(params.rotMode, (float) rotMode);
    setParameterValue(params.rotAmt, section.rotaryOn == 0 ? 0.0f : section.rotaryCloseMic != 0 ? 1.0f : 0.85f);

    engine.stageSession().setChannelOrganMorphWord(channel, l.level, l.levelMorph.wheel, l.levelMorph.aftertouch, l.levelMorph.pedal);
    applySectionToChannel(channel, section.fx, binderLevelMorphed(l.levelMorph) ? 127 : l.level, l.octaveShift,
                          transposition, tempo);

    if (split != nullptr && split->enabled != 0)
    {
        const auto range = computeSplitRange(*split, l.kbZone);
        setChannelNoteRange(channel, range.first, range.second);
    }
    else
        setChannelNoteRange(channel, 0, 127);

    if (displayName.isNotEmpty())
    {
        std::lock_guard<std::mutex> sound(engine.channelSources().soundLock());
        auto& src = engine.channelSources()[(size_t) channel];
        src.soundName = displayName;
        src.libraryName = "Nord Stage 4 Organ";
    }
    engine.sendChangeMessage();
    return true;
}

void NordLayerBinder::applySectionToChannel(int channel, const NordLayerFxState& fx, int level, int octave,
                                            int transposition, int tempo)
{
    if (!isValidChannel(channel))
        return;
    const auto& params = engine.channelParameters(channel);
    const float gain = NordSynth::controlToGain((float) juce::jlimit(0, 127, level));
    auto& session = engine.stageSession();
    if (!session.isRebuilding() && session.isActive() && session.record().carrierChannel == channel)
    {
        // The carrier's loudness lives in the session's gain, not in its fader.
        session.record().carrierGain = gain;
        session.updateNordSessionChannels();
    }
    else
        setParameterValue(params.vol, gain);
    setParameterValue(params.oct, (float) juce::jlimit(-2, 2, octave));
    setParameterValue(params.transp, (float) juce::jlimit(-12, 12, transposition));
    for (auto* q : { params.comp, params.dly, params.rvb })
        setParameterValue(q, 0.0f);
    engine.stageSession().setChannelFxState(channel, fx, tempo);
    // The organ binder's rotary setting stays; other sounds start without it.
    if (!engine.channelSources()[(size_t) channel].organFlag.load())
        setParameterValue(params.rotAmt, 0.0f);
    engine.stageSession().applyNordAmpEqToChannel(channel, fx);
}

void NordLayerBinder::applySynthFilterToChannel(int channel, const tavreldaw::nord::Stage4SynthLayer& layer)
{
    if (!isValidChannel(channel))
        return;
    const auto f = tavreldaw::nord::buildSynthVoiceParameters(layer, 120).filter;
    const auto& params = engine.channelParameters(channel);
    setParameterValue(params.nFilterOn, f.on != 0 ? 1.0f : 0.0f);
    setParameterValue(params.nFilterType, (float) juce::jlimit(0, 5, (int) f.type));
    setParameterValue(params.nFilterCut, f.cutoff);
    setParameterValue(params.nFilterRes, f.resonance);
    setParameterValue(params.nFilterTrack, (float) juce::jlimit(0, 3, (int) f.keyTrack));
    setParameterValue(params.nFilterDrive, (float) juce::jlimit(0, 3, (int) f.drive));
    setParameterValue(params.nFilterBright, f.bright != 0 ? 1.0f : 0.0f);
    setParameterValue(params.nFilterEnvAmt, f.envAmount);
    setParameterValue(params.nFilterEnvA, f.envAttack);
    setParameterValue(params.nFilterEnvD, f.envDecay);
    setParameterValue(params.nFilterEnvR, f.envRelease);
    setParameterValue(params.nFilterVel, f.velocity != 0 ? 1.0f : 0.0f);
}

void NordLayerBinder::setChannelNoteRange(int channel, int low, int high)
{
    if (!isValidChannel(channel))
        return;
    low = juce::jlimit(0, 127, low);
    high = juce::jlimit(low, 127, high);
    engine.getChannelRouting().setKeyRange(channel, low, high);
    engine.sendChangeMessage();
}
