#pragma once

#include "platform/RegularFileOpen.h"

#include <juce_core/juce_core.h>

#include <memory>

// The one way the program opens a file it reads. Only a regular file is
// opened: the type is checked on the open descriptor itself, and the open never
// waits, so a FIFO, a device or a socket put where a file belongs is refused at
// once instead of holding the calling thread until something writes to it
// (a plain open of a FIFO waits for a writer for ever).
//
// Threads: any thread but the audio thread; one object is used by one thread.
namespace tavrel::outside
{
// The file's bytes from its start, read only when the file is a regular file
// (symbolic links are followed, as opening a file by name does).
class RegularFileInput final : public juce::InputStream
{
public:
    explicit RegularFileInput(const juce::File& file);
    ~RegularFileInput() override;

    RegularFileInput(const RegularFileInput&) = delete;
    RegularFileInput& operator=(const RegularFileInput&) = delete;

    // False for a missing or unreadable file and for anything that is not a
    // regular file; such a stream reads nothing.
    bool openedOk() const noexcept { return fd >= 0; }
    const juce::File& getFile() const noexcept { return file; }
    // Failed when the file did not open or a read failed.
    juce::Result getStatus() const;

    juce::int64 getTotalLength() override;
    bool isExhausted() override;
    int read(void* destination, int maxBytes) override;
    juce::int64 getPosition() override;
    bool setPosition(juce::int64 newPosition) override;

private:
    juce::File file;
    int fd = -1;
    juce::int64 position = 0;
    bool readFailed = false;
};

// A read-only descriptor of the file, opened the same checked way, or -1; the
// caller closes it. For readers that need the descriptor itself.
int openRegularDescriptor(const juce::File& file);

// The framework's input source of a file (as thumbnails take), opening it the
// checked way each time a stream is asked for.
class RegularFileSource final : public juce::InputSource
{
public:
    explicit RegularFileSource(const juce::File& f) : file(f) {}
    juce::InputStream* createInputStream() override;
    juce::InputStream* createInputStreamFor(const juce::String& relatedItemPath) override;
    juce::int64 hashCode() const override { return file.hashCode64(); }

private:
    juce::File file;
};

// The opened stream, or nothing when the file is not a readable regular file.
std::unique_ptr<juce::InputStream> openRegularFile(const juce::File& file);

// Copies a regular file to `to` (replacing what is there), as the framework's
// copy does, but opening the source the checked way: false, with nothing
// written, when the source is not a readable regular file.
bool copyRegularFile(const juce::File& from, const juce::File& to);

// Whether the path names a regular file now (following links), asked without
// opening it: for framework readers that open the file themselves, and for
// folder listings, which skip what is not a regular file.
bool isRegularFile(const juce::File& file);

// What a read of a file behind a stalled network share looks like, for tests:
// when set, every read of a RegularFileInput first calls the hook with the
// file, on the reading thread, and the hook may hold that thread as long as it
// likes. Null (the program's case) reads at once. Any thread.
using ReadHook = void (*)(const juce::File& file);
void setReadHookForTests(ReadHook hook) noexcept;
} // namespace tavrel::outside
