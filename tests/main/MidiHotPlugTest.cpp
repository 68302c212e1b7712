#include "main/AudioHost.h"

#include "engine/MidiInputTally.h"
#include "support/MessagePump.h"
#include "support/TestEnv.h"

#include "LogCapture.h"

#include <gtest/gtest.h>

#include <jack/jack.h>
#include <jack/midiport.h>

#include <atomic>

// A keyboard that appears on the JACK server after the program started: a
// client of its own with one MIDI output port, which plays a note on request.
namespace
{
class JackKeyboard
{
public:
    explicit JackKeyboard(const char* clientName)
    {
        client = jack_client_open(clientName, JackNoStartServer, nullptr);
        if (client == nullptr)
            return;
        jack_set_process_callback(client, &JackKeyboard::process, this);
        jack_activate(client);
    }
    ~JackKeyboard()
    {
        if (client != nullptr)
            jack_client_close(client);
    }
    bool ok() const { return client != nullptr; }
    void plugIn() { port.store(jack_port_register(client, "out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0)); }
    void unplug()
    {
        auto* p = port.exchange(nullptr);
        juce::Thread::sleep(50); // the process thread lets go of the port
        jack_port_unregister(client, p);
    }
    void play(int note) { pendingNote.store(note); }

private:
    static int process(jack_nframes_t frames, void* arg)
    {
        auto& self = *static_cast<JackKeyboard*>(arg);
        auto* p = self.port.load();
        if (p == nullptr)
            return 0;
        void* buffer = jack_port_get_buffer(p, frames);
        jack_midi_clear_buffer(buffer);
        const int note = self.pendingNote.exchange(-1);
        if (note >= 0)
        {
            const jack_midi_data_t on[] = { 0x90, (jack_midi_data_t) note, 100 };
            jack_midi_event_write(buffer, 0, on, 3);
        }
        return 0;
    }

    jack_client_t* client = nullptr;
    std::atomic<jack_port_t*> port { nullptr };
    std::atomic<int> pendingNote { -1 };
};
} // namespace

TEST(MidiHotPlug, AKeyboardPluggedInAfterStartIsOpenedPlaysAndIsClosedWhenUnplugged)
{
    tavreltest::JackDummyServer server(48000, 128);
    if (! server.isRunning())
        GTEST_SKIP() << "jackd is not available";
    tavreltest::TempDir dir;
    tavreltest::ScopedEnv settingsDir("TAVRELDAW_QA_SETTINGS_DIR", dir.file().getFullPathName());
    tavreltest::ScopedEnv dataDir("TAVRELDAW_QA_DATA_DIR", dir.file().getFullPathName());
    maintest::LogCapture log;

    AudioHost host(true, nullptr);
    const juce::String opened = "MIDI IN: \"Arturia KeyLab 49:out\"  id=jack:Arturia KeyLab 49:out  -> LIGADA";
    EXPECT_FALSE(log.contains(opened));

    JackKeyboard keyboard("Arturia KeyLab 49");
    ASSERT_TRUE(keyboard.ok());
    keyboard.plugIn();
    // The housekeeping tick sees the new port and opens it.
    ASSERT_TRUE(tavreltest::pumpUntil([&] { return log.contains(opened); }, 15000)) << log.all();
    EXPECT_TRUE(log.contains("MIDI_PROFILE: Arturia aplicado a Arturia KeyLab 49:out e salvo")) << log.all();
    ASSERT_NE(host.getSettingsFile(), nullptr);
    EXPECT_EQ(host.getSettingsFile()->getValue("midiProfilesOffered"), "Arturia KeyLab 49:out");

    // A key played on it reaches the engine's input.
    auto& tally = host.getMidiInputTally();
    const auto before = tally.inputNoteOn[62].load();
    keyboard.play(62);
    EXPECT_TRUE(tavreltest::pumpUntil([&] { return tally.inputNoteOn[62].load() > before; }, 5000));

    // Unplugged: closed and logged by the next scan.
    keyboard.unplug();
    EXPECT_TRUE(tavreltest::pumpUntil(
        [&] { return log.contains("MIDI IN removida e fechada: id=jack:Arturia KeyLab 49:out"); }, 15000))
        << log.all();
    EXPECT_TRUE(log.contains("MIDI SAFETY: transporte recentralizado apos hot-plug/resume"));
}
