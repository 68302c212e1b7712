/*
 * Decides what kind of keyboard file some bytes, a file or a name stand for, and takes names and
 * paths apart. The detect functions gather a head of bytes and an extension and pass them to
 * classifyNordFileData, which trusts content first: an archive signature, then the tag decoded by
 * readCbinHeader, then the extension. The extension tables serve both this fallback and the name
 * helpers. A new file type therefore needs its tag and its extension entered in each place that
 * should know it.
 */
#include "nord/engine/formats/NordFileKind.h"
#include "platform/OutsideBytesFile.h"

#include <cstring>

namespace tavreldaw::nord
{
namespace
{
// Built byte by byte, so neither the alignment of p nor the byte order of the machine matters. The
// caller guarantees the bytes are there.
std::uint16_t le16(const std::uint8_t* p) noexcept { return (std::uint16_t) (p[0] | (p[1] << 8)); }
std::uint32_t le32(const std::uint8_t* p) noexcept
{
    return (std::uint32_t) p[0] | ((std::uint32_t) p[1] << 8) | ((std::uint32_t) p[2] << 16) | ((std::uint32_t) p[3] << 24);
}

const char* const bundleExtensions[] = { ".ns4b", ".ns4pb", ".ns4pbundle", ".ns4yb", ".ns4ybundle", ".ns4nb", ".ns4nbundle",
                                         ".ns4ob", ".ns4obundle", ".ns4s", ".ns3b", ".ns2b", ".ne7b", ".ne7pbundle",
                                         ".ne7sbundle", ".ne7rbundle", ".ne6b", ".ne5b", ".np6b", ".np6pbundle", ".np5b",
                                         ".nw2b", ".nw2pbundle", ".no3b", ".no3pbundle", ".ng2b", ".ng2pbundle", ".zip" };

// Long forms stand before their short prefixes, so ".ns4pbundle" is never cut to ".ns4p".
const char* const strippedExtensions[] = {
    ".ns4pbundle", ".ns4ybundle", ".ns4nbundle", ".ns4obundle", ".np6pbundle", ".ne7pbundle", ".ne7sbundle", ".ne7rbundle",
    ".nw2pbundle", ".no3pbundle", ".ng2pbundle", ".npno", ".npdl", ".nsmp4", ".nsmp3", ".nsmp2", ".nsmp", ".ns4pb",
    ".ns4yb", ".ns4nb", ".ns4ob", ".ns4s", ".ns4p", ".ns4y", ".ns4n", ".ns4o", ".ns4l", ".ns4t", ".ns4b", ".ns3b",
    ".ns2b", ".ne7b", ".ne6b", ".ne5b", ".np6b", ".np5b", ".nw2b", ".no3b", ".ng2b", ".np6p", ".np6l", ".np6t",
    ".ne7p", ".ne7l", ".ne7s", ".ne7t", ".ne7r", ".nw2p", ".nw2l", ".nw2s", ".no3p", ".ng2p", ".zip"
};

const char* const singleFileExtensions[] = { ".npno", ".npdl", ".nsmp", ".nsmp2", ".nsmp3", ".nsmp4", ".ns4p",
                                             ".ns4y", ".ns4n", ".ns4o", ".ns4l", ".ns4t", ".np6p", ".np6l",
                                             ".np6t", ".ne7p", ".ne7l", ".ne7s", ".ne7t", ".ne7r", ".nw2p",
                                             ".nw2l", ".nw2s", ".no3p", ".ng2p" };

// Takes the extension with its dot, in any case. Bundle extensions are tried last, after those of
// single files.
NordFileKind kindFromExtension(const juce::String& extension)
{
    const auto e = extension.toLowerCase();
    if (e == ".npno" || e == ".npdl")
        return NordFileKind::Piano;
    if (e == ".nsmp4")
        return NordFileKind::Sample4;
    if (e == ".nsmp3")
        return NordFileKind::Sample3;
    if (e == ".nsmp" || e == ".nsmp2")
        return NordFileKind::Sample;
    struct Tag { const char* ext; NordFileKind kind; };
    static const Tag stage4[] = { { ".ns4p", NordFileKind::Program },      { ".ns4l", NordFileKind::LiveProgram },
                                  { ".ns4y", NordFileKind::SynthPreset },  { ".ns4n", NordFileKind::PianoPreset },
                                  { ".ns4o", NordFileKind::OrganPreset },  { ".ns4t", NordFileKind::SystemSettings } };
    for (const auto& t : stage4)
        if (e == t.ext)
            return t.kind;
    return isNordBundleExtension(e) ? NordFileKind::Bundle : NordFileKind::Unknown;
}
} // namespace

CbinHeader readCbinHeader(const void* bytes, std::size_t length) noexcept
{
    CbinHeader h;
    const auto* p = static_cast<const std::uint8_t*>(bytes);
    // 24 bytes cover each fixed read below, the last being the word at 20..23. Shorter input
    // returns the empty header with found false.
    if (p == nullptr || length < 24 || std::memcmp(p, "CBIN", 4) != 0)
        return h;
    h.found = true;
    h.variant = p[4];
    h.byte5 = p[5];
    // Four bytes go into a five-byte zeroed array, so the tag stays zero-terminated.
    std::memcpy(h.typeTag, p + 8, 4);
    h.wordA = le16(p + 12);
    h.wordB = le16(p + 14);
    h.length16 = le32(p + 16);
    // Both version fields start at byte 20; version is the low half of version32.
    h.version = le16(p + 20);
    h.version32 = le32(p + 20);
    // With a non-zero variant and only 24 to 27 bytes, length24 and so payloadLength stay 0,
    // although found is true.
    if (h.variant != 0 && length >= 28)
        h.length24 = le32(p + 24);
    h.payloadLength = h.variant == 0 ? h.length16 : h.length24;
    // Taken from the end of the bytes passed in, so it is the file's own trailer only when the
    // whole file was given, not just its head.
    if (h.variant == 0 && length >= 28)
        h.trailer = le16(p + length - 2);
    return h;
}

NordFileKind classifyNordFileData(const void* bytes, std::size_t length, const juce::String& extension)
{
    const auto* p = static_cast<const std::uint8_t*>(bytes);
    // The archive signature is tested before anything else, so an archive named "x.ns4p" is still
    // a Bundle.
    if (p != nullptr && length >= 4 && p[0] == 0x50 && p[1] == 0x4B && p[2] == 0x03 && p[3] == 0x04)
        return NordFileKind::Bundle;
    const auto h = readCbinHeader(bytes, length);
    if (h.found)
    {
        // Tags compare case-sensitively: the Stage 4 tags exist only in lower case.
        const auto tagIs = [&h](const char* t) { return std::memcmp(h.typeTag, t, 4) == 0; };
        if (tagIs("npno") || tagIs("NPNO") || tagIs("npdl") || tagIs("NPDL"))
            return NordFileKind::Piano;
        struct Tag { const char* tag; NordFileKind kind; };
        static const Tag stage4[] = { { "ns4p", NordFileKind::Program },      { "ns4l", NordFileKind::LiveProgram },
                                      { "ns4y", NordFileKind::SynthPreset },  { "ns4n", NordFileKind::PianoPreset },
                                      { "ns4o", NordFileKind::OrganPreset },  { "ns4t", NordFileKind::SystemSettings } };
        for (const auto& t : stage4)
            if (tagIs(t.tag))
                return t.kind;
        if (tagIs("nsmp") || tagIs("NSMP"))
        {
            // The "WS" mark at bytes 25 and 26 outranks the version. Without it, version 400 and
            // up is Sample4 and 300 to 399 is Sample3, so 312 gives Sample3. Lower versions let
            // the extension decide, and Sample is what remains.
            if (length >= 27 && p[25] == 'W' && p[26] == 'S')
                return NordFileKind::Sample;
            if (h.version >= 400)
                return NordFileKind::Sample4;
            if (h.version >= 300)
                return NordFileKind::Sample3;
            if (extension.equalsIgnoreCase(".nsmp4"))
                return NordFileKind::Sample4;
            if (extension.equalsIgnoreCase(".nsmp3"))
                return NordFileKind::Sample3;
            return NordFileKind::Sample;
        }
    }
    // Reached without a known signature or tag, including null or short data and a header whose
    // tag isn't listed.
    return kindFromExtension(extension);
}

NordFileKind detectNordFileKind(const juce::File& file)
{
    const auto extension = file.getFileExtension().toLowerCase();
    if (file.existsAsFile())
    {
        tavrel::outside::RegularFileInput in(file);
        if (in.openedOk())
        {
            // 64 bytes reach past the deepest offset the classification looks at, byte 26. A
            // failed read may return a negative count, which becomes 0 and leaves the decision to
            // the extension.
            std::uint8_t head[64];
            const auto n = in.read(head, (int) sizeof(head));
            return classifyNordFileData(head, (std::size_t) juce::jmax(0, n), extension);
        }
        // A pipe, a device or a socket is no stage-keyboard file, whatever its name.
        if (!tavrel::outside::isRegularFile(file))
            return NordFileKind::Unknown;
    }
    // Reached for a path that is not an existing file, or a regular file that could not be opened.
    return classifyNordFileData(nullptr, 0, extension);
}

NordFileKind detectNordFileKindByName(const juce::String& name)
{
    const auto trimmed = name.trim();
    if (trimmed.isEmpty())
        return NordFileKind::Unknown;
    const auto dot = trimmed.lastIndexOfChar('.');
    // "npno" becomes ".npno", while "Grand.NPNO" gives ".npno" from its last dot.
    const auto extension = dot < 0 ? "." + trimmed.toLowerCase() : trimmed.substring(dot).toLowerCase();
    return classifyNordFileData(nullptr, 0, extension);
}

juce::String stripNordFileExtension(const juce::String& name)
{
    // Removes one extension only, so "a.npno.zip" becomes "a.npno". A name with no listed ending
    // comes back unchanged, even if it has a dot.
    for (const auto* e : strippedExtensions)
        if (name.endsWithIgnoreCase(e))
            return name.dropLastCharacters((int) std::strlen(e));
    return name;
}

bool isNordBundleExtension(const juce::String& extension)
{
    const auto e = extension.toLowerCase();
    for (const auto* b : bundleExtensions)
        if (e == b)
            return true;
    return false;
}

bool isNordLibraryFileExtension(const juce::String& extension)
{
    // ".zip" has to be refused before the bundle test, which would accept it.
    const auto e = extension.toLowerCase();
    if (e == ".zip")
        return false;
    if (isNordBundleExtension(e))
        return true;
    for (const auto* s : singleFileExtensions)
        if (e == s)
            return true;
    return false;
}

juce::String nordPathFileName(const juce::String& path)
{
    const auto p = path.replaceCharacter('\\', '/');
    // Without a slash lastIndexOfChar gives -1, so the substring starts at 0 and the whole text is
    // returned. A path ending in a slash gives an empty name.
    return p.substring(p.lastIndexOfChar('/') + 1);
}

juce::String nordPathBaseName(const juce::String& path)
{
    const auto last = nordPathFileName(path);
    // Cuts at the last dot whether or not the extension is known: "Pianos\Grand 6.1.npno" gives
    // "Grand 6.1", but "Grand 6.1" gives "Grand 6".
    const auto dot = last.lastIndexOfChar('.');
    return dot < 0 ? juce::String() : last.substring(0, dot);
}
} // namespace tavreldaw::nord
