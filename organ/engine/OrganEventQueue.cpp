#include "organ/engine/OrganEventQueue.h"

#include "engine/detail/MidiAppend.h"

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

void OrganEventQueue::intake(const juce::MidiBuffer& midi, OrganQueueCounters& counters, bool releasesOnly) noexcept
{
    // Counted here and added once: a burst block brings thousands of events.
    std::uint64_t messages = 0, ignored = 0;
    for (const auto meta : tavrel::engine::detail::eventsOf(midi))
    {
        ++messages;
        const int size = meta.numBytes;
        if (size < 1)
            continue;
        const auto* d = meta.data;
        const int status = d[0];
        if (status < 0x80 || status > 0xEF)
            continue;
        const int channel = status & 0x0F, type = status >> 4;
        if (channel > 2)
        {
            if (type == 0x8 || type == 0x9 || type == 0xB || type == 0xE)
                ++ignored;
            continue;
        }
        OrganMidiEvent e;
        e.manual = (std::uint8_t) channel;
        if (size >= 3)
        {
            e.data1 = (std::uint8_t) (d[1] & 0x7F);
            e.data2 = (std::uint8_t) (d[2] & 0x7F);
        }
        else if (size == 2)
            e.data1 = (std::uint8_t) (d[1] & 0x7F);
        e.offset = releasesOnly || meta.samplePosition < 0 ? 0u : (std::uint32_t) meta.samplePosition;
        switch (type)
        {
            case 0x9:
                if (e.data2 != 0)
                {
                    if (releasesOnly)
                        continue;
                    e.kind = OrganMidiEvent::noteOn;
                }
                else
                    e.kind = OrganMidiEvent::noteOff;
                break;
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
                    default: continue;
                }
                break;
            default: continue;
        }
        // An event that goes at the end (the usual case: a block's events
        // come in order) is stored without push()'s walk.
        if (count > 0 && count < capacity && !comesAfter(events[(std::size_t) count - 1], e))
            events[(std::size_t) count++] = e;
        else
            push(e, counters);
    }
    counters.midiMessages += messages;
    counters.ignoredEvents += ignored;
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

void OrganEventQueue::drain(std::uint32_t length, Target& target, OrganQueueCounters& counters) noexcept
{
    std::size_t taken = 0;
    while (taken < (std::size_t) count && events[taken].offset < length)
    {
        // Notes, pedal and all-offs go to the target as they are; the rest
        // are the queue's own to handle.
        static_assert(OrganMidiEvent::noteOn == 0 && OrganMidiEvent::noteOff == 1 && OrganMidiEvent::sustain == 2
                          && OrganMidiEvent::allNotesOff == 3 && OrganMidiEvent::allSoundOff == 4,
                      "the kinds the target performs as they are come first");
        const auto& e = events[taken];
        if (!(e.kind <= OrganMidiEvent::allSoundOff ? target.perform(e) : dispatch(e, target, counters)))
            ++counters.rejectedEvents;
        ++taken;
    }
    const auto left = (std::size_t) count - taken;
    for (std::size_t i = 0; i < left; ++i)
    {
        auto e = events[taken + i];
        e.offset = e.offset <= length ? 0u : e.offset - length;
        events[i] = e;
    }
    count = left;
}

void OrganEventQueue::advance(std::uint32_t n) noexcept
{
    for (std::size_t i = 0; i < (std::size_t) count; ++i)
        events[i].offset = events[i].offset <= n ? 0u : events[i].offset - n;
}
} // namespace tavreldaw::organ
