/*
 * Draws meaning from sound names: keyword tests give a category or a yes or no, one function
 * builds the name shown to the user, and three parsers take the key and velocity out of sample
 * file names. The keyboard test leans on the keyword category and the organ test, so a word
 * changed in those shifts its answers too. Note names go through one token parser, in which C3 is
 * key 60. The sample parsers write their outputs only on success, so a caller can try one after
 * another with the same variables.
 */
#include "library/SoundNames.h"

#include <initializer_list>

// The words are decoded as UTF-8 so that accented ones match. The comparison is case-sensitive, so
// the text must already be in lower case.
bool containsAny(const juce::String& text, std::initializer_list<const char*> words)
{
    for (auto* w : words)
        if (text.contains(juce::String::fromUTF8(w)))
            return true;
    return false;
}

namespace
{
// Lower case that also folds the accented capitals of Portuguese (Latin-1 range),
// whatever the process locale is.
juce::String lower(const juce::String& text)
{
    juce::String out;
    out.preallocateBytes(text.getNumBytesAsUTF8() + 1);
    for (auto p = text.getCharPointer(); !p.isEmpty();)
    {
        auto c = p.getAndAdvance();
        // In this range a capital lies 0x20 below its small letter: 0xD3 becomes 0xF3, so "ÓRGÃO"
        // matches "órgão". 0xD7 is the multiplication sign and has no small form.
        if (c >= 0xC0 && c <= 0xDE && c != 0xD7)
            c += 0x20;
        else
            c = juce::CharacterFunctions::toLowerCase(c);
        out += juce::String::charToString(c);
    }
    return out;
}

bool isAllDigits(const juce::String& s)
{
    return s.isNotEmpty() && s.containsOnly("0123456789");
}

// Letter A..G (either case), optional '#' or 'b', optional octave of digits and '-'.
bool parseNoteToken(const juce::String& token, int& key)
{
    if (token.isEmpty())
        return false;
    // Semitones above C, indexed from A, which is why 9 and 11 come before 0.
    static const int pitch[] = { 9, 11, 0, 2, 4, 5, 7 }; // A..G
    const auto first = juce::CharacterFunctions::toUpperCase(token[0]);
    if (first < 'A' || first > 'G')
        return false;
    // May leave 0..11 after the accidental; the octave sum absorbs that: Cb4 is -1 + 48 + 24 = 71,
    // the same key as B3.
    int pc = pitch[first - 'A'];
    int i = 1;
    if (token[i] == '#') { ++pc; ++i; }
    else if (token[i] == 'b') { --pc; ++i; }
    const auto rest = token.substring(i);
    // Without an octave the note falls in the octave starting at 60: "C" is 60 and "A" is 69.
    int k = pc + 60;
    if (rest.isNotEmpty())
    {
        if (!rest.containsOnly("0123456789-") || !rest.containsAnyOf("0123456789"))
            return false;
        const auto octave = rest.getLargeIntValue();
        // Bounded before the cast and the multiplication, so a long run of digits cannot overflow
        // the int.
        if (octave < -20 || octave > 20)
            return false;
        k = pc + 12 * (int) octave + 24;
    }
    // The accepted notes run from C-2 (0) to G8 (127).
    if (k < 0 || k > 127)
        return false;
    key = k;
    return true;
}
} // namespace

// The first matching line wins. A name without any keyword gives an empty string, not "OUTROS",
// and callers use that to tell that nothing was recognised.
juce::String categoryFromKeywords(const juce::String& name)
{
    const auto l = lower(name);
    if (containsAny(l, { "ambien", "atmo" })) return "AMBIENCIAS";
    if (containsAny(l, { "bell", "sino" })) return "BELLS";
    if (containsAny(l, { "organ", "orgao", "org\xc3\xa3o", "\xc3\xb3rg\xc3\xa3o", "b3", "farf", "pipe" })) return "ORGAOS";
    if (containsAny(l, { "string", "corda" })) return "STRINGS";
    if (l.contains("pad")) return "PADS";
    if (containsAny(l, { "lead", "synth" })) return "LEADS & SYNTHS";
    // Tested before the acoustic words, so "Electric Piano" and "Digital Grand" land here and not
    // in PIANOS.
    if (containsAny(l, { "digital", "eletric", "electric", "rhodes", "tines", "keys" }) || l.startsWith("ep"))
        return "EP & TECLAS";
    if (containsAny(l, { "piano", "grand", "upright" })) return "PIANOS";
    return {};
}

bool isOrganName(const juce::String& name, const juce::String& category)
{
    // The space keeps a keyword from forming across the join of name and category. The code ORGAOS
    // matches through "orgao".
    const auto l = lower((name + " " + category));
    return containsAny(l, { "organ", "orgao", "org\xc3\xa3o", "\xc3\xb3rg\xc3\xa3o", "b3", "farf", "pipe" });
}

bool isKeyboardTimbre(const juce::String& name, const juce::String& category)
{
    // A category given takes precedence; the name is consulted for one only when it is blank.
    const auto k = category.trim().isNotEmpty() ? category.trim() : categoryFromKeywords(name);
    if (k.equalsIgnoreCase("PIANOS") || k.equalsIgnoreCase("EP & TECLAS"))
        return true;
    const auto l = lower((name + " " + k));
    // These words veto the keyboard words below: with the category OUTROS, "Grand Pad" is refused
    // despite "grand".
    if (isOrganName(name, k) || containsAny(l, { "pad", "ambien", "string", "violin", "cello", "bell", "lead", "brass" }))
        return false;
    return containsAny(l, { "piano", "grand", "upright", "rhodes", "wurli", "clavinet", "harpsi", "tines", "dyno",
                            "cp80", "cp-80", "mks-20", "mks20" })
           || l.startsWith("ep ") || l.startsWith("ep1") || l.startsWith("ep2") || l.endsWith(" ep");
}

// Another category does not rule a sound out: "Warm Grand" under PIANOS still counts through
// "warm". The subtitle is searched as well as the name.
bool isPadLikeSound(const juce::String& name, const juce::String& subtitle, const juce::String& category)
{
    const auto key = category.trim();
    if (key.equalsIgnoreCase("PADS") || key.equalsIgnoreCase("AMBIENCIAS"))
        return true;
    const auto text = (name + " " + subtitle).toLowerCase();
    for (auto* word : { "pad", "ambien", "atmos", "shimmer", "cloud", "worship", "synth", "warm" })
        if (text.contains(word))
            return true;
    return false;
}

bool isPianoLikeTimbre(const juce::String& name, const juce::String& category)
{
    return isKeyboardTimbre(name, category);
}

// Works in four steps: whole-name renames, removal of suffix tokens, renames of the cleaned name,
// then capitalisation. A rename ends the work at once, so its text is shown exactly as the table
// has it.
juce::String timbreDisplayName(const juce::String& raw)
{
    struct Rename { const char* from; const char* to; };
    auto lookup = [](const juce::String& s, std::initializer_list<Rename> table, juce::String& out) {
        for (auto& r : table)
            if (s.equalsIgnoreCase(r.from)) { out = juce::String::fromUTF8(r.to); return true; }
        return false;
    };
    juce::String answer;
    // Must come before the suffixes are cut: "BELLP4" would otherwise lose "LP4" and end as "Bel"
    // instead of "Sinos 2".
    if (lookup(raw.trim(), { { "BELLP4", "Sinos 2" }, { "BELL FC", "Sinos" }, { "FXLP4", "Efeitos" },
                             { "FX NS4", "Efeitos 2" }, { "FXFC2", "Efeitos 3" } }, answer))
        return answer;

    juce::StringArray words;
    words.addTokens(raw.replaceCharacter('_', ' ').replaceCharacter('-', ' '), " ", "");
    words.removeEmptyStrings();
    // Runs backwards so that a removal does not shift the words still to be visited.
    for (int i = words.size() - 1; i >= 0; --i)
    {
        const auto up = words[i].toUpperCase();
        // "LP" goes only with digits after it; a bare "LP" stays.
        if (up == "FC" || up == "NS4" || up == "TC" || (up.startsWith("LP") && isAllDigits(up.substring(2))))
        {
            words.remove(i);
            continue;
        }
        // "LP4" must precede "P4", or "PADLP4" would keep a stray L. At most one ending is cut
        // from a word.
        for (auto* ending : { "LP4", "P4", "FC2", "FC" })
        {
            const juce::String e(ending);
            // At least two characters must remain, so "XP4" is left alone.
            if (up.endsWith(e) && up.length() - e.length() >= 2)
            {
                words.set(i, words[i].dropLastCharacters(e.length()));
                break;
            }
        }
    }
    const auto b = words.joinIntoString(" ").trim();
    if (lookup(b, { { "B3 Quelto Rotary", "\xc3\x93rg\xc3\xa3o Cl\xc3\xa1ssico Rotary" },
                    { "B3 Quelto", "\xc3\x93rg\xc3\xa3o Cl\xc3\xa1ssico" },
                    { "B3 Full Rotary", "\xc3\x93rg\xc3\xa3o Cheio Rotary" }, { "B3 Full", "\xc3\x93rg\xc3\xa3o Cheio" },
                    { "B3 Jazz Rotary", "\xc3\x93rg\xc3\xa3o Jazz Rotary" }, { "B3 Jazz", "\xc3\x93rg\xc3\xa3o Jazz" },
                    { "B3 Pop Rotary", "\xc3\x93rg\xc3\xa3o Pop Rotary" }, { "B3 Pop", "\xc3\x93rg\xc3\xa3o Pop" },
                    { "Farf Duo Rotary", "\xc3\x93rg\xc3\xa3o Combo Rotary" }, { "Farf Duo", "\xc3\x93rg\xc3\xa3o Combo" },
                    { "String Quelto", "Cordas Suaves" }, { "EP Stockholm", "EP Vintage" },
                    { "Tines MK I", "Tines Cl\xc3\xa1ssico" },
                    { "PADMIX", "Pad Mix" }, { "PADDARK", "Pad Dark" }, { "PADVOX", "Pad Vox" },
                    { "SYNTHFULL", "Synth Full" }, { "SYNTHPLAYER", "Synth Player" }, { "SYNTHSTRING", "Synth String" },
                    { "STHANALOG", "Synth Analog" }, { "BELL", "Sinos" }, { "STRING", "Cordas" }, { "WARM", "Pad Quente" },
                    { "REV", "Reverso" }, { "REV2", "Reverso 2" }, { "PLUCKED", "Dedilhado" },
                    { "PLUCKED2", "Dedilhado 2" } }, answer))
        return answer;

    auto isUpper = [](const juce::String& s) { return s == s.toUpperCase(); };
    auto isLower = [](const juce::String& s) { return s == s.toLowerCase(); };
    // In a mixed-case name, capitals are taken as deliberate: "warm PAD xl" becomes "Warm PAD XL".
    // In a name of one case, words are capitalised anew.
    const bool mixed = !isUpper(b) && !isLower(b);
    juce::StringArray out;
    out.addTokens(b, " ", "");
    out.removeEmptyStrings();
    for (auto& w : out)
    {
        bool upperWord = false;
        for (auto* u : { "XL", "DX7", "CP70", "EP9", "B3", "MK1", "MK2", "TX", "JX", "II", "III", "IV", "EP", "FX", "AB", "FLP" })
            upperWord = upperWord || w.equalsIgnoreCase(u);
        // The order matters: listed abbreviations are raised first, then other words of up to
        // three characters with a digit keep their spelling, and only the rest is capitalised. In
        // mixed names, lower-case words of one or two letters stay small.
        if (upperWord)
            w = w.toUpperCase();
        else if (w.containsAnyOf("0123456789") && w.length() <= 3)
            continue;
        else if (((isLower(w) || isUpper(w)) && !mixed) || (isLower(w) && w.length() > 2 && mixed))
            w = w.substring(0, 1).toUpperCase() + w.substring(1).toLowerCase();
    }
    return out.joinIntoString(" ");
}

bool parseSampleNoteName(const juce::String& baseName, int& key)
{
    auto s = baseName.trim();
    const auto dash = s.lastIndexOfChar('-');
    // Drops a trailing number after the last dash, so "C3-2" is read as C3, key 60.
    if (dash > 0 && isAllDigits(s.substring(dash + 1)))
        s = s.substring(0, dash);
    return parseNoteToken(s, key);
}

// Reads the parts from the end: "Grand-C3-V100-1" gives "Grand", key 60, velocity 100. The last
// part must be present but its content is not examined.
bool parseSampleNameNoteAndVLayer(const juce::String& baseName, juce::String& displayName, int& key, int& velocity)
{
    juce::StringArray parts;
    parts.addTokens(baseName, "-", "");
    const int n = parts.size();
    if (n < 4)
        return false;
    auto vel = parts[n - 2];
    if (vel.startsWithIgnoreCase("v"))
        vel = vel.substring(1);
    // The length limit keeps the number within an int before the range is checked.
    if (!isAllDigits(vel) || vel.length() > 4)
        return false;
    const int v = vel.getIntValue();
    if (v < 1 || v > 127)
        return false;
    int nameEnd = n - 3;
    auto note = parts[n - 3];
    // Splitting at dashes also cuts a negative octave from its letter. "Grand-C-2-V64-1" has "2"
    // here, which is joined again to "C-2", key 0; that takes a fifth part.
    if (isAllDigits(note))
    {
        if (n < 5)
            return false;
        note = parts[n - 4] + "-" + note;
        nameEnd = n - 4;
    }
    int k = 0;
    if (!parseNoteToken(note, k))
        return false;
    juce::StringArray lead;
    for (int i = 0; i < nameEnd; ++i)
        lead.add(parts[i]);
    // Joining with dashes restores those that belonged to the name itself.
    const auto name = lead.joinIntoString("-").trim();
    if (name.isEmpty())
        return false;
    displayName = name;
    key = k;
    velocity = v;
    return true;
}

// Expects name, key number and velocity in that order: "Soft_Bell_60_200" split at '_' gives "Soft
// Bell", key 60, velocity 127. A key outside 0..127 is refused, while the velocity is clamped.
bool parseSampleNameNoteAndVelocity(const juce::String& baseName, juce::juce_wchar separator,
                                    juce::String& displayName, int& key, int& velocity)
{
    juce::StringArray parts;
    parts.addTokens(baseName, juce::String::charToString(separator), "");
    // Doubled separators count as one; parts made only of spaces are kept.
    parts.removeEmptyStrings(false);
    const int n = parts.size();
    if (n < 3 || !isAllDigits(parts[n - 1]) || !isAllDigits(parts[n - 2]))
        return false;
    // Four and nine digits both fit an int, so the conversions below cannot overflow.
    if (parts[n - 2].length() > 4 || parts[n - 1].length() > 9)
        return false;
    const int k = parts[n - 2].getIntValue();
    if (k < 0 || k > 127)
        return false;
    juce::StringArray lead;
    for (int i = 0; i < n - 2; ++i)
        lead.add(parts[i]);
    const auto name = lead.joinIntoString(" ").trim();
    if (name.isEmpty())
        return false;
    displayName = name;
    key = k;
    // A velocity of 0 becomes 1.
    velocity = juce::jlimit(1, 127, parts[n - 1].getIntValue());
    return true;
}
