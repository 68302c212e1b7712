/*
 * Describes the organ's parameters in one constant table and keeps their current values in atomic
 * slots. Plain values pass through clamp and 0 to 1 positions through denormalize before store
 * writes them, so a slot holds a finite value within its row's range. A shared counter moves when
 * a stored value changes, which lets a reader notice edits without comparing the slots. normalize
 * and denormalize convert along a straight line between a row's minimum and maximum.
 */
#include "organ/engine/TavrelOrganParameterSet.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace tavreldaw::organ
{
namespace
{
using D = OrganParameterDescriptor;
// The kind decides how clamp treats a value: S and H rows snap to their step, C rows are only
// limited. A drawbar is a C row, so 6.4 stays 6.4 although its step is 1.
constexpr auto C = D::continuous;
constexpr auto S = D::toggle;
constexpr auto H = D::choice;

// index, id, label, unit, min, max, default, step, glide ms, kind
constexpr D table[kNumOrganParameters] = {
    { 0, "organ.family", "FAMILY", "", 0, 3, 0, 1, 0, H },
    { 1, "organ.quality", "QUALITY", "", 0, 2, 1, 1, 0, H },
    { 2, "organ.master.gain", "MASTER", "dB", -24, 6, -6, 0, 18, C },
    { 3, "organ.expression", "EXPRESSION", "%", 0, 1, 1, 0, 12, C },
    { 4, "organ.drawbar.upper.16", "16'", "", 0, 8, 6, 1, 18, C },
    { 5, "organ.drawbar.upper.5_1_3", "5 1/3'", "", 0, 8, 0, 1, 18, C },
    { 6, "organ.drawbar.upper.8", "8'", "", 0, 8, 8, 1, 18, C },
    { 7, "organ.drawbar.upper.4", "4'", "", 0, 8, 4, 1, 18, C },
    { 8, "organ.drawbar.upper.2_2_3", "2 2/3'", "", 0, 8, 0, 1, 18, C },
    { 9, "organ.drawbar.upper.2", "2'", "", 0, 8, 0, 1, 18, C },
    { 10, "organ.drawbar.upper.1_3_5", "1 3/5'", "", 0, 8, 0, 1, 18, C },
    { 11, "organ.drawbar.upper.1_1_3", "1 1/3'", "", 0, 8, 0, 1, 18, C },
    { 12, "organ.drawbar.upper.1", "1'", "", 0, 8, 0, 1, 18, C },
    { 13, "organ.drawbar.lower.16", "16'", "", 0, 8, 0, 1, 18, C },
    { 14, "organ.drawbar.lower.5_1_3", "5 1/3'", "", 0, 8, 0, 1, 18, C },
    { 15, "organ.drawbar.lower.8", "8'", "", 0, 8, 8, 1, 18, C },
    { 16, "organ.drawbar.lower.4", "4'", "", 0, 8, 4, 1, 18, C },
    { 17, "organ.drawbar.lower.2_2_3", "2 2/3'", "", 0, 8, 0, 1, 18, C },
    { 18, "organ.drawbar.lower.2", "2'", "", 0, 8, 0, 1, 18, C },
    { 19, "organ.drawbar.lower.1_3_5", "1 3/5'", "", 0, 8, 0, 1, 18, C },
    { 20, "organ.drawbar.lower.1_1_3", "1 1/3'", "", 0, 8, 0, 1, 18, C },
    { 21, "organ.drawbar.lower.1", "1'", "", 0, 8, 0, 1, 18, C },
    { 22, "organ.drawbar.pedal.16", "PEDAL 16'", "", 0, 8, 8, 1, 18, C },
    { 23, "organ.drawbar.pedal.8", "PEDAL 8'", "", 0, 8, 4, 1, 18, C },
    { 24, "organ.pedal.mode", "PEDAL MODE", "", 0, 1, 0, 1, 0, H },
    { 25, "organ.manual.split_note", "SPLIT", "MIDI", 24, 96, 60, 1, 0, C },
    { 26, "organ.percussion.enabled", "PERC", "", 0, 1, 0, 1, 0, S },
    { 27, "organ.percussion.harmonic", "HARMONIC", "", 0, 1, 1, 1, 0, H },
    { 28, "organ.percussion.volume", "VOLUME", "", 0, 1, 0, 1, 0, H },
    { 29, "organ.percussion.decay", "DECAY", "", 0, 1, 0, 1, 0, H },
    { 30, "organ.percussion.retrigger", "RETRIGGER", "", 0, 2, 0, 1, 0, H },
    { 31, "organ.scanner.mode", "SCANNER", "", 0, 6, 0, 1, 0, H },
    { 32, "organ.scanner.mix", "SCANNER MIX", "%", 0, 1, 0.5f, 0, 24, C },
    { 33, "organ.tonewheel.profile", "PROFILE", "", 0, 3, 0, 1, 0, H },
    { 34, "organ.character.age", "AGE", "%", 0, 1, 0.12f, 0, 40, C },
    { 35, "organ.character.leakage", "LEAKAGE", "%", 0, 1, 0.08f, 0, 40, C },
    { 36, "organ.character.crosstalk", "CROSSTALK", "%", 0, 1, 0.05f, 0, 40, C },
    { 37, "organ.character.hum", "HUM", "%", 0, 1, 0, 0, 40, C },
    { 38, "organ.contacts.spread", "CONTACT", "%", 0, 1, 0.28f, 0, 18, C },
    { 39, "organ.contacts.click", "CLICK", "%", 0, 1, 0.34f, 0, 18, C },
    { 40, "organ.electronics.transformer", "TRANSFORMER", "%", 0, 1, 0.32f, 0, 32, C },
    { 41, "organ.drive.amount", "DRIVE", "%", 0, 1, 0.18f, 0, 22, C },
    { 42, "organ.amp.profile", "AMP", "", 0, 4, 0, 1, 0, H },
    { 43, "organ.amp.tone", "TONE", "%", 0, 1, 0.52f, 0, 32, C },
    { 44, "organ.rotary.mode", "ROTARY", "", 0, 3, 1, 1, 0, H },
    { 45, "organ.rotary.mix", "ROTARY MIX", "%", 0, 1, 0.82f, 0, 24, C },
    { 46, "organ.rotary.horn.level", "HORN", "dB", -18, 6, 0, 0, 30, C },
    { 47, "organ.rotary.drum.level", "DRUM", "dB", -18, 6, 0, 0, 30, C },
    { 48, "organ.rotary.crossover", "CROSSOVER", "Hz", 420, 1200, 760, 0, 50, C },
    { 49, "organ.rotary.mic.distance", "DISTANCE", "%", 0, 1, 0.38f, 0, 50, C },
    { 50, "organ.rotary.mic.angle", "ANGLE", "deg", -90, 90, 28, 0, 50, C },
    { 51, "organ.rotary.stereo.width", "WIDTH", "%", 0, 1, 0.72f, 0, 50, C },
    { 52, "organ.rotary.room", "ROOM", "%", 0, 1, 0.16f, 0, 60, C },
    { 53, "organ.worship.intensity", "INTENSITY", "%", 0, 1, 0.18f, 0, 70, C },
    { 54, "organ.worship.pad", "PAD", "%", 0, 1, 0.35f, 0, 80, C },
    { 55, "organ.worship.air", "AIR", "%", 0, 1, 0.2f, 0, 80, C },
    { 56, "organ.worship.strings", "STRINGS", "%", 0, 1, 0.18f, 0, 80, C },
    { 57, "organ.worship.shimmer", "SHIMMER", "%", 0, 1, 0.08f, 0, 100, C },
    { 58, "organ.worship.ducking", "DUCKING", "%", 0, 1, 0.24f, 0, 80, C },
    { 59, "organ.worship.auto_mix", "AUTO MIX", "%", 0, 1, 0.24f, 0, 120, C },
    { 60, "organ.worship.width", "WIDTH", "%", 0, 1, 0.68f, 0, 80, C },
    { 61, "organ.worship.attack", "ATTACK", "ms", 20, 4000, 850, 0, 100, C },
    { 62, "organ.worship.release", "RELEASE", "ms", 100, 12000, 4200, 0, 100, C },
    { 63, "organ.reverb.amount", "REVERB", "%", 0, 1, 0.22f, 0, 80, C },
    { 64, "organ.performance.attack", "ATTACK", "ms", 0, 2000, 0, 0, 40, C },
    { 65, "organ.performance.release", "RELEASE", "ms", 0, 12000, 0, 0, 60, C },
};

// Copies the bytes instead of casting the pointer, which would break the aliasing rules.
std::uint32_t bitsOf(float v) noexcept
{
    std::uint32_t b;
    std::memcpy(&b, &v, sizeof b);
    return b;
}
} // namespace

// Rows are found by their position, not by the index written in them, so the table order must
// match those numbers. An index past the end gets row 0, which keeps the reference valid.
const OrganParameterDescriptor& descriptor(std::uint16_t index) noexcept
{
    return table[index < kNumOrganParameters ? index : 0];
}

float clamp(std::uint16_t index, float value) noexcept
{
    const auto& d = descriptor(index);
    // Tested before limiting, so an infinity gives the default and not the nearest end of the
    // range.
    if (!std::isfinite(value))
        return d.defaultValue;
    float v = std::max(std::min(value, d.maximum), d.minimum);
    if (d.kind != D::continuous && d.step > 0.0f)
    {
        // Steps are counted from the minimum. For organ.percussion.retrigger, 1.4 becomes 1 and
        // 1.5 becomes 2.
        v = std::round((v - d.minimum) / d.step) * d.step + d.minimum; // half away from zero
        // Rounding can land past the maximum when a range is not a whole number of steps, so the
        // limits are applied again.
        v = std::max(std::min(v, d.maximum), d.minimum);
    }
    return v;
}

// Limits the value first, then gives its place in the range: a crossover of 760 Hz is (760 - 420)
// / 780, about 0.436. A NaN or infinity gives the place of the default.
float normalize(std::uint16_t index, float value) noexcept
{
    const auto& d = descriptor(index);
    const float range = d.maximum - d.minimum;
    // Written as a negated test so that a NaN range is caught as well as an empty one, before the
    // division.
    if (!(range > 0.0f))
        return 0.0f;
    const float x = (clamp(index, value) - d.minimum) / range;
    return std::isnan(x) ? 0.0f : std::clamp(x, 0.0f, 1.0f);
}

float denormalize(std::uint16_t index, float x) noexcept
{
    const auto& d = descriptor(index);
    x = std::isnan(x) ? 0.0f : std::clamp(x, 0.0f, 1.0f);
    return clamp(index, d.minimum + (d.maximum - d.minimum) * x);
}

// Fills the slots with defaults without counting a change.
TavrelOrganParameterSet::TavrelOrganParameterSet() noexcept
{
    for (std::uint16_t i = 0; i < kNumOrganParameters; ++i)
        slots[i].value.store(table[i].defaultValue);
}

void TavrelOrganParameterSet::resetToDefaults() noexcept
{
    for (std::uint16_t i = 0; i < kNumOrganParameters; ++i)
        slots[i].value.store(table[i].defaultValue);
    // Counted once for the whole reset, even if the slots already held their defaults, and only
    // after the last value is written.
    changeCounter.value.fetch_add(1);
}

// Expects a checked index and an already limited value; both callers see to that.
void TavrelOrganParameterSet::store(std::uint16_t index, float v) noexcept
{
    // Swapping in one step gives each writer the exact value it replaced, so no change slips by
    // when two threads write the same slot.
    const float previous = slots[index].value.exchange(v);
    // Compares bits, so writing the same value again leaves the counter alone, while going from +0
    // to -0 counts as a change.
    if (bitsOf(previous) != bitsOf(v))
        changeCounter.value.fetch_add(1);
}

void TavrelOrganParameterSet::set(std::uint16_t index, float value) noexcept
{
    if (index >= kNumOrganParameters)
        return;
    store(index, clamp(index, value));
}

// Returns the plain value after limiting and snapping, so the caller can show what was really set.
// An index past the end stores nothing, and the result then comes from row 0.
float TavrelOrganParameterSet::setNormalized(std::uint16_t index, float x) noexcept
{
    const float v = denormalize(index, x);
    if (index < kNumOrganParameters)
        store(index, clamp(index, v));
    return v;
}

float TavrelOrganParameterSet::get(std::uint16_t index) const noexcept
{
    return index < kNumOrganParameters ? slots[index].value.load() : 0.0f;
}

// For an index past the end, get gives 0 and row 0 starts at 0, so the result is 0.
float TavrelOrganParameterSet::getNormalized(std::uint16_t index) const noexcept
{
    return normalize(index, get(index));
}

// Each value is loaded on its own, so a write made during the copy may appear in some entries and
// not in others.
void TavrelOrganParameterSet::snapshot(std::array<float, kNumOrganParameters>& out) const noexcept
{
    for (std::uint16_t i = 0; i < kNumOrganParameters; ++i)
        out[i] = slots[i].value.load();
}
} // namespace tavreldaw::organ
