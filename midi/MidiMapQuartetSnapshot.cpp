/*
 * Fingerprints the two map files and their copies, so that a later comparison shows whether the
 * disk still holds what was last captured. Both sides are compared by index, so capture and
 * matchesDisk need the order quartet gives.
 */
#include "midi/MidiMapQuartetSnapshot.h"

#include "midi/detail/PairFileIo.h"

bool MidiMapQuartetSnapshot::recordOf(const juce::File& file, Record& out)
{
    if (pairio::isRegularFile(file))
    {
        juce::MemoryBlock bytes;
        if (!pairio::readFileStable(file, bytes, pairio::mapLimits.maxBytes))
            return false;
        out = { true, (std::int64_t) bytes.getSize(), pairio::sha256Hex(bytes) };
        return true;
    }
    if (!pairio::nothingAt(file))
        return false;
    // A missing file counts as a successful read. An empty file also has size 0, so existed is
    // what tells the two apart.
    out = { false, 0, pairio::sha256Hex(nullptr, 0) };
    return true;
}

bool MidiMapQuartetSnapshot::capture(const std::array<juce::File, 4>& files)
{
    std::array<Record, 4> now;
    bool ok = true;
    for (size_t i = 0; i < 4 && ok; ++i)
        ok = recordOf(files[i], now[i]);
    if (ok)
        records = now;
    // After a failed capture the older records stay, so valid has to drop: matchesDisk then
    // answers false without reading the disk.
    valid = ok;
    return ok;
}

bool MidiMapQuartetSnapshot::matchesDisk(const std::array<juce::File, 4>& files) const
{
    if (!valid)
        return false;
    for (size_t i = 0; i < 4; ++i)
    {
        Record r;
        if (!recordOf(files[i], r) || r.existed != records[i].existed || r.byteSize != records[i].byteSize
            || r.sha256 != records[i].sha256)
            return false;
    }
    return true;
}

std::array<juce::File, 4> MidiMapQuartetSnapshot::quartet(const juce::File& ccMapFile, const juce::File& noteMapFile)
{
    return { ccMapFile, noteMapFile, ccMapFile.getSiblingFile(ccMapFile.getFileName() + ".last-good"),
             noteMapFile.getSiblingFile(noteMapFile.getFileName() + ".last-good") };
}
