#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <atomic>
#include <cstdint>

// The drawn velocity curve: up to 12 points, their text form ("1:1,127:127"),
// the rules that make any set of points valid, and the monotone cubic that turns
// them into a 128-entry velocity table. Pure functions; any thread.
struct VelocityCurvePoints
{
    static constexpr int maxPoints = 12;
    // The longest stored text the parser reads, cut like the tone profiles' key
    // texts: twelve points are written in at most 95 characters, so only a damaged
    // text is cut.
    static constexpr int maxTextLength = 1024;
    std::array<std::array<int32_t, 2>, maxPoints> points {};
    int32_t count = 0;

    VelocityCurvePoints() noexcept
    {
        for (auto& p : points)
            p = { 1, 1 };
    }
    void add(int32_t in, int32_t out) noexcept
    {
        if (count >= 0 && count < maxPoints)
            points[(size_t) count++] = { in, out };
    }
    bool operator==(const VelocityCurvePoints& o) const noexcept
    {
        if (count != o.count)
            return false;
        for (int i = 0; i < count && i < maxPoints; ++i)
            if (points[(size_t) i] != o.points[(size_t) i])
                return false;
        return true;
    }
};

using VelocityTable = std::array<uint8_t, 128>;

// The engine's drawn curve and its custom velocity table. The curve is replaced
// as a whole on the message thread; the audio thread reads single table entries
// without a lock (each entry is atomic: a reader sees the old or the new value).
class DrawnVelocityCurve
{
public:
    DrawnVelocityCurve() noexcept;
    void install(const VelocityCurvePoints& normalizedPoints, const VelocityTable& table) noexcept;
    VelocityCurvePoints points() const noexcept { return curve; }
    uint8_t lookup(int velocity) const noexcept
    {
        return entries[(size_t) (velocity < 0 ? 0 : (velocity > 127 ? 127 : velocity))].load(std::memory_order_relaxed);
    }

private:
    VelocityCurvePoints curve;
    std::array<std::atomic<uint8_t>, 128> entries {};
};

namespace tavrel::engine::velocity
{
VelocityCurvePoints defaultPoints() noexcept;
VelocityCurvePoints normalize(VelocityCurvePoints p) noexcept;
VelocityCurvePoints parse(const juce::String& text);
juce::String format(const VelocityCurvePoints& p);
VelocityTable toTable(const VelocityCurvePoints& p) noexcept;
// Normalizes `points` and installs them with their table as the drawn curve.
void install(DrawnVelocityCurve& curve, const VelocityCurvePoints& points) noexcept;

// The fixed responses of the `velcurve` choice, applied to a note-on velocity
// 1..127 (mode 2 leaves it unchanged). Audio thread safe.
int applyFixedCurve(int mode, int velocity) noexcept;

// The eleven keyboard-response presets offered by the curve editor.
struct KeyboardResponsePreset
{
    const char* name;
    const char* description;
    int mode;  // 0..4 = velcurve choice, -1 = drawn curve
    int shape; // -1 = none, 0..4 = the editor's ready-made shapes
};
constexpr int kNumKeyboardResponsePresets = 11;
const std::array<KeyboardResponsePreset, kNumKeyboardResponsePresets>& keyboardResponsePresets() noexcept;
} // namespace tavrel::engine::velocity
