/*
 * Turns the bytes of a Stage 4 container into a Stage4Program, with ok false and an error text
 * when they do not fit. The parser checks the header, classifies the content, walks the block
 * table and puts each block in the slot it has in a full program, so the same section decoders
 * serve programs and presets. It then adjusts the panel switches, and for programs it saves the
 * decoded effects before sharing changes them. The file reader puts an existence check and a
 * size-limited read in front of that parser.
 */
#include "nord/engine/formats/Stage4Container.h"
#include "platform/OutsideBytes.h"

#include "nord/engine/formats/Stage4Payloads.h"

namespace tavreldaw::nord
{
namespace
{
constexpr std::size_t kSystemSettingsSize = 124;

// Where a file's blocks go in the 24 slots of a program.
struct Layout
{
    int count;
    int firstSlot;
};

// firstSlot plus count must stay within the 24 slots, since the parser indexes the block table
// with their sum: a synth preset ends at 14 + 10 = 24, a piano preset at 9 + 5 = 14.
bool layoutOf(NordFileKind kind, Layout& layout)
{
    switch (kind)
    {
        case NordFileKind::Program:
        case NordFileKind::LiveProgram: layout = { 24, 0 }; return true;
        case NordFileKind::SynthPreset: layout = { 10, 14 }; return true;
        case NordFileKind::PianoPreset: layout = { 5, 9 }; return true;
        case NordFileKind::OrganPreset: layout = { 8, 1 }; return true;
        default: return false;
    }
}

// The tag as text; bytes outside printable ASCII show as "?".
juce::String tagText(const CbinHeader& h)
{
    juce::String s;
    for (char c : h.typeTag)
    {
        if (c == 0)
            break;
        // Where char is signed, a byte from 0x80 up is negative and fails the first test; where it
        // is unsigned it fails the second.
        s << ((c >= 0x20 && c < 0x7F) ? juce::String::charToString((juce::juce_wchar) c) : juce::String("?"));
    }
    return s;
}

// The synth decoder expects version numbers on the program scale, so a preset's own number is
// mapped first: 206 becomes 307, 207 becomes 309, 208 and above become 313.
int synthPresetVersion(std::uint32_t stored)
{
    return stored < 207 ? 307 : (stored == 207 ? 309 : 313);
}

// A section on in a panel plays at least its first layer there.
template <typename Section>
void keepALayerOn(Section& section)
{
    // The panels are judged apart: a section on in both, with onPanelA 0, 1 and onPanelB 0, 0,
    // only gets its first layer switched on in panel B.
    const auto any = [&section](bool panelB) {
        for (const auto& l : section.layers)
            if ((panelB ? l.onPanelB : l.onPanelA) != 0)
                return true;
        return false;
    };
    if (section.sectionOnPanelA != 0 && !any(false))
        section.layers[0].onPanelA = 1;
    if (section.sectionOnPanelB != 0 && !any(true))
        section.layers[0].onPanelB = 1;
}

// A preset's section plays in both panels, its first layer at least in panel A.
template <typename Section>
void presetSectionOn(Section& section)
{
    // Stage4Program counts a layer as active only when its section is on too, so the layer
    // switches alone would not be enough.
    section.sectionOnPanelA = section.sectionOnPanelB = 1;
    for (const auto& l : section.layers)
        if (l.onPanelA != 0)
            return;
    section.layers[0].onPanelA = 1;
}

bool fail(Stage4Program& p, juce::String* error, const juce::String& text)
{
    p.ok = false;
    if (error != nullptr)
        *error = text;
    return false;
}
} // namespace

// Each length byte leads to the next one. With length 60 and byte 48 holding 5, block 0 lies at
// 49..53 and byte 54 is the next length; a 9 there exceeds the 5 bytes left, so the result is 1
// with blocksRead 1. truncatedAt is not written on success.
int walkStage4Blocks(const std::uint8_t* bytes, std::size_t length, int count, std::size_t* offsets, std::size_t* lengths,
                     int& blocksRead, bool& truncatedAt) noexcept
{
    std::size_t pos = kStage4TableStart;
    blocksRead = 0;
    for (int i = 0; i < count; ++i)
    {
        if (pos >= length)
        {
            truncatedAt = true;
            return i;
        }
        const std::size_t n = bytes[pos];
        // pos is below length here, so the subtraction cannot wrap. An empty block whose length
        // byte ends the file passes, with an offset equal to length.
        if (n > length - pos - 1)
        {
            truncatedAt = false;
            return i;
        }
        offsets[i] = pos + 1;
        lengths[i] = n;
        pos += 1 + n;
        ++blocksRead;
    }
    return -1;
}

Stage4Program parseStage4Container(const void* data, std::size_t length, const juce::String& pathOrName, juce::String* error)
{
    Stage4Program p;
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    p.fileSize = bytes != nullptr ? length : 0;
    // The comma operator runs fail first and drops its result, so the p returned already has ok
    // false.
    if (bytes == nullptr || length < kStage4TableStart)
        return fail(p, error, "Stage 4 container shorter than 48-byte CBIN header"), p;

    p.header = readCbinHeader(bytes, length);
    if (!p.header.found)
        return fail(p, error, "Invalid CBIN magic in Stage 4 container"), p;
    // Bytes 0, 0, 1, 57 give 256 + 57 = 313. The length check above covers these four bytes.
    p.formatVersion = ((std::uint32_t) bytes[44] << 24) | ((std::uint32_t) bytes[45] << 16) | ((std::uint32_t) bytes[46] << 8)
                      | (std::uint32_t) bytes[47];
    // The name argument is empty, so pathOrName has no say in the kind.
    p.kind = classifyNordFileData(bytes, length, {});

    p.name = stripNordFileExtension(nordPathFileName(pathOrName)).trim();
    if (p.name.isEmpty())
        p.name = tagText(p.header).toUpperCase() + " " + juce::String((int) p.header.wordB + 1);

    if (p.kind == NordFileKind::SystemSettings)
    {
        // Set before the size check, so a truncated settings file still reports how far it
        // reached.
        p.parsedEnd = juce::jmin<std::uint64_t>(length, kSystemSettingsSize);
        if (length < kSystemSettingsSize)
            return fail(p, error, "Truncated .ns4t system settings payload"), p;
        p.ok = true;
        return p;
    }
    Layout layout {};
    if (!layoutOf(p.kind, layout))
        return fail(p, error, "Unsupported Stage 4 CBIN typeTag: " + tagText(p.header)), p;

    std::size_t offsets[kStage4Blocks] {}, lengths[kStage4Blocks] {};
    int read = 0;
    bool truncated = false;
    const int failed = walkStage4Blocks(bytes, length, layout.count, offsets, lengths, read, truncated);
    // Stored before the failure test, so a damaged file still reports how many whole blocks came
    // before the bad one.
    p.blockCount = (std::uint32_t) read;
    if (failed >= 0)
        return fail(p, error, (truncated ? "Truncated block table at block " : "Block payload exceeds file size at block ")
                                  + juce::String(failed)),
               p;
    // Bytes after the last block are not an error; comparing parsedEnd with fileSize shows them.
    p.parsedEnd = offsets[layout.count - 1] + lengths[layout.count - 1];

    Stage4BlockTable blocks {};
    // The spans point into the caller's bytes. Slots a preset does not fill keep their empty
    // initial value.
    for (int i = 0; i < layout.count; ++i)
        blocks[(size_t) (layout.firstSlot + i)] = { bytes + offsets[i], lengths[i] };

    switch (p.kind)
    {
        case NordFileKind::Program:
        case NordFileKind::LiveProgram:
        {
            decodeStage4ProgramBlock(blocks[0], p);
            decodeStage4OrganPayload(blocks, p.organ);
            decodeStage4PianoPayload(blocks, p.piano);
            // Without the limit, a stored 0xFFFFFFFF would turn into -1 as an int and count as
            // older than 309.
            decodeStage4SynthPayload(blocks, p.synth, (int) juce::jmin<std::uint32_t>(p.formatVersion, 0x7FFFFFFF));
            keepALayerOn(p.organ);
            keepALayerOn(p.piano);
            keepALayerOn(p.synth);
            // The snapshot has to be taken before selectActivePanel, which restores from it and
            // then overwrites the shared groups in the records.
            const auto records = p.fxRecords();
            for (size_t i = 0; i < records.size(); ++i)
                p.fxSnapshot[i] = *records[i];
            p.fxSnapshotValid = true;
            p.selectActivePanel();
            break;
        }
        // Presets take no snapshot, and their shareFxGroup stays 0, so a later selectActivePanel
        // leaves their effects alone.
        case NordFileKind::SynthPreset:
            decodeStage4SynthPayload(blocks, p.synth, synthPresetVersion(p.formatVersion));
            presetSectionOn(p.synth);
            break;
        case NordFileKind::PianoPreset:
            decodeStage4PianoPayload(blocks, p.piano);
            presetSectionOn(p.piano);
            break;
        case NordFileKind::OrganPreset:
            decodeStage4OrganPayload(blocks, p.organ);
            presetSectionOn(p.organ);
            break;
        default: break;
    }
    p.ok = true;
    return p;
}

Stage4Program readStage4ProgramFile(const juce::File& file, juce::String* error)
{
    if (!file.existsAsFile())
    {
        Stage4Program p;
        fail(p, error, "File not found: " + file.getFullPathName());
        return p;
    }
    juce::MemoryBlock data;
    if (!tavrel::outside::readFile(file, kStage4MaxFileBytes, data))
    {
        Stage4Program p;
        fail(p, error, "Failed to read file: " + file.getFullPathName());
        return p;
    }
    return parseStage4Container(data.getData(), data.getSize(), file.getFileName(), error);
}
} // namespace tavreldaw::nord
