/*
 * Plays a synth layer through a voice set it owns, keeping a base parameter record beside it.
 * Stored sample settings change that base for good, while each rebuild of the layer's settings
 * works on a fresh copy and hands the set a complete record. Rendering adds to the caller's
 * buffers and needs prepare to have sized the scratch buffers for the mono case.
 */
#include "nord/engine/layer/NordSynthSetLayerVoices.h"

#include "nord/engine/NordNsmpSampleBank.h"
#include "nord/engine/layer/NordProgramVoices.h"
#include "nord/engine/layer/NordStoredPlayFields.h"

#include <algorithm>

NordSynthSetLayerVoices::NordSynthSetLayerVoices(const NordSynthVoiceParameters& baseParameters,
                                                 std::shared_ptr<const NordSynthSampleBank> sampleBank)
    : base(baseParameters), bank(std::move(sampleBank))
{
}

void NordSynthSetLayerVoices::prepare(double sampleRate, int blockSize)
{
    set->prepare(sampleRate, blockSize);
    set->setSampleBank(bank);
    set->setParameters(base);
    // At least one sample long, so that the mono render's chunk loop can advance.
    scratchLeft.assign((size_t) std::max(1, blockSize), 0.0f);
    scratchRight.assign(scratchLeft.size(), 0.0f);
}

bool NordSynthSetLayerVoices::hasUsableSampleBank() const noexcept
{
    return bank != nullptr && bank->isLoaded() && bank->sampleCount() > 0;
}

// For an nsmp bank the zones are counted in the file itself; other banks report their sample
// count.
int NordSynthSetLayerVoices::sampleZoneCount() const noexcept
{
    if (!hasUsableSampleBank())
        return 0;
    if (const auto* nsmp = dynamic_cast<const tavreldaw::nord::NordNsmpSampleBank*>(bank.get()))
        return (int) nsmp->file().zones.size();
    return bank->sampleCount();
}

void NordSynthSetLayerVoices::applySampleBankBase(const tavreldaw::nord::NsmpPlaySettings& settings) noexcept
{
    if (!settings.present)
        return;
    // Written into the base rather than into the set alone, so that later rebuilds and
    // copyUnprepared start from these values too.
    tavreldaw::nord::applyStoredPlayFields(base, settings);
    base.ampVelocityMode = std::clamp(settings.velocityMode, 0, 3);
    // The file's vibrato runs per voice, not on the layer's shared LFO.
    if (settings.vibratoMode >= 1 && settings.vibratoMode <= 5)
        base.lfoShared = 0;
    // At once: a key struck in the layer's first block starts before the
    // render's first rebuild.
    set->setParameters(base);
}

void NordSynthSetLayerVoices::setSettings(const NordLayerSettings& live, float voiceLevel,
                                          const NordMorphedSynthValues& morphed) noexcept
{
    // Working on a copy keeps one rebuild's morphed values from leaking into the next.
    auto p = base;
    tavreldaw::nord::applySynthLayerSettings(p, live, voiceLevel, morphed);
    set->setParameters(p);
}

// Passes on the voice sets of at most three other layers. Null entries, this object itself and
// voices without a linkable set are skipped and take up no place.
void NordSynthSetLayerVoices::setLinked(NordSynthLayerVoices* const* others, int count) noexcept
{
    std::array<NordSynthVoiceSet*, 3> sets {};
    int n = 0;
    for (int i = 0; i < count && others != nullptr && n < (int) sets.size(); ++i)
        if (auto* o = others[i]; o != nullptr && o != this)
            if (auto* other = o->linkableSet())
                sets[(size_t) n++] = other;
    set->setLinkedSets(sets.data(), n);
}

void NordSynthSetLayerVoices::render(float* left, float* right, int n) noexcept
{
    if (left == nullptr || n <= 0)
        return;
    if (right != nullptr && right != left)
    {
        set->render(left, right, n);
        return;
    }
    // One buffer: the two sides rendered apart and mixed into it.
    const int chunk = (int) scratchLeft.size();
    if (chunk < 1)
        return;
    // A request longer than the scratch buffers is split: 1200 samples with a block of 512 render
    // as 512, 512 and 176. Both sides are cleared for each chunk, or the previous chunk's sound
    // would be mixed in again.
    for (int done = 0; done < n; done += chunk)
    {
        const int m = std::min(chunk, n - done);
        std::fill_n(scratchLeft.data(), m, 0.0f);
        std::fill_n(scratchRight.data(), m, 0.0f);
        set->render(scratchLeft.data(), scratchRight.data(), m);
        // Averaging keeps a centred sound at its level: 0.4 on both sides adds 0.4.
        for (int i = 0; i < m; ++i)
            left[done + i] += 0.5f * (scratchLeft[(size_t) i] + scratchRight[(size_t) i]);
    }
}
