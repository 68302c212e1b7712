/*
 * Reads and writes single attributes of saved state XML so that damaged text still gives a usable
 * value. The readers look for the attribute first, then parse its trimmed text, and the guarded
 * real reader passes the result through the finite and range check. Nothing is kept between calls,
 * and the writers produce text that the readers here accept.
 */
#include "engine/state/StateValues.h"

#include <cmath>
#include <cerrno>
#include <cstdlib>
#include <limits>

namespace tavrel::engine::state
{
// A missing attribute gives the fallback, but one that is present and blank gives false even when
// the fallback is true.
bool readBool(const juce::XmlElement& e, const juce::String& name, bool fallback)
{
    if (!e.hasAttribute(name))
        return fallback;
    const auto text = e.getStringAttribute(name).trimStart();
    if (text.isEmpty())
        return false;
    const auto c = text[0];
    return c == '1' || c == 't' || c == 'T' || c == 'y' || c == 'Y';
}

int readInt(const juce::XmlElement& e, const juce::String& name, int fallback)
{
    if (!e.hasAttribute(name))
        return fallback;
    const auto text = e.getStringAttribute(name).trim();
    const auto utf8 = text.toStdString();
    char* end = nullptr;
    errno = 0;
    // Parsing stops at the first character that is not a digit, so "12abc" gives 12, while "abc"
    // leaves end at the start and gives the fallback.
    const long long v = std::strtoll(utf8.c_str(), &end, 10);
    if (end == utf8.c_str())
        return fallback;
    // Limits instead of wrapping: 3000000000 becomes 2147483647, where a plain cast would give a
    // negative number.
    if (v > std::numeric_limits<int>::max())
        return std::numeric_limits<int>::max();
    if (v < std::numeric_limits<int>::min())
        return std::numeric_limits<int>::min();
    return (int) v;
}

int readIntClamped(const juce::XmlElement& e, const juce::String& name, int fallback, int lo, int hi)
{
    return juce::jlimit(lo, hi, readInt(e, name, fallback));
}

double readReal(const juce::XmlElement& e, const juce::String& name, double fallback)
{
    if (!e.hasAttribute(name))
        return fallback;
    const auto utf8 = e.getStringAttribute(name).trim().toStdString();
    char* end = nullptr;
    // strtod also accepts "inf" and "nan", so callers that need a finite number must check the
    // result.
    const double v = std::strtod(utf8.c_str(), &end);
    if (end == utf8.c_str())
        return fallback;
    return v;
}

float guard(float value, float fallback, float lo, float hi) noexcept
{
    // Tested before the clamp because NaN fails every comparison and would not be limited. The
    // fallback is returned as it is, without clamping.
    if (!std::isfinite(value))
        return fallback;
    return juce::jlimit(lo, hi, value);
}

float readRealGuarded(const juce::XmlElement& e, const juce::String& name, float fallback, float lo, float hi)
{
    return guard((float) readReal(e, name, fallback), fallback, lo, hi);
}

void writeBool(juce::XmlElement& e, const juce::String& name, bool value) { e.setAttribute(name, value ? 1 : 0); }
void writeReal(juce::XmlElement& e, const juce::String& name, float value) { e.setAttribute(name, (double) value); }
} // namespace tavrel::engine::state
