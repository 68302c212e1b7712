#pragma once

#include "nord/engine/layer/NordSynthLayerVoices.h"
#include "nord/engine/synth/NordSynthVoiceSet.h"

#include <array>
#include <memory>
#include <vector>

// A synth layer's voices on the synth voice set: the program's voice parameters
// are the base, and each setting the layer rebuilds (live settings, level and
// morphed values) is laid over them before the set takes the whole record.
// Thread contract: as NordSynthLayerVoices (prepare off the audio thread; the
// rest on the one thread that renders the layer; nothing allocates after prepare).
class NordSynthSetLayerVoices final : public NordSynthLayerVoices
{
public:
    explicit NordSynthSetLayerVoices(const NordSynthVoiceParameters& base,
                                     std::shared_ptr<const NordSynthSampleBank> bank = {});

    void prepare(double sampleRate, int blockSize) override;
    std::unique_ptr<NordSynthLayerVoices> copyUnprepared() const override
    {
        return std::make_unique<NordSynthSetLayerVoices>(base, bank);
    }
    bool hasUsableSampleBank() const noexcept override;
    int sampleZoneCount() const noexcept override;
    void applySampleBankBase(const tavreldaw::nord::NsmpPlaySettings& settings) noexcept override;
    void setSettings(const NordLayerSettings& live, float voiceLevel, const NordMorphedSynthValues& morphed) noexcept override;
    void setLinked(NordSynthLayerVoices* const* others, int count) noexcept override;
    NordSynthVoiceSet* linkableSet() noexcept override { return set.get(); }

    void noteOn(int note, float velocity, float gain) noexcept override { set->noteOn(note, velocity, gain); }
    void noteOff(int note) noexcept override { set->noteOff(note); }
    void setSustain(bool on) noexcept override { set->setSustain(on); }
    void setPitchBend(float bend) noexcept override { set->pitchBend = bend; }
    void setModWheel(float value) noexcept override { set->modWheel = value; }
    void setAftertouch(float value) noexcept override { set->aftertouch = value; }
    void setControlPedal(float) noexcept override {} // the voices have no pedal target of their own
    void reset() noexcept override { set->reset(); }
    void releaseAll() noexcept override { set->releaseAll(); }
    void render(float* left, float* right, int n) noexcept override;
    int activeVoiceCount() const noexcept override { return set->activeVoiceCount(); }
    void syncToHost(double position, double beatsPerSample) noexcept override { set->syncToHost(position, beatsPerSample); }
    void restartArpeggiator() noexcept override { set->restartArpeggiator(); }
    int soundingNoteCount() const noexcept override { return set->soundingNoteCount(); }
    bool arpeggiatorOn() const noexcept override { return set->getParameters().arpOn != 0; }
    int arpeggiatorMode() const noexcept override { return set->getParameters().arpMode; }
    int arpeggiatorKeys() const noexcept override { return set->heldNoteCount(); }

    const NordSynthVoiceParameters& parameters() const noexcept { return set->getParameters(); }

private:
    NordSynthVoiceParameters base;
    std::shared_ptr<const NordSynthSampleBank> bank;
    std::unique_ptr<NordSynthVoiceSet> set = std::make_unique<NordSynthVoiceSet>();
    std::vector<float> scratchLeft, scratchRight; // a mono render's two sides, sized by prepare
};
