#pragma once

#include "nord/engine/curves/NordSynthCurves.h"
#include "nord/engine/formats/NsmpBank.h"

#include <algorithm>
#include <iterator>

namespace tavreldaw::nord
{
// What a sample file's stored play settings set in a synth layer's record,
// its live settings and its voices' own parameters alike: the voice mode, the
// sample start, the vibrato mode when it is one of 1..5, and the held envelope
// of a stored release (the largest of the three, when above 0).
template <typename Record>
void applyStoredPlayFields(Record& record, const NsmpPlaySettings& settings) noexcept
{
    record.voiceMode = std::clamp(settings.voiceMode, 0, 2);
    record.sampleStartMode = 0;
    if (settings.vibratoMode >= 1 && settings.vibratoMode <= 5)
        record.vibratoMode = settings.vibratoMode;
    const int release = *std::max_element(std::begin(settings.release), std::end(settings.release));
    if (release > 0)
    {
        record.ampAttack = NordSynth::controlToAttackTime(0);
        record.ampDecay = 45.0f;
        record.ampSustain = 1.0f;
        record.ampRelease = NordSynth::controlToDecayTime(release);
        record.ampDecayInfinite = 1;
    }
}
} // namespace tavreldaw::nord
