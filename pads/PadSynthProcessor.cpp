/*
 * Runs a MIDI-driven stereo synth: each block copies its MIDI into a fixed event table, renders
 * the voices sample by sample while applying due events, then runs the effects over the result.
 * The engine fade, master gain and gate act before the effects, so tails ring on after the engine
 * has faded out. One settings snapshot serves the whole block. The idle flag links blocks: once
 * voices and tails are silent, later blocks without events skip rendering until a new event
 * arrives.
 */
#include "pads/PadSynthProcessor.h"

#include "pads/PadBusLayout.h"
#include "platform/BoundedXml.h"

#include <algorithm>
#include <cmath>

PadSynthProcessor::PadSynthProcessor()
    : juce::AudioProcessor(BusesProperties().withOutput("Pad Engine", juce::AudioChannelSet::stereo(), true)),
      params(*this), programs(params)
{
    engineEnabled = params.engineEnabled;
    masterDb = params.masterDb;
    reverb = params.reverbMix;
    programs.createFactoryPrograms();
}

PadSynthProcessor::~PadSynthProcessor() = default;

const juce::String& PadSynthProcessor::getInternalPluginId()
{
    static const juce::String id("internal:v1:pad-synth");
    return id;
}

void PadSynthProcessor::setEngineEnabled(bool enabled)
{
    engineEnabled->setValueNotifyingHost(enabled ? 1.0f : 0.0f);
    sendChangeMessage();
}

void PadSynthProcessor::selectProgram(int index)
{
    programs.select(index);
    sendChangeMessage();
}

void PadSynthProcessor::changeProgramName(int index, const juce::String& newName)
{
    if (programs.rename(index, newName))
        sendChangeMessage();
}

void PadSynthProcessor::getStateInformation(juce::MemoryBlock& destData)
{
    copyXmlToBinary(*programs.createState(), destData);
}

void PadSynthProcessor::setStateInformation(const void* data, int sizeInBytes)
{
    // Data that does not parse, or that the programs turn down, sends no change message.
    const auto xml = tavrel::xml::parseBinaryEnvelope(data, sizeInBytes);
    if (xml != nullptr && programs.restoreState(*xml))
        sendChangeMessage();
}

bool PadSynthProcessor::isBusesLayoutSupported(const BusesLayout& layouts) const
{
    return isPadBusLayoutSupported(layouts);
}

void PadSynthProcessor::prepareToPlay(double rate, int)
{
    // A rate below 1000 Hz, zero included, is replaced by 44100, since later steps divide by it.
    sampleRate = rate >= 1000.0 ? rate : 44100.0;
    voices.prepare(sampleRate);
    const auto s = captureSettings();
    // Starts at the fade's target, so an engine that is already on does not fade in after a
    // prepare.
    engineFade = s.padEngineEnabled ? 1.0f : 0.0f;
    effects.prepare(sampleRate, s);
    gatePhase = 0.0f;
    idle = true;
    silentSamples = 0;
    outputPeak.store(0.0f);
}

void PadSynthProcessor::releaseResources()
{
    effects.release();
    idle = true;
    silentSamples = 0;
}

void PadSynthProcessor::moveEngineFade(const PadSynthSettings& s, int samples)
{
    // The fade times are in seconds for the full 0 to 1 travel: with padFadeIn at 2 s and 48000
    // Hz, 480 samples move the fade by 0.005. The floor of 1 sample makes a zero time an immediate
    // jump instead of a division by zero.
    const float target = s.padEngineEnabled ? 1.0f : 0.0f;
    if (engineFade < target)
        engineFade = std::min(target, engineFade + (float) samples / std::max(s.padFadeIn * (float) sampleRate, 1.0f));
    else if (engineFade > target)
        engineFade = std::max(target, engineFade - (float) samples / std::max(s.padFadeOut * (float) sampleRate, 1.0f));
}

void PadSynthProcessor::processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    juce::ScopedNoDenormals noDenormals;
    // 1.-2. The node has no audio input: whatever the graph hands in is cleared.
    buffer.clear();
    const int n = buffer.getNumSamples();
    // An empty block must leave here, because the offset limit below needs n - 1 to be at least 0.
    if (buffer.getNumChannels() < 2 || n == 0)
        return;

    // 4. Channel-voice messages, up to 256 of them, sample-accurate.
    eventCount = 0;
    overflow = false;
    for (const auto meta : midi)
    {
        // Keeps status bytes 0x80 to 0xEF, dropping system messages. handleLateEvents repeats this
        // test and must count the same messages, or it would skip or replay some.
        if (meta.numBytes < 1 || meta.data[0] < 0x80 || meta.data[0] > 0xEF)
            continue;
        if (eventCount == maxEvents)
        {
            overflow = true;
            continue;
        }
        // MidiBuffer iterates in time order and the limiting preserves it, so the table stays
        // sorted, as the render loop needs. An offset past the end lands on the last sample
        // instead of being lost.
        events[eventCount++] = { juce::jlimit(0, n - 1, meta.samplePosition), meta.data[0],
                                 (std::uint8_t)(meta.numBytes >= 2 ? meta.data[1] : 0),
                                 (std::uint8_t)(meta.numBytes >= 3 ? meta.data[2] : 0) };
    }

    // 5.
    if (releaseAllRequest.exchange(false))
        for (int ch = 1; ch <= 16; ++ch)
            voices.allNotesOff(ch, true);

    // 6. Nothing to play: only the fade moves, and it needs three of the
    // settings, not the 163 a full snapshot reads.
    if (eventCount == 0 && idle && !voices.anyActive())
    {
        // The buffer is already cleared, so the output is silence. Moving the fade by n at once
        // keeps it in step with the one-sample moves of a rendered block.
        moveEngineFade(params.captureFade(), n);
        return;
    }

    // 3. The settings snapshot (steps 4 to 6 need none of it).
    const auto s = captureSettings();

    // 7.
    voices.beginBlock(s);
    voices.updatePitches(s, 0);
    // A macro value of 0.8 adds 8 dB and cancels the fixed -8 dB; 0.5 with padMasterDb at 0 gives
    // -3 dB, a gain of about 0.71.
    const float masterDbValue = s.padMasterDb + s.padMacroMaster * 10.0f - 8.0f;
    const float masterGain = masterDbValue <= -100.0f ? 0.0f : std::pow(10.0f, masterDbValue / 20.0f);
    // Quarter, eighth, eighth-triplet and sixteenth at a fixed 120 BPM: 2, 4, 6, 8 Hz.
    const float gateStep = (float) (juce::jlimit(0, 3, s.padGateRate) + 1) * 2.0f / (float) sampleRate;

    // 8.
    auto* outL = buffer.getWritePointer(0);
    auto* outR = buffer.getWritePointer(1);
    int next = 0;
    for (int j = 0; j < n; ++j)
    {
        // Events due at sample j are applied before it is rendered, so a note sounds from its own
        // offset.
        while (next < eventCount && events[next].offset <= j)
            handleMidiEvent(events[next++], s);
        moveEngineFade(s, 1);
        float left = 0.0f, right = 0.0f;
        voices.render(s, left, right);
        float gate = 1.0f;
        if (s.padGateEnabled)
        {
            gatePhase += gateStep;
            // Wraps the phase into 0..1. It carries over between blocks, so the gate does not
            // restart at each block edge.
            gatePhase -= std::floor(gatePhase);
            // A sine of 1 leaves the level alone and a sine of -1 lowers it to 1 - padGateDepth: a
            // depth of 0.6 gives 0.4.
            gate = 1.0f - s.padGateDepth * (0.5f - 0.5f * padsynth::fastSine(gatePhase));
        }
        const float k = engineFade * masterGain * gate;
        outL[j] = left * k;
        outR[j] = right * k;
    }

    // 9. Past the 256th: releases and silencing still apply, after the audio.
    if (overflow)
        handleLateEvents(midi, s);

    // 10.
    effects.processChorusDelay(buffer, s);
    effects.processTone(buffer, s);
    effects.updateReverb(s);
    effects.processReverb(buffer);

    // 11.
    const float blockPeak = std::max(buffer.getMagnitude(0, 0, n), buffer.getMagnitude(1, 0, n));
    // An atomic maximum: a failed exchange reloads `seen`, and the loop ends once the stored peak
    // is at least this block's.
    for (float seen = outputPeak.load(std::memory_order_relaxed);
         blockPeak > seen && !outputPeak.compare_exchange_weak(seen, blockPeak, std::memory_order_relaxed);)
    {}

    // 12.
    detectIdle(n, blockPeak);
}

void PadSynthProcessor::detectIdle(int samples, float blockPeak)
{
    // The peak is taken after the effects, so a ringing tail keeps the processor awake even with
    // no voice active.
    if (voices.anyActive() || blockPeak > 1e-7f)
    {
        silentSamples = 0;
        idle = false;
        return;
    }
    // At 48000 Hz the 4 s are 192000 samples, or 375 silent blocks of 512.
    silentSamples += samples;
    // After 4 s of silence the effect tails are over: flush them so the next
    // note starts from clean lines.
    if (!idle && silentSamples >= (std::int64_t)(4.0 * sampleRate))
    {
        idle = true;
        effects.clear();
    }
}

void PadSynthProcessor::handleLateEvents(const juce::MidiBuffer& midi, const PadSynthSettings& s)
{
    int eligible = 0;
    for (const auto meta : midi)
    {
        if (meta.numBytes < 1 || meta.data[0] < 0x80 || meta.data[0] > 0xEF)
            continue;
        // The first maxEvents messages were already played from the table, so only those after
        // them are looked at.
        if (++eligible <= maxEvents)
            continue;
        const Event e { 0, meta.data[0], (std::uint8_t)(meta.numBytes >= 2 ? meta.data[1] : 0),
                        (std::uint8_t)(meta.numBytes >= 3 ? meta.data[2] : 0) };
        const int kind = e.status & 0xF0;
        // A lost note-on only costs a note, but a lost release could leave one sounding, so
        // note-offs (also as note-on with velocity 0), the pedal and the two all-off controllers
        // still get through.
        const bool noteOff = kind == 0x80 || (kind == 0x90 && e.data2 == 0);
        const bool silencing = kind == 0xB0 && (e.data1 == 64 || e.data1 == 120 || e.data1 == 123);
        if (noteOff || silencing)
            handleMidiEvent(e, s);
    }
}

void PadSynthProcessor::handleMidiEvent(const Event& e, const PadSynthSettings& s)
{
    const int channel = (e.status & 0x0F) + 1;
    // Channel 0 in the settings accepts every channel; otherwise 1..16 must match, status 0x93
    // being channel 4.
    if (s.padMidiChannel != 0 && s.padMidiChannel != channel)
        return;
    switch (e.status & 0xF0)
    {
        case 0x90:
            if (e.data2 > 0)
            {
                // A disabled engine starts no notes, but releases and controllers still pass, so
                // notes already held can end.
                if (!s.padEngineEnabled)
                    return;
                float v = juce::jlimit(0.0f, 1.0f, (float) e.data2 / 127.0f);
                // Velocity 64 is about 0.50 on the default curve, 0.71 with the square root and
                // 0.25 squared.
                switch (s.padVelocityCurve)
                {
                    case 0: v = std::sqrt(v); break;
                    case 2: v = v * v; break;
                    case 3: v = (float) juce::jlimit(1, 127, s.padFixedVelocity) / 127.0f; break;
                    default: break;
                }
                voices.startNote(e.data1, channel, v, s.padToggleMode);
                // The block's first pitch update ran before this note existed, so it is repeated
                // before the note's first sample is rendered.
                voices.updatePitches(s, channel);
                return;
            }
            [[fallthrough]];
        case 0x80:
            // In hold or toggle mode lifting the key does nothing; controllers 120 and 123 still
            // reach the voices.
            if (!s.padHoldMode && !s.padToggleMode)
                voices.noteOff(e.data1, channel);
            return;
        case 0xB0:
            if (e.data1 == 64)
                voices.sustainPedal(channel, e.data2);
            else if (e.data1 == 120)
                voices.allNotesOff(channel, true);
            else if (e.data1 == 123)
                voices.allNotesOff(channel, false);
            return;
        case 0xE0:
            // The two data bytes are the low and high 7 bits of the bend, so 0 and 64 mean centre.
            voices.pitchBend(channel, e.data1, e.data2);
            voices.updatePitches(s, channel);
            return;
        default: return; // pressure and program change are ignored
    }
}
