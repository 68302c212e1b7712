/*
 * Derives the texts, the setlist order and the tempo of the performance panel from slots and a
 * setlist that the caller passes in. Songs are not stored as such: songKey gives each scene a
 * comparable key, and neighbouring setlist positions with equal keys form a song block, on which
 * counting, adding and moving rest. detailTexts and applyDetailTexts share one order of eight
 * texts, the same as DetailField, so the three must change together. No state is kept here;
 * addToSetlist, moveSongBlock and applyDetailTexts change the object passed to them.
 */
#include "scenes/PerformanceSessionModel.h"

#include <algorithm>
#include <cmath>

namespace perfsession
{
namespace
{
// The position is not tested, so callers keep it within listSize.
int slotAt(const SceneSetlist& setlist, int position)
{
    return setlist.scenes[(size_t) position];
}

int listSize(const SceneSetlist& setlist) noexcept
{
    // A size outside the array's range is clamped, so loops over the list cannot leave the array.
    return juce::jlimit(0, kSetlistCapacity, setlist.size);
}

// 90 shows "90", 180.4 shows "180.4".
juce::String plainNumber(double value)
{
    auto text = juce::String(value, 6);
    // 90 arrives as "90.000000" and loses its zeros and then the dot. Without the test for a dot,
    // a text like "90" would shrink to "9".
    if (text.containsChar('.'))
        text = text.trimCharactersAtEnd("0").trimCharactersAtEnd(".");
    return text;
}

juce::String numbered(const char* prefix, int index)
{
    return utf8(prefix) + juce::String(index + 1);
}
// Latin-1 letters: lower case 0xe0..0xfe (not 0xf7) is upper case 0xc0..0xde.
juce::String mapCase(const juce::String& text, bool toUpper)
{
    juce::String out;
    out.preallocateBytes(text.getNumBytesAsUTF8());
    for (auto c : text)
    {
        // 0xf7 and 0xd7 are the division and multiplication signs, which sit inside the letter
        // ranges but have no other case.
        if (toUpper && c >= 0xe0 && c <= 0xfe && c != 0xf7)
            c -= 0x20;
        else if (!toUpper && c >= 0xc0 && c <= 0xde && c != 0xd7)
            c += 0x20;
        else
            c = toUpper ? juce::CharacterFunctions::toUpperCase(c) : juce::CharacterFunctions::toLowerCase(c);
        out += juce::String::charToString(c);
    }
    return out;
}
} // namespace

juce::String upper(const juce::String& text)
{
    return mapCase(text, true);
}

juce::String lower(const juce::String& text)
{
    return mapCase(text, false);
}

juce::String sceneDisplayName(const SceneSlot& slot, int index)
{
    const auto name = slot.name.trim();
    return name.isNotEmpty() ? name : numbered("Cena ", index);
}

juce::String songTitle(const SceneSlot& slot, int index)
{
    if (const auto song = slot.song.trim(); song.isNotEmpty())
        return song;
    if (const auto name = slot.name.trim(); name.isNotEmpty())
        return name;
    return numbered("M\xc3\xbasica ", index);
}

juce::String sectionTitle(const SceneSlot& slot, int index)
{
    const auto section = slot.section.trim();
    // The section text "Cena" counts as no section, so the scene's name is shown instead.
    if (section.isNotEmpty() && !section.equalsIgnoreCase("Cena"))
        return section;
    return sceneDisplayName(slot, index);
}

juce::String songKey(const SceneSlots& slots, int index)
{
    if (!isSlotIndex(index))
        return {};
    const auto song = slots[(size_t) index].song.trim();
    // Case and outer spaces do not separate songs. A scene without a song gets a key from its
    // index, such as "#3", so two unnamed songs are not joined into one block.
    return song.isNotEmpty() ? lower(song) : "#" + juce::String(index);
}

int nextSetlistScene(const SceneSlots& slots, const SceneSetlist& setlist, int activeIndex, int direction)
{
    const int step = direction >= 0 ? 1 : -1;
    const int size = listSize(setlist);
    if (size == 0)
    {
        // Without a setlist the slots themselves are walked and empty ones skipped. With no live
        // scene, the walk starts at the first slot going forward and at the last going back.
        int i = isSlotIndex(activeIndex) ? activeIndex + step : (step > 0 ? 0 : kSceneSlots - 1);
        for (; isSlotIndex(i); i += step)
            if (slots[(size_t) i].filled)
                return i;
        return -1;
    }
    int base = -1;
    for (int p = 0; p < size && base < 0; ++p)
        if (isSlotIndex(activeIndex) && slotAt(setlist, p) == activeIndex)
            base = p;
    // A live scene outside the list starts just beyond one end: forward reaches position 0, and
    // back in a list of 4 goes from 4 to position 3. There is no wrap at the ends; the result is
    // then -1.
    if (base < 0)
        base = step > 0 ? -1 : size;
    const int target = base + step;
    return target >= 0 && target < size ? slotAt(setlist, target) : -1;
}

std::pair<int, int> songBlockAt(const SceneSlots& slots, const SceneSetlist& setlist, int position)
{
    const int size = listSize(setlist);
    if (position < 0 || position >= size)
        return { -1, -1 };
    const auto key = songKey(slots, slotAt(setlist, position));
    // The block grows both ways while the key stays equal: for songs a, b, b, c, position 2 gives
    // { 1, 2 }.
    int first = position, last = position;
    while (first > 0 && songKey(slots, slotAt(setlist, first - 1)) == key)
        --first;
    while (last + 1 < size && songKey(slots, slotAt(setlist, last + 1)) == key)
        ++last;
    return { first, last };
}

int countSetlistSongs(const SceneSlots& slots, const SceneSetlist& setlist)
{
    int songs = 0;
    // Changes between neighbours are counted, so a song that returns later counts again: a, b, a
    // gives 3.
    for (int p = 0; p < listSize(setlist); ++p)
        if (p == 0 || songKey(slots, slotAt(setlist, p)) != songKey(slots, slotAt(setlist, p - 1)))
            ++songs;
    return songs;
}

int addToSetlist(SceneSetlist& setlist, const SceneSlots& slots, int slot)
{
    if (!isSlotIndex(slot))
        return -1;
    setlist.size = listSize(setlist);
    // A scene already listed is not added twice, and a full list stays as it is; the final lookup
    // then returns -1 for a scene that did not fit.
    if (setlist.size < kSetlistCapacity && setlist.firstPositionOf(slot) < 0)
        setlist.scenes[(size_t) setlist.size++] = slot;
    const int p = setlist.firstPositionOf(slot);
    if (p > 0)
    {
        // The scene joins its song's block: right behind the last earlier scene of the song.
        const auto key = songKey(slots, slot);
        int q = -1;
        for (int i = p - 1; i >= 0 && q < 0; --i)
            if (songKey(slots, slotAt(setlist, i)) == key)
                q = i;
        if (q >= 0 && q + 1 < p)
        {
            auto begin = setlist.scenes.begin();
            // Moves one entry forward and shifts those between: a1, b, c, a2 with p = 3 and q = 0
            // becomes a1, a2, b, c. The position pos follows its scene, so 3 becomes 1, while 1
            // and 2 go up by one.
            std::rotate(begin + q + 1, begin + p, begin + p + 1);
            if (setlist.pos == p)
                setlist.pos = q + 1;
            else if (setlist.pos >= q + 1 && setlist.pos <= p - 1)
                ++setlist.pos;
        }
    }
    return setlist.firstPositionOf(slot);
}

bool moveSongBlock(SceneSetlist& setlist, const SceneSlots& slots, int position, int direction)
{
    const auto [first, last] = songBlockAt(slots, setlist, position);
    if (first < 0)
        return false;
    auto begin = setlist.scenes.begin();
    if (direction < 0)
    {
        if (first == 0)
            return false;
        const int previousFirst = songBlockAt(slots, setlist, first - 1).first;
        // Rotating swaps two whole blocks and keeps the order inside each: x1, x2, y with y moved
        // up becomes y, x1, x2.
        std::rotate(begin + previousFirst, begin + first, begin + last + 1);
        return true;
    }
    if (last + 1 >= listSize(setlist))
        return false;
    const int nextLast = songBlockAt(slots, setlist, last + 1).second;
    std::rotate(begin + first, begin + last + 1, begin + nextLast + 1);
    return true;
}

juce::String totalDurationText(const SceneSlots& slots, const SceneSetlist& setlist)
{
    double total = 0.0;
    for (int p = 0; p < listSize(setlist); ++p)
        if (isSlotIndex(slotAt(setlist, p)))
            total += slots[(size_t) slotAt(setlist, p)].duration;
    // Rounded once, after adding, so fractions count: 90.4 + 90.4 = 180.8 gives 181 seconds, shown
    // as 3:01. Minutes run past 59, as there is no hour part.
    const auto seconds = (long long) std::llround(total);
    return utf8("DURA\xc3\x87\xc3\x83O TOTAL  ") + juce::String(seconds / 60) + ":"
           + juce::String(seconds % 60).paddedLeft('0', 2);
}

juce::String setlistCountText(const SceneSlots& slots, const SceneSetlist& setlist)
{
    const int songs = countSetlistSongs(slots, setlist);
    return juce::String(songs) + utf8(songs == 1 ? " m\xc3\xbasica  \xe2\x80\xa2  " : " m\xc3\xbasicas  \xe2\x80\xa2  ")
           + juce::String(listSize(setlist)) + " cenas";
}

double tapTempo(juce::uint32 lastTapMs, juce::uint32 nowMs)
{
    if (lastTapMs == 0)
        return 0.0;
    // Unsigned subtraction stays right when the counter wraps: from 0xffffff00 to 0x100 is 512 ms.
    const juce::uint32 interval = nowMs - lastTapMs;
    // The limits match the tempo range: 200 ms is 300 BPM and 2000 ms is 30. A tap outside them
    // gives 0, meaning no tempo; 500 ms gives 120.
    if (interval < 200 || interval > 2000)
        return 0.0;
    return juce::jlimit(30.0, 300.0, 60000.0 / (double) interval);
}

juce::StringArray detailTexts(const SceneSlot& slot, int index)
{
    return { slot.song,
             sceneDisplayName(slot, index),
             slot.key,
             juce::String(slot.bpm, 1),
             slot.meter,
             slot.section,
             juce::String(slot.transition, 2),
             plainNumber(slot.duration) };
}

void applyDetailTexts(SceneSlot& slot, const juce::StringArray& texts)
{
    // A list that is too short yields empty texts for the missing entries.
    const auto text = [&texts](int i) { return i < texts.size() ? texts[i] : juce::String(); };
    SceneSlot details;
    details.song = text(0);
    details.name = text(1);
    details.key = text(2);
    // A text that is not a number counts as 0 before the clamp.
    details.bpm = text(3).trim().getDoubleValue();
    details.meter = text(4);
    details.section = text(5);
    details.transition = text(6).trim().getDoubleValue();
    details.duration = text(7).trim().getDoubleValue();
    takeSceneDetails(slot, details);
}

juce::String serviceName(const juce::String& typed)
{
    const auto name = limitSceneText(typed, 64);
    return name.isNotEmpty() ? name : juce::String("Culto atual");
}
} // namespace perfsession
