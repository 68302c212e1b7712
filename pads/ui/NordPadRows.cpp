/*
 * Turns stage-keyboard files into list rows, each paired with a description that tells the loader
 * what to take from the file. `scan` gets the files from the formats table and hands them to
 * `rowsOfFiles`, which classifies each by its head and extension, lists bundle contents, and falls
 * back to `describeProgram` for a bundle that yields no sample or synth row. Disk and format
 * access goes through the `NordPadFormats` passed in, apart from reading a file's head. `envelope`
 * is independent of the rows and reduces audio to drawable bins.
 */
#include "pads/ui/NordPadRows.h"
#include "platform/OutsideBytesFile.h"

#include <cmath>

namespace nordpadrows
{
const juce::String& wildcards()
{
    // Each pattern stands in lower and upper case because file names are matched case-sensitively
    // on some platforms; a new extension needs both forms.
    static const juce::String list(
        "*.nsmp;*.nsmp2;*.nsmp3;*.nsmp4;*.ns4y;*.NSMP;*.NSMP2;*.NSMP3;*.NSMP4;*.NS4Y;*.ns4b;*.ns4pb;*.ns4pbundle;"
        "*.ns4yb;*.ns4ybundle;*.ns4nb;*.ns4nbundle;*.ns4ob;*.ns4obundle;*.ns4s;*.ns3b;*.ns2b;*.ne7b;*.ne7pbundle;"
        "*.ne7sbundle;*.ne7rbundle;*.ne6b;*.ne5b;*.np6b;*.np6pbundle;*.np5b;*.nw2b;*.nw2pbundle;*.no3b;*.no3pbundle;"
        "*.ng2b;*.ng2pbundle;*.NS4B;*.NS4PB;*.NS4PBUNDLE;*.NS4YB;*.NS4YBUNDLE;*.NS4NB;*.NS4NBUNDLE;*.NS4OB;"
        "*.NS4OBUNDLE;*.NS4S;*.NS3B;*.NS2B;*.NE7B;*.NE7PBUNDLE;*.NE7SBUNDLE;*.NE7RBUNDLE;*.NE6B;*.NE5B;*.NP6B;"
        "*.NP6PBUNDLE;*.NP5B;*.NW2B;*.NW2PBUNDLE;*.NO3B;*.NO3PBUNDLE;*.NG2B;*.NG2PBUNDLE");
    return list;
}

juce::String fileRowLabel()
{
    return "Nord Sample / Synth";
}

namespace
{
// Kind 7, a synth program, is grouped with the samples: its bundle entry is described by path
// alone, without a "#SYNTH=n" suffix.
bool isSampleOrSynthKind(int kind)
{
    return kind == 2 || kind == 3 || kind == 4 || kind == 7;
}

bool isProgramKind(int kind)
{
    return kind == 5 || kind == 6;
}

// The first active synth layer 0..2 of a program, -1 when none (or unread).
int firstActiveLayer(const NordPadFormats::Program& p)
{
    if (!p.read)
        return -1;
    for (int layer = 0; layer < 3; ++layer)
        if (p.synthLayerActive[layer])
            return layer;
    return -1;
}

juce::String lastComponent(const juce::String& path)
{
    return path.replaceCharacter('\\', '/').fromLastOccurrenceOf("/", false, false);
}

TimbreEntry makeRow(const juce::String& name, const juce::File& file, const juce::String& label)
{
    TimbreEntry e;
    e.name = name;
    e.files.add(file.getFullPathName());
    e.category = "PADS";
    e.pack = label;
    return e;
}
} // namespace

int fileKind(const NordPadFormats& formats, const juce::File& file)
{
    const auto ext = file.getFileExtension().trimCharactersAtStart(".").toLowerCase();
    if (!file.existsAsFile())
        return formats.classifyData(nullptr, ext);
    juce::MemoryBlock head;
    // (a missing file gets a null head) An existing file that cannot be opened leaves the head
    // empty but not null, so the classifier has only the extension to go by.
    if (tavrel::outside::RegularFileInput in(file); in.openedOk())
        in.readIntoMemoryBlock(head, 64);
    return formats.classifyData(&head, ext);
}

juce::String describeProgram(const NordPadFormats& formats, const juce::File& file)
{
    const int kind = fileKind(formats, file);
    if (isProgramKind(kind))
    {
        const int layer = firstActiveLayer(formats.readProgramFile(file));
        // `firstActiveLayer` gives -1 for an unread program or one with no active layer; both
        // become "#SYNTH=0".
        return "#SYNTH=" + juce::String(juce::jmax(0, layer));
    }
    if (kind != 11)
        return {};
    const auto entries = formats.listBundleEntries(file);
    if (entries.empty())
        return {}; // also what a bundle that cannot be opened gives
    // A full pass for samples and synths comes before programs are considered, so a sample listed
    // after ten programs still wins.
    for (const auto& e : entries)
        if (isSampleOrSynthKind(e.kind))
            return e.path;
    juce::String fallback;
    for (const auto& e : entries)
    {
        if (!isProgramKind(e.kind))
            continue;
        // The first program entry is kept in case no program has an active layer. With A having
        // none and B having layer 2 active, the result is B's path + "#SYNTH=2"; if B had none
        // either, it is A's path + "#SYNTH=0".
        if (fallback.isEmpty())
            fallback = e.path + "#SYNTH=0";
        juce::MemoryBlock data;
        if (!formats.readBundleEntry(file, e.path, data))
            continue;
        if (const int layer = firstActiveLayer(formats.parseProgram(data, e.path)); layer >= 0)
            return e.path + "#SYNTH=" + juce::String(layer);
    }
    return fallback;
}

// `entries` and `descriptions` are matched by index, so every push to one needs a push to the
// other.
Rows rowsOfFiles(const NordPadFormats& formats, const juce::Array<juce::File>& files)
{
    Rows rows;
    juce::StringArray keys;
    // Records the key as well as testing it, so it must be the last condition before a row is
    // added; called earlier, it would reserve a key for a row that never appears.
    auto take = [&keys](const juce::String& key) {
        if (keys.contains(key))
            return false;
        keys.add(key);
        return true;
    };
    for (const auto& file : files)
    {
        const auto path = file.getFullPathName();
        const auto base = "Nord Library\n" + path;
        if (fileKind(formats, file) == 11)
        {
            const auto label = "Nord Bundle (" + file.getFileName() + ")";
            bool added = false;
            for (const auto& e : formats.listBundleEntries(file))
            {
                if (!isSampleOrSynthKind(e.kind) || !take(base + "::" + e.path))
                    continue;
                const auto name = e.name.isNotEmpty() ? e.name : formats.stripExtension(lastComponent(e.path));
                rows.entries.push_back(makeRow(name, file, label));
                rows.descriptions.add(e.path);
                added = true;
            }
            // Also reached when a bundle is given twice, since its entries are then all taken.
            // `describeProgram` returns the first sample's path, whose key is taken too, so no
            // second row appears.
            if (!added)
                if (const auto text = describeProgram(formats, file); text.isNotEmpty() && take(base + "::" + text))
                {
                    rows.entries.push_back(makeRow(file.getFileName(), file, label));
                    rows.descriptions.add(text);
                }
            // A bundle never falls through to the plain file row, even when nothing usable was
            // found in it.
            continue;
        }
        if (take(base))
        {
            rows.entries.push_back(
                makeRow(formats.stripExtension(file.getFileNameWithoutExtension()), file, fileRowLabel()));
            rows.descriptions.add({});
        }
    }
    return rows;
}

Rows scan(const NordPadFormats& formats)
{
    // The limit counts files, not rows: a bundle is one file but can give many rows.
    return rowsOfFiles(formats, formats.mapNameList(formats.libraryDataFolders(), wildcards(), 3, 9900));
}

juce::String previewTitle(const NordPadFormats& formats, const juce::File& file, const juce::String& entry)
{
    if (entry.isNotEmpty())
        return formats.stripExtension(lastComponent(entry));
    return formats.stripExtension(file.getFileNameWithoutExtension());
}

std::vector<std::pair<float, float>> envelope(const juce::AudioBuffer<float>& audio)
{
    const int n = audio.getNumSamples();
    if (n <= 16 || audio.getNumChannels() < 1)
        return {};
    constexpr int bins = 160;
    const bool stereo = audio.getNumChannels() >= 2;
    const float* left = audio.getReadPointer(0);
    const float* right = stereo ? audio.getReadPointer(1) : nullptr;
    std::vector<std::pair<float, float>> out((size_t) bins, { 0.0f, 0.0f });
    // The floor avoids dividing by zero on silence and keeps very faint noise from being drawn at
    // full height.
    float largest = 1.0e-4f;
    for (int i = 0; i < bins; ++i)
    {
        // The 64-bit product is needed because 160 times the frame count exceeds an int above
        // about 13.4 million frames.
        const int from = (int) ((juce::int64) i * n / bins);
        // Each bin covers at least one frame, so short sounds repeat frames: with 17 frames, bins
        // 0 to 9 all read frame 0.
        const int to = juce::jmax(from + 1, (int) ((juce::int64)(i + 1) * n / bins));
        // Starting from 0 makes every bin include the zero line: samples from 0.2 to 0.5 give (0,
        // 0.5).
        float lo = 0.0f, hi = 0.0f;
        for (int s = from; s < to && s < n; ++s)
        {
            const float v = stereo ? 0.5f * (left[s] + right[s]) : left[s];
            lo = juce::jmin(lo, v);
            hi = juce::jmax(hi, v);
        }
        out[(size_t) i] = { lo, hi };
        largest = juce::jmax(largest, std::abs(lo), std::abs(hi));
    }
    for (auto& [lo, hi] : out)
    {
        lo = juce::jlimit(-1.0f, 1.0f, lo / largest);
        hi = juce::jlimit(-1.0f, 1.0f, hi / largest);
    }
    return out;
}
} // namespace nordpadrows
