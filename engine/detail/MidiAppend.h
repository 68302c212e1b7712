#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstring>

// Appending to a framework MIDI buffer one event at a time costs a scan of the
// whole buffer per event (quadratic for a burst). The rewriting passes copy a
// buffer in order, so they append at the end directly in the buffer's own
// layout (32-bit time, 16-bit size, bytes). No allocation while the buffer's
// reserved storage suffices.
// Thread contract: audio thread; the caller owns the buffer.
namespace tavrel::engine::detail
{
// `position` must not be below the position of any event already in `buffer`.
inline void appendInOrder(juce::MidiBuffer& buffer, const juce::uint8* bytes, int numBytes, int position) noexcept
{
    if (numBytes <= 0 || numBytes > 0xFFFF)
        return;
    // A channel message goes in with one copy: a burst block appends thousands.
    // Three data bytes (nearly every message) copy as constant sizes, which
    // the compiler does in a few moves instead of a loop and a library call.
    if (numBytes == 3)
    {
        juce::uint8 record[9];
        juce::writeUnaligned<juce::int32>(record, position);
        juce::writeUnaligned<juce::uint16>(record + 4, (juce::uint16) 3);
        std::memcpy(record + 6, bytes, 3);
        buffer.data.addArray(static_cast<const juce::uint8*>(record), 9);
        return;
    }
    if (numBytes < 3)
    {
        juce::uint8 record[8];
        juce::writeUnaligned<juce::int32>(record, position);
        juce::writeUnaligned<juce::uint16>(record + 4, (juce::uint16) numBytes);
        for (int i = 0; i < numBytes; ++i)
            record[6 + i] = bytes[i];
        buffer.data.addArray(static_cast<const juce::uint8*>(record), 6 + numBytes);
        return;
    }
    juce::uint8 header[6];
    juce::writeUnaligned<juce::int32>(header, position);
    juce::writeUnaligned<juce::uint16>(header + 4, (juce::uint16) numBytes);
    buffer.data.addArray(static_cast<const juce::uint8*>(header), 6);
    buffer.data.addArray(bytes, numBytes);
}

// Adds events as MidiBuffer::addEvent does (the same length for a channel
// message, after every event at or before its position), but while positions
// do not fall it appends at the end instead of scanning the buffer. `last` must
// start at the buffer's last event time (any value when it is empty).
struct OrderedAdder
{
    juce::MidiBuffer& buffer;
    int last = 0;

    void add(const juce::uint8* bytes, int maxBytes, int position) noexcept
    {
        const int status = maxBytes > 0 ? bytes[0] : 0;
        if (position < last || status < 0x80 || status >= 0xF0)
        {
            buffer.addEvent(bytes, maxBytes, position);
            return;
        }
        // A channel message's length, as the framework's table gives it:
        // program change and channel pressure carry one data byte, the rest two.
        const int length = (status & 0xE0) == 0xC0 ? 2 : 3;
        appendInOrder(buffer, bytes, juce::jmin(maxBytes, length), position);
        last = position;
    }
};

// appendInOrder's, the framework's addEvent's and OrderedAdder's work for a
// pass that writes a whole burst into one buffer: three-byte records collect
// in a small block of the writer's own and go into the buffer in one copy when
// the block fills, before any other event is written, and at flush() (the
// destructor flushes too). Each record then costs a few stores instead of a
// growth check and a copy of its own. The buffer lacks the staged events until
// they are flushed: nothing may read or change it meanwhile.
class StagedMidiWriter
{
public:
    // `last` as OrderedAdder's (used by add() alone).
    explicit StagedMidiWriter(juce::MidiBuffer& buffer, int last = 0) noexcept : buffer(buffer), last(last) {}
    ~StagedMidiWriter() { flush(); }
    StagedMidiWriter(const StagedMidiWriter&) = delete;
    StagedMidiWriter& operator=(const StagedMidiWriter&) = delete;

    // As appendInOrder(buffer, bytes, numBytes, position).
    void append(const juce::uint8* bytes, int numBytes, int position) noexcept
    {
        if (numBytes == 3)
        {
            append3(bytes[0], bytes[1], bytes[2], position);
            return;
        }
        flush();
        appendInOrder(buffer, bytes, numBytes, position);
    }
    // A three-byte event; `position` not below any event already written.
    forcedinline void append3(juce::uint8 status, juce::uint8 data1, juce::uint8 data2, int position) noexcept
    {
        if (used > kStageBytes - kRecordBytes)
            flush();
        auto* record = stage + used;
        juce::writeUnaligned<juce::int32>(record, position);
        juce::writeUnaligned<juce::uint16>(record + 4, (juce::uint16) 3);
        record[6] = status;
        record[7] = data1;
        record[8] = data2;
        used += kRecordBytes;
    }
    // As buffer.addEvent(bytes, numBytes, position).
    void insert(const juce::uint8* bytes, int numBytes, int position) noexcept
    {
        flush();
        buffer.addEvent(bytes, numBytes, position);
    }
    // As OrderedAdder::add.
    void add(const juce::uint8* bytes, int maxBytes, int position) noexcept
    {
        const int status = maxBytes > 0 ? bytes[0] : 0;
        if (position < last || status < 0x80 || status >= 0xF0)
        {
            insert(bytes, maxBytes, position);
            return;
        }
        last = position;
        if (maxBytes >= 3 && (status & 0xE0) != 0xC0)
        {
            append3(bytes[0], bytes[1], bytes[2], position);
            return;
        }
        const int length = (status & 0xE0) == 0xC0 ? 2 : 3;
        flush();
        appendInOrder(buffer, bytes, juce::jmin(maxBytes, length), position);
    }
    // As add() of those three bytes.
    forcedinline void add3(juce::uint8 status, juce::uint8 data1, juce::uint8 data2, int position) noexcept
    {
        if (position >= last && status >= 0x80 && status < 0xF0 && (status & 0xE0) != 0xC0)
        {
            last = position;
            append3(status, data1, data2, position);
            return;
        }
        const juce::uint8 bytes[3] = { status, data1, data2 };
        add(bytes, 3, position);
    }
    void flush() noexcept
    {
        if (used == 0)
            return;
        buffer.data.addArray(static_cast<const juce::uint8*>(stage), used);
        used = 0;
    }

private:
    static constexpr int kRecordBytes = 9;
    static constexpr int kStageBytes = kRecordBytes * 256;
    juce::MidiBuffer& buffer;
    int last = 0;
    int used = 0;
    juce::uint8 stage[kStageBytes];
};

// The events of a buffer, read in its own layout: the framework's iterator
// reads each event through two calls it keeps out of line, and a burst block
// walks its thousands of events several times on every channel.
// `for (const auto meta : eventsOf(buffer))` gives what iterating the buffer
// itself gives. The buffer must not change while it is walked.
class MidiEventRange
{
public:
    class Iterator
    {
    public:
        explicit Iterator(const juce::uint8* at) noexcept : at(at) {}
        juce::MidiMessageMetadata operator*() const noexcept
        {
            return { at + headerSize, (int) juce::readUnaligned<juce::uint16>(at + 4), juce::readUnaligned<juce::int32>(at) };
        }
        Iterator& operator++() noexcept
        {
            at += headerSize + juce::readUnaligned<juce::uint16>(at + 4);
            return *this;
        }
        bool operator!=(const Iterator& other) const noexcept { return at != other.at; }
        bool operator==(const Iterator& other) const noexcept { return at == other.at; }

    private:
        const juce::uint8* at;
    };

    MidiEventRange(const juce::uint8* first, const juce::uint8* end) noexcept : first(first), last(end) {}
    Iterator begin() const noexcept { return Iterator(first); }
    Iterator end() const noexcept { return Iterator(last); }

private:
    static constexpr int headerSize = (int) (sizeof(juce::int32) + sizeof(juce::uint16));
    const juce::uint8* first;
    const juce::uint8* last;
};

inline MidiEventRange eventsOf(const juce::MidiBuffer& buffer) noexcept
{
    return { buffer.data.begin(), buffer.data.end() };
}

// Whether the buffer holds more than `count` events (getNumEvents() > count),
// walking no further than the event past `count`: the framework's count walks
// every event, all of a burst's thousand and more, to answer.
inline bool holdsMoreEventsThan(const juce::MidiBuffer& buffer, int count) noexcept
{
    if (count < 0)
        return true;
    for (const auto meta : eventsOf(buffer))
    {
        (void) meta;
        if (count-- <= 0)
            return true;
    }
    return false;
}

// Replaces `dest`'s content by `source`'s, keeping `dest`'s storage.
inline void copyInto(juce::MidiBuffer& dest, const juce::MidiBuffer& source) noexcept
{
    dest.data.clearQuick();
    dest.data.addArray(source.data.begin(), source.data.size());
}
} // namespace tavrel::engine::detail
