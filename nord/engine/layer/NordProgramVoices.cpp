#include "nord/engine/layer/NordProgramVoices.h"

#include "nord/engine/curves/NordSynthCurves.h"

#include <algorithm>

namespace tavreldaw::nord
{
NordPianoVoiceParameters buildPianoVoiceParameters(const Stage4PianoLayer& l) noexcept
{
    NordPianoVoiceParameters r;
    r.pianoType = std::clamp(l.pianoType, 0, 5);
    r.clavEqMode = std::clamp(l.clavEqMode, 0, 3);
    r.clavModel = std::clamp(l.timbre, 0, 15);
    r.touch = std::clamp(l.kbTouch, 0, 2);
    r.dynComp = std::clamp(l.dynComp, 0, 3);
    r.voicing = l.voicing;
    r.unison = std::clamp(l.unison, 0, 3);
    r.softRelease = l.softRelease != 0;
    r.stringRes = l.stringResonance != 0;
    r.stringResLevel = l.stringResonance != 0 ? 0.45f : 0.0f;
    r.pedalNoise = l.pedalNoise != 0;
    r.pedalEnabled = l.sustainPedalOn != 0;
    r.pitchBendEnabled = l.pitchBendOn != 0;
    r.octaveShift = std::clamp(l.octaveShift, -4, 4);
    r.level = NordSynth::controlToGain((float) l.level);
    return r;
}

NordSplitSettings programSplitSettings(const Stage4Program& p) noexcept
{
    NordSplitSettings s;
    s.enabled = p.splitOn;
    s.point1On = p.splitPointOn[0];
    s.point2On = p.splitPointOn[1];
    s.point3On = p.splitPointOn[2];
    s.point1 = p.splitPoint[0];
    s.point2 = p.splitPoint[1];
    s.point3 = p.splitPoint[2];
    s.fade1 = p.splitFade[0];
    s.fade2 = p.splitFade[1];
    s.fade3 = p.splitFade[2];
    return s;
}

std::unique_ptr<NordLayerInstance> createProgramPianoLayer(const Stage4Program& program, int layerIndex,
                                                           std::shared_ptr<const NordPianoBank> bank,
                                                           double sampleRate, int blockSize)
{
    if (layerIndex < 0 || layerIndex >= (int) program.piano.layers.size())
        return {};
    const auto& l = program.piano.layers[(size_t) layerIndex];
    auto layer = NordLayerInstance::createPiano(std::move(bank), buildPianoVoiceParameters(l), sampleRate, blockSize,
                                                program.name, {});
    if (layer == nullptr)
        return {};
    layer->setSplitMask(programSplitSettings(program), l.kbZone);
    layer->setMorphTargets(l.levelMorph, {}, {}, {});
    layer->markPending();
    return layer;
}
} // namespace tavreldaw::nord
