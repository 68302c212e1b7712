/*
 * Runs the whole program against a real JACK server on which a fake Launchkey is already a client.
 * JACK's thread copies each MIDI message sent to the fake's DAW input into a ring buffer, and the
 * test thread collects them into a growing history that it searches while pumping messages. Fader
 * moves go the other way through one atomic, which the next JACK block turns into a controller
 * event. The test follows one session in order: ports found at start, the set-up messages, a fader
 * driving a volume, then switching off. Later steps find their messages by position in that same
 * history, so the order of steps matters.
 */
#include "main/AudioHost.h"

#include "engine/TimbresProcessor.h"
#include "main/GraphSlots.h"
#include "midi/surface/LaunchkeyMessages.h"
#include "support/MessagePump.h"
#include "support/TestEnv.h"

#include "LogCapture.h"

#include <gtest/gtest.h>

#include <jack/jack.h>
#include <jack/midiport.h>
#include <jack/ringbuffer.h>

#include <atomic>
#include <vector>

// A Launchkey on the JACK server: its DAW port pair (what the program sends is
// recorded; a fader move can be played) beside its ordinary keyboard port.
namespace
{
class JackLaunchkey
{
public:
    JackLaunchkey()
    {
        // Created before the client is activated, because the process callback may use it from the
        // first block on.
        received = jack_ringbuffer_create(1 << 20);
        // The client name becomes the prefix of the port names that the test expects in the log.
        // No server is started from here, so a missing one leaves the client null and ok() false.
        client = jack_client_open("Launchkey MK3 49", JackNoStartServer, nullptr);
        if (client == nullptr)
            return;
        dawIn = jack_port_register(client, "LKMK3 DAW In", JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
        dawOut = jack_port_register(client, "LKMK3 DAW Out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
        keys = jack_port_register(client, "LKMK3 MIDI Out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
        jack_set_process_callback(client, &JackLaunchkey::process, this);
        jack_activate(client);
    }
    ~JackLaunchkey()
    {
        // Closing the client ends the process callbacks; only then can the buffer they write to be
        // freed.
        if (client != nullptr)
            jack_client_close(client);
        jack_ringbuffer_free(received);
    }
    // False when the client could not be opened; no ports exist then.
    bool ok() const { return client != nullptr; }

    // Everything received so far, one message per entry.
    std::vector<std::vector<int>> take()
    {
        while (jack_ringbuffer_read_space(received) >= 2)
        {
            std::uint8_t header[2];
            // Only peeked at: the callback writes length and body separately, so the body may not
            // be there yet. Leaving the length in place lets the next call start again at the same
            // message.
            jack_ringbuffer_peek(received, (char*) header, 2);
            const size_t size = (size_t) (header[0] | (header[1] << 8));
            if (jack_ringbuffer_read_space(received) < 2 + size)
                break;
            jack_ringbuffer_read_advance(received, 2);
            std::vector<std::uint8_t> bytes(size);
            jack_ringbuffer_read(received, (char*) bytes.data(), size);
            messages.emplace_back(bytes.begin(), bytes.end());
        }
        // The full history is returned as a copy, not just what is new, so polling in a loop loses
        // nothing and indexes stay valid between calls.
        return messages;
    }
    // Packs both numbers into one atomic value: controller 5 at 127 becomes 0x057F. A second move
    // before the next block replaces the first.
    void moveFader(int cc, int value) { pendingFader.store((cc << 8) | value); }

private:
    static int process(jack_nframes_t frames, void* arg)
    {
        auto& self = *static_cast<JackLaunchkey*>(arg);
        void* in = jack_port_get_buffer(self.dawIn, frames);
        const auto count = jack_midi_get_event_count(in);
        for (std::uint32_t i = 0; i < count; ++i)
        {
            jack_midi_event_t ev;
            if (jack_midi_event_get(&ev, in, i) != 0)
                continue;
            // Length prefix, low byte first: a message of 1225 bytes gets 0xC9, 0x04.
            const std::uint8_t header[2] = { (std::uint8_t) (ev.size & 0xff), (std::uint8_t) (ev.size >> 8) };
            // A message that does not fit whole is dropped, so the reader never loses its place
            // between messages.
            if (jack_ringbuffer_write_space(self.received) >= 2 + ev.size)
            {
                jack_ringbuffer_write(self.received, (const char*) header, 2);
                jack_ringbuffer_write(self.received, (const char*) ev.buffer, ev.size);
            }
        }
        void* out = jack_port_get_buffer(self.dawOut, frames);
        // JACK wants MIDI output buffers cleared in each cycle before events are written, also on
        // the keyboard port that sends nothing.
        jack_midi_clear_buffer(out);
        jack_midi_clear_buffer(jack_port_get_buffer(self.keys, frames));
        // Taking the value and putting back -1 in one step sends each move once. Controller 5 at
        // value 0 is 0x0500, so a move to zero still counts as pending.
        const int fader = self.pendingFader.exchange(-1);
        if (fader >= 0)
        {
            const jack_midi_data_t cc[] = { 0xBF, (jack_midi_data_t) (fader >> 8), (jack_midi_data_t) (fader & 0x7f) };
            jack_midi_event_write(out, 0, cc, 3);
        }
        return 0;
    }

    jack_client_t* client = nullptr;
    jack_port_t *dawIn = nullptr, *dawOut = nullptr, *keys = nullptr;
    jack_ringbuffer_t* received = nullptr;
    std::vector<std::vector<int>> messages;
    std::atomic<int> pendingFader { -1 };
};

std::vector<int> bytesOf(const juce::MidiMessage& m)
{
    return std::vector<int>(m.getRawData(), m.getRawData() + m.getRawDataSize());
}

// Matches a whole message byte for byte; a shared beginning is not enough.
bool contains(const std::vector<std::vector<int>>& list, const std::vector<int>& message)
{
    return std::find(list.begin(), list.end(), message) != list.end();
}
} // namespace

TEST(LaunchkeyOnJack, TheRunningProgramDrivesALaunchkeyPresentAtStartAndLetsItGo)
{
    // Declared first so that it is destroyed last, after the host and the fake device have left
    // the server.
    tavreltest::JackDummyServer server(48000, 128);
    if (! server.isRunning())
        GTEST_SKIP() << "jackd is not available";
    tavreltest::TempDir dir;
    tavreltest::ScopedEnv settingsDir("TAVRELDAW_QA_SETTINGS_DIR", dir.file().getFullPathName());
    tavreltest::ScopedEnv dataDir("TAVRELDAW_QA_DATA_DIR", dir.file().getFullPathName());
    maintest::LogCapture log;

    // Must exist before the host, whose constructor is expected to find the ports and log them.
    JackLaunchkey launchkey;
    ASSERT_TRUE(launchkey.ok());
    AudioHost host(true, nullptr);
    EXPECT_TRUE(log.contains("LAUNCHKEY: porta DAW aberta (entrada e saida)")) << log.all();
    // The keyboard port plays; the DAW port belongs to the surface.
    EXPECT_TRUE(log.contains("MIDI IN: \"Launchkey MK3 49:LKMK3 DAW Out\"  id=jack:Launchkey MK3 49:LKMK3 DAW Out"
                             "  -> DAW (desligada)"))
        << log.all();
    EXPECT_TRUE(log.contains("MIDI IN: \"Launchkey MK3 49:LKMK3 MIDI Out\"  id=jack:Launchkey MK3 49:LKMK3 MIDI Out"
                             "  -> LIGADA"));

    // DAW mode, the fader and knob configurations, the title image and the labels arrive in order.
    ASSERT_TRUE(tavreltest::pumpUntil(
        [&] { return contains(launchkey.take(), bytesOf(launchkey::displayText(13, 0, "MASTER"))); }, 5000));
    // The history holds two mode messages at 0 and 1, the configurations at 2 to 18 and the image
    // at 19.
    const auto got = launchkey.take();
    ASSERT_GE(got.size(), 20u);
    EXPECT_EQ(got[0], std::vector<int>({ 0x9F, 0x0C, 0x7F }));
    EXPECT_EQ(got[1], std::vector<int>({ 0xB6, 0x46, 0x7F }));
    EXPECT_EQ(got[2], bytesOf(launchkey::displayConfig(5, 0x64)));
    EXPECT_EQ(got[18], bytesOf(launchkey::displayConfig(28, 0x64)));
    ASSERT_EQ(got[19].size(), 1225u);
    EXPECT_EQ(std::vector<int>(got[19].begin(), got[19].begin() + 8),
              std::vector<int>({ 0xF0, 0x00, 0x20, 0x29, 0x02, 0x14, 0x09, 0x21 }));
    EXPECT_TRUE(contains(got, bytesOf(launchkey::displayText(0x20, 0, "TavrelDAW"))));

    // Fader 1 moves channel 1's volume (nothing mapped it).
    auto* engine = host.getGraphSlots().firstEngine();
    ASSERT_NE(engine, nullptr);
    // The first parameter is only a starting value; the loop replaces it with the one whose ID is
    // "vol0".
    auto* volume = engine->getParameters()[0];
    for (auto* p : engine->getParameters())
        if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*>(p); withId != nullptr && withId->paramID == "vol0")
            volume = p;
    // Going to 0 first and waiting for it proves that the later 1.0 comes from the second move,
    // whatever the volume was at start.
    launchkey.moveFader(5, 0);
    EXPECT_TRUE(tavreltest::pumpUntil([&] { return volume->getValue() == 0.0f; }, 5000)) << volume->getValue();
    launchkey.moveFader(5, 127);
    EXPECT_TRUE(tavreltest::pumpUntil([&] { return volume->getValue() == 1.0f; }, 5000)) << volume->getValue();

    // Switched off: every pad light off, the display released, DAW mode off.
    const auto before = launchkey.take().size();
    host.setLaunchkeyMappingEnabled(false);
    ASSERT_TRUE(tavreltest::pumpUntil([&] { return contains(launchkey.take(), { 0x9F, 0x0C, 0x00 }); }, 5000));
    const auto after = launchkey.take();
    // Exactly 18 new messages: 16 for the pads, one for the display and one that ends DAW mode.
    // Anything extra sent since the count was taken would fail here.
    ASSERT_EQ(after.size(), before + 18);
    EXPECT_EQ(after[before], std::vector<int>({ 0x90, 96, 0 }));
    EXPECT_EQ(after[before + 15], std::vector<int>({ 0x90, 119, 0 }));
    EXPECT_EQ(after[before + 16], bytesOf(launchkey::displayConfig(0x20, 0x00)));
    // Off, the DAW port is an ordinary input again.
    EXPECT_TRUE(log.contains("MIDI IN: \"Launchkey MK3 49:LKMK3 DAW Out\"  id=jack:Launchkey MK3 49:LKMK3 DAW Out"
                             "  -> LIGADA"));
}
