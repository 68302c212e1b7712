#include "engine/MidiSafetyFilter.h"

#include "engine/detail/MidiAppend.h"

void MidiSafetyFilter::reset() noexcept
{
    for (auto& r : records)
        r = ChannelRecord {};
    storedSustain = false;
    pendingCentre = false;
}

void MidiSafetyFilter::process(const juce::MidiBuffer& input, juce::MidiBuffer& output, bool globalSustainOn,
                               int sustainMirror) noexcept
{
    output.clear();
    if (sustainMirror >= 0)
        storedSustain = sustainMirror > 0;
    if (pendingCentre)
    {
        for (int ch = 1; ch <= 16; ++ch)
        {
            const auto pw = juce::MidiMessage::pitchWheel(ch, 8192);
            tavrel::engine::detail::appendInOrder(output, pw.getRawData(), pw.getRawDataSize(), 0);
        }
        for (auto& r : records)
            r.pitchWheel = 8192;
        pendingCentre = false;
    }
    const bool sustainState = globalSustainOn || storedSustain;
    if (input.isEmpty() && sustainState == lastSustainState)
        return;
    lastSustainState = sustainState;

    for (const auto meta : input)
    {
        const auto* d = meta.data;
        if (meta.numBytes >= 1 && (d[0] & 0xF0) >= 0x80 && (d[0] & 0xF0) < 0xF0)
        {
            auto& r = records[(size_t) (d[0] & 0x0F)];
            const int type = d[0] & 0xF0;
            if (meta.numBytes >= 3 && type == 0x90 && d[2] > 0)
                ++r.heldNotes;
            else if (meta.numBytes >= 3 && (type == 0x80 || type == 0x90))
                r.heldNotes = juce::jmax(0, r.heldNotes - 1);
            else if (meta.numBytes >= 3 && type == 0xE0)
            {
                r.pitchWheel = d[1] | (d[2] << 7);
            }
        }
        tavrel::engine::detail::appendInOrder(output, meta.data, meta.numBytes, meta.samplePosition);
    }
}
