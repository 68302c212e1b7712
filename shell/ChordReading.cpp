/*
 * Names a set of sounding notes by reducing it to a 12-bit pitch-class mask and a bass.
 * describeHeldNotes and ChordDetector::analyse fold the note flags with maskAndBass and pass the
 * result to describeChordShape, which settles sets of up to two pitch classes itself. Larger sets
 * go to bestCandidate, which tries every member as root against the dictionary and the names made
 * by buildFamily. The winning root and suffix then decide the spelling in chordRootName and
 * describeChord. Only ChordDetector keeps state, and it feeds its last root back as the preferred
 * one.
 */
#include "shell/ChordReading.h"

#include <array>
#include <climits>
#include <functional>

namespace
{
juce::String u8(const char* t)
{
    return juce::String::fromUTF8(t);
}

// Fixed spelling by pitch class, for notes outside a chord and as the default for roots;
// describeChord spells chord tones by their function instead.
const char* const noteNames[12] = { "C", "Db", "D", "Eb", "E", "F", "F#", "G", "Ab", "A", "Bb", "B" };
const char* const intervalNames[12] = { "Unissono", "2ª menor", "2ª maior", "3ª menor", "3ª maior", "4ª justa",
                                        "Tritono",  "5ª justa", "6ª menor", "6ª maior", "7ª menor", "7ª maior" };
const char letters[] = "CDEFGAB";
// Pitch class of each natural letter, index for index with letters; both must keep the same order.
constexpr int letterSemitones[7] = { 0, 2, 4, 5, 7, 9, 11 };
// How many letters above the root's letter a chord tone is written, by interval.
constexpr int letterSteps[12] = { 0, 1, 1, 2, 2, 3, 3, 4, 5, 5, 6, 6 };
const char* const separator = "  \xc2\xb7  ";

// One known chord shape, with intervals in semitones above the root and 0 among them. The weight
// ranks shapes that match equally well, and matchesWithoutFifth also accepts the set with interval
// 7 missing.
struct DictionaryEntry
{
    std::initializer_list<int> intervals;
    const char* suffix;
    int weight;
    bool matchesWithoutFifth;
};

// In this order: the first of equal scores wins.
const DictionaryEntry dictionary[] = {
    { { 0, 4, 7 }, "", 90, false },
    { { 0, 3, 7 }, "m", 90, false },
    { { 0, 3, 6 }, "dim", 80, false },
    { { 0, 4, 8 }, "aug", 76, false },
    { { 0, 2, 7 }, "sus2", 74, false },
    { { 0, 5, 7 }, "sus4", 78, false },
    { { 0, 4, 7, 9 }, "6", 76, false },
    { { 0, 3, 7, 9 }, "m6", 74, false },
    { { 0, 4, 7, 10 }, "7", 90, true },
    { { 0, 4, 7, 11 }, "maj7", 90, true },
    { { 0, 3, 7, 10 }, "m7", 90, true },
    { { 0, 3, 7, 11 }, "m(maj7)", 84, true },
    { { 0, 3, 6, 10 }, "m7b5", 80, false },
    { { 0, 3, 6, 9 }, "dim7", 76, false },
    { { 0, 4, 8, 10 }, "7(#5)", 78, false },
    { { 0, 4, 8, 11 }, "maj7(#5)", 76, false },
    { { 0, 4, 6, 10 }, "7(b5)", 78, false },
    { { 0, 4, 6, 11 }, "maj7(b5)", 72, false },
    { { 0, 2, 7, 10 }, "7sus2", 74, false },
    { { 0, 5, 7, 10 }, "7sus4", 80, false },
    { { 0, 2, 7, 11 }, "maj7sus2", 72, false },
    { { 0, 5, 7, 11 }, "maj7sus4", 74, false },
    { { 0, 2, 4, 7 }, "add9", 84, false },
    { { 0, 2, 3, 7 }, "m(add9)", 84, false },
    { { 0, 4, 5, 7 }, "add11", 70, false },
    { { 0, 3, 5, 7 }, "m(add11)", 78, false },
    { { 0, 4, 6, 7 }, "add#11", 74, false },
    { { 0, 2, 4, 7, 9 }, "6/9", 82, false },
    { { 0, 2, 3, 7, 9 }, "m6/9", 80, false },
    { { 0, 2, 4, 7, 10 }, "9", 88, true },
    { { 0, 2, 4, 7, 11 }, "maj9", 88, true },
    { { 0, 2, 3, 7, 10 }, "m9", 88, true },
    { { 0, 2, 3, 7, 11 }, "m(maj9)", 82, true },
    { { 0, 2, 3, 6, 10 }, "m9b5", 76, false },
    { { 0, 2, 4, 8, 10 }, "9(#5)", 78, false },
    { { 0, 2, 4, 6, 10 }, "9(b5)", 76, false },
    { { 0, 2, 5, 7, 10 }, "9sus4", 80, true },
    { { 0, 2, 4, 5, 7, 10 }, "11", 78, true },
    { { 0, 2, 4, 5, 7, 11 }, "maj11", 72, true },
    { { 0, 2, 3, 5, 7, 10 }, "m11", 88, true },
    { { 0, 3, 5, 7, 10 }, "m11", 84, true },
    { { 0, 2, 3, 5, 7, 11 }, "m(maj11)", 78, true },
    { { 0, 4, 7, 9, 10 }, "13", 84, true },
    { { 0, 2, 4, 7, 9, 10 }, "13", 88, true },
    { { 0, 2, 4, 5, 7, 9, 10 }, "13", 84, true },
    { { 0, 4, 7, 9, 11 }, "maj13", 84, true },
    { { 0, 2, 4, 7, 9, 11 }, "maj13", 88, true },
    { { 0, 2, 4, 5, 7, 9, 11 }, "maj13", 78, true },
    { { 0, 3, 7, 9, 10 }, "m13", 78, true },
    { { 0, 2, 3, 7, 9, 10 }, "m13", 84, true },
    { { 0, 2, 3, 5, 7, 9, 10 }, "m13", 82, true },
    { { 0, 2, 5, 7, 9, 10 }, "13sus4", 78, true },
    { { 0, 1, 4, 7, 10 }, "7(b9)", 84, true },
    { { 0, 3, 4, 7, 10 }, "7(#9)", 82, true },
    { { 0, 4, 6, 7, 10 }, "7(#11)", 80, true },
    { { 0, 4, 7, 8, 10 }, "7(b13)", 78, true },
    { { 0, 2, 4, 6, 7, 10 }, "9(#11)", 84, true },
    { { 0, 2, 4, 7, 8, 10 }, "9(b13)", 80, true },
    { { 0, 4, 6, 7, 11 }, "maj7(#11)", 84, true },
    { { 0, 2, 4, 6, 7, 11 }, "maj9(#11)", 88, true },
    { { 0, 2, 4, 6, 7, 9, 11 }, "maj13(#11)", 88, true },
    { { 0, 2, 4, 6, 7, 9, 10 }, "13(#11)", 84, true },
    { { 0, 1, 4, 7, 9, 10 }, "13(b9)", 82, true },
    { { 0, 1, 5, 7, 10 }, "7sus4(b9)", 74, true },
    { { 0, 1, 4, 7, 8, 10 }, "7(b9,b13)", 84, true },
    { { 0, 1, 3, 4, 6, 8, 10 }, "7alt", 88, false },
};
static_assert(sizeof(dictionary) / sizeof(dictionary[0]) == 66, "the chord dictionary has 66 entries");

// One bit per interval: { 0, 4, 7 } gives 1 + 16 + 128 = 145.
int maskOf(std::initializer_list<int> intervals)
{
    int m = 0;
    for (int i : intervals)
        m |= 1 << i;
    return m;
}

// The set seen from r: r becomes bit 0.
int rotate(int mask, int r)
{
    // Needs a mask within 12 bits and r from 0 to 11. F, A and C are 32 + 512 + 1 = 545; seen from
    // r = 5 that is 17 | 128 = 145, the same value as the major triad in the dictionary.
    return ((mask >> r) | (mask << (12 - r))) & 0x0FFF;
}

int countBits(int mask)
{
    int n = 0;
    for (int i = 0; i < 12; ++i)
        n += (mask >> i) & 1;
    return n;
}

// Walks upwards from start and around the octave, so the start note is listed first when it is in
// the set.
juce::String joinFrom(int start, int mask, const std::function<juce::String(int)>& nameOf)
{
    juce::StringArray parts;
    for (int k = 0; k < 12; ++k)
    {
        const int pc = (start + k) % 12;
        if ((mask >> pc) & 1)
            parts.add(nameOf(pc));
    }
    return parts.joinIntoString(juce::String::fromUTF8(separator));
}

// The lowest possible score lets the first offer win, and a root still at -1 tells the caller that
// nothing matched.
struct Candidate
{
    int score = INT_MIN;
    int root = -1;
    juce::String suffix;
    bool fifthOmitted = false;
};

// The chord-symbol built from a seventh family for a set seen from its root,
// or false when the family does not fit.
bool buildFamily(int family, int m, juce::String& suffix, bool& fifthOmitted, int& alterations)
{
    // At most one family fits a given root: a set with both sevenths fits none, and the two minor
    // families refuse a major third, because interval 3 beside it is read as #9.
    auto has = [m](int i) { return ((m >> i) & 1) != 0; };
    bool fits = false;
    switch (family)
    {
        case 0: fits = has(0) && has(4) && has(10) && !has(11); break;
        case 1: fits = has(0) && has(4) && has(11) && !has(10); break;
        case 2: fits = has(0) && has(3) && has(10) && !has(11) && !has(4); break;
        default: fits = has(0) && has(3) && has(11) && !has(10) && !has(4); break;
    }
    if (!fits)
        return false;
    // The highest natural extension gives the number, whether or not the lower ones sound: 9
    // counts as the 13th, 5 as the 11th, 2 as the 9th.
    const juce::String number = has(9) ? "13" : has(5) ? "11" : has(2) ? "9" : "7";
    static const char* const prefixes[4] = { "", "maj", "m", "m(maj" };
    suffix = juce::String(prefixes[family]) + number + (family == 3 ? ")" : "");

    juce::StringArray alt;
    if (has(1))
        alt.add("b9");
    if (has(3) && family <= 1)
        alt.add("#9");
    // Interval 6 is a #11 only beside a fifth or a natural extension; otherwise it stands in for
    // the fifth as b5. Interval 8 is split likewise, by the fifth alone, into b13 and #5.
    if (has(6))
        alt.add((has(7) || has(2) || has(5) || has(9)) ? "#11" : "b5");
    if (has(8))
        alt.add(has(7) ? "b13" : "#5");
    // Four alterations are refused here: { 0, 1, 3, 4, 6, 8, 10 } would collect b9, #9, b5 and #5,
    // and takes its name from the dictionary's "7alt" entry.
    if (alt.size() >= 4)
        return false;
    if (alt.size() > 0)
        suffix << "(" << alt.joinIntoString(",") << ")";
    alterations = alt.size();
    // An altered fifth counts as a fifth, so the flag needs 6, 7 and 8 all absent.
    fifthOmitted = !has(6) && !has(7) && !has(8);
    return true;
}

// The score bases form tiers. An exact match gets at least 570, while a match without its fifth
// reaches at most 544 and a built name 432, bonuses included, so an exact match always wins. The
// bass bonus of 100 outweighs weight and preference between exact matches: C E G A over C scores
// 676 as C6 against 590 as Am7, and over A it is 576 against 690.
Candidate bestCandidate(int mask, int bass, int preferredRoot)
{
    Candidate best;
    const bool buildNames = countBits(mask) <= 7;
    for (int r = 0; r < 12; ++r)
    {
        // Only a sounding pitch class can be the root, which also guarantees bit 0 in the rotated
        // mask.
        if (((mask >> r) & 1) == 0)
            continue;
        const int m = rotate(mask, r);
        const bool preferred = r == preferredRoot;
        const int bassBonus = r == bass ? 100 : 0;
        auto offer = [&](int score, const juce::String& suffix, bool omitted) {
            // Strictly greater, so on a tie the earlier offer stays: the lower pitch class as
            // root, then the earlier dictionary entry.
            if (score > best.score)
                best = { score, r, suffix, omitted };
        };
        for (const auto& e : dictionary)
        {
            const int em = maskOf(e.intervals);
            if (m == em)
                offer(e.weight + (preferred ? 524 : 500) + bassBonus, e.suffix, false);
            else if (e.matchesWithoutFifth && m == (em & ~(1 << 7)))
                offer(e.weight + (preferred ? 354 : 330) + bassBonus, e.suffix, true);
        }
        // A flat and a natural ninth together get no built name, nor does a set of more than seven
        // pitch classes; the dictionary is their only chance.
        if (!buildNames || (((m >> 1) & 1) && ((m >> 2) & 1)))
            continue;
        for (int family = 0; family < 4; ++family)
        {
            juce::String suffix;
            bool omitted = false;
            int alterations = 0;
            if (!buildFamily(family, m, suffix, omitted, alterations))
                continue;
            // Each alteration costs 3, so the plainer of two built names is favoured.
            offer(307 + bassBonus + (preferred ? 24 : 0) + (family <= 1 ? 1 : 0) - 3 * alterations, suffix, omitted);
        }
    }
    return best;
}
} // namespace

juce::String chordRootName(int pitchClass, const juce::String& suffix)
{
    // The second modulo brings negative input into 0..11: -1 becomes 11.
    pitchClass = ((pitchClass % 12) + 12) % 12;
    // A test on the text alone: "dim" contains an m and so gives C# and G# too, while any suffix
    // with "maj" keeps the flats.
    const bool minor = suffix.contains("m") && !suffix.contains("maj");
    if (minor && pitchClass == 1)
        return "C#";
    if (minor && pitchClass == 8)
        return "G#";
    return noteNames[pitchClass];
}

// Picks the letter first, by counting letters up from the root's, and then the accidental that
// reaches pc. For pitch class 0 in F#m7b5, i = 6 and the suffix sets s = 4, so F leads to C and d
// = 6 gives no accidental. The table's own 3 steps would lead to B and write B#.
juce::String describeChord(int pc, int root, const juce::String& suffix, int mask)
{
    pc = ((pc % 12) + 12) % 12;
    root = ((root % 12) + 12) % 12;
    const auto rootName = chordRootName(root, suffix);
    const int L = juce::String(letters).indexOfChar(rootName[0]);
    const int i = (pc - root + 12) % 12;
    const int fromRoot = rotate(mask & 0x0FFF, root);
    int s = letterSteps[i];
    // Intervals 3, 6, 8 and 9 each have two spellings; the sounding major third decides the first,
    // the suffix the others.
    if (i == 3 && ((fromRoot >> 4) & 1))
        s = 1; // a raised second (#9) beside the major third
    else if (i == 6 && (suffix.contains("b5") || suffix.contains("dim")))
        s = 4;
    else if (i == 8 && (suffix.contains("#5") || suffix.contains("aug")))
        s = 4;
    else if (i == 9 && suffix.contains("dim7"))
        s = 6;
    const int letter = (L + s) % 7;
    // Adding 18 keeps the sum positive and puts the natural letter at 6, so 4 to 8 run from double
    // flat to double sharp; anything further off takes the fixed name.
    const int d = (pc - letterSemitones[letter] + 18) % 12;
    static const char* const accidentals[5] = { "bb", "b", "", "#", "##" };
    if (d >= 4 && d <= 8)
        return juce::String::charToString((juce::juce_wchar) letters[letter]) + accidentals[d - 4];
    return noteNames[pc];
}

ChordReading describeChordShape(int mask, int bass, int preferredRoot)
{
    ChordReading r;
    mask &= 0x0FFF;
    r.pitchClassMask = (uint16_t) mask;
    if (mask == 0)
        return r;
    // The search ends because an empty mask has already returned.
    if (bass < 0 || bass > 11 || ((mask >> bass) & 1) == 0)
        for (bass = 0; ((mask >> bass) & 1) == 0; ++bass)
        {}
    r.bass = bass;
    r.notes = joinFrom(bass, mask, [](int pc) { return juce::String(noteNames[pc]); });

    const int count = countBits(mask);
    if (count == 1)
    {
        r.kind = 1;
        r.name = noteNames[bass];
        r.description = "Nota";
        return r;
    }
    if (count == 2)
    {
        int upper = -1;
        for (int k = 1; k < 12 && upper < 0; ++k)
            if ((mask >> ((bass + k) % 12)) & 1)
                upper = (bass + k) % 12;
        const int i = (upper - bass + 12) % 12;
        // A fourth is a fifth upside down: D below G gives i = 5, so the upper note G becomes the
        // root and the name is "G5/D".
        if (i == 7 || i == 5)
        {
            r.kind = 3;
            r.root = i == 7 ? bass : upper;
            r.name = juce::String(noteNames[r.root]) + "5";
            if (r.root != bass)
                r.name << "/" << noteNames[bass];
            r.description = "Power chord";
            return r;
        }
        r.kind = 2;
        r.name = juce::String(noteNames[bass]) + " + " + noteNames[upper];
        r.description = u8(intervalNames[i]);
        return r;
    }

    const auto best = bestCandidate(mask, bass, preferredRoot);
    // No dictionary entry and no family fitted from any root, so root stays -1 while bass and
    // notes remain filled in.
    if (best.root < 0)
    {
        r.kind = 4;
        r.name = mask == 0x0FFF ? "Cluster" : "Notas";
        r.description = "Conjunto de notas";
        return r;
    }
    r.kind = 3;
    r.root = best.root;
    r.fifthOmitted = best.fifthOmitted;
    r.name = chordRootName(best.root, best.suffix) + best.suffix;
    if (bass != best.root)
        r.name << "/" << describeChord(bass, best.root, best.suffix, mask);
    // Replaces the list made above: the notes now start at the root, not the bass, and are spelled
    // for the chord.
    r.notes = joinFrom(best.root, mask, [&](int pc) { return describeChord(pc, best.root, best.suffix, mask); });
    // The omitted fifth takes precedence, so an inversion without its fifth is described by the
    // fifth alone.
    r.description = best.fifthOmitted ? u8("Quinta omitida") : bass == best.root ? u8("Acorde") : u8("Inversão");
    return r;
}

namespace
{
// Runs from the lowest note up, so the first flag found is the bass; octaves are dropped and an
// empty set leaves bass at -1.
void maskAndBass(const bool* held, int& mask, int& bass)
{
    mask = 0;
    bass = -1;
    for (int n = 0; n < 128; ++n)
        if (held[n])
        {
            if (bass < 0)
                bass = n % 12;
            mask |= 1 << (n % 12);
        }
}
} // namespace

ChordReading describeHeldNotes(const bool* held128, int preferredRoot)
{
    int mask = 0, bass = -1;
    maskAndBass(held128, mask, bass);
    return describeChordShape(mask, bass, preferredRoot);
}

bool ChordDetector::analyse(const bool* held128, double nowMs)
{
    int mask = 0, bass = -1;
    maskAndBass(held128, mask, bass);
    // The mask stays below 4096, so each pair of bass and mask has its own number: C E G over C is
    // 4096 + 145 = 4241. Silence gives 0, the initial value of both signatures, so a new detector
    // reports nothing until a note sounds.
    const int32_t signature = (bass + 1) * 4096 + mask;
    // Any change of set or bass restarts the wait, so notes passed through while a chord is being
    // gripped are not named.
    if (signature != lastSeenSignature)
    {
        changeTimeMs = nowMs;
        lastSeenSignature = signature;
    }
    const double hold = mask != 0 ? holdMs : releaseHoldMs;
    // Returning to the reported set before the wait is over changes nothing, and the stored
    // reading stands.
    if (signature == lastReportedSignature || nowMs - changeTimeMs < hold)
        return false;
    // Assigns only the base part, leaving the timing fields alone. The argument root is still the
    // previous reading's, and it is -1 after silence, a single note or a plain interval, so no
    // root is preferred then.
    static_cast<ChordReading&>(*this) = describeChordShape(mask, bass, root);
    lastReportedSignature = signature;
    return true;
}

void ChordDetector::reset()
{
    *this = ChordDetector();
}
