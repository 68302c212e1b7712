/*
 * Plays the notes of a SoundFont bank. A note start finds the preset's zones that match key and
 * velocity and gives each one a pool voice (free, stolen or newly grown), filled from cached zone
 * values. Rendering takes the playing voices in groups through short control steps and adds them
 * to the output. Channel calls keep MIDI-like state and reach their voices by the channel number
 * stored in each voice. Per-key lists, a heap of releasing voices and a list ordered by start all
 * hold pool indices, so they must change together with the pool. Wheel moves wait until the next
 * render.
 */
#include "engine/sf2/SoundFontSynth.h"
#include "platform/RegularFileOpen.h"

#include "engine/sf2/detail/SoundFontVoiceKernel.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <unistd.h>
#include <limits>
#include <new>
#include <type_traits>

namespace tavrelsf2
{
namespace
{
using detail::Phase;
using detail::toPhase;
using detail::KernelLane;
using detail::renderLanes;
using detail::toPhaseStep;

// Modulation is brought up to date once per this many samples, about 1.45 ms at 44100 Hz; the last
// step of a render may be shorter.
constexpr int controlStep = 64;
// The bank keeps its samples as the file's 16-bit values; this turns them into -1..1.
constexpr float sampleScale = 1.0f / 32767.0f;

float dbToGain(float db)
{
    // Multiplying by 0.05 divides by 20, so -6 dB gives 10^-0.3, about 0.501. From -100 dB down
    // the result is true silence instead of a tiny remainder.
    return db <= -100.0f ? 0.0f : std::pow(10.0f, db * 0.05f);
}

float gainToDb(float gain)
{
    // 1e-5 is exactly -100 dB, so the floor joins the curve without a jump. It also keeps log10(0)
    // out: minus infinity would turn the difference channelSetVolume takes between two silent
    // settings into NaN.
    return gain <= 1e-5f ? -100.0f : 20.0f * std::log10(gain);
}

// Playback step per output sample; non-finite or absurd values (damaged pitch
// data) are limited so the position stays a usable number. Always inline: in a
// burst with bends every voice makes its step again at every render, and the
// call was a share of it.
__attribute__((always_inline)) inline double pitchStep(SoundFontPitchMemo& powers, double cents, double factor)
{
    const double step = powers.powerFor(cents) * factor;
    // The negated comparison sends NaN to 0 together with negative steps; a plain `step < 0.0`
    // would let NaN through to the position.
    if (!(step >= 0.0))
        return 0.0;
    return std::min(step, 1.0e6);
}

// exp2 is the power of two the library's pow gives (both within about half a
// unit in the last place) at a third of the cost: it runs for every voice at
// every control step while an envelope sweeps the cutoff.
double filterF(double cutoffCents, float rate)
{
    // Cutoff is in absolute cents, where 0 is 8.176 Hz: 6900 cents give 2^5.75 * 8.176, about 440
    // Hz, and the result is that frequency as a fraction of the rate. Above 13500 cents the 1.0
    // lies past the 0.499 limit makeLowPass tests, which switches the filter off.
    return cutoffCents > 13500.0 ? 1.0 : std::exp2(cutoffCents / 1200.0) * 8.176 / rate;
}

// Which modulators move a voice (SoundFontVoice::renderTraits). An LFO's step
// only changes its sign once set, so whether it is nought stays as made.
enum RenderTrait : uint8_t
{
    pitchMoves = 1,
    filterMoves = 2,
    gainMoves = 4,
    modEnvMoves = 8,
    modLfoMoves = 16,
    vibLfoMoves = 32,
    // Lies outside the six flag bits, so a finished set of traits can't be mistaken for one still
    // to be made.
    traitsUnmade = 0x80
};

// For a voice of zone `z` whose LFOs start as `modLfoStart` and `vibLfoStart`.
uint8_t renderTraitsOf(const SoundFontZone& z, const SoundFontVoice::Lfo& modLfoStart,
                       const SoundFontVoice::Lfo& vibLfoStart) noexcept
{
    const bool pitch = z.modLfoToPitch != 0 || z.modEnvToPitch != 0 || z.vibLfoToPitch != 0;
    const bool filter = z.modLfoToFilter != 0 || z.modEnvToFilter != 0;
    const bool gain = z.modLfoToVolume != 0;
    const bool modEnv = z.modEnvToPitch != 0 || z.modEnvToFilter != 0;
    // An LFO that has no step or feeds nothing need not be advanced. The target flags above don't
    // look at the step, because the LFO's level still enters those formulas even when it stands
    // still.
    const bool modLfo = modLfoStart.step != 0.0f && (z.modLfoToPitch != 0 || z.modLfoToFilter != 0 || gain);
    const bool vibLfo = vibLfoStart.step != 0.0f && z.vibLfoToPitch != 0;
    return static_cast<uint8_t>((pitch ? pitchMoves : 0) | (filter ? filterMoves : 0) | (gain ? gainMoves : 0)
                                | (modEnv ? modEnvMoves : 0) | (modLfo ? modLfoMoves : 0)
                                | (vibLfo ? vibLfoMoves : 0));
}

uint8_t renderTraitsFor(SoundFontVoice& v) noexcept
{
    // Voices filled by setupVoice arrive with their traits copied from the zone entry; this makes
    // them for a voice that still carries the mark.
    if ((v.renderTraits & traitsUnmade) != 0)
        v.renderTraits = renderTraitsOf(*v.zone, v.modLfo, v.vibLfo);
    return v.renderTraits;
}

// One voice's rendering through a block, a control step at a time: the
// modulated pitch, filter and gain, the envelopes and LFOs, and the position.
// Modulated values are turned into coefficients, steps and gains only when they
// moved: a modulator at rest (an envelope holding its sustain) costs no
// transcendental functions.
class VoiceRender
{
public:
    // Members are initialized in the order they are declared, so traits must stay declared before
    // step and gain, whose initializers ask it. Positions keep whole samples above 32 fraction
    // bits: an end at sample 1000 is 1000 * 2^32. A modulated step or gain starts as a placeholder
    // 0, and the NaN in stepCents and gainDb makes updateModulation replace it before the first
    // sample.
    VoiceRender(SoundFontVoice& voice, float rate, SoundFontLowPassMemo& memo, SoundFontPitchMemo& powers,
                SoundFontFactorMemo& factors, SoundFontGainMemo& gains) noexcept
        : v(voice), z(*voice.zone), lp(voice.lowPass), memo(memo), powers(powers), factors(factors), rate(rate),
          traits(renderTraitsFor(voice)),
          endPhase(Phase(z.end) << 32),
          phase(v.phase),
          step(dynamicPitch() ? 0 : heldStep(voice, powers)),
          gain(dynamicGain() ? 0.0f : heldGain(voice, gains))
    {}

    // Whether this step's samples go through the low-pass (known after beginStep).
    bool filtered() const noexcept { return lp.active; }

    // Brings the modulated values to the step's start and advances the
    // envelopes and LFOs by `count` samples; makes what the kernel needs for the
    // step in the lane it reads (a lane returned was copied into place again).
    void beginStep(int count, bool stereo, KernelLane& lane) noexcept
    {
        // Must run before the envelopes and LFOs advance, since it reads their levels as they
        // stand at the start of the step; the other way round all modulation would run one step
        // early.
        updateModulation();
        // Taken before the volume envelope moves. With gain 0.5 and a level falling from 1.0 to
        // 0.872 over 64 samples, amp is 0.5 and ampStep is (0.436 - 0.5) / 64 = -0.001 per sample,
        // so the level slides instead of jumping at each step.
        const float amp = gain * v.volEnv.level;
        v.volEnv.advance(count, rate, factors);
        // The envelope glides from where it stood to where the step leaves it.
        const float ampStep = (gain * v.volEnv.level - amp) / static_cast<float>(count);
        if ((traits & modEnvMoves) != 0)
            v.modEnv.advance(count, rate);
        if ((traits & modLfoMoves) != 0)
            v.modLfo.advance(count);
        if ((traits & vibLfoMoves) != 0)
            v.vibLfo.advance(count);

        // The kernel reads the voice's coefficients and moves its filter's
        // states on where they lie.
        lane.phase = phase;
        lane.step = step;
        lane.endPhase = endPhase;
        lane.loopStart = v.loopStart;
        lane.loopEnd = v.loopEnd;
        lane.filter = &lp;
        if (stereo)
        {
            // The 16-bit scale and the pan are folded into the lane's gains, so a raw sample of
            // 32767 comes out as amp * panLeft.
            lane.gainL = amp * sampleScale * v.panLeft;
            lane.gainR = amp * sampleScale * v.panRight;
            lane.rampL = ampStep * sampleScale * v.panLeft;
            lane.rampR = ampStep * sampleScale * v.panRight;
        }
        else
        {
            // Mono leaves the pan out altogether: a voice panned hard to one side keeps its full
            // level.
            lane.gainL = amp * sampleScale;
            lane.gainR = 0;
            lane.rampL = ampStep * sampleScale;
            lane.rampR = 0;
        }
    }

    // Takes the kernel's position back, and after the render's last step keeps
    // it for the next render (the filter's states are the voice's own already).
    // False once the voice is freed: its sample has ended, its envelope is
    // done, or it holds at a sustain level of nothing (only a release from
    // silence could follow).
    bool endStep(const KernelLane& lane, bool last) noexcept
    {
        phase = lane.phase;
        if (phase >= endPhase || v.volEnv.segment == SoundFontEnvelope::done
            || (v.volEnv.segment == SoundFontEnvelope::sustain && v.volEnv.level <= 0.0f))
        {
            // This only frees the voice itself. renderGroup must follow with voiceEnded, which
            // finds the voice's list through its key, so the key has to stay untouched here.
            v.presetIndex = -1;
            v.phase = detail::keptPhase(phase);
            return false;
        }
        if (last)
            v.phase = detail::keptPhase(phase);
        return true;
    }

private:
    // The step for a voice whose pitch no modulator moves. It is kept in the voice between renders
    // and made again only when the cents or the output factor differ from those it was made from,
    // as after a wheel move.
    static Phase heldStep(SoundFontVoice& v, SoundFontPitchMemo& powers) noexcept
    {
        if (!(v.pitchCents == v.stepMadeForCents && v.pitchOutputFactor == v.stepMadeForFactor))
        {
            v.stepMadeForCents = v.pitchCents;
            v.stepMadeForFactor = v.pitchOutputFactor;
            v.madeStep = toPhaseStep(pitchStep(powers, v.pitchCents, v.pitchOutputFactor));
        }
        return v.madeStep;
    }

    // The same scheme for a steady gain: channelSetVolume changes noteGainDb, and the comparison
    // here notices it at the next render.
    static float heldGain(SoundFontVoice& v, SoundFontGainMemo& gains) noexcept
    {
        if (!(v.noteGainDb == v.gainMadeForDb))
        {
            v.gainMadeForDb = v.noteGainDb;
            v.madeGain = gains.gainFor(v.noteGainDb);
        }
        return v.madeGain;
    }

    void updateModulation() noexcept
    {
        if (dynamicFilter())
        {
            // For example, a zone cutoff of 6000 cents with modEnvToFilter 2400 and the envelope
            // at 0.5 gives 7200 cents, one octave up.
            const double cutoff = z.filterCutoff + v.modLfo.level * z.modLfoToFilter + v.modEnv.level * z.modEnvToFilter;
            // Q isn't among the values compared. That works because setupVoice clears lp.made, so
            // a voice taken over by a new note makes its coefficients afresh even if cutoff and
            // rate happen to match.
            if (!lp.made || cutoff != lp.madeForCutoff || rate != lp.madeForRate)
            {
                lp.made = true;
                lp.madeForCutoff = cutoff;
                lp.madeForRate = rate;
                makeLowPass(cutoff);
            }
        }
        if (dynamicPitch())
        {
            // All three modulators add in cents to the voice's own pitch, and the sum is compared
            // with the last one, so the power of two is taken only when something moved.
            const double cents = v.pitchCents + v.modLfo.level * z.modLfoToPitch + v.vibLfo.level * z.vibLfoToPitch
                                 + v.modEnv.level * z.modEnvToPitch;
            if (!(cents == stepCents))
            {
                stepCents = cents;
                step = toPhaseStep(pitchStep(powers, cents, v.pitchOutputFactor));
            }
        }
        if (dynamicGain())
        {
            // modLfoToVolume counts tenths of a decibel: a value of 60 with the LFO at 0.5 adds 3
            // dB.
            const float db = v.noteGainDb + v.modLfo.level * z.modLfoToVolume * 0.1f;
            if (!(db == gainDb))
            {
                gainDb = db;
                gain = dbToGain(db);
            }
        }
    }

    // The coefficients for a modulated cutoff, from the memo when another voice
    // already made them for the same cutoff, rate and Q (an inactive filter
    // keeps its old coefficients either way).
    void makeLowPass(double cutoff) noexcept
    {
        // The slot may hold the entry of another cutoff, Q or rate, so the whole key is compared
        // before its values are used; a mismatch is simply overwritten below.
        auto& e = memo.slotFor(cutoff, lp.invQ);
        if (e.filled && e.cutoff == cutoff && e.invQ == lp.invQ && e.rate == rate)
        {
            lp.active = e.active;
            if (e.active)
            {
                lp.a0 = e.a0;
                lp.a1 = e.a1;
                lp.b1 = e.b1;
                lp.b2 = e.b2;
            }
            return;
        }
        const double f = filterF(cutoff, rate);
        // The limit sits just under half the sample rate, about 22006 Hz at 44100. At or above it
        // the voice skips the low-pass instead of running it with unusable coefficients.
        lp.active = f < 0.499;
        if (lp.active)
            lp.updateCoefficients(f);
        // For an inactive filter the coefficients stored here are whatever the voice had before;
        // the hit path above tests `active` before it copies them.
        e.filled = true;
        e.cutoff = cutoff;
        e.invQ = lp.invQ;
        e.rate = rate;
        e.active = lp.active;
        e.a0 = lp.a0;
        e.a1 = lp.a1;
        e.b1 = lp.b1;
        e.b2 = lp.b2;
    }

    SoundFontVoice& v;
    const SoundFontZone& z;
    SoundFontVoice::LowPass& lp;
    SoundFontLowPassMemo& memo;
    SoundFontPitchMemo& powers;
    SoundFontFactorMemo& factors;
    const float rate;
    // Asked bit by bit where it matters: six flags made from it cost six
    // stores in every voice's render.
    const uint8_t traits;
    bool dynamicPitch() const noexcept { return (traits & pitchMoves) != 0; }
    bool dynamicFilter() const noexcept { return (traits & filterMoves) != 0; }
    bool dynamicGain() const noexcept { return (traits & gainMoves) != 0; }
    const Phase endPhase;
    Phase phase, step;
    float gain;
    // What step and gain were last made from (NaN: nothing yet).
    double stepCents = std::numeric_limits<double>::quiet_NaN();
    float gainDb = std::numeric_limits<float>::quiet_NaN();
};

struct FileReader
{
    static uint32_t read(void* user, void* dst, uint32_t n)
    {
        // An element size of 1 makes fread return a count of bytes, so a short read reports what
        // it did deliver; with one element of n bytes it would report 0.
        return static_cast<uint32_t>(std::fread(dst, 1, n, static_cast<std::FILE*>(user)));
    }
    // Seeking past the end of a file still succeeds; the next read then delivers 0 bytes, which
    // counts as failure.
    static bool skip(void* user, uint32_t n) { return std::fseek(static_cast<std::FILE*>(user), long(n), SEEK_CUR) == 0; }
};

struct MemoryReader
{
    const uint8_t* data;
    size_t size;
    size_t pos;

    static uint32_t read(void* user, void* dst, uint32_t n)
    {
        auto* m = static_cast<MemoryReader*>(user);
        // pos never passes size, so the subtraction can't wrap; near the end the caller gets fewer
        // bytes than it asked for.
        const size_t count = std::min<size_t>(n, m->size - m->pos);
        // Empty input may come with a null data pointer, and memcpy must not be given one even for
        // zero bytes.
        if (count > 0)
            std::memcpy(dst, m->data + m->pos, count);
        m->pos += count;
        return static_cast<uint32_t>(count);
    }
    static bool skip(void* user, uint32_t n)
    {
        auto* m = static_cast<MemoryReader*>(user);
        // Comparing with what remains, instead of adding n to pos, leaves no sum to overflow. A
        // refused skip doesn't move the position.
        if (n > m->size - m->pos)
            return false;
        m->pos += n;
        return true;
    }
};
} // namespace

// ---------------------------------------------------------------- loading

std::unique_ptr<SoundFontSynth> SoundFontSynth::load(const SoundFontStream& stream, SoundFontLoadError* error)
{
    auto bank = SoundFontBank::read(stream, error);
    if (bank == nullptr)
        return nullptr;
    // Making the synthesizer allocates too (the object and its key index), so running out of
    // memory is still possible after the bank was read.
    try
    {
        auto synth = std::make_unique<SoundFontSynth>(std::move(bank));
        // A starting format only, so the synthesizer can render at once; a caller with another
        // rate or layout calls setOutput before its first note.
        synth->setOutput(stereoInterleaved, 44100, 0.0f);
        return synth;
    }
    catch (const std::bad_alloc&)
    {
        if (error != nullptr)
            *error = SoundFontLoadError::outOfMemory;
        return nullptr;
    }
}

std::unique_ptr<SoundFontSynth> SoundFontSynth::loadFile(const char* path, SoundFontLoadError* error)
{
    const int fd = tavrel::outside::openRegularDescriptor(path);
    std::FILE* f = fd >= 0 ? ::fdopen(fd, "rb") : nullptr;
    // When fdopen fails the descriptor still belongs to this function and must be closed by hand;
    // when it succeeds, fclose closes both.
    if (f == nullptr && fd >= 0)
        ::close(fd);
    if (f == nullptr)
    {
        if (error != nullptr)
            *error = SoundFontLoadError::notSoundFont;
        return nullptr;
    }
    SoundFontStream s { f, &FileReader::read, &FileReader::skip };
    // The length lets the bank reader refuse a chunk that claims more than the file has. If the
    // seek fails, totalSize stays 0, which means unknown. The position must be back at the start
    // before the load.
    if (std::fseek(f, 0, SEEK_END) == 0)
    {
        const long length = std::ftell(f);
        s.totalSize = length > 0 ? static_cast<uint64_t>(length) : 0;
        std::fseek(f, 0, SEEK_SET);
    }
    auto synth = load(s, error);
    // The file is needed only while the bank is read: samples and presets are then in memory, so
    // it closes whether or not the load worked.
    std::fclose(f);
    return synth;
}

std::unique_ptr<SoundFontSynth> SoundFontSynth::loadMemory(const void* data, size_t size, SoundFontLoadError* error)
{
    // A null pointer is treated as empty input whatever size says. The reader lives on the stack
    // and the stream points at it, so neither the stream nor the caller's buffer is used after the
    // call.
    MemoryReader m { static_cast<const uint8_t*>(data), data == nullptr ? 0 : size, 0 };
    SoundFontStream s { &m, &MemoryReader::read, &MemoryReader::skip, m.size };
    return load(s, error);
}

SoundFontSynth::SoundFontSynth(std::shared_ptr<SoundFontBank> bank)
    : bankData(std::move(bank)), fourLanes(detail::fourLanesAvailable())
{
    // -1 marks a key with no voices.
    std::fill(std::begin(keyHead), std::end(keyHead), -1);
    // Starts at 1 because velocity 0 would divide by zero. The table holds decibels to take away:
    // step 127 gives 0, step 64 about 5.95.
    for (int k = 1; k < 128; ++k)
        velocityStepDb[k] = velocityDbOf(static_cast<float>(k) / 127.0f);
    indexZonesByKey();
}

// For each large preset, writes keyCount + 1 offsets into keyZoneFrom; the zones holding key k are
// the keyZones entries from offset k up to offset k + 1. If key 60 is covered by zones 2 and 5,
// keyZones receives 2 and 5, and the offset for key 61 lies two further on. noteOn then looks only
// at those zones.
void SoundFontSynth::indexZonesByKey()
{
    const auto& presets = bankData->presets;
    for (size_t p = 0; p < presets.size(); ++p)
    {
        const auto& zones = presets[p].zones;
        if (zones.size() < minIndexedZones)
            continue;
        size_t entries = 0;
        // Counts one entry per key a zone spans: 60 to 72 gives 13. A reversed range matches no
        // key and adds nothing; without the test its negative difference would become a huge
        // size_t.
        for (const auto& z : zones)
            entries += z.keyLow <= z.keyHigh ? size_t(z.keyHigh - z.keyLow) + 1 : 0;
        // A preset too costly to index keeps noKeyIndex and noteOn walks all its zones instead.
        // The second limit keeps the offsets within 32 bits.
        if (entries > maxIndexEntries || keyZones.size() + entries > UINT32_MAX / 2)
            continue;
        // The table is made only when some preset needs it, so an empty table means that no preset
        // has an index; noteOn tests that before it reads an entry.
        if (presetKeyIndex.empty())
            presetKeyIndex.assign(presets.size(), noKeyIndex);
        presetKeyIndex[p] = static_cast<uint32_t>(keyZoneFrom.size());
        for (int k = 0; k < keyCount; ++k)
        {
            keyZoneFrom.push_back(static_cast<uint32_t>(keyZones.size()));
            // Walking the zones in their own order keeps that order in the index, so noteOn starts
            // voices in the same sequence as a full walk would, which decides which zones sound
            // when the voice limit stops the note.
            for (size_t i = 0; i < zones.size(); ++i)
                if (k >= zones[i].keyLow && k <= zones[i].keyHigh)
                    keyZones.push_back(static_cast<uint32_t>(i));
        }
        // The closing offset gives the last key an upper end as well.
        keyZoneFrom.push_back(static_cast<uint32_t>(keyZones.size()));
    }
}

// The copy shares the bank and takes over the output settings; sounding voices, channels and the
// voice limit stay behind.
std::unique_ptr<SoundFontSynth> SoundFontSynth::copy() const
{
    auto other = std::make_unique<SoundFontSynth>(bankData);
    other->outputMode = outputMode;
    other->outSampleRate = outSampleRate;
    other->globalGainDb = globalGainDb;
    return other;
}

void SoundFontSynth::close()
{
    // Everything that holds pool indices has to be emptied along with the pool, or a later walk
    // would index voices that are gone. The bank and output settings stay, so notes can be played
    // again.
    voices.clear();
    voices.shrink_to_fit();
    inUse = 0;
    firstFree = 0;
    std::fill(std::begin(keyHead), std::end(keyHead), -1);
    keyNext.clear();
    keyPrev.clear();
    releaseOrder.clear();
    releaseOrderValid = false;
    startOrder.clear();
    startFront = 0;
    // An empty start list correctly describes an empty pool, so it counts as valid; the release
    // heap is left to be rebuilt at the next steal.
    startOrderValid = true;
    channels.clear();
    channels.shrink_to_fit();
    voiceSetupHook = false;
    // With no limit, noteOn grows the pool as needed until setMaxVoices is called again.
    maxVoices = 0;
}

const char* SoundFontSynth::presetName(int index) const noexcept
{
    // The pointer goes straight into the bank's preset, so it is good only as long as the bank
    // exists.
    return index >= 0 && index < presetCount() ? bankData->presets[size_t(index)].name : nullptr;
}

int SoundFontSynth::findPresetIndex(int bank, int number) const noexcept
{
    // When two presets share bank and number, the first one wins.
    for (int i = 0; i < presetCount(); ++i)
    {
        const auto& p = bankData->presets[size_t(i)];
        if (p.bank == bank && p.presetNumber == number)
            return i;
    }
    return -1;
}

const char* SoundFontSynth::presetNameByNumber(int bank, int number) const noexcept
{
    return presetName(findPresetIndex(bank, number));
}

// ---------------------------------------------------------------- output

void SoundFontSynth::setOutput(OutputMode mode, int sampleRate, float gainDb)
{
    outputMode = mode;
    // Rates beyond any audio interface are limited so segment lengths stay integers.
    outSampleRate = sampleRate <= 0 ? 44100.0f : static_cast<float>(std::min(sampleRate, 1536000));
    globalGainDb = gainDb;
    releaseOrderValid = false; // release lengths are made at the rate
}

void SoundFontSynth::setVolume(float gain)
{
    // This is 20 * log10(gain) written through the reciprocal: 0.5 gives about -6.02 dB, and gains
    // from 100000 up are held at 100 dB. The value is read when a voice is set up, so notes
    // already sounding keep their level.
    globalGainDb = gain == 1.0f ? 0.0f : (1.0f / gain <= 1e-5f ? 100.0f : -20.0f * std::log10(1.0f / gain));
}

bool SoundFontSynth::setMaxVoices(int count)
{
    try
    {
        // The pool only grows: after 256, asking for 64 still leaves 256 voices, and the limit
        // follows the pool's size. Once a limit is set, noteOn steals voices instead of
        // allocating.
        if (count > static_cast<int>(voices.size()))
        {
            // The link arrays grow before the pool. If the second allocation fails they are merely
            // too long; the other way round, a voice could exist without links and be indexed past
            // their end.
            fitVoiceBookkeeping(size_t(count));
            voices.resize(size_t(count));
        }
        // Entries of voices stolen or ended stay until they reach the top: room
        // for several releases of every voice, so that a burst's releases seldom
        // fill the heap (which then is made again from the pool at a steal).
        releaseOrder.reserve(releaseEntriesPerVoice * voices.size());
        // Likewise the starts of voices stolen or ended until a scan drops them.
        startOrder.reserve(releaseEntriesPerVoice * voices.size());
    }
    catch (const std::bad_alloc&)
    {
        // The former limit stays in force, although the pool itself may already have grown.
        return false;
    }
    maxVoices = static_cast<int>(voices.size());
    return true;
}

void SoundFontSynth::reset()
{
    // A voice releasing with a release time of 0 is already in its quick ending and is left alone;
    // restarting it would only make it last longer.
    for (auto& v : used())
        if (v.isPlaying() && (v.volEnv.segment < SoundFontEnvelope::release || v.volEnv.params.release != 0.0f))
            endVoiceQuick(v);
    channels.clear();
    // Notes started after this are set up without a channel until a channel call makes one again.
    voiceSetupHook = false;
}

// ---------------------------------------------------------------- voices

void SoundFontSynth::releaseVoice(SoundFontVoice& v)
{
    // The envelopes must enter their release before noteReleaseStarted, which reads the segment
    // and the samples left.
    v.volEnv.startRelease(outSampleRate);
    v.modEnv.startRelease(outSampleRate);
    // Mode 2 loops only while the key is held. An empty loop, end equal to start, is also how
    // setupVoice writes a voice that has no loop.
    if (v.zone->loopMode == 2)
        v.loopEnd = v.loopStart; // play on to the end of the sample
    noteReleaseStarted(v);
}

const SoundFontSynth::QuickRelease& SoundFontSynth::quickReleaseNow() noexcept
{
    // The quick release depends on the sample rate alone, so it is made once and reused until the
    // rate changes.
    if (!(quickRelease.rate == outSampleRate))
    {
        // A volume envelope's release with no release time, as startRelease makes it.
        SoundFontEnvelope made;
        made.flags = SoundFontEnvelope::volume;
        made.level = 1;
        made.startRelease(outSampleRate);
        quickRelease.rate = outSampleRate;
        // 0 samples means that startRelease did not produce a release segment at this rate;
        // callers then run startRelease on each voice themselves.
        quickRelease.samples = made.segment == SoundFontEnvelope::release ? made.samplesLeft : 0;
        quickRelease.factor = made.slope;
    }
    return quickRelease;
}

void SoundFontSynth::endVoiceQuick(SoundFontVoice& v)
{
    // The zero does more than shorten the fade: reset and channelSoundsOffAll recognise a quick
    // ending by it, and releaseKeyOf and releaseElapsed count it as 0.01 s, 441 samples at 44100
    // Hz.
    v.volEnv.params.release = 0;
    v.modEnv.params.release = 0;
    const auto& quick = quickReleaseNow();
    if (quick.samples > 0)
    {
        v.volEnv.startReleaseOf(quick.samples, quick.factor);
        v.modEnv.startReleaseOf(quick.samples, quick.factor);
    }
    else
    {
        v.volEnv.startRelease(outSampleRate);
        v.modEnv.startRelease(outSampleRate);
    }
    noteReleaseStarted(v);
}

// ---------------------------------------------------------------- bookkeeping

void SoundFontSynth::fitVoiceBookkeeping(size_t count)
{
    // New places start unlinked. Callers run this before the pool itself grows, so each voice has
    // its places from the moment it exists.
    if (keyNext.size() < count)
    {
        keyNext.resize(count, -1);
        keyPrev.resize(count, -1);
    }
}

// Puts the voice at the front of its key's doubly linked list. With 3 at the head of key 60,
// linking 7 sets keyNext[7] = 3, keyPrev[3] = 7 and the head to 7. The voice must carry its new
// key already and must not be in a list.
void SoundFontSynth::linkVoice(size_t index) noexcept
{
    const auto k = static_cast<size_t>(voices[index].key);
    const auto i = static_cast<int32_t>(index);
    keyPrev[index] = -1;
    keyNext[index] = keyHead[k];
    if (keyHead[k] >= 0)
        keyPrev[size_t(keyHead[k])] = i;
    keyHead[k] = i;
}

// A voice at the front is removed by moving its key's head, so this has to run before setupVoice
// writes a new key into the voice; otherwise the wrong list would be cut.
void SoundFontSynth::unlinkVoice(size_t index) noexcept
{
    const auto k = static_cast<size_t>(voices[index].key);
    const int32_t prev = keyPrev[index], next = keyNext[index];
    if (prev >= 0)
        keyNext[size_t(prev)] = next;
    else
        keyHead[k] = next;
    if (next >= 0)
        keyPrev[size_t(next)] = prev;
}

void SoundFontSynth::voiceEnded(const SoundFontVoice& v) noexcept
{
    // A voice that doesn't lie in the pool has neither an index nor a list entry, so there is
    // nothing to undo for it.
    if (&v < voices.data() || &v >= voices.data() + voices.size())
        return;
    const auto index = static_cast<size_t>(&v - voices.data());
    unlinkVoice(index);
    // No place below firstFree is free; that lets noteOn begin its search there, and a voice that
    // ends lower down must pull the mark back.
    firstFree = std::min(firstFree, index);
}

// Samples since the release began: a release of 0.5 s at 44100 Hz is 22050 samples, so with 20000
// left the answer is 2050.
double SoundFontSynth::releaseElapsed(const SoundFontVoice& v) const noexcept
{
    const float rel = v.volEnv.params.release <= 0.0f ? 0.01f : v.volEnv.params.release;
    return double(rel) * outSampleRate - v.volEnv.samplesLeft;
}

// Inline: every release a steal may take goes through it.
inline bool SoundFontSynth::releaseKeyOf(const SoundFontVoice& v, ReleaseKey& key) const noexcept
{
    const float rel = v.volEnv.params.release <= 0.0f ? 0.01f : v.volEnv.params.release;
    const double length = double(rel) * outSampleRate;
    // A release lasts a sample at least (length >= 1), so its whole samples are
    // at least half of it and the fraction is exact.
    if (!(length >= 1.0 && length < 0x1p62))
        return false;
    const auto whole = static_cast<int64_t>(length);
    // Subtracting the clock keeps the key constant while the voice plays on, because each render
    // lowers samplesLeft and raises releaseClock by the same count. With 22050 samples, all left,
    // at clock 1000 the key is -1000; after 500 more it is 22050 - 21550 - 1500, again -1000. That
    // is why entries can stay in the heap without being updated.
    key.whole = whole - v.volEnv.samplesLeft - releaseClock;
    key.frac = length - static_cast<double>(whole);
    return true;
}

namespace
{
// A heap's order for stealing: its top is the longest releasing voice, the
// lower place among equals.
struct StolenAfter
{
    // The fraction lies in [0, 1): whole samples first, then the fraction, is
    // the order of the released time itself.
    template <class Entry>
    bool operator()(const Entry& a, const Entry& b) const noexcept
    {
        // A voice released at clock 1000 has a key near -1000 and one released at 1500 near -1500,
        // so the larger key is the earlier release and rises to the top.
        if (a.key.whole != b.key.whole)
            return a.key.whole < b.key.whole;
        return a.key.frac < b.key.frac || (a.key.frac == b.key.frac && a.index > b.index);
    }
};
} // namespace

void SoundFontSynth::noteReleaseStarted(const SoundFontVoice& v) noexcept
{
    // A stale heap will be rebuilt from the pool anyway, and an envelope that didn't enter a
    // release segment has nothing to enter in it.
    if (!releaseOrderValid || v.volEnv.segment != SoundFontEnvelope::release)
        return;
    ReleaseKey key {};
    if (releaseOrder.size() == releaseOrder.capacity() || !releaseKeyOf(v, key))
    {
        // Pushing into a full vector would allocate, which must not happen while notes are played;
        // giving up the heap costs one rebuild instead.
        releaseOrderValid = false; // made afresh at the next steal
        return;
    }
    // The entry holds an index and not a pointer, so it survives a pool that moves when it grows.
    // Older entries of the same voice may remain; findVoiceToSteal recognises them by their key.
    releaseOrder.push_back({ key, static_cast<int32_t>(&v - voices.data()) });
    std::push_heap(releaseOrder.begin(), releaseOrder.end(), StolenAfter());
}

void SoundFontSynth::setupVoiceFromChannel(SoundFontVoice& v, double outputFactor)
{
    auto& ch = channels[size_t(activeChannel)];
    v.channel = activeChannel;
    // Adds to the level setupVoice has just written, so it must run after that line.
    // channelSetVolume later changes the same sum by a difference.
    v.noteGainDb += ch.gainDb;
    v.calcPitchRatio(ch.pitchShift(), outSampleRate, outputFactor);
    // The offset is the channel's pan less 0.5, so a centred channel leaves the zone's own pan as
    // it is.
    v.setPan(v.zone->pan + ch.panOffset);
}

const SoundFontZoneMemo::Entry& SoundFontSynth::zoneSetup(const SoundFontZone& z) noexcept
{
    auto& e = zoneMemo.slotFor(z);
    // Entries are known by the zone's address, which works because the bank's zones stay where
    // they are once built. A change of rate makes the entry anew.
    if (e.zone == &z && e.rate == outSampleRate)
        return e;
    e.zone = &z;
    e.rate = outSampleRate;
    e.pitchOutputFactor = SoundFontVoice::outputFactorFor(z, outSampleRate);
    SoundFontVoice::LowPass lp;
    // filterQ counts tenths of a decibel, hence 200 in place of 20: a value of 60, 6 dB, gives 1 /
    // 10^0.3, about 0.501.
    lp.invQ = 1.0 / std::pow(10.0, z.filterQ / 200.0);
    lp.setup(filterF(z.filterCutoff, outSampleRate));
    e.invQ = lp.invQ;
    e.filterActive = lp.active;
    e.a0 = lp.a0;
    e.a1 = lp.a1;
    e.b1 = lp.b1;
    e.b2 = lp.b2;
    e.modLfo.setup(z.modLfoDelay, z.modLfoFreq, outSampleRate);
    e.vibLfo.setup(z.vibLfoDelay, z.vibLfoFreq, outSampleRate);
    // Needs both LFO starts, so it comes after their setup.
    e.renderTraits = renderTraitsOf(z, e.modLfo, e.vibLfo);
    // When startsAlike holds, one envelope made with key 0 and velocity 0 serves all notes of the
    // zone, and setupVoice only copies it with the note's velocity. Otherwise the entry's envelope
    // isn't filled and must not be used.
    e.volEnvKeyless = SoundFontEnvelope::startsAlike(z.volEnv, true);
    if (e.volEnvKeyless)
        e.volEnv.setup(z.volEnv, 0, 0, true, outSampleRate);
    e.modEnvAlike = SoundFontEnvelope::startsAlike(z.modEnv, false);
    if (e.modEnvAlike)
        e.modEnv.setup(z.modEnv, 0, 0, false, outSampleRate);
    return e;
}

float SoundFontSynth::velocityDbOf(float velocity) noexcept
{
    // The result is a loss, which setupVoice subtracts: velocity 1 gives 0 dB and 0.5 about 6.02
    // dB.
    return 1.0f / velocity <= 1e-5f ? -100.0f : 20.0f * std::log10(1.0f / velocity);
}

float SoundFontSynth::velocityGainDb(float velocity) noexcept
{
    if (velocity > 0.0f && velocity <= 1.0f)
    {
        // Rounds to the nearest 127th and then checks that it is exactly the velocity given, so
        // the table yields the same value as the formula. A tiny velocity rounds to step 0, fails
        // the check and never reads that unfilled place.
        const int step = static_cast<int>(velocity * 127.0f + 0.5f);
        if (static_cast<float>(step) / 127.0f == velocity)
            return velocityStepDb[step];
    }
    uint32_t bits = 0;
    // Other velocities go through a small cache with one place per hash value. It is keyed by the
    // float's bits, so a hit means the very same number.
    std::memcpy(&bits, &velocity, sizeof bits);
    static_assert((velocitySlots & (velocitySlots - 1)) == 0, "the hash's top bits pick the place");
    auto& e = velocityDb[((bits * 0x9E3779B9u) >> 23) & (velocitySlots - 1)];
    // Bits of 0 are never taken as a hit, so an entry that still holds nought can't pass for a
    // stored result.
    if (e.bits != bits || bits == 0)
    {
        e.bits = bits;
        e.db = velocityDbOf(velocity);
    }
    return e.db;
}

// Turns a pool place into a voice playing one zone. A stolen voice must be out of its old key list
// before this call, since the key is overwritten, and linkVoice and noteVoiceStarted must come
// after it, since they read the new key and stamp.
void SoundFontSynth::setupVoice(SoundFontVoice& v, int presetIndex, const SoundFontZone& z, int key, float velocity,
                                uint32_t stamp)
{
    v.zone = &z;
    v.presetIndex = presetIndex;
    v.key = key;
    v.startStamp = stamp;
    v.pedalHeld = false;
    v.channel = -1;
    // With a global gain of 0 dB, an attenuation of 6 and velocity 0.5 the voice starts at about
    // -12.02 dB.
    v.noteGainDb = globalGainDb - z.attenuation - velocityGainDb(velocity);
    const auto& made = zoneSetup(z);

    // Once a channel has been made, a direct noteOn also takes its gain, pitch and pan from
    // activeChannel, which channelNoteOn sets.
    if (voiceSetupHook && activeChannel >= 0 && activeChannel < static_cast<int>(channels.size()))
        setupVoiceFromChannel(v, made.pitchOutputFactor);
    else
    {
        v.calcPitchRatio(0.0f, outSampleRate, made.pitchOutputFactor);
        v.setPan(z.pan);
    }

    v.phase = toPhase(z.start);
    // A loop with no length, or with its ends reversed, is dropped and the sample plays through
    // once.
    if (z.loopMode != 0 && z.loopStart < z.loopEnd)
    {
        v.loopStart = z.loopStart;
        v.loopEnd = z.loopEnd;
    }
    else
        v.loopStart = v.loopEnd = 0;

    // Truncated, not rounded, just as noteOn does when it picks zones by velocity: 0.5 becomes 63.
    const int u = static_cast<int>(velocity * 127.0f);
    if (made.volEnvKeyless)
        v.volEnv.startAs(made.volEnv, u);
    else
        v.volEnv.setup(z.volEnv, key, u, true, outSampleRate);
    if (made.modEnvAlike)
        v.modEnv.startAs(made.modEnv, u);
    else
        v.modEnv.setup(z.modEnv, key, u, false, outSampleRate);

    auto& lp = v.lowPass;
    lp.invQ = made.invQ;
    // The filter's memory still belongs to the place's previous note and would leak into the start
    // of this one.
    lp.z1 = lp.z2 = 0;
    lp.made = false;
    lp.active = made.filterActive;
    if (lp.active)
    {
        lp.a0 = made.a0;
        lp.a1 = made.a1;
        lp.b1 = made.b1;
        lp.b2 = made.b2;
    }

    v.modLfo = made.modLfo;
    v.vibLfo = made.vibLfo;
    v.renderTraits = made.renderTraits; // the LFOs are the entry's
}

// Returns -1 when the only voices left belong to the note being started. Nothing here allocates:
// each ordered list is rebuilt only if its capacity already covers all voices in use, and
// otherwise a plain walk of the pool finds the same voice.
int SoundFontSynth::findVoiceToSteal(uint32_t currentStamp)
{
    // First the voice that has been releasing longest.
    if (!releaseOrderValid && releaseOrder.capacity() >= inUse)
    {
        releaseOrder.clear();
        bool counted = true;
        for (size_t i = 0; counted && i < inUse; ++i)
        {
            const auto& v = voices[i];
            ReleaseKey key {};
            if (v.isPlaying() && v.volEnv.segment == SoundFontEnvelope::release)
            {
                // A release too short or too long for an exact key stops the rebuild; the heap
                // then stays invalid and the walk below compares elapsed times instead.
                counted = releaseKeyOf(v, key);
                releaseOrder.push_back({ key, static_cast<int32_t>(i) });
            }
        }
        if (counted)
        {
            std::make_heap(releaseOrder.begin(), releaseOrder.end(), StolenAfter());
            releaseOrderValid = true;
        }
    }
    if (releaseOrderValid)
    {
        // Entries are checked only when they reach the top. Recomputing the key exposes those
        // whose voice has ended, plays another note or began a new release, and they are dropped.
        // The chosen entry is left in place; it no longer matches once its voice plays the new
        // note.
        while (!releaseOrder.empty())
        {
            const auto& e = releaseOrder.front();
            const auto& v = voices[size_t(e.index)];
            ReleaseKey key {};
            if (v.isPlaying() && v.volEnv.segment == SoundFontEnvelope::release && releaseKeyOf(v, key)
                && key == e.key)
                return e.index;
            std::pop_heap(releaseOrder.begin(), releaseOrder.end(), StolenAfter());
            releaseOrder.pop_back();
        }
    }
    else
    {
        int best = -1;
        double bestElapsed = 0;
        for (size_t i = 0; i < inUse; ++i)
        {
            const auto& v = voices[i];
            if (!v.isPlaying() || v.volEnv.segment != SoundFontEnvelope::release)
                continue;
            const double elapsed = releaseElapsed(v);
            // Only a strictly longer release replaces the best so far, so equals go to the lowest
            // place, as in the heap.
            if (best < 0 || elapsed > bestElapsed)
            {
                best = static_cast<int>(i);
                bestElapsed = elapsed;
            }
        }
        if (best >= 0)
            return best;
    }
    // Then the oldest pedal-held voice, then the oldest voice of an earlier note.
    if (startOrderValid || startOrder.capacity() >= inUse)
        return oldestByStart(currentStamp);
    // (The stamps found so far kept at hand: a burst that fills the pool with
    // held keys walks it at every steal.)
    int held = -1, any = -1;
    uint32_t heldStamp = 0, anyStamp = 0;
    for (size_t i = 0; i < inUse; ++i)
    {
        const auto& v = voices[i];
        const uint32_t stamp = v.startStamp;
        // Voices of the note being started are passed over, so a note with many layers doesn't
        // steal from itself.
        if (!v.isPlaying() || stamp == currentStamp)
            continue;
        if (v.pedalHeld && (held < 0 || stamp < heldStamp))
        {
            held = static_cast<int>(i);
            heldStamp = stamp;
        }
        if (any < 0 || stamp < anyStamp)
        {
            any = static_cast<int>(i);
            anyStamp = stamp;
        }
    }
    // A pedal-held voice goes first even when some other voice is older: its key has already been
    // let go.
    return held >= 0 ? held : any;
}

void SoundFontSynth::noteVoiceStarted(size_t index) noexcept
{
    if (!startOrderValid)
        return;
    // Stamps grow with each note start, so appending keeps the list sorted. A stamp below the last
    // one can only mean that the 32-bit counter went past 4294967295 to 0, and the order is no
    // longer usable.
    const uint32_t stamp = voices[index].startStamp;
    if (startFront < startOrder.size() && stamp < startOrder.back().stamp)
    {
        startOrderValid = false; // the stamps wrapped round
        return;
    }
    // Entries of ended or reused voices at the front are skipped by moving an index, which saves
    // shifting the whole list; when none is left, the list starts again from its beginning.
    while (startFront < startOrder.size() && !startLive(startOrder[startFront]))
        ++startFront;
    if (startFront == startOrder.size())
    {
        startOrder.clear();
        startFront = 0;
    }
    if (startOrder.size() == startOrder.capacity())
    {
        // Room again without the entries of voices that have gone.
        size_t kept = 0;
        for (size_t i = startFront; i < startOrder.size(); ++i)
            if (startLive(startOrder[i]))
                startOrder[kept++] = startOrder[i];
        startOrder.resize(kept);
        startFront = 0;
        // Still full after the dead entries were removed: the list is given up until a steal
        // rebuilds it, because push_back would allocate.
        if (startOrder.size() == startOrder.capacity())
        {
            startOrderValid = false;
            return;
        }
    }
    startOrder.push_back({ stamp, static_cast<int32_t>(index) });
}

int SoundFontSynth::oldestByStart(uint32_t currentStamp) noexcept
{
    if (!startOrderValid)
    {
        // The pushes fit without allocating, because findVoiceToSteal comes here with an invalid
        // list only when its capacity covers all voices in use.
        startOrder.clear();
        startFront = 0;
        for (size_t i = 0; i < inUse; ++i)
            if (voices[i].isPlaying())
                startOrder.push_back({ voices[i].startStamp, static_cast<int32_t>(i) });
        std::sort(startOrder.begin(), startOrder.end(), [](const StartEntry& a, const StartEntry& b) {
            return a.stamp < b.stamp;
        });
        startOrderValid = true;
    }
    // The first live entry of an earlier note gives the oldest stamp, the first
    // pedal-held one the oldest held stamp; among the entries of that stamp
    // the lowest place is taken, as the walk in the pool's order took it. The
    // scan keeps the live entries it passes, in their order.
    int held = -1, any = -1;
    uint32_t heldStamp = 0, anyStamp = 0;
    const size_t size = startOrder.size();
    size_t kept = startFront, i = startFront;
    for (; i < size; ++i)
    {
        const StartEntry e = startOrder[i];
        // The list is sorted, so past the oldest held stamp no entry can win. With (stamp 5, place
        // 9), (5, 2), (6, 4 held) and (7, 1), `any` goes from 9 to 2, `held` becomes 4, the scan
        // stops at stamp 7 and the answer is 4.
        if (held >= 0 && e.stamp != heldStamp)
            break;
        if (!startLive(e))
            continue;
        // kept never runs ahead of i, so this overwrites only entries already read. The current
        // note's entries are kept as well, though they are no candidates now.
        startOrder[kept++] = e;
        if (e.stamp == currentStamp)
            continue;
        if (any < 0)
        {
            any = e.index;
            anyStamp = e.stamp;
        }
        else if (e.stamp == anyStamp && e.index < any)
            any = e.index;
        if (voices[size_t(e.index)].pedalHeld)
        {
            if (held < 0)
            {
                held = e.index;
                heldStamp = e.stamp;
            }
            else if (e.index < held)
                held = e.index;
        }
    }
    // Closes the gap left by dropped entries: with size 10, i at 6 and kept at 4, the last four
    // entries move to places 4 to 7 and the size becomes 8.
    if (kept < i)
    {
        std::copy(startOrder.begin() + ptrdiff_t(i), startOrder.end(), startOrder.begin() + ptrdiff_t(kept));
        startOrder.resize(kept + (size - i));
    }
    return held >= 0 ? held : any;
}

bool SoundFontSynth::noteOn(int presetIndex, int key, float velocity)
{
    // A preset that doesn't exist plays nothing and still returns true; false is reserved for a
    // failed allocation.
    if (presetIndex < 0 || presetIndex >= presetCount())
        return true;
    if (velocity <= 0.0f)
    {
        noteOff(presetIndex, key);
        return true;
    }
    // All voices of this start share one stamp. That is how a note off finds the layers that
    // belong together and how stealing spares them.
    const uint32_t stamp = noteOnCounter++;
    const int u = static_cast<int>(velocity * 127.0f);
    const auto& preset = bankData->presets[size_t(presetIndex)];
    int matched = 0;
    enum Next
    {
        goOn,
        stop,
        failed
    };
    auto start = [&](const SoundFontZone& z) -> Next {
        // Both ranges include their ends, and the velocity is compared as a whole number from the
        // truncation above.
        if (key < z.keyLow || key > z.keyHigh || u < z.velLow || u > z.velHigh)
            return goOn;
        ++matched;
        // A note can't sound more zones than the pool has voices: with a limit of 16, the 17th
        // matching zone ends the start.
        if (maxVoices > 0 && matched > maxVoices)
            return stop;

        int found = -1;
        if (z.exclusiveClass != 0)
        {
            // Sounding voices of the same preset and class are cut with the quick release, as when
            // a closed hi-hat silences an open one. The whole range has to be visited for that, so
            // the first free place is noted on the way; the voices being cut are still busy with
            // their fade.
            for (size_t i = 0; i < inUse; ++i)
            {
                auto& v = voices[i];
                if (!v.isPlaying())
                {
                    if (found < 0)
                        found = static_cast<int>(i);
                }
                else if (v.presetIndex == presetIndex && v.zone->exclusiveClass == z.exclusiveClass)
                    endVoiceQuick(v);
            }
        }
        else
        {
            // Moves the mark up past busy places and stores it, so the next search doesn't pass
            // over them again.
            size_t i = firstFree;
            while (i < inUse && voices[i].isPlaying())
                ++i;
            firstFree = i;
            if (i < inUse)
                found = static_cast<int>(i);
        }
        // Past the mark every voice is free.
        if (found < 0 && inUse < voices.size())
            found = static_cast<int>(inUse);

        if (found < 0 && maxVoices > 0)
        {
            found = findVoiceToSteal(stamp);
            // Only this zone is left out; the note's remaining zones still get their turn.
            if (found < 0)
                return goOn;
        }
        else if (found < 0)
        {
            try
            {
                found = static_cast<int>(voices.size());
                // Links first, then the pool, for the same reason as in setMaxVoices. This growth
                // happens only while no voice limit is set.
                fitVoiceBookkeeping(voices.size() + 4);
                voices.resize(voices.size() + 4);
            }
            catch (const std::bad_alloc&)
            {
                // Voices already started for this note go on sounding.
                return failed;
            }
        }
        // Taken only now, because growing the pool above may have moved the voices.
        auto& v = voices[size_t(found)];
        if (v.isPlaying())
            unlinkVoice(size_t(found)); // stolen
        setupVoice(v, presetIndex, z, key, velocity, stamp);
        // linkVoice reads the key and noteVoiceStarted the stamp, both written by setupVoice just
        // before.
        linkVoice(size_t(found));
        noteVoiceStarted(size_t(found));
        if (size_t(found) == firstFree)
            ++firstFree;
        // Raises the mark behind which the pool is known to be free; renderAllVoices lowers it
        // again.
        inUse = std::max(inUse, size_t(found) + 1);
        return goOn;
    };
    // The zones whose key range holds the key, in the preset's order, when the
    // preset has its index; otherwise all of them (the others match nothing).
    const uint32_t indexAt = presetKeyIndex.empty() ? noKeyIndex : presetKeyIndex[size_t(presetIndex)];
    if (indexAt != noKeyIndex)
    {
        if (key < 0 || key >= keyCount)
            return true;
        // Two neighbouring offsets bound the key's part of keyZones; equal offsets mean that no
        // zone holds the key.
        const uint32_t from = keyZoneFrom[indexAt + uint32_t(key)], to = keyZoneFrom[indexAt + uint32_t(key) + 1];
        for (uint32_t j = from; j < to; ++j)
        {
            const Next next = start(preset.zones[keyZones[j]]);
            if (next == stop)
                break;
            if (next == failed)
                return false;
        }
        return true;
    }
    for (const auto& z : preset.zones)
    {
        const Next next = start(z);
        if (next == stop)
            break;
        if (next == failed)
            return false;
    }
    return true;
}

bool SoundFontSynth::noteOnByNumber(int bank, int number, int key, float velocity)
{
    // Here an unknown preset does give false, just like a failed allocation.
    const int index = findPresetIndex(bank, number);
    return index >= 0 && noteOn(index, key, velocity);
}

void SoundFontSynth::noteOff(int presetIndex, int key)
{
    if (presetIndex < 0 || presetIndex >= presetCount() || key < 0 || key >= keyCount)
        return;
    // Ends one start of the key, the oldest still held, in two passes: the first finds its stamp,
    // the second releases all voices that carry it. If key 60 was struck twice with three layers
    // each, the first note off ends the three older voices and the next one the other three.
    SoundFontVoice* first = nullptr;
    for (int32_t i = keyHead[key]; i >= 0; i = keyNext[size_t(i)])
    {
        auto& v = voices[size_t(i)];
        if (v.presetIndex == presetIndex && v.volEnv.segment < SoundFontEnvelope::release
            && (first == nullptr || v.startStamp < first->startStamp))
            first = &v;
    }
    if (first == nullptr)
        return;
    const uint32_t stamp = first->startStamp;
    // Releasing while walking is fine, because a releasing voice stays in its key's list until its
    // render ends.
    for (int32_t i = keyHead[key]; i >= 0; i = keyNext[size_t(i)])
    {
        auto& v = voices[size_t(i)];
        if (v.presetIndex == presetIndex && v.volEnv.segment < SoundFontEnvelope::release && v.startStamp == stamp)
            releaseVoice(v);
    }
}

bool SoundFontSynth::noteOffByNumber(int bank, int number, int key)
{
    const int index = findPresetIndex(bank, number);
    if (index < 0)
        return false;
    noteOff(index, key);
    return true;
}

// Pedal-held voices are let go too; the pedal isn't asked.
void SoundFontSynth::noteOffAll()
{
    for (auto& v : used())
        if (v.isPlaying() && v.volEnv.segment < SoundFontEnvelope::release)
            releaseVoice(v);
}

int SoundFontSynth::activeVoiceCount() const noexcept
{
    // Voices in their release still count.
    int n = 0;
    for (const auto& v : used())
        n += v.isPlaying() ? 1 : 0;
    return n;
}

// ---------------------------------------------------------------- rendering

void SoundFontSynth::renderVoice(SoundFontVoice& voice, float* out, int samples)
{
    SoundFontVoice* group[1] = { &voice };
    renderVoices(group, 1, out, samples);
}

void SoundFontSynth::renderVoices(SoundFontVoice* const* group, int size, float* out, int numSamples)
{
    // The heap's keys assume that the samples left in every release fall in step with
    // releaseClock. Here only the given voices move and the clock doesn't, so the heap must be
    // rebuilt.
    releaseOrderValid = false; // the other voices' releases stand still
    renderGroup(group, size, out, numSamples);
}

void SoundFontSynth::renderGroup(SoundFontVoice* const* group, int size, float* out, int numSamples)
{
    const int16_t* input = bankData->samples.data();
    float* outL = out;
    // For 256 samples the right channel starts at out[256] when the channels lie one after the
    // other and at out[1] when they alternate; in mono it is null, and that null selects the mono
    // path below.
    float* outR = outputMode == stereoUnweaved ? out + numSamples : (outputMode == stereoInterleaved ? out + 1 : nullptr);
    const int stride = outputMode == stereoInterleaved ? 2 : 1;
    const bool stereo = outR != nullptr;

    // Has to come before the VoiceRender objects are built, since their constructor fixes an
    // unmodulated voice's step from its pitch.
    if (pitchMovesPending)
        applyPendingPitchMoves();
    size = std::clamp(size, 0, maxVoiceGroup);
    // The group's renders are made in place in storage left as it is: an array
    // of optionals was cleared whole at every call, a cost of its own in every
    // group of every block.
    union RenderSlot
    {
        RenderSlot() noexcept {}
        VoiceRender render;
    };
    static_assert(std::is_trivially_destructible_v<VoiceRender>, "the slots are never destroyed");
    RenderSlot slots[maxVoiceGroup];
    VoiceRender* renders[maxVoiceGroup];
    bool playing[maxVoiceGroup] = {};
    int left = size;
    for (int i = 0; i < size; ++i)
    {
        // Built once per call, so position, step and gain carry over from one control step to the
        // next inside these objects.
        renders[i] = new (&slots[i].render) VoiceRender(*group[i], outSampleRate, lowPassMemo, pitchMemo, factorMemo, gainMemo);
        playing[i] = true;
    }

    // 150 samples are taken as 64, 64 and 22. The loop stops early once all voices of the group
    // have ended.
    for (int offset = 0; offset < numSamples && left > 0; offset += controlStep)
    {
        const int count = std::min(controlStep, numSamples - offset);
        // Only the playing voices' lanes are made and read (no clearing of the
        // rest at every step).
        KernelLane lanes[maxVoiceGroup];
        // All voices start the step before any run is formed, because filtered() is settled only
        // by beginStep.
        for (int i = 0; i < size; ++i)
            if (playing[i])
                renders[i]->beginStep(count, stereo, lanes[i]);
        // Runs of neighbouring voices that are alike in filtering go through
        // the kernel side by side; it adds them in their order into each output
        // sample, as rendering them one after another would.
        for (int i = 0; i < size;)
        {
            if (!playing[i])
            {
                ++i;
                continue;
            }
            const bool filtered = renders[i]->filtered();
            int n = 1;
            // A run ends at a voice that has finished or whose filter state differs, since the
            // kernel takes neighbouring lanes with one setting. Filter states on, on, off give a
            // run of two and then one of one.
            while (i + n < size && playing[i + n] && renders[i + n]->filtered() == filtered)
                ++n;
            renderLaneRun(input, lanes + i, n, count, filtered, outL + ptrdiff_t(offset) * stride,
                          stereo ? outR + ptrdiff_t(offset) * stride : nullptr, stride);
            i += n;
        }
        const bool last = offset + count >= numSamples;
        for (int i = 0; i < size; ++i)
            if (playing[i] && !renders[i]->endStep(lanes[i], last))
            {
                // Clearing the flag keeps the later steps away from the voice; voiceEnded then
                // takes it out of its key list and offers its place to the next note.
                playing[i] = false;
                --left;
                voiceEnded(*group[i]);
            }
    }
}

// Always inline in the group's render: a call with eight arguments for every
// run of lanes was a good part of a short render's cost per voice.
__attribute__((always_inline)) inline void SoundFontSynth::renderLaneRun(const int16_t* input, KernelLane* lanes,
                                                                         int n, int count, bool filtered, float* outL,
                                                                         float* outR, int stride) const noexcept
{
    // Seven voices go as 4, 2 and 1, or as 2, 2, 2 and 1 without the four-lane kernel. Both loops
    // move `lanes` on, so the voices keep their order.
    if (fourLanes)
        for (; n >= 4; n -= 4, lanes += 4)
            detail::renderFourLanes(input, lanes, count, filtered, outL, outR, stride);
    for (; n >= 2; n -= 2, lanes += 2)
        renderLanes<2>(input, lanes, count, filtered, outL, outR, stride);
    if (n == 1)
        renderLanes<1>(input, lanes, count, filtered, outL, outR, stride);
}

void SoundFontSynth::renderAllVoices(float* out, int samples)
{
    // renderGroup repeats this check for calls that arrive through renderVoices. Doing it here
    // also clears the waiting moves when no voice is playing.
    if (pitchMovesPending)
        applyPendingPitchMoves();
    // Voices go in groups, in the pool's order: each output sample still sums
    // them in that order. The kernel takes a group's runs four or two lanes at
    // a time, whatever the group's size.
    const int groupSize = maxVoiceGroup;
    SoundFontVoice* group[maxVoiceGroup];
    int size = 0;
    for (auto& v : used())
    {
        if (!v.isPlaying())
            continue;
        group[size++] = &v;
        if (size == groupSize)
        {
            renderGroup(group, size, out, samples);
            size = 0;
        }
    }
    if (size > 0)
        renderGroup(group, size, out, samples);
    // Every playing voice moved on by `samples` (or ended).
    if (samples > 0)
        releaseClock += samples;
    // Only free places at the top can be cut off: with 10 in use and places 8 and 9 ended, 8
    // remain. Gaps further down stay until noteOn refills them through firstFree.
    while (inUse > 0 && !voices[inUse - 1].isPlaying())
        --inUse;
}

bool SoundFontSynth::anyVoicePlaying() const noexcept
{
    for (const auto& v : used())
        if (v.isPlaying())
            return true;
    return false;
}

void SoundFontSynth::renderFloat(float* buffer, int samples, bool mix)
{
    if (samples < 1)
        return;
    // Voices add to what the buffer holds, so it must be cleared unless the caller wants the mix.
    if (!mix)
    {
        const int channelsOut = outputMode == mono ? 1 : 2;
        std::fill(buffer, buffer + size_t(samples) * size_t(channelsOut), 0.0f);
    }
    renderAllVoices(buffer, samples);
}

void SoundFontSynth::renderShort(int16_t* buffer, int samples, bool mix)
{
    const int channelsOut = outputMode == mono ? 1 : 2;
    // Either size fills the 512 floats of temp exactly: 256 stereo frames or 512 mono ones.
    const int frameChunk = channelsOut == 2 ? 256 : 512;
    float temp[512];
    while (samples > 0)
    {
        const int frames = std::min(frameChunk, samples);
        samples -= frames;
        renderFloat(temp, frames, false);
        const int values = frames * channelsOut;
        for (int i = 0; i < values; ++i)
        {
            const float x = temp[i];
            // The cast drops the fraction, so 1.0 gives 32767 and 0.5 gives 16383. The two limits
            // are set so that anything between them lands within 16 bits: 1.00001514 * 32767.5 is
            // just under 32768.
            int s = x < -1.00004566f ? -32768 : (x > 1.00001514f ? 32767 : static_cast<int>(x * 32767.5f));
            // The sum is limited instead of wrapping: 30000 plus 10000 gives 32767.
            if (mix)
                s = std::clamp(s + buffer[i], -32768, 32767);
            buffer[i] = static_cast<int16_t>(s);
        }
        buffer += values;
    }
}

// ---------------------------------------------------------------- channels

SoundFontChannel* SoundFontSynth::channelAt(int channel) noexcept
{
    return channel >= 0 && channel < static_cast<int>(channels.size()) ? &channels[size_t(channel)] : nullptr;
}

const SoundFontChannel* SoundFontSynth::channelAt(int channel) const noexcept
{
    return channel >= 0 && channel < static_cast<int>(channels.size()) ? &channels[size_t(channel)] : nullptr;
}

SoundFontChannel* SoundFontSynth::channelMade(int channel)
{
    if (channel < 0)
        return nullptr;
    // From the first channel call on, new voices take their settings from a channel.
    voiceSetupHook = true;
    if (channel >= static_cast<int>(channels.size()))
    {
        try
        {
            // Asking for channel 9 when there are none makes ten. Growing may move the channels,
            // so pointers obtained earlier must not be used afterwards.
            channels.resize(size_t(channel) + 1);
        }
        catch (const std::bad_alloc&)
        {
            return nullptr;
        }
    }
    return &channels[size_t(channel)];
}

bool SoundFontSynth::channelSetPresetIndex(int channel, int presetIndex)
{
    auto* c = channelInit(channel);
    if (c == nullptr)
        return false;
    // Stored in 16 bits without a range check; an index past the bank's presets simply makes
    // noteOn play nothing.
    c->presetIndex = static_cast<uint16_t>(presetIndex);
    return true;
}

bool SoundFontSynth::channelSetBank(int channel, int bank)
{
    auto* c = channelInit(channel);
    if (c == nullptr)
        return false;
    // Only remembered: the preset stays as it is until channelSetPresetNumber looks one up in this
    // bank.
    c->bank = static_cast<uint16_t>(bank);
    return true;
}

bool SoundFontSynth::channelSetBankPreset(int channel, int bank, int number)
{
    auto* c = channelInit(channel);
    if (c == nullptr)
        return false;
    const int index = findPresetIndex(bank, number);
    // An unknown pair changes neither the preset nor the bank.
    if (index < 0)
        return false;
    c->presetIndex = static_cast<uint16_t>(index);
    c->bank = static_cast<uint16_t>(bank);
    return true;
}

bool SoundFontSynth::channelSetPresetNumber(int channel, int number, bool drums)
{
    auto* c = channelInit(channel);
    if (c == nullptr)
        return false;
    int index = -1;
    // The mask hides bit 15, which channelMidiControl uses as a marker inside the bank number.
    if (!drums)
        index = findPresetIndex(c->bank & 0x7FFF, number);
    else
    {
        // Sets the bit worth 128, so bank 0 becomes 128 and bank 1 becomes 129. If that lacks the
        // number, bank 128 is tried with it, and then bank 128 with preset 0.
        index = findPresetIndex((c->bank & 0x7F7F) | 0x80, number);
        if (index < 0)
            index = findPresetIndex(128, number);
        if (index < 0)
            index = findPresetIndex(128, 0);
    }
    // The last resort for melodic and drum channels alike is bank 0; if that fails too, the
    // channel keeps its preset.
    if (index < 0)
        index = findPresetIndex(0, number);
    if (index < 0)
        return false;
    c->presetIndex = static_cast<uint16_t>(index);
    return true;
}

bool SoundFontSynth::channelSetPan(int channel, float pan)
{
    auto* c = channelInit(channel);
    if (c == nullptr)
        return false;
    // Sounding voices move at once, each relative to its zone: a channel pan of 0.75 adds 0.25 to
    // the zone's pan. setupVoiceFromChannel applies the same sum to later notes through panOffset.
    for (auto& v : used())
        if (v.isPlaying() && v.channel == channel)
            v.setPan(pan + v.zone->pan - 0.5f);
    c->panOffset = pan - 0.5f;
    return true;
}

bool SoundFontSynth::channelSetVolume(int channel, float volume)
{
    auto* c = channelInit(channel);
    if (c == nullptr)
        return false;
    const float db = gainToDb(volume);
    // A voice's level already contains the channel's gain, so only the difference is added. Going
    // from 1.0 to 0.5 adds about -6.02 dB, and going back adds the same amount again; because
    // gainToDb stops at -100, even a turn to 0 can be undone.
    const float diff = db - c->gainDb;
    if (diff == 0.0f)
        return true;
    for (auto& v : used())
        if (v.isPlaying() && v.channel == channel)
            v.noteGainDb += diff;
    c->gainDb = db;
    return true;
}

bool SoundFontSynth::channelSetPitchWheel(int channel, int wheel)
{
    auto* c = channelInit(channel);
    if (c == nullptr)
        return false;
    // The wheel has 14 bits, with 8192 as its centre.
    wheel = std::clamp(wheel, 0, 16383);
    if (c->pitchWheel == wheel)
        return true;
    c->pitchWheel = static_cast<uint16_t>(wheel);
    // A voice's pitch depends on the wheel's last place alone, and the voices
    // read it only when they render: the move waits for that.
    c->pitchMovePending = true;
    // One flag for all channels, so a render with nothing waiting needs a single test. Many wheel
    // moves between two renders cost one pass over the voices.
    pitchMovesPending = true;
    return true;
}

bool SoundFontSynth::channelSetPitchRange(int channel, float range)
{
    auto* c = channelInit(channel);
    if (c == nullptr)
        return false;
    if (c->pitchRange == range)
        return true;
    c->pitchRange = range;
    // At its centre the wheel bends nothing, so a new range has no effect on sounding voices yet.
    if (c->pitchWheel != 8192)
        channelApplyPitch(channel);
    return true;
}

bool SoundFontSynth::channelSetTuning(int channel, float tuning)
{
    auto* c = channelInit(channel);
    if (c == nullptr)
        return false;
    if (c->tuning == tuning)
        return true;
    c->tuning = tuning;
    // Unlike the wheel, the tuning reaches the voices straight away.
    channelApplyPitch(channel);
    return true;
}

void SoundFontSynth::applyPendingPitchMoves() noexcept
{
    pitchMovesPending = false;
    for (size_t i = 0; i < channels.size(); ++i)
        if (channels[i].pitchMovePending)
            channelApplyPitch(static_cast<int>(i));
}

void SoundFontSynth::channelApplyPitch(int channel)
{
    auto* c = channelAt(channel);
    if (c == nullptr)
        return;
    // The shift below is read afresh from the channel, so it takes in a waiting wheel move as well
    // and the mark can go.
    c->pitchMovePending = false;
    const float shift = c->pitchShift();
    for (auto& v : used())
        if (v.isPlaying() && v.channel == channel)
            v.movePitch(shift, outSampleRate);
}

bool SoundFontSynth::channelSetSustain(int channel, bool on)
{
    auto* c = channelInit(channel);
    if (c == nullptr)
        return false;
    // A repeated pedal message changes nothing, so it can't release voices twice.
    if (c->pedalDown() == on)
        return true;
    if (on)
        c->dataEntry |= SoundFontChannel::pedalBit;
    else
    {
        c->dataEntry &= static_cast<uint16_t>(~SoundFontChannel::pedalBit);
        // Lifting the pedal ends only voices whose key was already let go; keys still down keep
        // sounding.
        for (auto& v : used())
            if (v.isPlaying() && v.channel == channel && v.volEnv.segment < SoundFontEnvelope::release && v.pedalHeld)
                releaseVoice(v);
    }
    return true;
}

bool SoundFontSynth::channelNoteOn(int channel, int key, float velocity)
{
    auto* c = channelInit(channel);
    if (c == nullptr)
        return false;
    if (velocity <= 0.0f)
    {
        // Goes through the channel's own note off, so the pedal is respected.
        channelNoteOff(channel, key);
        return true;
    }
    // Must be set before noteOn, because setupVoice reads it to choose the channel.
    activeChannel = channel;
    return noteOn(c->presetIndex, key, velocity);
}

void SoundFontSynth::channelNoteOff(int channel, int key)
{
    const auto* c = channelAt(channel);
    if (c == nullptr || key < 0 || key >= keyCount)
        return;
    // Voices the pedal already holds are skipped: their key-up has been counted. With the pedal
    // down and a key struck twice, stamps 4 and 5, the first note off marks the voices of 4 and
    // the second those of 5.
    SoundFontVoice* first = nullptr;
    for (int32_t i = keyHead[key]; i >= 0; i = keyNext[size_t(i)])
    {
        auto& v = voices[size_t(i)];
        if (v.channel == channel && v.volEnv.segment < SoundFontEnvelope::release && !v.pedalHeld
            && (first == nullptr || v.startStamp < first->startStamp))
            first = &v;
    }
    if (first == nullptr)
        return;
    const uint32_t stamp = first->startStamp;
    const bool pedal = c->pedalDown();
    for (int32_t i = keyHead[key]; i >= 0; i = keyNext[size_t(i)])
    {
        auto& v = voices[size_t(i)];
        if (v.channel == channel && v.volEnv.segment < SoundFontEnvelope::release && !v.pedalHeld
            && v.startStamp == stamp)
        {
            // With the pedal down the voice is only marked and sounds on until
            // channelSetSustain(false) releases it.
            if (pedal)
                v.pedalHeld = true;
            else
                releaseVoice(v);
        }
    }
}

void SoundFontSynth::channelReleaseKey(int channel, int key)
{
    const auto* c = channelAt(channel);
    if (c == nullptr || key < 0 || key >= keyCount)
        return;
    const bool pedal = c->pedalDown();
    // One pass is enough here: stamps aren't compared, so all starts of the key are let go
    // together.
    for (int32_t i = keyHead[key]; i >= 0; i = keyNext[size_t(i)])
    {
        auto& v = voices[size_t(i)];
        if (v.channel == channel && v.volEnv.segment < SoundFontEnvelope::release && !v.pedalHeld)
        {
            if (pedal)
                v.pedalHeld = true;
            else
                releaseVoice(v);
        }
    }
}

bool SoundFontSynth::channelKeyDown(int channel, int key) const noexcept
{
    if (key < 0 || key >= keyCount)
        return false;
    for (int32_t i = keyHead[key]; i >= 0; i = keyNext[size_t(i)])
    {
        const auto& v = voices[size_t(i)];
        // The same test that channelNoteOff and channelReleaseKey use to pick voices, so a
        // pedal-held voice doesn't count as a key that is down.
        if (v.channel == channel && v.volEnv.segment < SoundFontEnvelope::release && !v.pedalHeld)
            return true;
    }
    return false;
}

void SoundFontSynth::channelNoteOffAll(int channel)
{
    // Voices held by the pedal are released as well, each with its own release time.
    for (auto& v : used())
        if (v.isPlaying() && v.channel == channel && v.volEnv.segment < SoundFontEnvelope::release)
            releaseVoice(v);
}

void SoundFontSynth::channelSoundsOffAll(int channel)
{
    const auto& quick = quickReleaseNow();
    // Every voice ended here releases for the same samples from now, with a
    // release time of nought: one key in the heap for all of them, the one
    // releaseKeyOf gives each (a full pool silenced in a burst made it again
    // for every voice).
    ReleaseKey key {};
    bool keyed = false;
    if (quick.samples > 0)
    {
        // A voice made only for the calculation: given the release time and samples left that the
        // real ones will have, it yields their common heap key.
        SoundFontVoice released;
        released.volEnv.params.release = 0;
        released.volEnv.samplesLeft = quick.samples;
        keyed = releaseKeyOf(released, key);
    }
    for (auto& v : used())
    {
        // A voice already in its quick ending is skipped, so repeated calls don't prolong the
        // fade.
        if (!v.isPlaying() || v.channel != channel
            || !(v.volEnv.segment < SoundFontEnvelope::release || v.volEnv.params.release != 0.0f))
            continue;
        if (quick.samples <= 0)
        {
            endVoiceQuick(v);
            continue;
        }
        // The same steps as endVoiceQuick, written out so that the shared key can be used in place
        // of one made per voice.
        v.volEnv.params.release = 0;
        v.modEnv.params.release = 0;
        v.volEnv.startReleaseOf(quick.samples, quick.factor);
        v.modEnv.startReleaseOf(quick.samples, quick.factor);
        if (!releaseOrderValid)
            continue;
        if (releaseOrder.size() == releaseOrder.capacity() || !keyed)
        {
            releaseOrderValid = false; // made afresh at the next steal
            continue;
        }
        releaseOrder.push_back({ key, static_cast<int32_t>(&v - voices.data()) });
        std::push_heap(releaseOrder.begin(), releaseOrder.end(), StolenAfter());
    }
}

void SoundFontSynth::updateChannelVolume(int channel, SoundFontChannel& ch)
{
    // The cube makes the control feel more even to the ear: volume at 8192 with full expression
    // gives about 0.125, or -18 dB.
    const float v = (ch.midiExpression / 16383.0f) * (ch.midiVolume / 16383.0f);
    channelSetVolume(channel, v * v * v);
}

bool SoundFontSynth::channelMidiControl(int channel, int controller, int value)
{
    auto* c = channelInit(channel);
    if (c == nullptr)
        return false;
    // Keeps the value within 7 bits, so the shifts and merges below can't spill into neighbouring
    // bits.
    value &= 0x7F;
    switch (controller)
    {
        case 0: c->bank = static_cast<uint16_t>(value | 0x8000); break;
        case 32:
            // Bit 15, set by controller 0, tells that a high part came first: 1 on controller 0
            // and then 2 on controller 32 give (1 << 7) | 2 = 130. Without it the low part alone
            // is the bank.
            c->bank = static_cast<uint16_t>((c->bank & 0x8000) ? (((c->bank & 0x7F) << 7) | value) : value);
            break;
        // Volume, expression and pan each come as two 7-bit halves: the first controller replaces
        // the upper half and keeps the lower, its partner does the reverse. A 100 on controller 7
        // over a low half of 0 gives 12800 of 16383.
        case 7: c->midiVolume = static_cast<uint16_t>((c->midiVolume & 0x7F) | (value << 7)); updateChannelVolume(channel, *c); break;
        case 39: c->midiVolume = static_cast<uint16_t>((c->midiVolume & 0x3F80) | value); updateChannelVolume(channel, *c); break;
        case 11: c->midiExpression = static_cast<uint16_t>((c->midiExpression & 0x7F) | (value << 7)); updateChannelVolume(channel, *c); break;
        case 43: c->midiExpression = static_cast<uint16_t>((c->midiExpression & 0x3F80) | value); updateChannelVolume(channel, *c); break;
        case 10: c->midiPan = static_cast<uint16_t>((c->midiPan & 0x7F) | (value << 7)); channelSetPan(channel, c->midiPan / 16383.0f); break;
        case 42: c->midiPan = static_cast<uint16_t>((c->midiPan & 0x3F80) | value); channelSetPan(channel, c->midiPan / 16383.0f); break;
        case 6:
        case 38:
        {
            // The pedal's state shares this field with the 14 data bits, so it is set aside while
            // they change; losing it would make the pedal seem to have been lifted.
            const uint16_t pedal = c->dataEntry & SoundFontChannel::pedalBit;
            uint16_t data = c->dataEntry & 0x3FFF;
            data = controller == 6 ? static_cast<uint16_t>((data & 0x7F) | (value << 7))
                                   : static_cast<uint16_t>((data & 0x3F80) | value);
            c->dataEntry = static_cast<uint16_t>(data | pedal);
            // Parameter 0 is the bend range, semitones above and cents below: 12 and 50 give 12.5.
            // Parameter 1 replaces the fraction of the tuning, 12288 meaning half a semitone up,
            // and parameter 2 its whole part, 66 meaning two up; each keeps the other's share.
            if (c->midiRpn == 0)
                channelSetPitchRange(channel, static_cast<float>(data >> 7) + 0.01f * static_cast<float>(data & 0x7F));
            else if (c->midiRpn == 1)
                channelSetTuning(channel, std::trunc(c->tuning) + (static_cast<float>(data) - 8192.0f) / 8192.0f);
            else if (c->midiRpn == 2 && controller == 6)
                channelSetTuning(channel, static_cast<float>(value - 64) + (c->tuning - std::trunc(c->tuning)));
            break;
        }
        case 64: channelSetSustain(channel, value >= 64); break;
        // Choosing a non-registered parameter deselects the registered one, so data entry that
        // follows is stored but changes no setting.
        case 98:
        case 99: c->midiRpn = -1; break;
        case 100:
            // The -1 for "none chosen" counts as 0 before the halves are merged; its set bits
            // would otherwise stay in the number.
            c->midiRpn = static_cast<int16_t>(((c->midiRpn < 0 ? 0 : c->midiRpn) & 0x3F80) | value);
            break;
        case 101:
            c->midiRpn = static_cast<int16_t>(((c->midiRpn < 0 ? 0 : c->midiRpn) & 0x7F) | (value << 7));
            break;
        // Controller 120 cuts the sound with the quick release, while 123 lets each note fade with
        // its own.
        case 120: channelSoundsOffAll(channel); break;
        case 121:
            c->bank = 0;
            // Clears the data but leaves the pedal bit, so a pedal held down stays down. The
            // preset and the wheel's position aren't touched either.
            c->dataEntry &= SoundFontChannel::pedalBit;
            c->midiVolume = c->midiExpression = 16383;
            c->midiPan = 8192;
            c->midiRpn = -1;
            // These go through the setters, not straight into the fields, so that voices already
            // sounding follow the reset.
            channelSetVolume(channel, 1.0f);
            channelSetPan(channel, 0.5f);
            channelSetPitchRange(channel, 2.0f);
            channelSetTuning(channel, 0.0f);
            break;
        case 123: channelNoteOffAll(channel); break;
        default: break;
    }
    // Controllers not handled above also give true; false means only that the channel could not be
    // made.
    return true;
}

int SoundFontSynth::channelGetPresetIndex(int channel) const
{
    const auto* c = channelAt(channel);
    // Reading doesn't create a channel: one that was never made answers with the default value,
    // here and in the getters below.
    return c != nullptr ? c->presetIndex : 0;
}

int SoundFontSynth::channelGetPresetBank(int channel) const
{
    const auto* c = channelAt(channel);
    // Hides the marker bit that controller 0 leaves in the stored bank.
    return c != nullptr ? (c->bank & 0x7FFF) : 0;
}

int SoundFontSynth::channelGetPresetNumber(int channel) const
{
    const auto* c = channelAt(channel);
    // The stored index may lie past the bank's presets, since channelSetPresetIndex doesn't check
    // it.
    if (c == nullptr || c->presetIndex >= presetCount())
        return 0;
    return bankData->presets[c->presetIndex].presetNumber;
}

float SoundFontSynth::channelGetPan(int channel) const
{
    const auto* c = channelAt(channel);
    return c != nullptr ? c->panOffset + 0.5f : 0.5f;
}

float SoundFontSynth::channelGetVolume(int channel) const
{
    const auto* c = channelAt(channel);
    // Converted back from decibels, so a volume of 1e-5 or less reads as 0.
    return c != nullptr ? dbToGain(c->gainDb) : 1.0f;
}

int SoundFontSynth::channelGetPitchWheel(int channel) const
{
    const auto* c = channelAt(channel);
    return c != nullptr ? c->pitchWheel : 8192;
}

float SoundFontSynth::channelGetPitchRange(int channel) const
{
    const auto* c = channelAt(channel);
    return c != nullptr ? c->pitchRange : 2.0f;
}

float SoundFontSynth::channelGetTuning(int channel) const
{
    const auto* c = channelAt(channel);
    return c != nullptr ? c->tuning : 0.0f;
}
} // namespace tavrelsf2
