/*
 * Turns the XML text of a bundle's description into a flat list of entries and reads archive
 * streams into memory under a cap. readNordBundleMeta checks the root element, fills the header
 * numbers from its attributes, then hands it to readEntries, which walks the descendants and
 * appends to the same result. Numbers pass through leadingInt or numberOf, which give 0 for text
 * they can't read. The stream reader and the text decoder share no state with the XML part.
 */
#include "nord/engine/formats/NordBundleMeta.h"

#include "nord/engine/formats/NordFileKind.h"
#include "nord/engine/formats/NordNameHash.h"
#include "platform/BoundedXml.h"
#include "platform/OutsideText.h"

#include <climits>
#include <string>

namespace tavreldaw::nord
{
namespace
{
constexpr int kMaxDependencies = 64;

// Leading decimal digits after an optional minus sign; no digits give 0.
std::int32_t leadingInt(const juce::String& text)
{
    // Clamping to 2^31 after each digit keeps v from overflowing on long digit runs. That bound is
    // one above INT32_MAX so that "-2147483648" still comes out exact, while "99999999999" ends as
    // 2147483647. Text after the digits is ignored ("12abc" gives 12), but a leading blank gives
    // 0.
    auto p = text.getCharPointer();
    bool negative = false;
    if (*p == '-')
        negative = true, ++p;
    std::int64_t v = 0;
    while (*p >= '0' && *p <= '9')
    {
        v = v * 10 + (*p - '0');
        if (v > 0x80000000LL)
            v = 0x80000000LL;
        ++p;
    }
    v = negative ? -v : v;
    return (std::int32_t) juce::jlimit<std::int64_t>(INT32_MIN, INT32_MAX, v);
}

std::int32_t intAttribute(const juce::XmlElement& e, const char* name, std::int32_t fallback)
{
    // The fallback stands in for a missing attribute only; one that is present but unreadable
    // gives 0.
    return e.hasAttribute(name) ? leadingInt(e.getStringAttribute(name)) : fallback;
}

// Hexadecimal after "0x" (low 32 bits kept) or decimal digits only (saturating);
// anything else 0.
std::uint32_t numberOf(const juce::String& raw)
{
    const auto t = raw.trim();
    if (t.isEmpty())
        return 0;
    if (t.startsWithIgnoreCase("0x"))
    {
        // The digits are checked before the loop because getHexDigitValue returns -1 for other
        // characters, which would set every bit. "0x1FFFFFFFF" keeps its low 32 bits, 0xFFFFFFFF.
        const auto digits = t.substring(2);
        if (digits.isEmpty() || !digits.containsOnly("0123456789abcdefABCDEF"))
            return 0;
        std::uint32_t v = 0;
        for (auto c : digits)
            v = (v << 4) | (std::uint32_t) juce::CharacterFunctions::getHexDigitValue(c);
        return v;
    }
    if (!t.containsOnly("0123456789"))
        return 0;
    // The 64-bit accumulator lets the product exceed 32 bits before it is capped, so "4294967296"
    // gives 4294967295 instead of wrapping to 0.
    std::uint64_t v = 0;
    for (auto c : t)
        v = juce::jmin<std::uint64_t>(v * 10 + (std::uint64_t) (c - '0'), 0xFFFFFFFFull);
    return (std::uint32_t) v;
}

// The name a library would index the file under: last component, no known
// extension, what follows a "__" prefix.
juce::String lookupName(const juce::String& name)
{
    // Example: "Pianos/12__Grand.npno" becomes "12__Grand" and then "Grand".
    auto s = stripNordFileExtension(nordPathFileName(name));
    if (s.contains("__"))
        s = s.fromFirstOccurrenceOf("__", false, false);
    return s.trim();
}

// Appends each child before going into it, which gives document order, depth first. The parent's
// own attributes are not read here, so the root never becomes an entry. The recursion goes as deep
// as the document, so it relies on the parser's nesting limit.
void readEntries(NordBundleMeta& meta, const juce::XmlElement& parent)
{
    for (auto* e : parent.getChildIterator())
    {
        NordBundleMetaEntry entry;
        entry.tag = e->getTagName();
        for (const char* attribute : { "name", "path", "file" })
            if (entry.name.isEmpty())
                entry.name = e->getStringAttribute(attribute);
        entry.crc = numberOf(e->getStringAttribute("crc"));
        entry.hash = numberOf(e->getStringAttribute("hash"));
        // A stored hash wins; 0 counts as absent and is replaced by the hash of the cleaned name.
        if (entry.hash == 0 && entry.name.isNotEmpty())
        {
            const auto n = lookupName(entry.name);
            if (n.isNotEmpty())
                entry.hash = hashNordLibraryName(n);
        }
        // The count comes from the document, so it is held to 0..64 before it drives the loop;
        // "depCnt" of 1000 reads dep0 to dep63.
        const int count = juce::jlimit(0, kMaxDependencies, intAttribute(*e, "depCnt", 0));
        for (int i = 0; i < count; ++i)
        {
            const auto text = e->getStringAttribute("dep" + juce::String(i)).trim();
            if (text.isEmpty())
                continue;
            // A dependency that parses to a non-zero number goes into depIds alone. Anything else
            // is kept as a name, and its hash joins depIds too, so the two lists don't run in
            // parallel.
            if (const auto id = numberOf(text); id != 0)
            {
                entry.depIds.push_back(id);
                continue;
            }
            entry.depNames.add(text);
            const auto n = lookupName(text);
            if (const auto h = n.isNotEmpty() ? hashNordLibraryName(n) : 0u; h != 0)
                entry.depIds.push_back(h);
        }
        // Elements that only group others carry none of these values and are left out, but their
        // children are still visited.
        if (entry.name.isNotEmpty() || entry.crc != 0 || entry.hash != 0 || !entry.depIds.empty() || !entry.depNames.isEmpty())
            meta.entries.push_back(std::move(entry));
        readEntries(meta, *e);
    }
}
} // namespace

juce::String decodeNordText(const char* bytes, std::size_t length)
{
    if (bytes == nullptr)
        return {};
    // The text ends at a zero byte, as the keyboard's fixed-size fields do.
    length = tavrel::text::lengthBeforeZero(bytes, length);
    return tavrel::text::fromOutsideBytes(bytes, length, length, tavrel::text::OtherBytes::latin1)
        .value_or(juce::String());
}

NordBundleMeta readNordBundleMeta(const juce::String& xmlText)
{
    NordBundleMeta meta;
    // A bundle comes from outside: the bounded reader refuses a document type,
    // over-deep nesting and whatever else the parser could take differently.
    const auto root = tavrel::xml::parse(xmlText);
    if (root == nullptr)
        return meta;
    const auto tag = root->getTagName().toLowerCase();
    // The root's tag is compared in lower case, the attribute names as written. A negative
    // "product_id" doesn't qualify a document by itself.
    const bool accepted = tag == "backup" || tag == "bundle"
                          || (root->hasAttribute("product_id") && intAttribute(*root, "product_id", -1) >= 0)
                          || root->hasAttribute("product");
    if (!accepted)
        return meta;
    meta.isNordMeta = 1;
    const auto version = intAttribute(*root, "version", 1);
    // Each version falls back to its more general attribute and then to 1: with version="3" and no
    // "file_version", fileVersion is 3.
    meta.fileVersion = intAttribute(*root, "file_version", version);
    const auto format = intAttribute(*root, "format_version", 1);
    meta.formatVersion = intAttribute(*root, "backup_format_version", format);
    meta.productId = root->hasAttribute("product_id") ? intAttribute(*root, "product_id", 46) : intAttribute(*root, "product", 46);
    meta.productVersion = intAttribute(*root, "product_version", 0);
    meta.productBuild = intAttribute(*root, "product_build", 0);
    meta.managerVersion = intAttribute(*root, "manager_version", 0);
    meta.managerBuild = intAttribute(*root, "manager_build", 0);
    readEntries(meta, *root);
    return meta;
}

bool readStreamToMemoryCapped(juce::InputStream& stream, juce::MemoryBlock& out, juce::int64 expectedSize,
                              juce::int64 sizeHint, juce::int64 maxSize)
{
    constexpr juce::int64 mib = 1048576;
    const juce::int64 hint = juce::jmax<juce::int64>(0, sizeHint);
    // Example: a sizeHint of 1000 gives a limit of 4000 + 1048576 = 1052576 and a first buffer of
    // 2000 + 65536 = 67536 bytes, cut to 5000 if expectedSize is 5000. The sizes thus steer only
    // the first allocation; the limit decides what is refused.
    const juce::int64 limit = juce::jmin(4 * hint + mib, maxSize);
    juce::int64 initial = juce::jmin<juce::int64>(limit, 268435456, 2 * hint + 65536);
    if (expectedSize < 0)
        initial = 0;
    else if (expectedSize < initial)
        initial = expectedSize;
    out.setSize((size_t) juce::jmax<juce::int64>(0, initial));
    juce::int64 pos = 0;
    for (;;)
    {
        while (pos < (juce::int64) out.getSize())
        {
            const auto want = (int) juce::jmin<juce::int64>((juce::int64) out.getSize() - pos, mib);
            const auto got = stream.read(static_cast<char*>(out.getData()) + pos, want);
            if (got <= 0)
            {
                // The stream ended inside the buffer, so the block is trimmed to the bytes that
                // arrived.
                out.setSize((size_t) pos);
                return true;
            }
            pos += got;
        }
        // The buffer is full, and a one-byte probe tells the end of the stream from more data.
        // Data of exactly the expected size therefore finishes without growing the buffer, and
        // data of exactly limit bytes is accepted.
        char one = 0;
        if (stream.read(&one, 1) <= 0)
            break;
        if (pos >= limit)
        {
            out.reset();
            return false;
        }
        // The buffer at least doubles up to the limit, which keeps the number of reallocations
        // small. The probed byte is already consumed, so it has to be stored first. As pos is
        // below limit here, there is room for it.
        out.setSize((size_t) juce::jmin(juce::jmax<juce::int64>(2 * pos, 65536), limit));
        static_cast<char*>(out.getData())[pos++] = one;
    }
    out.setSize((size_t) pos);
    return true;
}
} // namespace tavreldaw::nord
