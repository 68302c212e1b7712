/*
 * Links the chosen folder into the data folder, checks that it holds the pads, then walks MIDI
 * events and audio blocks together. The event index only moves forward, so the sequence must be in
 * time order. Both folder checks return before the output file is opened.
 */
#include "render/ContinuousPadRender.h"

#include "pads/PadLibrary.h"
#include "pads/PadProcessor.h"
#include "platform/AppSettings.h"
#include "render/WavBlockWriter.h"

#include <cmath>
#include <set>

bool renderContinuousPad(const RenderArguments& args, const juce::MidiMessageSequence& seq, double seconds,
                         juce::String& error)
{
    const auto libraries = getAppDataFolder().getChildFile("Libraries");
    const auto link = libraries.getChildFile("Pads");
    // The `true` replaces a link already standing there, such as one to another pad folder.
    if (!libraries.createDirectory() || !args.padFolder.createSymbolicLink(link, true))
    {
        error = "nao foi possivel ligar a pasta de pads em " + link.getFullPathName();
        return false;
    }
    if (!padlibrary::isPadsFolder(args.padFolder))
    {
        error = "a pasta nao tem os pads pad_A.wav .. pad_G.wav: " + args.padFolder.getFullPathName();
        return false;
    }

    PadProcessor pad;
    pad.prepareToPlay(args.rate, args.block);
    const auto total = (int) std::ceil(seconds * args.rate);
    WavBlockWriter out;
    if (!out.open(args.out, args.rate, error))
        return false;
    juce::AudioBuffer<float> buffer(2, args.block);
    juce::MidiBuffer midi;
    std::multiset<int> held;
    int next = 0;
    for (int start = 0; start < total; start += args.block)
    {
        const int n = std::min(args.block, total - start);
        // The pad changes key at block boundaries: events of this block apply before it.
        for (; next < seq.getNumEvents(); ++next)
        {
            const auto& m = seq.getEventPointer(next)->message;
            // At 48000 Hz in blocks of 128, an event at 0.003 s is frame 144: the first block
            // stops at it, the second (128 to 255) applies it at its start.
            if ((int) std::floor(m.getTimeStamp() * args.rate) >= start + n)
                break;
            if (m.isNoteOn())
            {
                held.insert(m.getNoteNumber());
                const int key = m.getNoteNumber() % 12;
                pad.setKey(key);
                pad.loadLetter(padlibrary::letterForKey(key));
            }
            else if (m.isNoteOff())
            {
                // Erasing by iterator removes one entry, so a note struck twice needs two
                // note-offs before the pad goes off.
                if (auto it = held.find(m.getNoteNumber()); it != held.end())
                    held.erase(it);
                if (held.empty())
                    pad.setKey(-1);
            }
        }
        buffer.setSize(2, n, false, false, true);
        pad.processBlock(buffer, midi);
        if (!out.write(buffer, n))
            break;
    }
    // A failed write only ends the loop; the result comes from close().
    return out.close(error);
}
