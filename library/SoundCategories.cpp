/*
 * Sorts sounds into categories and artwork kinds by looking for keywords in their names, and cuts
 * sample file names down to the sound they belong to. The keyword chains return at the first
 * match, so the order of their lines decides names that hold several keywords. The non-organ test
 * builds on the keyword rules of SoundNames instead of the chains here. Nothing is kept between
 * calls.
 */
#include "library/SoundCategories.h"

#include "library/SoundNames.h"

#include <initializer_list>

namespace
{
// Case-sensitive: the callers pass lower-cased text and lower-case words.
bool containsAnyWord(const juce::String& text, std::initializer_list<const char*> words)
{
    for (auto* w : words)
        if (text.contains(w))
            return true;
    return false;
}

bool allDigits(const juce::String& s) { return s.isNotEmpty() && s.containsOnly("0123456789"); }
} // namespace

// "Piano Strings" gives STRINGS and "Grand Keys" gives EP & TECLAS, because those lines come
// before the piano line.
juce::String categoryFromRawLabel(const juce::String& label)
{
    const auto l = label.toLowerCase();
    if (l.contains("ambien")) return "AMBIENCIAS";
    if (l.contains("bell")) return "BELLS";
    if (containsAnyWord(l, { "b3", "organ", "pipe", "farf" })) return "ORGAOS";
    if (l.contains("string")) return "STRINGS";
    // "ep" counts only at the start, since the letters also occur inside words: "Deep Pad" passes
    // this line and ends as PADS.
    if (l.startsWith("ep") || containsAnyWord(l, { "tines", "keys" })) return "EP & TECLAS";
    if (containsAnyWord(l, { "piano", "grand", "upright" })) return "PIANOS";
    if (containsAnyWord(l, { "pad", "warm", "vox" })) return "PADS";
    if (containsAnyWord(l, { "lead", "saw", "sine", "plucked", "synth", "analog" })) return "LEADS & SYNTHS";
    return "OUTROS";
}

juce::String categoryDisplayLabel(const juce::String& code)
{
    struct Row { const char* code; const char* label; };
    static const Row rows[] = {
        { "PIANOS", "Piano ac\xc3\xbastico" }, { "EP & TECLAS", "EP & Teclas" }, { "ORGAOS", "\xc3\x93rg\xc3\xa3o" },
        { "PADS", "Pad atmosf\xc3\xa9rico" },   { "AMBIENCIAS", "Ambi\xc3\xaancia" }, { "BELLS", "Bell" },
        { "STRINGS", "Strings" },               { "LEADS & SYNTHS", "Lead / Synth" },
    };
    for (auto& r : rows)
        if (code == r.code)
            return juce::String::fromUTF8(r.label);
    return "Instrumento";
}

// The grouping differs from the category codes: "Analog Synth" is kind 5 here, with the pads, but
// LEADS & SYNTHS in categoryFromRawLabel.
int timbreArtworkKind(const juce::String& name)
{
    if (name.isEmpty())
        return 0;
    const auto l = name.toLowerCase();
    if (l.contains("ambien")) return 6;
    if (containsAnyWord(l, { "bell", "marimba", "vibraphone" })) return 7;
    if (containsAnyWord(l, { "b3", "organ", "pipe", "farf" })) return 2;
    if (containsAnyWord(l, { "string", "violin", "cello" })) return 3;
    if (containsAnyWord(l, { "piano", "grand", "upright", "tines" }) || l.endsWith(" ep")
        || containsAnyWord(l, { "ballad ep", "dx legend" }) || l.startsWith("ep")
        || containsAnyWord(l, { "keys", "wurlitzer", "wurli", "clavinet", "harpsi", "mk80", "mk-80", "mks20", "mks-20",
                            "fortepiano", "fortepno" }))
        return 1;
    if (containsAnyWord(l, { "lead", "saw", "sine", "plucked" })) return 4;
    if (containsAnyWord(l, { "pad", "ambien", "warm", "analog", "synth", "vox", "rev", "fx" })) return 5;
    return 8;
}

bool isNonOrganTimbre(const juce::String& name, const juce::String& category, bool excludeKeyboards)
{
    const auto k = category.isNotEmpty() ? category : categoryFromKeywords(name);
    // Name and category are both searched, so an organ word in the name wins even when the
    // category given is PADS.
    if (isOrganName(name, k))
        return false;
    return !excludeKeyboards || !isKeyboardTimbre(name, k);
}

juce::String sampleBaseName(const juce::String& n)
{
    // "Warm Pad FC-C3": the sound name ends before an "FC-" that follows white space.
    for (int from = 0;;)
    {
        const int at = n.indexOfIgnoreCase(from, "FC-");
        if (at < 0)
            break;
        // An "FC-" inside a word is passed over and the search resumes one character later.
        if (at > 0 && juce::CharacterFunctions::isWhitespace(n[at - 1]))
            return n.substring(0, at).trim();
        from = at + 1;
    }
    juce::StringArray parts;
    parts.addTokens(n, "-", "");
    const int count = parts.size();
    // Reads the parts from the end: "Grand-C3-V100-1" has velocity 100 and gives "Grand".
    if (count > 3)
    {
        auto velocity = parts[count - 2];
        if (velocity.startsWithChar('V') || velocity.startsWithChar('v'))
            velocity = velocity.substring(1);
        if (allDigits(velocity))
        {
            // An all-digit part before the velocity is taken as an octave split off by its dash,
            // so "Grand-C-3-V100-1" drops one part more and also gives "Grand".
            const int end = allDigits(parts[count - 3]) ? count - 4 : count - 3;
            juce::StringArray lead;
            for (int i = 0; i < end; ++i)
                lead.add(parts[i]);
            // With nothing left in front, as in "Grand-60-V100-1", the rules below decide and the
            // whole name stays.
            if (const auto name = lead.joinIntoString("-").trim(); name.isNotEmpty())
                return name;
        }
    }
    int digits = 0;
    while (digits < n.length() && juce::CharacterFunctions::isDigit(n[digits]))
        ++digits;
    // A leading number goes only when a plain letter follows directly and at least two characters
    // remain: "036Kick" gives "Kick", while "808 Bass" stays whole.
    if (digits > 0 && n.length() - digits >= 2)
    {
        const auto c = n[digits];
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))
            return n.substring(digits).trim();
    }
    return n.trim();
}
