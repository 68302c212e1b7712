#include "engine/session/NordFxText.h"

#include <array>
#include <utility>

namespace
{
constexpr int kMinFields = NordLayerFxState::kNumValues;
constexpr int kMaxFields = 126;
constexpr int kMaxFieldLength = 7;

// The range of each value of the saved list, in list order. Switches 0..1,
// morph amounts -127..128 (the delay time's -16383..16384).
constexpr std::pair<int, int> sw { 0, 1 }, level { 0, 127 }, morph { -127, 128 };
constexpr std::pair<int, int> timeMorph { -16383, 16384 }, eq { -60, 60 };
constexpr std::array<std::pair<int, int>, NordLayerFxState::kNumValues> kRanges { {
    sw,       sw,        { 0, 15 },    level,     morph,     morph,     morph,     level,     morph, morph,
    morph,                                                                                                  // effect 1
    sw,       { 0, 15 }, level,        morph,     morph,     morph,     level,     morph,     morph, morph, // effect 2
    sw,       eq,        eq,           eq,        level,     morph,     morph,     morph,     level, morph,
    morph,    morph,         // amp and EQ
    { 0, 9 },                // amp type
    sw,       level,     sw, // compressor
    sw,       sw,        { 0, 16383 }, timeMorph, timeMorph, timeMorph, level,     morph,     morph, morph, // delay
    sw,       sw,        { 0, 3 },     level,     morph,     morph,     morph,     { 0, 15 }, // delay, continued
    sw,       level,     morph,        morph,     morph,     { 0, 3 },  { 0, 15 },            // reverb
} };
} // namespace

juce::String encodeNordFxState(const NordLayerFxState& state)
{
    const auto values = state.toValues();
    juce::String text("1:");
    text.preallocateBytes(2 + (size_t) values.size() * 4);
    for (size_t i = 0; i < values.size(); ++i)
    {
        if (i > 0)
            text << ",";
        text << (int) values[i];
    }
    return text;
}

bool decodeNordFxState(const juce::String& text, NordLayerFxState& target)
{
    if (!text.startsWith("1:"))
        return false;
    juce::StringArray fields;
    fields.addTokens(text.substring(2), ",", {});
    if (fields.size() < kMinFields || fields.size() > kMaxFields)
        return false;
    for (const auto& f : fields)
        if (f.isEmpty() || f.length() > kMaxFieldLength || !f.containsOnly("-0123456789"))
            return false;
    NordLayerFxState::Values values {};
    for (size_t i = 0; i < values.size(); ++i)
        values[i] = juce::jlimit(kRanges[i].first, kRanges[i].second, fields[(int) i].getIntValue());
    NordLayerFxState read;
    read.fromValues(values);
    target = read;
    return true;
}
