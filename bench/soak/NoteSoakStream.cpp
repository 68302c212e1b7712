#include "soak/NoteSoakStream.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <random>

namespace
{
constexpr int lowKey = 36, highKey = 96;
constexpr double playSeconds = 56.0; // between rests
constexpr int burstSize = 500;

// What one player (one MIDI channel) has down at a moment.
struct Player
{
    int channel = 1;
    std::array<double, 128> releaseAt {}; // > 0 while the key is held: when it comes up
    bool pedal = false;
    double nextNote = 0.0, nextPedal = 0.0, nextBend = 0.0, nextWheel = 0.0;
};

class Generator
{
public:
    Generator(double minutes, double r, std::uint32_t seed) : rate(r), random(seed), end(minutes * 60.0) {}

    NoteSoakStream run()
    {
        std::array<Player, 2> players;
        players[0].channel = 1;
        players[1].channel = 2;
        double t = 0.0;
        double nextBurst = uniform(10.0, 30.0);
        while (t < end)
        {
            const double segmentEnd = std::min(end, t + playSeconds);
            for (auto& p : players)
            {
                p.nextNote = t + exponential(0.1);
                p.nextPedal = t + exponential(2.5);
                p.nextBend = t + exponential(3.0);
                p.nextWheel = t + uniform(0.0, 0.05);
            }
            for (auto& p : players)
                play(p, t, segmentEnd);
            while (nextBurst < segmentEnd - 0.2)
            {
                burst(players, nextBurst);
                nextBurst += uniform(15.0, 45.0);
            }
            if (nextBurst < segmentEnd + NoteSoakStream::restSeconds)
                nextBurst = segmentEnd + NoteSoakStream::restSeconds + uniform(5.0, 20.0);
            rest(players, segmentEnd);
            t = segmentEnd + NoteSoakStream::restSeconds;
        }
        std::stable_sort(stream.events.begin(), stream.events.end(),
                         [](const auto& a, const auto& b) { return a.sample < b.sample; });
        stream.totalSamples = toSample(t);
        return std::move(stream);
    }

private:
    std::int64_t toSample(double seconds) const { return (std::int64_t) std::llround(seconds * rate); }
    void add(double at, const juce::MidiMessage& m) { stream.events.push_back({ toSample(at), m }); }
    double uniform(double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(random); }
    int integer(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random); }
    double exponential(double mean) { return std::exponential_distribution<double>(1.0 / mean)(random); }

    // One player's part of a segment, in time order per kind of message.
    void play(Player& p, double from, double to)
    {
        // Notes: each key is pressed only while it is up, and comes up before the rest.
        for (double at = p.nextNote; at < to - 0.05; at += exponential(0.1))
        {
            int key = integer(lowKey, highKey);
            for (int tries = 0; tries < 8 && p.releaseAt[(size_t) key] > at; ++tries)
                key = integer(lowKey, highKey);
            if (p.releaseAt[(size_t) key] > at)
                continue;
            const double length = std::exp(uniform(std::log(0.05), std::log(2.0)));
            const double up = std::min(at + length, to - 0.01);
            add(at, juce::MidiMessage::noteOn(p.channel, key, (juce::uint8) integer(1, 127)));
            add(up, juce::MidiMessage::noteOff(p.channel, key));
            p.releaseAt[(size_t) key] = up;
            ++stream.noteOns;
        }
        // The pedal, down and up in turn.
        for (double at = p.nextPedal; at < to - 0.05; at += exponential(2.5))
        {
            p.pedal = !p.pedal;
            add(at, juce::MidiMessage::controllerEvent(p.channel, 64, p.pedal ? 127 : 0));
        }
        // Bend gestures: an arc out and back to the centre over 0.3 to 1 s.
        for (double at = p.nextBend; at < to - 1.2; at += exponential(3.0))
        {
            const double length = uniform(0.3, 1.0), depth = uniform(-8191.0, 8191.0);
            for (double s = 0.0; s < length; s += 0.025)
                add(at + s,
                    juce::MidiMessage::pitchWheel(
                        p.channel, 8192 + (int) (depth * std::sin(juce::MathConstants<double>::pi * s / length))));
            add(at + length, juce::MidiMessage::pitchWheel(p.channel, 8192));
            at += length;
        }
        // The mod wheel, a random walk sent every 50 ms.
        int wheel = 0;
        for (double at = p.nextWheel; at < to; at += 0.05)
        {
            wheel = std::clamp(wheel + integer(-6, 6), 0, 127);
            add(at, juce::MidiMessage::controllerEvent(p.channel, 1, wheel));
        }
    }

    // 500 messages in a few milliseconds or over a tenth of a second.
    void burst(const std::array<Player, 2>& players, double at)
    {
        ++stream.bursts;
        // All at one instant (one block), over 4 ms or over a tenth of a second.
        const int spread = integer(0, 2);
        const double span = spread == 0 ? 0.0 : spread == 1 ? 0.004 : 0.1;
        const double step = span / burstSize;
        std::array<std::array<bool, 128>, 2> down {};
        std::array<bool, 2> pedal { players[0].pedal, players[1].pedal };
        int sent = 0;
        auto when = [&] { return at + step * sent; };
        while (sent < burstSize - 40)
        {
            const int who = integer(0, 1), channel = players[(size_t) who].channel;
            const int kind = integer(0, 9);
            if (kind < 5)
            {
                // A key: struck, or let go when this burst holds it. Now and
                // then a key the player holds is struck again with no note-off
                // of its own (a second source merged onto the player's MIDI
                // channel): the player's own note-off is then the key's last.
                int key = integer(lowKey, highKey);
                if (integer(0, 3) == 0)
                    for (int k = lowKey; k <= highKey; ++k)
                        if (players[(size_t) who].releaseAt[(size_t) k] > at)
                        {
                            key = k;
                            break;
                        }
                auto& held = down[(size_t) who][(size_t) key];
                if (!held && players[(size_t) who].releaseAt[(size_t) key] > at && integer(0, 1) == 0)
                {
                    add(when(), juce::MidiMessage::noteOn(channel, key, (juce::uint8) integer(1, 127)));
                    ++stream.noteOns;
                    ++stream.restruck;
                    ++sent;
                    continue;
                }
                add(when(), held ? juce::MidiMessage::noteOff(channel, key)
                                 : juce::MidiMessage::noteOn(channel, key, (juce::uint8) integer(1, 127)));
                held = !held;
                if (held)
                    ++stream.noteOns;
            }
            else if (kind < 7)
                add(when(), juce::MidiMessage::controllerEvent(channel, 1, integer(0, 127)));
            else if (kind < 9)
                add(when(), juce::MidiMessage::pitchWheel(channel, integer(0, 16383)));
            else
            {
                pedal[(size_t) who] = !pedal[(size_t) who];
                add(when(), juce::MidiMessage::controllerEvent(channel, 64, pedal[(size_t) who] ? 127 : 0));
            }
            ++sent;
        }
        // The burst lets go of what it struck and leaves pedals and bends as the players had them.
        for (int who = 0; who < 2; ++who)
        {
            const int channel = players[(size_t) who].channel;
            for (int k = lowKey; k <= highKey; ++k)
                if (down[(size_t) who][(size_t) k])
                {
                    add(when(), juce::MidiMessage::noteOff(channel, k));
                    ++sent;
                }
            if (pedal[(size_t) who] != players[(size_t) who].pedal)
                add(when(), juce::MidiMessage::controllerEvent(channel, 64, players[(size_t) who].pedal ? 127 : 0));
            add(when(), juce::MidiMessage::pitchWheel(channel, 8192));
        }
    }

    // Every key up (already: notes end before the segment does), pedals up, bends centred.
    void rest(std::array<Player, 2>& players, double at)
    {
        for (auto& p : players)
        {
            add(at, juce::MidiMessage::controllerEvent(p.channel, 64, 0));
            p.pedal = false;
            add(at, juce::MidiMessage::pitchWheel(p.channel, 8192));
            p.releaseAt.fill(0.0);
        }
        const double checkTo = at + NoteSoakStream::restSeconds;
        stream.rests.push_back({ toSample(at), toSample(checkTo - NoteSoakStream::checkSeconds), toSample(checkTo) });
    }

    const double rate;
    std::mt19937 random;
    const double end;
    NoteSoakStream stream;
};
} // namespace

NoteSoakStream NoteSoakStream::generate(double minutes, double rate, std::uint32_t seed)
{
    return Generator(minutes, rate, seed).run();
}

juce::String NoteSoakStream::describe(const Event& e, double rate) const
{
    juce::String bytes;
    for (int i = 0; i < e.message.getRawDataSize(); ++i)
        bytes << juce::String::toHexString(e.message.getRawData()[i]).paddedLeft('0', 2)
              << (i + 1 < e.message.getRawDataSize() ? " " : "");
    return juce::String((double) e.sample / rate, 6) + " " + juce::String(e.sample) + " [" + bytes + "] "
           + e.message.getDescription();
}
