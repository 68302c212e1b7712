/*
 * Applies the block's note and pedal events to the shared voices, then adds each active voice to
 * the output and the reverb send, and finally publishes a level per channel. Voices keep phase and
 * envelope between blocks, so a note continues without a jump. The output is added to, not
 * cleared.
 */
#include "engine/StandInChannelRenderer.h"

#include "engine/TimbresProcessor.h"

#include <cmath>

using namespace tavrel::engine;

void StandInChannelRenderer::renderChannels(TimbresProcessor& engine, juce::AudioBuffer<float>& output,
                                            const ChannelRenderContext& ctx) noexcept
{
    auto& voices = engine.getVoiceAllocator();
    const int n = ctx.numSamples;
    const auto& globals = engine.globalParameters();
    const int gtransp = readInt(globals.gtransp, 0);

    // Notes and the sustain pedal, at block start (the stand-in has no sub-block timing).
    if (ctx.midi != nullptr)
        for (const auto meta : *ctx.midi)
        {
            // Note and controller messages have three bytes; shorter and longer ones are skipped.
            if (meta.numBytes != 3)
                continue;
            // Status 0x93 splits into type 0x90 and channel 4. Channels count from 1 here because
            // routing uses 0 for any channel.
            const int type = meta.data[0] & 0xF0, midiCh = (meta.data[0] & 0x0F) + 1;
            if (type == 0xB0 && meta.data[1] == 64)
            {
                const bool down = meta.data[2] >= 64;
                // One flag serves the whole engine, whichever MIDI channel the pedal message came
                // on.
                voices.midiSustain.store(down);
                if (!down)
                    for (auto& v : voices.voices)
                        if (v.active && v.heldBySustain)
                            VoiceAllocator::stealOrRelease(v, readFloat(engine.channelParameters(v.channel).release, 0.55f));
                continue;
            }
            if (type != 0x90 && type != 0x80)
                continue;
            const int note = meta.data[1];
            // A note-on with velocity 0 is a note-off in MIDI.
            const bool on = type == 0x90 && meta.data[2] > 0;
            const auto soundMask = engine.getSoundMask();
            for (int c = 0; c < 14; ++c)
            {
                if ((soundMask & (1u << c)) == 0)
                    continue; // a channel without a sound plays nothing
                const auto& r = engine.routing(c);
                const int mc = r.midiChannel.load();
                // The key range is tested on the incoming note, before transposition.
                if ((mc != 0 && mc != midiCh) || note < r.noteLow.load() || note > r.noteHigh.load())
                    continue;
                const auto& p = engine.channelParameters(c);
                // Note 60 with transp 2, gtransp -1 and oct 1 becomes 73. Note-offs take the same
                // path, so they look for the transposed key.
                const int key = juce::jlimit(0, 127, note + readInt(p.transp, 0) + gtransp + 12 * readInt(p.oct, 0));
                if (on)
                {
                    // Checked for note-ons only, so a channel switched off during a note still
                    // gets its release.
                    if (!readBool(p.on, true))
                        continue;
                    if (voices.startVoice(c, key, meta.data[2] / 127.0f, ctx.sampleRate) != nullptr)
                        notesStarted.fetch_add(1, std::memory_order_relaxed);
                }
                else
                {
                    voices.heldKeys[(size_t) c][(size_t) key] = false;
                    // Voices already releasing are passed over, so a repeated note-off does not
                    // restart their fade.
                    for (auto& v : voices.voices)
                        if (v.active && !v.releasing && v.channel == c && v.key == key)
                        {
                            if (voices.midiSustain.load() || engine.isGlobalSustainOn())
                                v.heldBySustain = true;
                            else
                            {
                                VoiceAllocator::stealOrRelease(v, readFloat(p.release, 0.55f));
                                notesReleased.fetch_add(1, std::memory_order_relaxed);
                            }
                        }
                }
            }
        }

    std::array<float, 14> levels {};
    float* outL = output.getWritePointer(0);
    float* outR = output.getNumChannels() > 1 ? output.getWritePointer(1) : nullptr;
    float* sendL = ctx.reverbSend != nullptr ? ctx.reverbSend->getWritePointer(0) : nullptr;
    float* sendR = ctx.reverbSend != nullptr && ctx.reverbSend->getNumChannels() > 1 ? ctx.reverbSend->getWritePointer(1) : nullptr;
    for (auto& v : voices.voices)
    {
        if (!v.active)
            continue;
        const auto& p = engine.channelParameters(v.channel);
        const float gain = ctx.channelGains != nullptr ? (*ctx.channelGains)[(size_t) v.channel] : 1.0f;
        const float send = readFloat(p.rvb, 0.0f);
        // An attack of 0.003 s at 48000 Hz takes 144 samples, a step of 1/144. The lower bound of
        // one sample avoids a division by zero for attack 0.
        const float attackStep = (float) (1.0 / juce::jmax(1.0, readFloat(p.attack, 0.003f) * v.sampleRate));
        // Equal temperament around key 69 at 440 Hz: key 81 gives 880 Hz.
        const double inc = juce::MathConstants<double>::twoPi * 440.0 * std::pow(2.0, (v.key - 69) / 12.0) / v.sampleRate;
        for (int i = 0; i < n; ++i)
        {
            if (v.releasing)
            {
                v.envelope -= v.releaseStep;
                // The voice is freed on the sample where its envelope runs out, and the rest of
                // the block gets nothing from it.
                if (v.envelope <= 0.0f)
                {
                    v.active = false;
                    voices.activityGeneration.fetch_add(1, std::memory_order_relaxed);
                    break;
                }
            }
            else if (v.envelope < 1.0f)
                v.envelope = juce::jmin(1.0f, v.envelope + attackStep);
            // The factor 0.2 leaves headroom: five voices at full velocity, envelope and gain can
            // peak at 1.0 together.
            const float s = (float) std::sin(v.phase) * 0.2f * v.velocity * v.envelope * gain;
            v.phase += inc;
            // Wrapping keeps the phase small, so its precision does not fade on long notes. One
            // subtraction is enough because a step is shorter than a full turn at ordinary audio
            // rates.
            if (v.phase > juce::MathConstants<double>::twoPi)
                v.phase -= juce::MathConstants<double>::twoPi;
            outL[i] += s;
            if (outR != nullptr)
                outR[i] += s;
            if (sendL != nullptr)
                sendL[i] += s * send;
            if (sendR != nullptr)
                sendR[i] += s * send;
            // Holds the loudest single voice, not the sum: voices peaking at 0.1 and 0.2 show 0.2.
            levels[(size_t) v.channel] = juce::jmax(levels[(size_t) v.channel], std::abs(s));
        }
    }
    // Silent channels are written too, which brings their meters back to zero.
    for (int c = 0; c < 14; ++c)
    {
        auto& rs = engine.getChannelRenderState(c);
        rs.renderedThisBlock.store(levels[(size_t) c] > 0.0f);
        rs.meterLevel.store(levels[(size_t) c]);
    }
    blocksRendered.fetch_add(1, std::memory_order_relaxed);
}
