#include "midi/detail/PairFileIo.h"

#include <juce_cryptography/juce_cryptography.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pairio
{
namespace
{
bool sameIdentity(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size
        && a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

bool fsyncPath(const juce::File& f, int flags)
{
    const int fd = ::open(f.getFullPathName().toRawUTF8(), flags | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool synced = ::fsync(fd) == 0;
    const bool closed = ::close(fd) == 0;
    return synced && closed;
}

// Counts elements and depth over the bytes, skipping comments, CDATA and
// processing instructions; refuses document type declarations and unbalanced
// tags before the parser ever sees the text.
bool scanMarkup(const char* p, size_t n, const Limits& limits)
{
    size_t i = 0;
    std::uint64_t elements = 0;
    std::int64_t depth = 0;
    auto startsWith = [&](size_t at, const char* s) {
        const auto len = std::strlen(s);
        return at + len <= n && std::memcmp(p + at, s, len) == 0;
    };
    auto skipTo = [&](size_t from, const char* end) -> size_t {
        const auto len = std::strlen(end);
        for (size_t k = from; k + len <= n; ++k)
            if (std::memcmp(p + k, end, len) == 0)
                return k + len;
        return (size_t) -1;
    };
    while (i < n)
    {
        if (p[i] != '<')
        {
            ++i;
            continue;
        }
        if (startsWith(i, "<!--") || startsWith(i, "<![CDATA[") || startsWith(i, "<?"))
        {
            const char* end = startsWith(i, "<!--") ? "-->" : startsWith(i, "<?") ? "?>" : "]]>";
            i = skipTo(i + 2, end);
            if (i == (size_t) -1)
                return false;
            continue;
        }
        if (startsWith(i, "<!"))
            return false;
        const bool closing = startsWith(i, "</");
        size_t k = i + 1;
        char quote = 0;
        for (; k < n; ++k)
        {
            const char c = p[k];
            if (quote != 0)
            {
                if (c == quote)
                    quote = 0;
            }
            else if (c == '"' || c == '\'')
                quote = c;
            else if (c == '<')
                return false;
            else if (c == '>')
                break;
        }
        if (k >= n)
            return false;
        if (closing)
        {
            if (--depth < 0)
                return false;
        }
        else
        {
            size_t j = k;
            while (j > i && (p[j - 1] == ' ' || p[j - 1] == '\t' || p[j - 1] == '\n' || p[j - 1] == '\r'))
                --j;
            const bool selfClosing = j > i && p[j - 1] == '/';
            if (++elements > limits.maxElements)
                return false;
            if (! selfClosing && ++depth > (std::int64_t) limits.maxDepth)
                return false;
        }
        i = k + 1;
    }
    return elements > 0 && depth == 0;
}

// "<?" anywhere after the first element begins, even inside quotes, a
// comment or CDATA: inside an element the framework's parser never gets past
// a processing instruction and loops allocating until memory runs out, and
// where a damaged file puts it cannot be judged the way the parser will read
// it. Only the XML declaration before the root is ours to accept.
bool instructionAfterProlog(const char* p, size_t n)
{
    size_t i = 0;
    while (i < n && p[i] != '<')
        ++i;
    // The prolog: declarations and comments before the first element.
    while (i + 1 < n && p[i] == '<' && (p[i + 1] == '?' || p[i + 1] == '!'))
    {
        const char* end = p[i + 1] == '?' ? "?>" : "-->";
        const auto len = std::strlen(end);
        size_t k = i + 2;
        while (k + len <= n && std::memcmp(p + k, end, len) != 0)
            ++k;
        if (k + len > n)
            return false; // unclosed: the markup scan refuses it
        i = k + len;
        while (i < n && p[i] != '<')
            ++i;
    }
    for (; i + 1 < n; ++i)
        if (p[i] == '<' && p[i + 1] == '?')
            return true;
    return false;
}

bool validUtf8(const unsigned char* p, size_t n)
{
    size_t i = 0;
    while (i < n)
    {
        const unsigned c = p[i];
        if (c == 0)
            return false;
        if (c < 0x80)
        {
            ++i;
            continue;
        }
        int more;
        std::uint32_t cp, min;
        if ((c & 0xe0) == 0xc0)
            more = 1, cp = c & 0x1f, min = 0x80;
        else if ((c & 0xf0) == 0xe0)
            more = 2, cp = c & 0x0f, min = 0x800;
        else if ((c & 0xf8) == 0xf0)
            more = 3, cp = c & 0x07, min = 0x10000;
        else
            return false;
        if (i + (size_t) more >= n)
            return false;
        for (int k = 1; k <= more; ++k)
        {
            if ((p[i + (size_t) k] & 0xc0) != 0x80)
                return false;
            cp = (cp << 6) | (p[i + (size_t) k] & 0x3f);
        }
        if (cp < min || (cp >= 0xd800 && cp <= 0xdfff) || cp > 0x10ffff)
            return false;
        i += (size_t) more + 1;
    }
    return true;
}

bool treeWithinLimits(const juce::XmlElement& e, std::uint32_t depth, std::uint64_t& elements,
                      std::int64_t& attributes, const Limits& limits)
{
    if (depth > limits.maxDepth || ++elements > limits.maxElements)
        return false;
    if (e.isTextElement())
        return (std::uint64_t) e.getText().getNumBytesAsUTF8() <= limits.maxTextBytes;
    if ((std::int64_t) e.getTagName().getNumBytesAsUTF8() > limits.maxNameOrValueBytes)
        return false;
    attributes += e.getNumAttributes();
    if (attributes > limits.maxAttributes)
        return false;
    for (int a = 0; a < e.getNumAttributes(); ++a)
        if ((std::int64_t) e.getAttributeName(a).getNumBytesAsUTF8() > limits.maxNameOrValueBytes
            || (std::int64_t) e.getAttributeValue(a).getNumBytesAsUTF8() > limits.maxNameOrValueBytes)
            return false;
    for (auto* child = e.getFirstChildElement(); child != nullptr; child = child->getNextElement())
        if (! treeWithinLimits(*child, depth + 1, elements, attributes, limits))
            return false;
    return true;
}
} // namespace

bool readFileExactly(const juce::File& file, juce::MemoryBlock& out, std::int64_t limit)
{
    out.reset();
    if (limit < 0 || ! isRegularFile(file))
        return false;
    const int fd = ::open(file.getFullPathName().toRawUTF8(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat before {}, after {};
    bool ok = ::fstat(fd, &before) == 0 && S_ISREG(before.st_mode) && before.st_size <= limit;
    if (ok)
    {
        out.setSize((size_t) before.st_size, false);
        size_t got = 0;
        while (ok && got < out.getSize())
        {
            const auto r = ::read(fd, static_cast<char*>(out.getData()) + got, out.getSize() - got);
            if (r < 0 && errno == EINTR)
                continue;
            ok = r > 0;
            if (ok)
                got += (size_t) r;
        }
        char extra;
        ssize_t r;
        do
            r = ::read(fd, &extra, 1);
        while (r < 0 && errno == EINTR);
        ok = ok && r == 0 && ::fstat(fd, &after) == 0 && sameIdentity(before, after);
    }
    ok = (::close(fd) == 0) && ok;
    if (! ok)
        out.reset();
    return ok;
}

bool readFileStable(const juce::File& file, juce::MemoryBlock& out, std::int64_t limit)
{
    juce::MemoryBlock a, b;
    if (! isRegularFile(file) || ! readFileExactly(file, a, limit) || ! readFileExactly(file, b, limit) || a != b)
        return false;
    out.swapWith(a);
    return true;
}

bool nothingAt(const juce::File& file)
{
    struct stat s {};
    return ::lstat(file.getFullPathName().toRawUTF8(), &s) != 0 && (errno == ENOENT || errno == ENOTDIR);
}

bool isRegularFile(const juce::File& file)
{
    struct stat s {};
    return ::lstat(file.getFullPathName().toRawUTF8(), &s) == 0 && S_ISREG(s.st_mode);
}

bool flushFolder(const juce::File& folder)
{
    return fsyncPath(folder, O_RDONLY | O_DIRECTORY);
}

bool writeFileDurably(const juce::File& target, const juce::MemoryBlock& bytes)
{
    const auto folder = target.getParentDirectory();
    if (! folder.isDirectory() && ! folder.createDirectory().wasOk())
        return false;
    juce::TemporaryFile temp(target, juce::TemporaryFile::useHiddenFile);
    {
        juce::FileOutputStream out(temp.getFile(), 16384);
        if (! out.openedOk())
            return false;
        if (bytes.getSize() > 0 && ! out.write(bytes.getData(), bytes.getSize()))
            return false;
        out.flush();
        if (out.getStatus().failed())
            return false;
    }
    if (! fsyncPath(temp.getFile(), O_RDWR))
        return false;
    if (std::rename(temp.getFile().getFullPathName().toRawUTF8(), target.getFullPathName().toRawUTF8()) != 0)
        return false;
    // The rename is the commit point; the folder flush puts it on the device.
    return flushFolder(folder);
}

bool writeTextDurably(const juce::File& target, const juce::String& text)
{
    return writeFileDurably(target, juce::MemoryBlock(text.toRawUTF8(), text.getNumBytesAsUTF8()));
}

std::unique_ptr<juce::XmlElement> parseXmlBytesStrict(const juce::MemoryBlock& bytes, const Limits& limits)
{
    const auto size = bytes.getSize();
    if (size == 0 || (std::int64_t) size > limits.maxBytes)
        return nullptr;
    const auto* p = static_cast<const char*>(bytes.getData());
    if (! validUtf8(reinterpret_cast<const unsigned char*>(p), size) || ! scanMarkup(p, size, limits)
        || instructionAfterProlog(p, size))
        return nullptr;
    auto root = juce::parseXML(juce::String::fromUTF8(p, (int) size));
    if (root == nullptr)
        return nullptr;
    std::uint64_t elements = 0;
    std::int64_t attributes = 0;
    if (! treeWithinLimits(*root, 1, elements, attributes, limits))
        return nullptr;
    return root;
}

std::unique_ptr<juce::XmlElement> parseXmlFileStrict(const juce::File& file, const Limits& limits)
{
    juce::MemoryBlock bytes;
    if (! readFileExactly(file, bytes, limits.maxBytes))
        return nullptr;
    return parseXmlBytesStrict(bytes, limits);
}

bool isStrictInt(const juce::String& text, int& value)
{
    auto s = text.toRawUTF8();
    const bool negative = *s == '-';
    if (negative)
        ++s;
    const auto digits = std::strlen(s);
    if (digits < 1 || digits > 10)
        return false;
    std::int64_t v = 0;
    for (size_t i = 0; i < digits; ++i)
    {
        if (s[i] < '0' || s[i] > '9')
            return false;
        v = v * 10 + (s[i] - '0');
    }
    if (negative)
        v = -v;
    if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max())
        return false;
    value = (int) v;
    return true;
}

bool hasStrictIntAttribute(const juce::XmlElement& element, const char* name)
{
    int v;
    return element.hasAttribute(name) && isStrictInt(element.getStringAttribute(name), v);
}

juce::String sha256Hex(const void* data, size_t size)
{
    return juce::SHA256(data, size).toHexString().toLowerCase();
}
} // namespace pairio
