/*
 * Turns the favourites and recents into a block of bytes and back, and moves that block to and
 * from disk. Loading passes the file's bytes to a bounds-checked cursor that fills the lists;
 * saving writes the same sequence (magic, version, favourites, recents), so a change to one side
 * needs the same change on the other. A bad header leaves the lists in memory untouched, while a
 * bad list count empties both.
 */
#include "library/PickerPreferences.h"

#include "library/LibraryFolders.h"
#include "platform/OutsideBytes.h"
#include "platform/OutsideText.h"

#include <cstring>

namespace
{
struct Reader
{
    // Borrowed, so the bytes must outlive the reader. `pos` stays at or below `size`, which keeps
    // `size - pos` from wrapping.
    const char* data;
    size_t size, pos = 0;

    bool exhausted() const { return pos >= size; }
    // Leaves `v` and `pos` as they were when fewer than 4 bytes remain. The highest byte is taken
    // first: 46 52 50 54 in the data gives 0x54505246.
    bool int32(int& v)
    {
        if (size - pos < 4)
            return false;
        std::uint32_t u = 0;
        for (int i = 3; i >= 0; --i)
            u = (u << 8) | (std::uint8_t) data[pos + (size_t) i];
        pos += 4;
        v = (int) u;
        return true;
    }
    // The rest of the data when no zero byte ends the text; text that is not
    // UTF-8 reads as empty.
    juce::String text()
    {
        const auto* start = data + pos;
        const auto length = tavrel::text::lengthBeforeZero(start, size - pos);
        // Steps over the zero only if one was found; otherwise `pos` lands exactly on `size`.
        pos += length + (length < size - pos ? 1 : 0);
        return tavrel::text::fromOutsideBytes(start, length, length).value_or(juce::String());
    }
    // A count missing at the end of the data reads as 0.
    bool list(juce::StringArray& out)
    {
        int count = 0;
        if (!exhausted() && !int32(count))
            count = 0;
        // Both lists share this limit, so up to 1024 recents are accepted here and cut afterwards
        // by loadFromData.
        if (count < 0 || count > PickerPreferences::maxFavourites)
            return false;
        // Data that ends before `count` texts still succeeds with those read so far. An empty text
        // uses up one of the count but is not added.
        for (int i = 0; i < count && !exhausted(); ++i)
            if (auto s = text(); s.isNotEmpty())
                out.add(s);
        return true;
    }
};

void writeList(juce::MemoryOutputStream& out, const juce::StringArray& list, int limit)
{
    const int n = juce::jmin(list.size(), limit);
    // The count is written after capping, so it matches the number of texts that follow.
    out.writeInt(n);
    for (int i = 0; i < n; ++i)
    {
        out.write(list[i].toRawUTF8(), list[i].getNumBytesAsUTF8());
        out.writeByte(0);
    }
}
} // namespace

juce::File PickerPreferences::preferencesFile()
{
    return tavrel::library::userSettingsFolder().getChildFile("timbre-picker-preferences.bin");
}

void PickerPreferences::load(const juce::File& file)
{
    // Favourites and recent choices: a file far larger is no preferences of ours.
    juce::MemoryBlock data;
    if (!tavrel::outside::readFile(file, 4 << 20, data))
        return;
    if (loadFromData(data.getData(), data.getSize()))
        return;
    const auto aside = file.getSiblingFile(file.getFileName() + ".damaged");
    aside.deleteFile();
    file.moveFileTo(aside);
    juce::Logger::writeToLog("BIBLIOTECA: preferencias do seletor danificadas, guardadas em " + aside.getFullPathName());
}

bool PickerPreferences::loadFromData(const void* data, size_t size)
{
    // True means "not damaged", so load leaves such a short file where it is.
    if (data == nullptr || size < 8)
        return true;
    Reader r { static_cast<const char*>(data), size };
    int m = 0, v = 0;
    // The results can be ignored: the size check above guarantees these 8 bytes.
    r.int32(m);
    r.int32(v);
    if (m != magic || v != 1)
        return false;
    favourites.clear();
    recents.clear();
    bool whole = true;
    // A failure in the second list also discards the first, so no half-read state remains.
    if (!r.list(favourites) || !r.list(recents))
    {
        favourites.clear();
        recents.clear();
        whole = false;
    }
    while (recents.size() > maxRecents)
        recents.remove(recents.size() - 1);
    return whole;
}

juce::MemoryBlock PickerPreferences::toData() const
{
    juce::MemoryOutputStream out(256);
    out.writeInt(magic);
    out.writeInt(1);
    writeList(out, favourites, maxFavourites);
    writeList(out, recents, maxRecents);
    return out.getMemoryBlock();
}

void PickerPreferences::save(const juce::File& file) const
{
    const auto data = toData();
    file.getParentDirectory().createDirectory();
    file.replaceWithData(data.getData(), data.getSize());
}

void PickerPreferences::setFavourite(const juce::String& key, bool added)
{
    if (added)
        favourites.add(key);
    else
        favourites.removeString(key);
}

void PickerPreferences::noteChosen(const juce::String& key)
{
    if (key.isEmpty())
        return;
    // Removing before inserting keeps the key unique: choosing C from A, B, C gives C, A, B.
    recents.removeString(key);
    recents.insert(0, key);
    while (recents.size() > maxRecents)
        recents.remove(recents.size() - 1);
}
