/*
 * Renders a one-manual drawbar organ sample by sample from a wheel bank shared by all the keys.
 * Notes enter as timed events through the queue, and process hands each one to handle at its
 * sample, which opens or closes a gate; the gate then steers that key's envelope. Drawbar settings
 * bypass the queue: setDrawbar stores a position, and process reads it at the start of a block and
 * glides toward its gain. prepare must succeed before process renders, and it ends in reset, which
 * discards events queued earlier.
 */
#include "organ/engine/CompactDrawbarOrgan.h"

#include "organ/engine/OrganCoefficients.h"

#include <algorithm>
#include <cmath>

namespace tavreldaw::organ
{
namespace
{
constexpr std::uint32_t fullDrawbar = 65536; // 8 x 8192

// Stored positions are fixed point with 8192 steps to a drawbar unit, so 20480 gives 2.5; anything
// above 65536 reads as 8.
float positionOf(std::uint32_t fixed) noexcept { return (float) std::min(fixed, fullDrawbar) / 8192.0f; }

OrganEngineEvent manualZeroEvent(std::uint8_t kind, int key, int value, std::uint32_t offset) noexcept
{
    OrganEngineEvent e;
    e.kind = kind;
    e.manual = 0;
    e.key = (std::uint8_t) key;
    e.value = (std::uint8_t) value;
    e.offset = offset;
    return e;
}
} // namespace

CompactDrawbarOrgan::CompactDrawbarOrgan() noexcept = default;

// Clearing the flag first means that a refusal at any later check leaves process refusing to
// render, even if an earlier prepare had succeeded.
bool CompactDrawbarOrgan::prepare(const CompactOrganConfig& c) noexcept
{
    prepared = false;
    // A NaN gain has to be refused here, because std::clamp below would pass it through.
    if (!coeff::within(c.sampleRate, 32000.0, 384000.0) || c.maximumBlock == 0 || c.maximumBlock > maxBlock
        || std::isnan(c.outputGain))
        return false;
    config = c;
    config.drawbarSmoothingMs = coeff::limited(c.drawbarSmoothingMs, 0.1f, 500.0f, 500.0f);
    config.keyAttackMs = coeff::limited(c.keyAttackMs, 0.05f, 20.0f, 20.0f);
    config.keyReleaseMs = coeff::limited(c.keyReleaseMs, 0.05f, 100.0f, 100.0f);
    config.outputGain = std::clamp(c.outputGain, 0.0f, 0.5f);
    if (!wheels.prepare(config.sampleRate, config.seed, config.detuneCents))
        return false;
    // Foldback is worked out once for all keys and drawbars, so rendering only looks wheels up.
    // For example key 127 on the 1' drawbar aims at note 163, folds down four octaves to 115 and
    // stores wheel 91.
    for (int key = 0; key < 128; ++key)
        for (int slot = 0; slot < kNumDrawbars; ++slot)
        {
            const auto m = mapDrawbar(slot, key);
            if (!m.valid || m.wheel < 0 || m.wheel >= ToneWheelBank::numWheels)
                return false;
            keyWheel[(std::size_t) key][(std::size_t) slot] = (std::uint8_t) m.wheel;
        }
    const double sr = config.sampleRate;
    drawbarCoefficient = coeff::smoothingCoefficient(sr, config.drawbarSmoothingMs);
    attackCoefficient = coeff::smoothingCoefficient(sr, config.keyAttackMs);
    releaseCoefficient = coeff::smoothingCoefficient(sr, config.keyReleaseMs);
    outputGain = config.outputGain;
    // Current and target gains start equal, so the first block doesn't glide in from old values.
    for (int d = 0; d < kNumDrawbars; ++d)
        drawbarCurrent[(std::size_t) d] = drawbarTarget[(std::size_t) d] = drawbarLevel(positionOf(drawbarPosition[(std::size_t) d]));
    prepared = true;
    reset();
    return true;
}

// Silences the keys at once, without release ramps. Drawbar positions and their gliding gains are
// kept.
void CompactDrawbarOrgan::reset() noexcept
{
    envelope.fill(0.0f);
    gate.fill(false);
    active.clear();
    queue.clear();
    droppedEvents = 0;
    if (wheels.ready)
        wheels.reset();
    totalSamples.store(0);
    nonFiniteSamples.store(0);
    published = CompactOrganStatus {};
}

// Returns false so that a refusing caller can count the loss and report it in one statement.
bool CompactDrawbarOrgan::drop() noexcept
{
    ++droppedEvents;
    return false;
}

bool CompactDrawbarOrgan::queueEvent(const OrganEngineEvent& e) noexcept
{
    return queue.insert(e) || drop();
}

// A velocity below 1 becomes a note off. Other velocities travel with the event, but handle
// doesn't read them, so they don't change loudness.
bool CompactDrawbarOrgan::noteOn(int key, int velocity, std::uint32_t offset) noexcept
{
    if (key < 0 || key > 127)
        return drop();
    if (velocity < 1)
        return queueEvent(manualZeroEvent(OrganEngineEvent::noteOff, key, 0, offset));
    return queueEvent(manualZeroEvent(OrganEngineEvent::noteOn, key, std::min(velocity, 127), offset));
}

bool CompactDrawbarOrgan::noteOff(int key, std::uint32_t offset) noexcept
{
    if (key < 0 || key > 127)
        return drop();
    return queueEvent(manualZeroEvent(OrganEngineEvent::noteOff, key, 0, offset));
}

bool CompactDrawbarOrgan::allNotesOff(std::uint32_t offset) noexcept
{
    return queueEvent(manualZeroEvent(OrganEngineEvent::allNotesOff, 0, 0, offset));
}

void CompactDrawbarOrgan::setDrawbar(int slot, float position) noexcept
{
    if (slot < 0 || slot >= kNumDrawbars)
        return;
    // NaN is tested before the conversion, since it would survive the clamp and has no defined
    // integer value. Adding 0.5 rounds to the nearest step.
    drawbarPosition[(std::size_t) slot] =
        std::isnan(position) ? 0u : (std::uint32_t) (std::clamp(position, 0.0f, 8.0f) * 8192.0f + 0.5f);
}

float CompactDrawbarOrgan::getDrawbar(int slot) const noexcept
{
    return slot >= 0 && slot < kNumDrawbars ? positionOf(drawbarPosition[(std::size_t) slot]) : 0.0f;
}

// Gives the gain as the glide has it now, which can lag behind the position getDrawbar returns.
float CompactDrawbarOrgan::getDrawbarGain(int slot) const noexcept
{
    return slot >= 0 && slot < kNumDrawbars ? drawbarCurrent[(std::size_t) slot] : 0.0f;
}

double CompactDrawbarOrgan::getWheelFrequency(int note) const noexcept
{
    if (note < ToneWheelBank::firstNote || note >= ToneWheelBank::firstNote + ToneWheelBank::numWheels)
        return 0.0;
    return wheels.frequency[(std::size_t) (note - ToneWheelBank::firstNote)];
}

// Changes gates only, never envelopes: a key pressed again during its release rises from its
// present level, and a released key stays in the active set until process has faded it out.
void CompactDrawbarOrgan::handle(const OrganEngineEvent& e) noexcept
{
    // Events for another manual are consumed without effect.
    if (e.manual != 0)
        return;
    const int key = e.key & 127;
    switch (e.kind)
    {
        case OrganEngineEvent::noteOn:
            gate[(std::size_t) key] = true;
            if (!active.add(key))
                ++droppedEvents;
            break;
        case OrganEngineEvent::noteOff:
            gate[(std::size_t) key] = false;
            break;
        case OrganEngineEvent::allNotesOff:
            for (std::uint64_t p = 0; p < active.count; ++p)
                gate[active.list[p]] = false;
            break;
        default:
            break;
    }
}

// A refused call writes no output and leaves the queue as it was. The right channel may be null or
// the same buffer as the left.
bool CompactDrawbarOrgan::process(float* left, float* right, std::uint64_t n) noexcept
{
    if (!prepared || left == nullptr || n == 0 || n > config.maximumBlock)
        return false;
    // Targets are fixed for the whole block. Position 2.5 lies halfway between the -18 dB and -15
    // dB gains, 0.126 and 0.178, giving about 0.152.
    for (int d = 0; d < kNumDrawbars; ++d)
        drawbarTarget[(std::size_t) d] = drawbarLevel(positionOf(drawbarPosition[(std::size_t) d]));
    const bool stereo = right != nullptr && right != left;

    std::uint64_t handled = 0, bad = 0;
    double sum = 0.0, sumSquares = 0.0;
    float peak = 0.0f;
    for (std::uint64_t i = 0; i < n; ++i)
    {
        // 1: events due at this sample.
        while (handled < queue.size() && queue[handled].offset <= i)
            handle(queue[handled++]);

        // 2: drawbar glides.
        for (int d = 0; d < kNumDrawbars; ++d)
        {
            float& g = drawbarCurrent[(std::size_t) d];
            g += (drawbarTarget[(std::size_t) d] - g) * drawbarCoefficient;
        }

        // 3: each sounding key under its ramp; a removed key's place is taken
        // by the last one, which is handled next.
        float total = 0.0f;
        for (std::uint64_t p = 0; p < active.count;)
        {
            const int key = active.list[p];
            float& env = envelope[(std::size_t) key];
            if (gate[(std::size_t) key])
            {
                env += (1.0f - env) * attackCoefficient;
                // The ramp closes only a fraction of the gap each sample, so the last millionth is
                // snapped to full level.
                if (env > 0.999999f)
                    env = 1.0f;
            }
            else
            {
                env -= env * releaseCoefficient;
                // Below about -120 dB the key counts as silent and leaves the set. A key pressed
                // and released at the same sample from silence ends here before it sounds.
                if (env < 1e-6f)
                {
                    env = 0.0f;
                    active.removeAt(p);
                    continue;
                }
            }
            const auto& w = keyWheel[(std::size_t) key];
            float keySum = 0.0f;
            for (int d = 0; d < kNumDrawbars; ++d)
                keySum += wheels.sample(w[(std::size_t) d]) * drawbarCurrent[(std::size_t) d];
            total += env * keySum;
            ++p;
        }

        // 4-5.
        float out = total * outputGain;
        // A bad sample is replaced before it reaches the buffers or the sums, so the block's peak,
        // mean and RMS stay finite.
        if (!std::isfinite(out))
        {
            out = 0.0f;
            ++bad;
        }
        left[i] = out;
        if (stereo)
            right[i] = out;
        sum += out;
        sumSquares += (double) out * out;
        peak = std::max(peak, std::fabs(out));
        // The wheels move once per sample after every key has read them, so keys sharing a wheel
        // stay in phase. They turn even while no key sounds.
        wheels.advance();
    }

    // Later events wait for the next block.
    queue.consume(handled, n);

    totalSamples.fetch_add(n, std::memory_order_relaxed);
    nonFiniteSamples.fetch_add(bad, std::memory_order_relaxed);
    published.droppedEvents = droppedEvents;
    published.activeKeys = (std::uint32_t) active.count;
    published.pendingEvents = (std::uint32_t) queue.size();
    published.peak = peak;
    published.mean = (float) (sum / (double) std::max<std::uint64_t>(n, 1));
    published.rms = (float) std::sqrt(std::max(sumSquares / (double) std::max<std::uint64_t>(n, 1), 0.0));
    return true;
}

// Combines the last block's levels and active key count with live counters and queue size.
CompactOrganStatus CompactDrawbarOrgan::getStatus() const noexcept
{
    CompactOrganStatus s = published;
    s.droppedEvents = droppedEvents; // refusals count at once, not at the next block
    s.pendingEvents = (std::uint32_t) queue.size();
    s.totalSamples = totalSamples.load();
    s.nonFiniteSamples = nonFiniteSamples.load();
    return s;
}
} // namespace tavreldaw::organ
