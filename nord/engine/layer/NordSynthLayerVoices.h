#pragma once

#include "nord/engine/layer/NordLayerMorph.h"

#include <memory>

class NordSynthVoiceSet;
namespace tavreldaw::nord
{
struct NsmpPlaySettings;
}

// What a synth layer needs of its voices: the layer keeps the live settings and
// the morphs, and hands each rebuilt setting to this interface, which turns it
// into its own parameter record.
// Thread contract: prepare runs before the layer is published to the audio
// thread; everything else on the one thread that renders the layer. No
// allocation after prepare.
class NordSynthLayerVoices
{
public:
    virtual ~NordSynthLayerVoices() = default;

    virtual void prepare(double sampleRate, int blockSize) = 0;
    // The same voices again, not yet prepared (nothing sounding carried over),
    // for a layer made anew at another rate; none when they cannot be copied.
    // Off the audio thread.
    virtual std::unique_ptr<NordSynthLayerVoices> copyUnprepared() const { return {}; }
    // True when the voices hold a loaded sample file with at least one zone.
    virtual bool hasUsableSampleBank() const noexcept = 0;
    // The key zones of that sample file (0 without one).
    virtual int sampleZoneCount() const noexcept { return 0; }
    // A sample file's stored play settings laid on the voices' own parameter
    // record (before the layer plays, like prepare: the render reads that
    // record on every rebuild). Voices without such a record ignore it.
    virtual void applySampleBankBase(const tavreldaw::nord::NsmpPlaySettings&) noexcept {}
    virtual void setSettings(const NordLayerSettings& live, float voiceLevel, const NordMorphedSynthValues& morphed) noexcept = 0;
    virtual void setLinked(NordSynthLayerVoices* const* others, int count) noexcept = 0;
    // The voice set that linked layers share their voice budget with; none for
    // voices that cannot be linked. Asked on the audio thread every block, so
    // it is a plain virtual call rather than a type query.
    virtual NordSynthVoiceSet* linkableSet() noexcept { return nullptr; }

    virtual void noteOn(int note, float velocity, float gain) noexcept = 0;
    virtual void noteOff(int note) noexcept = 0;
    virtual void setSustain(bool on) noexcept = 0;
    virtual void setPitchBend(float bend) noexcept = 0; // -1..1, 0 when the program turns bend off
    virtual void setModWheel(float value) noexcept = 0;
    virtual void setAftertouch(float value) noexcept = 0;
    virtual void setControlPedal(float value) noexcept = 0;
    virtual void reset() noexcept = 0;
    virtual void releaseAll() noexcept = 0;
    // Adds n samples into the buffers (right may equal left or be null).
    virtual void render(float* left, float* right, int n) noexcept = 0;
    virtual int activeVoiceCount() const noexcept = 0;

    // The tempo phase (beats) at the next rendered sample and the beats per
    // sample (0: no clock), before each rendered stretch; and the restart of
    // the phase and the arpeggiator at a restart point of the clock.
    virtual void syncToHost(double, double) noexcept {}
    virtual void restartArpeggiator() noexcept {}
    // What the render workers weigh a layer by: the distinct notes sounding,
    // whether the arpeggiator runs, its mode and the keys its list holds.
    virtual int soundingNoteCount() const noexcept { return activeVoiceCount(); }
    virtual bool arpeggiatorOn() const noexcept { return false; }
    virtual int arpeggiatorMode() const noexcept { return 0; }
    virtual int arpeggiatorKeys() const noexcept { return 0; }
};
