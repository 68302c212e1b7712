#include "organ/engine/OrganEventQueue.h"

#include "engine/detail/MidiAppend.h"

#include <algorithm>

namespace tavreldaw::organ
{
namespace
{
bool isAllOff(std::uint8_t kind) noexcept { return kind == OrganMidiEvent::allNotesOff || kind == OrganMidiEvent::allSoundOff; }
// Whether queued `q` goes after a new `e`: a later offset does, and so does an
// all-off at the same offset, so that every all-off comes after the other kinds.
bool comesAfter(const OrganMidiEvent& q, const OrganMidiEvent& e) noexcept
{
    return q.offset > e.offset || (q.offset == e.offset && isAllOff(q.kind) && !isAllOff(e.kind));
}
} // namespace

void OrganEventQueue::clear() noexcept
{
    events.fill(OrganMidiEvent {});
    count = 0;
    controlEvents.fill(OrganControlEvent {});
    controls = 0;
    keys.fill(ManualKeyState {});
}

OrganEventQueue::Decoded OrganEventQueue::decode(const juce::uint8* d, int size, int position, OrganMidiEvent& e) noexcept
{
    if (size < 1)
        return Decoded::nothing;
    const int status = d[0];
    if (status < 0x80 || status > 0xEF)
        return Decoded::nothing;
    const int channel = status & 0x0F, type = status >> 4;
    if (channel > 2)
        return type == 0x8 || type == 0x9 || type == 0xB || type == 0xE ? Decoded::ignored : Decoded::nothing;
    e = OrganMidiEvent {};
    e.manual = (std::uint8_t) channel;
    if (size >= 3)
    {
        e.data1 = (std::uint8_t) (d[1] & 0x7F);
        e.data2 = (std::uint8_t) (d[2] & 0x7F);
    }
    else if (size == 2)
        e.data1 = (std::uint8_t) (d[1] & 0x7F);
    e.offset = position < 0 ? 0u : (std::uint32_t) position;
    switch (type)
    {
        case 0x9: e.kind = e.data2 != 0 ? OrganMidiEvent::noteOn : OrganMidiEvent::noteOff; break;
        case 0x8: e.kind = OrganMidiEvent::noteOff; break;
        case 0xE: e.kind = OrganMidiEvent::pitchBend; break;
        case 0xB:
            switch (e.data1)
            {
                case 7: e.kind = OrganMidiEvent::volume; break;
                case 11: e.kind = OrganMidiEvent::expression; break;
                case 64: e.kind = OrganMidiEvent::sustain; break;
                case 120: e.kind = OrganMidiEvent::allSoundOff; break;
                case 121: e.kind = OrganMidiEvent::resetControllers; break;
                case 123: e.kind = OrganMidiEvent::allNotesOff; break;
                default: return Decoded::nothing;
            }
            break;
        default: return Decoded::nothing;
    }
    return Decoded::event;
}

inline void OrganEventQueue::take(const OrganMidiEvent& e, OrganQueueCounters& counters) noexcept
{
    if (count > 0 && count < capacity && !comesAfter(events[(std::size_t) count - 1], e))
        events[(std::size_t) count++] = e;
    else
        push(e, counters);
}

void OrganEventQueue::intake(const juce::MidiBuffer& midi, OrganQueueCounters& counters, bool releasesOnly) noexcept
{
    // Counted here and added once: a burst block brings thousands of events.
    std::uint64_t messages = 0, ignored = 0;
    for (const auto meta : tavrel::engine::detail::eventsOf(midi))
    {
        ++messages;
        OrganMidiEvent e;
        const auto decoded = decode(meta.data, meta.numBytes, meta.samplePosition, e);
        if (decoded != Decoded::event)
        {
            ignored += decoded == Decoded::ignored ? 1 : 0;
            continue;
        }
        if (releasesOnly)
        {
            if (e.kind == OrganMidiEvent::noteOn)
                continue;
            e.offset = 0;
        }
        take(e, counters);
    }
    counters.midiMessages += messages;
    counters.ignoredEvents += ignored;
}

void OrganEventQueue::intake(const OrganEventList& list, OrganQueueCounters& counters, bool releasesOnly) noexcept
{
    const std::size_t n = list.size();
    if (releasesOnly)
        for (std::size_t i = 0; i < n; ++i)
        {
            auto e = list.at(i);
            if (e.kind == OrganMidiEvent::noteOn)
                continue;
            e.offset = 0;
            take(e, counters);
        }
    else if (n > 1 && count == 0)
    {
        // (A block without events, nearly every one, is told apart by its
        // count alone.)
        // Into an empty queue the list's events go as they are, in the
        // list's offset order, up to the first that follows an all-off at
        // the same offset (the queue moves it ahead of the all-off): the
        // events take() would have appended one by one, without its
        // comparisons. The rest go through take(), and once the queue is full
        // every one would be dropped.
        const auto kept = std::min(n, capacity);
        std::uint32_t allOffAt = 0xFFFFFFFFu; // the offset of the latest all-off
        std::size_t i = 0;
        for (; i < kept; ++i)
        {
            const auto& e = list.at(i);
            if (isAllOff(e.kind))
                allOffAt = e.offset;
            else if (e.offset == allOffAt)
                break;
            events[i] = e;
        }
        count = i;
        if (i == kept)
            counters.droppedEvents += (std::uint64_t) (n - kept);
        else
            for (; i < n; ++i)
                take(list.at(i), counters);
    }
    else
        for (std::size_t i = 0; i < n; ++i)
            take(list.at(i), counters);
    counters.midiMessages += (std::uint64_t) n + list.otherMessages();
    counters.ignoredEvents += list.ignoredMessages();
    if (const auto* rest = list.overflowBuffer())
        intake(*rest, counters, releasesOnly);
}

void OrganEventList::addShort(const juce::uint8* bytes, int maxBytes, int position) noexcept
{
    jassert(maxBytes >= 1 && bytes[0] >= 0x80 && bytes[0] < 0xF0 && position >= 0);
    OrganMidiEvent e;
    const auto decoded = OrganEventQueue::decode(bytes, maxBytes, position, e);
    if (decoded != OrganEventQueue::Decoded::event)
    {
        ++others;
        ignored += decoded == OrganEventQueue::Decoded::ignored ? 1 : 0;
        return;
    }
    place(bytes, maxBytes, position);
}

void OrganEventList::place(const juce::uint8* bytes, int maxBytes, int position) noexcept
{
    if (!spilled && count == capacity)
        spillAll();
    if (spilled)
    {
        // As the buffer would have taken it (its other messages, which made
        // no event, are counted already and left out).
        tavrel::engine::detail::OrderedAdder { *spill, last }.add(bytes, maxBytes, position);
        last = std::max(last, position);
        return;
    }
    // The buffer would keep the length the status gives: program change and
    // channel pressure carry one data byte, the rest two.
    const int size = std::min(maxBytes, (bytes[0] & 0xE0) == 0xC0 ? 2 : 3);
    OrganMidiEvent e;
    if (OrganEventQueue::decode(bytes, size, position, e) != OrganEventQueue::Decoded::event)
    {
        jassertfalse; // only events come here
        return;
    }
    // After every event at or before its position, as addEvent places it.
    auto i = count;
    while (i > 0 && events[i - 1].offset > e.offset)
    {
        events[i] = events[i - 1];
        --i;
    }
    events[i] = e;
    ++count;
    lastOffset = events[count - 1].offset;
}

void OrganEventList::spillAll() noexcept
{
    // The events go into the buffer as messages that read back as the same
    // events, in the list's order; the messages that made no event are
    // counted already and stay out of it.
    jassert(spill != nullptr && spill->isEmpty());
    for (std::size_t i = 0; i < count; ++i)
    {
        const auto& e = events[i];
        const auto channel = (juce::uint8) e.manual;
        juce::uint8 b[3] = { (juce::uint8) (0xB0 | channel), e.data1, e.data2 };
        switch (e.kind)
        {
            case OrganMidiEvent::noteOn: b[0] = (juce::uint8) (0x90 | channel); break;
            case OrganMidiEvent::noteOff: b[0] = (juce::uint8) (0x80 | channel); break;
            case OrganMidiEvent::pitchBend: b[0] = (juce::uint8) (0xE0 | channel); break;
            case OrganMidiEvent::volume: b[1] = 7; break;
            case OrganMidiEvent::expression: b[1] = 11; break;
            case OrganMidiEvent::sustain: b[1] = 64; break;
            case OrganMidiEvent::allSoundOff: b[1] = 120; break;
            case OrganMidiEvent::resetControllers: b[1] = 121; break;
            default: b[1] = 123; break;
        }
        tavrel::engine::detail::appendInOrder(*spill, b, 3, (int) e.offset);
    }
    // The list is in position order: its last event is the buffer's latest.
    last = count > 0 ? (int) events[count - 1].offset : 0;
    count = 0;
    room = 0;
    spilled = true;
}

bool OrganEventQueue::push(const OrganMidiEvent& e, OrganQueueCounters& counters) noexcept
{
    if (count >= capacity)
    {
        ++counters.droppedEvents;
        return false;
    }
    // Walk back from the end: later offsets move on, and so does an all-off at
    // the same offset, so that every all-off comes after the other kinds.
    auto i = (std::size_t) count;
    while (i > 0)
    {
        const auto& q = events[i - 1];
        if (!comesAfter(q, e))
            break;
        events[i] = q;
        --i;
    }
    events[i] = e;
    ++count;
    return true;
}

bool OrganEventQueue::dispatch(const OrganMidiEvent& e, Target& target, OrganQueueCounters& counters) noexcept
{
    switch (e.kind)
    {
        case OrganMidiEvent::resetControllers:
        {
            OrganMidiEvent up = e, expr = e;
            up.kind = OrganMidiEvent::sustain;
            up.data2 = 0;
            expr.kind = OrganMidiEvent::expression;
            expr.data2 = 127;
            const bool a = dispatch(up, target, counters);
            const bool b = dispatch(expr, target, counters);
            return a && b;
        }
        case OrganMidiEvent::volume:
        case OrganMidiEvent::expression:
        {
            if (controls >= controlCapacity)
            {
                ++counters.droppedEvents;
                return false;
            }
            const float value = (float) e.data2 / 127.0f;
            controlEvents[(std::size_t) controls++] = { e.kind, value, e.offset };
            target.levelChanged(e.kind, value);
            return true;
        }
        case OrganMidiEvent::pitchBend:
            ++counters.pitchBendEvents;
            return true;
        default:
            if (e.kind > OrganMidiEvent::pitchBend)
                return false;
            return target.perform(e);
    }
}

void OrganEventQueue::advance(std::uint32_t n) noexcept
{
    for (std::size_t i = 0; i < (std::size_t) count; ++i)
        events[i].offset = events[i].offset <= n ? 0u : events[i].offset - n;
}
} // namespace tavreldaw::organ
