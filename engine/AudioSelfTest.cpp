/*
 * Drives an unattended audio test: it generates notes block by block, measures the finished output
 * and puts sounds on the channels under test. configure fixes the mode, sample rate and quit time;
 * process then counts samples, posts the totals once and adds notes, while measure uses the same
 * rate to compare render time with block time. Counters and worst values gather both in a running
 * total and in a window that is published through atomics and then restarted. Sound loading is
 * separate and acts only through its hooks.
 */
#include "engine/AudioSelfTest.h"

#include "engine/ChannelCount.h"

#include <juce_events/juce_events.h>

#include <cmath>

SelfTestMidiInjector::Mode SelfTestMidiInjector::parseMode(const juce::String& text)
{
    if (text.equalsIgnoreCase("stress"))
        return Mode::stress;
    if (text.equalsIgnoreCase("restore"))
        return Mode::restore;
    if (text.equalsIgnoreCase("external"))
        return Mode::external;
    if (text.equalsIgnoreCase("worship"))
        return Mode::worship;
    return Mode::off;
}

juce::String SelfTestMidiInjector::label(Mode m)
{
    switch (m)
    {
        case Mode::stress: return "ESTRESSE";
        case Mode::external: return "MIDI EXTERNO";
        case Mode::restore: return "RESTAURACAO";
        default: return "WORSHIP SUAVE";
    }
}

void SelfTestMidiInjector::configure(const juce::String& modeText, const juce::String& quitSecondsText, double sampleRate)
{
    mode = parseMode(modeText);
    rate = sampleRate;
    const double seconds = quitSecondsText.getDoubleValue();
    // Zero means no timed end, which is also the result for text that is not a positive, finite
    // number; "30" at 48000 Hz gives 1440000 samples.
    quitAt = seconds > 0.0 && std::isfinite(seconds) ? (std::int64_t) (seconds * sampleRate) : 0;
    if (mode != Mode::off)
        juce::Logger::writeToLog("AUDIO: TESTE " + label(mode) + " LIGADO");
}

// Note-ons go in at sample 1 and note-offs at sample 0, so a key repeated in the same block is
// released before it is struck again.
void SelfTestMidiInjector::play(juce::MidiBuffer& midi, int index, int note, int velocity) noexcept
{
    held[(size_t) index] = note;
    midi.addEvent(juce::MidiMessage::noteOn(1, note, (juce::uint8) velocity), 1);
}

void SelfTestMidiInjector::releaseIndex(juce::MidiBuffer& midi, int index) noexcept
{
    // Zero marks an empty place, so releasing the same index twice sends one note-off.
    if (held[(size_t) index] > 0)
    {
        midi.addEvent(juce::MidiMessage::noteOff(1, held[(size_t) index], (juce::uint8) 0), 0);
        held[(size_t) index] = 0;
    }
}

void SelfTestMidiInjector::process(juce::MidiBuffer& midi, int n) noexcept
{
    samplesTotal += n;
    if (!posted && quitAt > 0 && samplesTotal >= quitAt)
    {
        posted = true;
        const Totals copy = total;
        if (summaryPoster)
            summaryPoster(copy);
        else
            postDefaultSummary(copy);
    }
    if (mode == Mode::external || mode == Mode::off)
        return;

    // The remainder carries over, so the pace holds whatever the block size: at 44100 Hz stress
    // waits 22050 samples, and with blocks of 512 the 44th reaches 22528 and leaves 478.
    accumulator += n;
    const auto period = (std::int32_t) (rate * (mode == Mode::stress ? 0.5 : 0.28));
    if (accumulator < period)
        return;
    accumulator -= period;

    if (mode == Mode::stress)
    {
        for (int i = 0; i < 4; ++i)
            if (held[(size_t) i] > 0)
                midi.addEvent(juce::MidiMessage::noteOff(1, held[(size_t) i], (juce::uint8) 0), 0);
        // The fixed starting seed makes the sequence repeatable. The first draw is 87628868;
        // shifted by 16 it is 1337, and 1337 % 24 is 17, so the root is 65 and the notes are 65,
        // 69, 72 and 77.
        seed = seed * 1664525u + 1013904223u;
        const int root = (int) ((seed >> 16) % 24u) + 48;
        for (int k = 0; k < 4; ++k)
        {
            const int note = juce::jlimit(21, 108, root + kStressOffsets[k]);
            play(midi, k, note, (int) ((seed >> (8 + k)) % 50u) + 70);
        }
        return;
    }

    // A phrase is eight steps of 0.28 s: the chord builds in pairs over steps 0 to 2, loses its
    // top note at 4 and is let go at 5, while 3, 6 and 7 only wait. Restore mode plays this too.
    const auto* chord = kChords[phrase];
    switch (step)
    {
        case 0:
            for (int i = 0; i < 6; ++i)
                releaseIndex(midi, i);
            play(midi, 0, chord[0], 46);
            play(midi, 1, chord[1], 52);
            break;
        case 1:
            play(midi, 2, chord[2], 58);
            play(midi, 3, chord[3], 54);
            break;
        case 2:
            play(midi, 4, chord[4], 48);
            play(midi, 5, chord[5], 42);
            break;
        case 4: releaseIndex(midi, 5); break;
        case 5:
            for (int i = 0; i < 6; ++i)
                releaseIndex(midi, i);
            break;
        default: break;
    }
    if (++step > 7)
    {
        step = 0;
        phrase = (phrase + 1) % 4;
    }
}

void SelfTestMidiInjector::measure(const juce::AudioBuffer<float>& out, int n, juce::int64 startTicks, bool sounding,
                                   int activeVoices) noexcept
{
    const double elapsed = juce::Time::highResolutionTicksToSeconds(juce::Time::getHighResolutionTicks() - startTicks);
    // Load is render time over the block's own duration: 512 samples at 48000 Hz last 10.67 ms, so
    // 2.67 ms of work is about 0.25. The floor on the rate avoids a division by zero, and an empty
    // block counts as load 0.
    const double b = n / juce::jmax(rate, 1.0);
    const double load = b > 0.0 ? elapsed / b : 0.0;

    float peak = 0.0f;
    bool valid = true;
    const int chans = juce::jmin(2, out.getNumChannels());
    for (int c = 0; c < chans && !out.hasBeenCleared(); ++c)
    {
        const float* d = out.getReadPointer(c);
        for (int i = 0; i < n; ++i)
        {
            // A NaN or infinity marks the whole block invalid, once, and is kept out of the peak.
            if (!std::isfinite(d[i]))
                valid = false;
            else
                peak = juce::jmax(peak, std::abs(d[i]));
        }
    }

    ++winBlocks;
    ++total.blocks;
    winSeconds += b;
    winPeak = juce::jmax(winPeak, peak);
    total.peak = juce::jmax(total.peak, peak);
    winLoad = juce::jmax(winLoad, load);
    total.load = juce::jmax(total.load, load);
    if (sounding && peak > 0.00001f)
    {
        ++winAudible;
        ++total.audible;
    }
    if (!valid)
    {
        ++winInvalid;
        ++total.invalid;
    }
    if (winSeconds >= 1.0)
    {
        snap.blocks.store(winBlocks);
        snap.audible.store(winAudible);
        snap.activeVoices.store(activeVoices);
        snap.peak.store(winPeak);
        snap.load.store((float) winLoad);
        snap.invalid.store(winInvalid);
        // Raised after the other fields, so a reader that sees the new number finds this window's
        // values or later ones.
        snap.sequence.fetch_add(1);
        winBlocks = winAudible = winInvalid = 0;
        winSeconds = 0.0;
        winPeak = 0.0f;
        winLoad = 0.0;
    }
}

juce::String SelfTestMidiInjector::summaryLine(const Totals& t)
{
    return "SELFTEST_AUDIO_SUMMARY blocks=" + juce::String(t.blocks) + " audible=" + juce::String(t.audible)
         + " peak=" + juce::String(t.peak, 5) + " max_load=" + juce::String(t.load * 100.0, 1) + "%"
         + " invalid=" + juce::String(t.invalid);
}

// Takes the totals by value because the lambda runs later, on the message thread.
void SelfTestMidiInjector::postDefaultSummary(Totals t)
{
    // Posting allocates once, at the end of the test; the test is over by then.
    juce::MessageManager::callAsync([t] {
        juce::Logger::writeToLog(summaryLine(t));
        if (auto* mm = juce::MessageManager::getInstanceWithoutCreating())
            mm->stopDispatchLoop();
    });
}

SelfTestSoundLoads::Mode SelfTestSoundLoads::readMode(const juce::String& text)
{
    Mode m;
    // Substrings are enough here, so one text can set both flags; run lets restore win.
    m.stress = text.containsIgnoreCase("stress");
    m.restore = text.containsIgnoreCase("restore");
    m.on = m.stress || m.restore || text.containsIgnoreCase("external") || text.containsIgnoreCase("worship");
    return m;
}

juce::String SelfTestSoundLoads::testNameFor(int channel)
{
    static const char* names[5] = { "__NORD_FACTORY_PIANO__", "Pad2", "REV", "BELLP4", "Pad3" };
    // The second remainder keeps negative channels inside the table: -1 % 5 is -1, and (-1 + 5) %
    // 5 is 4.
    return names[((channel % 5) + 5) % 5];
}

void SelfTestSoundLoads::run(const Mode& mode, const std::vector<TimbreEntry>& list, const Hooks& hooks)
{
    if (!mode.on || mode.restore)
        return;
    const int channels = mode.stress ? tavrel::engine::kNumChannels : 1;
    for (int i = 0; i < channels; ++i)
    {
        if (hooks.channelHasName && hooks.channelHasName(i))
            continue;
        // Channels 0, 5 and 10 try the piano file first; a missing file or a refused load falls
        // through to the name search.
        if (i % 5 == 0 && hooks.defaultPianoFile && hooks.loadPiano)
        {
            const auto piano = hooks.defaultPianoFile();
            if (piano.existsAsFile())
            {
                juce::Logger::writeToLog("AUDIO: teste carregando canal " + juce::String(i + 1) + " = " + piano.getFullPathName());
                if (hooks.loadPiano(i, piano))
                    continue;
            }
        }
        const auto wanted = testNameFor(i);
        for (auto& e : list)
            if (e.name.containsIgnoreCase(wanted))
            {
                juce::Logger::writeToLog("AUDIO: teste carregando canal " + juce::String(i + 1) + " = " + e.name);
                if (hooks.loadTimbre)
                    hooks.loadTimbre(i, e);
                break;
            }
    }
}
