#pragma once

#include "nord/engine/layer/NordLayerInstance.h"
#include "nord/engine/piano/SyntheticPianoBank.h"

#include <cmath>
#include <memory>
#include <vector>

// A piano layer on a synthetic bank, rendered offline in host blocks.
namespace nordlayertest
{
constexpr double kRate = 48000.0;
constexpr int kBlock = 256;

inline std::shared_ptr<SyntheticPianoBank> makeBank()
{
    auto bank = std::make_shared<SyntheticPianoBank>();
    bank->build();
    return bank;
}

inline double rmsOf(const std::vector<float>& x, size_t from, size_t count)
{
    double s = 0.0;
    size_t n = 0;
    for (size_t i = from; i < from + count && i < x.size(); ++i, ++n)
        s += (double) x[i] * x[i];
    return n > 0 ? std::sqrt(s / (double) n) : 0.0;
}

// Renders `blocks` blocks of the layer, appending to left and right.
inline void renderBlocks(tavreldaw::nord::NordLayerInstance& layer, std::vector<float>& left, std::vector<float>& right,
                         int blocks)
{
    for (int b = 0; b < blocks; ++b)
    {
        const size_t at = left.size();
        left.resize(at + kBlock, 0.0f);
        right.resize(at + kBlock, 0.0f);
        layer.render(left.data() + at, right.data() + at, kBlock);
    }
}
} // namespace nordlayertest

// Synth voices that play nothing and keep what the layer hands them, so the
// layer's settings and controller plumbing can be checked on their own.
class NordSilentSynthVoices final : public NordSynthLayerVoices
{
public:
    void prepare(double, int) override {}
    bool hasUsableSampleBank() const noexcept override { return false; }
    void setSettings(const NordLayerSettings& l, float level, const NordMorphedSynthValues& m) noexcept override
    {
        live = l;
        voiceLevel = level;
        morphed = m;
        ++settingsApplied;
    }
    void setLinked(NordSynthLayerVoices* const*, int count) noexcept override { linkedCount = count; }
    void noteOn(int, float, float) noexcept override {}
    void noteOff(int) noexcept override {}
    void setSustain(bool) noexcept override {}
    void setPitchBend(float b) noexcept override { bend = b; }
    void setModWheel(float v) noexcept override { modWheel = v; }
    void setAftertouch(float v) noexcept override { aftertouch = v; }
    void setControlPedal(float v) noexcept override { pedal = v; }
    void reset() noexcept override {}
    void releaseAll() noexcept override {}
    void render(float*, float*, int) noexcept override {}
    int activeVoiceCount() const noexcept override { return 0; }

    NordLayerSettings live;
    float voiceLevel = 1.0f;
    NordMorphedSynthValues morphed;
    int settingsApplied = 0, linkedCount = 0;
    float bend = 0.0f, modWheel = 0.0f, aftertouch = 0.0f, pedal = 0.0f;
};
