/*
 * Turns note events into voices drawn from a fixed pool. A note on is recorded by registerNote,
 * and the id it returns travels with startVoice into the voice, so later passes can ask whether
 * that very strike is still held. A note off ends the key's records first and then releases or
 * sustains its voices, while releasePass catches whatever no record holds any longer. Active
 * flags, the upper bounds heldTop and voiceTop and the activity counter are shared by these
 * methods, so a change to one has to keep the others true.
 */
#include "engine/VoiceAllocator.h"

#include <cmath>
#include <cstring>

namespace
{

void startEnvelope(SampleVoice& v, double rate, double attack, double release) noexcept
{
    // The rate goes in before the parameters because setParameters turns seconds into per-sample
    // steps with it. With no decay and a sustain level of 1, the envelope rises to full and stays
    // there until noteOff.
    v.envelope.setSampleRate(rate);
    v.envelope.reset();
    v.envelope.setParameters({ (float) attack, 0.0f, 1.0f, (float) release });
    v.envelope.noteOn();
}
} // namespace

// The scale falls in a straight line from about 1.364 at key 21 to 0.509 at key 108. A release of
// 1 s thus lasts 1.364 s at the bottom and 0.509 s at the top. Keys outside that span take the
// nearer end, and 12 s at key 21 would give 16.4 s but is capped at 15.
double VoiceAllocator::releaseTimeForKey(double t, int key) noexcept
{
    const double tt = t < 0.05 ? 0.05 : std::min(t, 12.0);
    const int k = juce::jlimit(21, 108, key);
    return juce::jlimit(0.03, 15.0, (1.3636364 - (k - 21) * 0.8545455 / 87.0) * tt);
}

double VoiceAllocator::sanitiseAttackTime(double t) noexcept
{
    // NaN passes through both comparisons below, so it has to be caught here; infinities also get
    // the default instead of a limit.
    if (!std::isfinite(t))
        return 0.003;
    if (t < 0.001)
        return 0.001;
    return std::min(t, 2.0);
}

void VoiceAllocator::prepare(double sampleRate) noexcept
{
    engineRate = sampleRate;
    for (auto& v : voices)
    {
        v.sampleRate = sampleRate;
        v.envelope.setSampleRate(sampleRate);
    }
}

std::uint64_t VoiceAllocator::registerNote(int midiChannel, int note, int velocity) noexcept
{
    if (note < 0 || note > 127 || midiChannel < 1 || midiChannel > 16)
        return 0;
    // The first record not in use: every one below heldFree is.
    for (int w = heldFree >> 6; w < kHeldWords; ++w)
    {
        const std::uint64_t taken = heldInUse[(size_t) w];
        // A full word must be skipped before the bit search, since __builtin_ctzll is undefined
        // for 0.
        if (taken == ~std::uint64_t(0))
            continue;
        // The lowest zero bit is the first free record: with taken ending in 1011, the lowest set
        // bit of ~taken is 2, so word 0 gives record 2.
        const int i = (w << 6) + __builtin_ctzll(~taken);
        // The words hold 640 bits for 616 records. The spare bits are never set, so a full table
        // shows up here as index 616 and the call returns 0.
        if (i >= kHeldRecords)
            break;
        auto& r = held[(size_t) i];
        heldInUse[(size_t) w] = taken | (std::uint64_t(1) << (i & 63));
        heldFree = i + 1;
        if (i >= heldTop)
            heldTop = i + 1;
        // Id 0 means no record, so the counter restarts in a way that makes the next id 1.
        if (idCounter == ~std::uint64_t(0))
            idCounter = 0;
        r.id = ++idCounter;
        r.note = (std::uint8_t) note;
        r.midiChannel = (std::uint8_t) midiChannel;
        r.velocity = (std::uint8_t) juce::jlimit(0, 127, velocity);
        r.active = 1;
        auto& first = heldFirst[(size_t) note][(size_t) midiChannel - 1];
        // The new record goes to the front of its key's chain. Links store index + 1, which leaves
        // 0 free to mark the end.
        heldNext[(size_t) i] = first;
        first = (std::uint16_t) (i + 1);
        auto& count = heldCount[(size_t) note][(size_t) midiChannel - 1];
        // The count stops at 255 instead of wrapping to 0, which would read as no strikes.
        if (count < 255)
            ++count;
        heldMask[(size_t) note] = (std::uint16_t) (heldMask[(size_t) note] | (1u << (midiChannel - 1)));
        heldBits[(size_t) note >> 5].fetch_or(1u << (note & 31));
        return r.id;
    }
    return 0;
}

void VoiceAllocator::startVoice(int channel, int note, int velocity, int midiChannel, std::uint64_t noteId) noexcept
{
    if (channel < 0 || channel >= kNumChannels || note < 0 || note > 127)
        return;
    const auto& in = inputs[(size_t) channel];
    if (!in.on || in.zonesByKey == nullptr)
        return;
    // The transposed key picks the zone, pitch and release time; the voice also keeps the
    // untransposed note, because note offs are matched against that.
    const int playedKey = juce::jlimit(0, 127, note + in.transpose);
    const int v = juce::jlimit(1, 127, velocity);
    const tavrel::voice::Zone* zone = nullptr;
    // The first zone in the key's list whose velocity range fits wins, so list order decides where
    // ranges overlap.
    for (auto* z : (*in.zonesByKey)[(size_t) playedKey])
        if (z != nullptr && v >= z->lowVelocity && v <= z->highVelocity)
        {
            zone = z;
            break;
        }
    if (zone == nullptr || zone->frameCount() < 1 || zone->numChannels() < 1)
        return;

    // Retrigger: the same key struck again releases its pedal-held voice.
    for (int i = 0; i < voiceTop; ++i)
        if (auto& s = voices[(size_t) i]; s.active && s.sustained && s.channel == channel && s.note == note && s.midiChannel == midiChannel)
        {
            // The flag is cleared along with the release, so later pedal passes do not treat the
            // voice as held. It stays active while it fades and still counts towards the channel's
            // limit.
            s.sustained = 0;
            releaseVoice(s);
        }

    // Candidate scan.
    int firstFree = -1, quietest = -1, quietestOld = -1, chQuietest = -1, chQuietestOld = -1, chCount = 0;
    float lq = 0, lqo = 0, lcq = 0, lcqo = 0;
    for (int i = 0; i < voiceTop; ++i)
    {
        const auto& s = voices[(size_t) i];
        if (!s.active)
        {
            if (firstFree < 0)
                firstFree = i;
            continue;
        }
        // Loudness is weighted by how little a voice would be missed. A released voice at 0.5
        // counts as 0.025 and is taken before a held one at 0.03; a pedal-held voice counts a
        // quarter.
        float loud = s.lastEnvelope * s.gain;
        if (s.released)
            loud *= 0.05f;
        else if (s.sustained)
            loud *= 0.25f;
        // A voice just started has lastEnvelope 0 and would look like the quietest of all. Those
        // numbered after blockStartOrder are therefore taken only when no older candidate exists,
        // so the notes of a chord do not steal from each other.
        const bool old = s.startOrder <= blockStartOrder;
        if (quietest < 0 || loud < lq) { quietest = i; lq = loud; }
        if (old && (quietestOld < 0 || loud < lqo)) { quietestOld = i; lqo = loud; }
        if (s.channel == channel)
        {
            ++chCount;
            if (chQuietest < 0 || loud < lcq) { chQuietest = i; lcq = loud; }
            if (old && (chQuietestOld < 0 || loud < lcqo)) { chQuietestOld = i; lcqo = loud; }
        }
    }
    if (firstFree < 0 && voiceTop < kNumVoices)
        firstFree = voiceTop; // every voice from voiceTop on is free
    int chosen;
    // The channel's own limit is tested before free slots: a channel at its limit replaces one of
    // its own voices even when the pool has room.
    if (chCount >= channelVoiceLimit(channel))
    {
        chosen = chQuietestOld >= 0 ? chQuietestOld : chQuietest;
        voiceSteals.fetch_add(1, std::memory_order_relaxed);
    }
    else if (firstFree >= 0)
        chosen = firstFree;
    else
    {
        noFreeSteals.fetch_add(1, std::memory_order_relaxed);
        // Reached only with the whole pool active, so the scan has found a quietest voice.
        chosen = quietestOld >= 0 ? quietestOld : (quietest >= 0 ? quietest : 0);
    }

    auto& s = voices[(size_t) chosen];
    if (s.active)
    {
        reusedSlots.fetch_add(1, std::memory_order_relaxed);
        // The last output of the voice being replaced is kept before lastOut is cleared below; a
        // slot that was free has nothing to carry over.
        s.stealResidual = s.lastOut;
    }
    else
        s.stealResidual = { 0.0f, 0.0f };
    s.channel = channel;
    s.lastEnvelope = 0.0f;
    s.position = 0.0;
    s.zone = zone;
    // Source frames per output sample. A zone rooted at 60 and played at 72 without detune gives
    // 2.0 at equal rates, and 4.0 if the zone was recorded at twice the engine's rate.
    s.increment = std::pow(2.0, (playedKey - zone->rootKey + zone->profile.detuneCents / 100.0) / 12.0)
                  * zone->sampleRate / engineRate;
    s.prepareDecimator();
    s.note = note;
    s.midiChannel = midiChannel;
    s.velocity = velocity;
    s.playedKey = playedKey;
    s.released = s.sustained = 0;
    s.noteId = noteId;
    s.fadeIn = 1.0f;
    s.headPrefetched = 0;
    s.audible = 0;
    s.silentSamples = 0;
    s.lastOut = { 0.0f, 0.0f };
    s.sampleRate = engineRate;

    float gain = 0.6309573f * in.sourceGain * zone->profile.gain;
    if (!in.organSource)
    {
        const float table = in.velocityTable != nullptr ? (*in.velocityTable)[(size_t) juce::jlimit(0, 127, velocity)] : 1.0f;
        // The velocity is held within the zone's range, so the edge gain below is never exceeded.
        const double n = juce::jlimit((double) zone->lowVelocity, (double) zone->highVelocity, (double) velocity);
        const double c = zone->velocityCentre, low = zone->lowVelocity, high = zone->highVelocity;
        double layer = 1.0;
        // The gain moves linearly in dB from 0 at the centre to the edge's value. With low 64,
        // centre 80, edge gain -3 dB and velocity 72, it is 8 * -3 / 16 = -1.5 dB, a factor of
        // about 0.84. The c > low test also keeps the divisor above 0.
        if (c > n && zone->lowEdgeGainDb != 0.0f && c > low)
            layer = std::pow(10.0, ((c - n) * zone->lowEdgeGainDb / (c - low)) / 20.0);
        else if (c < n && zone->highEdgeGainDb != 0.0f && high > c)
            layer = std::pow(10.0, ((n - c) * zone->highEdgeGainDb / (high - c)) / 20.0);
        gain *= table * (float) layer;
    }
    s.gain = gain;
    // fetch_add returns the old value, so the first voice gets order 1, which is above the initial
    // blockStartOrder of 0.
    s.startOrder = voiceStartCounter.fetch_add(1) + 1;

    const double attack = std::isfinite(in.attack) ? juce::jlimit(0.001, 2.0, (double) in.attack) : 0.003;
    startEnvelope(s, engineRate, attack, releaseTimeForKey(in.release, playedKey));
    s.tone.start(engineRate, in.filter);
    // The slot belongs to the voice index, so it is given a null source for a zone that is not
    // streamed instead of keeping the previous voice's.
    if (auto* slot = slotOf(s))
        slot->beginSource(zone->streamed ? zone->source.get() : nullptr);
    s.active = 1;
    // Scans stop at voiceTop, so a voice started beyond it would never be released or counted as a
    // candidate.
    if (chosen >= voiceTop)
        voiceTop = chosen + 1;
    // Makes isIdle false until markIdleIfSilent finds the pool empty again.
    activityGeneration.fetch_add(1);
}

void VoiceAllocator::releaseVoice(SampleVoice& s) noexcept
{
    // A second release is ignored, which keeps a fading voice from restarting its release.
    if (!s.active || s.released)
        return;
    const int ch = juce::jlimit(0, kNumChannels - 1, s.channel);
    const auto& in = inputs[(size_t) ch];
    const double attack = sanitiseAttackTime(juce::jlimit(0.0, 13.0, (double) in.attack));
    const double release = releaseTimeForKey(in.release, s.playedKey >= 0 ? s.playedKey : s.note);
    // The new release time must be set before noteOff, which derives the fall per sample from it
    // and the current level.
    s.envelope.setParameters({ (float) attack, 0.0f, 1.0f, (float) release });
    s.released = 1;
    s.envelope.noteOff();
    s.tone.release(in.filter);
}

void VoiceAllocator::stealOrRelease(SampleVoice& s, float releaseSeconds) noexcept
{
    if (!s.active || s.released)
        return;
    s.sustained = 0;
    const double release = releaseTimeForKey(releaseSeconds, s.playedKey);
    // Being static, this cannot read the channel's inputs, so it keeps the envelope's other
    // parameters and replaces only the release.
    auto p = s.envelope.getParameters();
    p.release = (float) release;
    s.envelope.setParameters(p);
    s.released = 1;
    s.envelope.noteOff();
    if (s.tone.envelope.state != 0)
        s.tone.envelope.state = 4;
}

void VoiceAllocator::holdOrRelease(SampleVoice& s, bool hold) noexcept
{
    if (hold)
        s.sustained = 1;
    else
        releaseVoice(s);
}

void VoiceAllocator::trimHeldTop() noexcept
{
    // Stops at the first active record from the top; gaps below it remain and are skipped by the
    // scans.
    while (heldTop > 0 && !held[(size_t) heldTop - 1].active)
        --heldTop;
}

void VoiceAllocator::trimVoiceTop() noexcept
{
    while (voiceTop > 0 && !voices[(size_t) voiceTop - 1].active)
        --voiceTop;
}

bool VoiceAllocator::anyActiveRecord(int note, int midiChannel) const noexcept
{
    // With a real MIDI channel the chain's head answers at once. Otherwise the records are
    // scanned, and channel 0 matches every channel.
    if (midiChannel >= 1 && midiChannel <= 16 && note >= 0 && note < 128)
        return heldFirst[(size_t) note][(size_t) midiChannel - 1] != 0;
    for (int i = 0; i < heldTop; ++i)
        if (const auto& r = held[(size_t) i]; r.active && r.note == note && (midiChannel == 0 || r.midiChannel == midiChannel))
            return true;
    return false;
}

void VoiceAllocator::releaseNote(int a, int b) noexcept
{
    if (b < 0 || b > 127)
        return;
    // A note off ends its key on its MIDI channel, however often the key was
    // struck: a key struck again before its release (two sources merged on one
    // MIDI channel, a burst re-striking a held key) must not leave a voice that
    // no key holds. The same key held on another MIDI channel keeps its voices.
    if (a >= 1 && a <= 16)
    {
        // The key's chain on the channel names exactly its active records.
        auto& first = heldFirst[(size_t) b][(size_t) (a - 1)];
        for (int at = first; at != 0;)
        {
            const int i = at - 1;
            at = heldNext[(size_t) i];
            held[(size_t) i] = HeldNote {};
            heldInUse[(size_t) i >> 6] &= ~(std::uint64_t(1) << (i & 63));
            // Lowering the bound keeps every record below heldFree active: if it was 9 and record
            // 4 ends, the next search starts from 4.
            heldFree = std::min(heldFree, i);
        }
        first = 0;
        trimHeldTop();
    }
    const bool hold = midiSustain.load(std::memory_order_relaxed) || globalSustain;
    auto& mask = heldMask[(size_t) b];
    if (a < 1 || a > 16)
    {
        heldCount[(size_t) b].fill(0);
        mask = 0;
    }
    else
    {
        heldCount[(size_t) b][(size_t) (a - 1)] = 0;
        mask = (std::uint16_t) (mask & ~(1u << (a - 1)));
    }
    // The key's shared bit drops only once no MIDI channel holds it.
    if (mask == 0)
        heldBits[(size_t) b >> 5].fetch_and(~(1u << (b & 31)));
    trimVoiceTop();
    for (int i = 0; i < voiceTop; ++i)
    {
        auto& s = voices[(size_t) i];
        if (!s.active || s.note != b || s.released || s.sustained)
            continue;
        // A voice from another MIDI channel is spared while its key has a record there; without
        // one it ends with this note off. Channel 0 skips the test and ends the key's voices on
        // every channel.
        if (a != 0 && s.midiChannel != a && anyActiveRecord(b, s.midiChannel))
            continue;
        holdOrRelease(s, hold);
    }
}

bool VoiceAllocator::isKeyHeldForVoice(const SampleVoice& s) const noexcept
{
    if (s.note < 0 || s.note > 127)
        return false;
    const HeldNote* first = nullptr;
    for (int i = 0; i < heldTop; ++i)
        if (const auto& r = held[(size_t) i]; r.active && r.note == s.note && (s.midiChannel == 0 || r.midiChannel == s.midiChannel))
        {
            first = &r;
            break;
        }
    if (first == nullptr)
        return false;
    // The strike that started the voice must itself still be recorded. If the key was let go and
    // struck again, the new record has another id and does not hold the old voice. Id 0 skips this
    // test.
    if (s.noteId != 0)
    {
        bool present = false;
        for (int i = 0; i < heldTop; ++i)
            if (const auto& r = held[(size_t) i]; r.active && r.id == s.noteId)
            {
                present = true;
                break;
            }
        if (!present)
            return false;
    }
    if (s.midiChannel < 1 || s.midiChannel > 16)
        return true;
    return (heldMask[(size_t) s.note] & (1u << (s.midiChannel - 1))) != 0;
}

// Looser than isKeyHeldForVoice: the note id is ignored, so a later strike of the same key counts
// too.
bool VoiceAllocator::isTailKeyDown(const SampleVoice& s) const noexcept
{
    if (s.note < 0 || s.note >= 128)
        return false;
    for (int i = 0; i < heldTop; ++i)
        if (const auto& r = held[(size_t) i]; r.active && r.note == s.note && (s.midiChannel == 0 || r.midiChannel == s.midiChannel))
            return heldMask[(size_t) s.note] != 0;
    return false;
}

void VoiceAllocator::releaseSustainedVoices() noexcept
{
    if (isIdle())
        return;
    trimVoiceTop();
    for (int i = 0; i < voiceTop; ++i)
    {
        auto& s = voices[(size_t) i];
        if (!s.active)
            continue;
        if (s.sustained)
        {
            s.sustained = 0;
            // Sustained voices are released even if their key is down; the others only when
            // nothing holds them.
            releaseVoice(s);
        }
        else if (!s.released && !isKeyHeldForVoice(s))
            releaseVoice(s);
    }
}

void VoiceAllocator::releasePass() noexcept
{
    if (!isIdle())
    {
        const bool hold = midiSustain.load(std::memory_order_relaxed) || globalSustain;
        trimVoiceTop();
        for (int i = 0; i < voiceTop; ++i)
        {
            auto& s = voices[(size_t) i];
            if (!s.active)
                continue;
            if (s.sustained && !hold)
            {
                s.sustained = 0;
                releaseVoice(s);
            }
            // A voice released just above fails the first test here, so it is not handled twice.
            if (!s.released && !s.sustained && !isKeyHeldForVoice(s))
                holdOrRelease(s, hold);
        }
    }
    // A key marked held that no active record names any more is cleared. The
    // records' keys are gathered in one pass: a chord of twenty held keys
    // asked the records twenty times over in every block.
    std::uint32_t named[4] = {};
    for (int i = 0; i < heldTop; ++i)
        if (const auto& r = held[(size_t) i]; r.active && r.note < 128)
            named[r.note >> 5] |= 1u << (r.note & 31);
    for (int k = 0; k < 128; ++k)
    {
        if ((k & 3) == 0)
        {
            // Four keys' masks at once: most keys are up.
            std::uint64_t four = 0;
            // Four 16-bit masks fill the 64-bit word, and k is a multiple of 4, so the copy stays
            // inside the table. On zero, k goes from 8 to 11 and the loop's own step takes it to
            // 12.
            std::memcpy(&four, &heldMask[(size_t) k], sizeof four);
            if (four == 0)
            {
                k += 3;
                continue;
            }
        }
        if (heldMask[(size_t) k] == 0)
            continue;
        // Key 60 is bit 28 of word 1.
        if ((named[k >> 5] & (1u << (k & 31))) == 0)
        {
            heldMask[(size_t) k] = 0;
            heldCount[(size_t) k].fill(0);
            heldBits[(size_t) k >> 5].fetch_and(~(1u << (k & 31)));
        }
    }
}

void VoiceAllocator::releaseAllChannelVoices(const std::array<float, kNumChannels>& releaseTimes) noexcept
{
    // The times are stored first because releaseVoice reads them from inputs during the pass.
    for (int c = 0; c < kNumChannels; ++c)
        inputs[(size_t) c].release = releaseTimes[(size_t) c];
    releasePass();
}

void VoiceAllocator::stopVoiceNow(SampleVoice& s) noexcept
{
    // The slot is reset while the voice still counts as active; for an inactive voice the slot is
    // left alone.
    if (s.active)
        if (auto* slot = slotOf(s))
            slot->reset();
    s.active = 0;
    s.noteId = 0;
    s.stealResidual = { 0.0f, 0.0f };
    s.lastOut = { 0.0f, 0.0f };
    s.envelope.reset();
    s.tone.envelope.value = 0.0f;
    s.tone.envelope.state = 0;
    s.tone.reset();
}

void VoiceAllocator::resetAll() noexcept
{
    clearHeldNotes();
    for (auto& s : voices)
    {
        if (s.active && s.channel >= 0 && s.channel < kNumChannels)
            for (int side = 0; side < 2; ++side)
            {
                // A NaN or infinite output would stay in the sum for good, so it counts as 0. The
                // sum is limited too: 0.7 + 0.6 becomes 1.0.
                const float v = std::isfinite(s.lastOut[(size_t) side]) ? s.lastOut[(size_t) side] : 0.0f;
                auto& r = residual[(size_t) s.channel][(size_t) side];
                r = juce::jlimit(-1.0f, 1.0f, r + v);
                residualFading = true;
            }
        stopVoiceNow(s);
    }
    // Correct only after the loop has stopped every voice.
    voiceTop = 0;
    activityGeneration.fetch_add(1);
}

void VoiceAllocator::forceStopVoice(SampleVoice& s) noexcept
{
    if (s.active && s.channel >= 0 && s.channel < kNumChannels)
        for (int side = 0; side < 2; ++side)
            postResidual(s.channel, side, std::isfinite(s.lastOut[(size_t) side]) ? s.lastOut[(size_t) side] : 0.0f);
    stopVoiceNow(s);
}

void VoiceAllocator::postResidual(int channel, int side, float v) noexcept
{
    auto& pending = pendingResidual[(size_t) channel][(size_t) side];
    float old = pending.load();
    // A failed exchange reloads old, so the limited sum is worked out again from the current value
    // and no other post is lost. A plain fetch_add could not apply the limit.
    while (!pending.compare_exchange_weak(old, juce::jlimit(-1.0f, 1.0f, old + v)))
    {
    }
    // Raised after the sum is written, with release order, so a reader that acquires the flag also
    // sees the sum.
    residualPosted.store(true, std::memory_order_release);
}

void VoiceAllocator::cutChannel(int channel) noexcept
{
    if (channel < 0 || channel >= kNumChannels)
        return;
    // Inactive voices that last played on this channel match as well, but they post no residual.
    for (auto& s : voices)
        if (s.channel == channel)
            forceStopVoice(s);
    activityGeneration.fetch_add(1);
}

void VoiceAllocator::clearHeldNotes() noexcept
{
    // The pedal is lifted together with the keys. Voices are not touched here: with no records
    // left, the next releasePass releases them, or sustains them while globalSustain is set.
    midiSustain.store(false);
    for (auto& m : heldMask)
        m = 0;
    for (auto& row : heldCount)
        row.fill(0);
    for (auto& w : heldBits)
        w.store(0);
    for (auto& r : held)
        r = HeldNote {};
    // heldNext needs no clearing, since its links are reached only through heldFirst. idCounter
    // also runs on, so a new note does not take the id a sounding voice still carries.
    heldInUse.fill(0);
    for (auto& row : heldFirst)
        row.fill(0);
    heldTop = 0;
    heldFree = 0;
}

int VoiceAllocator::numActiveVoices() const noexcept
{
    int n = 0;
    for (const auto& v : voices)
        n += v.active ? 1 : 0;
    return n;
}

void VoiceAllocator::markIdleIfSilent() noexcept
{
    // The generation is read before the voices are counted and that same value is stored. A start
    // that bumps the counter in between leaves the two unequal, so the pool is not taken for idle.
    const auto g = activityGeneration.load(std::memory_order_relaxed);
    if (g != idleGeneration.load(std::memory_order_relaxed) && numActiveVoices() == 0)
        idleGeneration.store(g, std::memory_order_relaxed);
}
