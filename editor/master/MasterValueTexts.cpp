/*
 * Turns the master column's values into box text and typed text back into a number. Percentages
 * are held as fractions, so 0.72 shows as 72% and typing 72 gives 0.72.
 */
#include "editor/master/MasterValueTexts.h"

#include <cfenv>
#include <cmath>

namespace tavrel::editor
{
juce::String formatMasterDb(double db)
{
    // Written as a negated test so that NaN also gets the minus-infinity text.
    if (!(db > -59.95))
        return juce::String::fromUTF8("\xe2\x88\x92\xe2\x88\x9e dB");
    return (db >= 0.0 ? "+" : "") + juce::String(db, 1) + " dB";
}

double parseDecimalInput(const juce::String& text)
{
    const auto digits = text.retainCharacters("0123456789.,").replaceCharacter(',', '.');
    return digits.getDoubleValue() / 100.0;
}

juce::String formatPercent(double value)
{
    // nearbyint rounds half-way cases to the even neighbour in the default mode.
    const int saved = std::fegetround();
    std::fesetround(FE_TONEAREST);
    const auto percent = (long long) std::nearbyint(value * 100.0);
    std::fesetround(saved);
    return juce::String(percent) + "%";
}
} // namespace tavrel::editor
