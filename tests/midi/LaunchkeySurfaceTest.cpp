/*
 * Checks the exact bytes sent to a Launchkey and how the surface reacts to its faders, knobs and
 * pads. SurfaceHost hands out RecordingPorts that share one LaunchkeyRecording, so a test can read
 * what was sent, and plug or unplug either port, even after the surface has dropped its ports. In
 * the other direction, deliver() gives a message to the control, and handleUpdateNowIfNeeded()
 * then applies the collected input to the host's fields. Time is passed in as plain milliseconds,
 * so the reopening delays are tested without waiting.
 */
#include "midi/surface/LaunchkeyMessages.h"
#include "midi/surface/LaunchkeySurface.h"

#include "MidiTestSupport.h"

#include <gtest/gtest.h>

#include <set>

namespace
{
using Bytes = std::vector<int>;

// Turns "9F 0C 7F" into { 159, 12, 127 }. Empty tokens are skipped, since a doubled space would
// otherwise add a zero byte.
Bytes hex(const char* text)
{
    Bytes out;
    juce::StringArray parts;
    parts.addTokens(text, " ", "");
    for (const auto& p : parts)
        if (p.isNotEmpty())
            out.push_back(p.getHexValue32());
    return out;
}

// Copies the whole message, for a SysEx including the leading F0 and closing F7, into ints that
// compare directly with hex().
Bytes bytesOf(const juce::MidiMessage& m)
{
    return Bytes(m.getRawData(), m.getRawData() + m.getRawDataSize());
}

// The DAW port pair of a controller that is "plugged in": what the program
// sends is recorded; the input can be present or not.
struct LaunchkeyRecording
{
    // One entry per message, in sending order. Tests clear it to look only at what a later step
    // sends.
    std::vector<Bytes> sent;
    // The two present flags are set by a test to plug or unplug a port; inputOpen is written by
    // the ports and follows opening and closing.
    bool outputPresent = true, inputPresent = true, inputOpen = false;
    juce::MidiInputCallback* callback = nullptr;
};

// Each instance holds a share of the recording and keeps no state of its own, so ports made by a
// later reopen continue the same record.
struct RecordingPorts : public LaunchkeyPorts
{
    explicit RecordingPorts(std::shared_ptr<LaunchkeyRecording> r) : rec(std::move(r)) {}
    struct Out : public Output
    {
        // The output has its own share, so it can go on recording independently of the ports
        // object that made it.
        std::shared_ptr<LaunchkeyRecording> rec;
        void send(const juce::MidiMessage& m) override { rec->sent.push_back(bytesOf(m)); }
    };
    std::unique_ptr<Output> openDawOutput() override
    {
        // A null output is how an unplugged controller appears to the surface.
        if (! rec->outputPresent)
            return nullptr;
        auto o = std::make_unique<Out>();
        o->rec = rec;
        return o;
    }
    bool openDawInput(juce::MidiInputCallback& cb) override
    {
        // An absent input leaves no callback behind: both fields are set from the same answer, so
        // they cannot disagree.
        rec->inputOpen = rec->inputPresent;
        rec->callback = rec->inputOpen ? &cb : nullptr;
        return rec->inputOpen;
    }
    void closeDawInput() override
    {
        rec->inputOpen = false;
        rec->callback = nullptr;
    }
    bool isDawInputOpen() const override { return rec->inputOpen; }
    // Answers whether the port could be opened, not whether it is open, so it follows the plugged
    // state alone.
    bool isDawOutputListed() override { return rec->outputPresent; }
    std::shared_ptr<LaunchkeyRecording> rec;
};

struct SurfaceHost : public LaunchkeySurface::Host
{
    std::shared_ptr<LaunchkeyRecording> rec = std::make_shared<LaunchkeyRecording>();
    bool enabled = true;
    juce::StringArray logLines;
    // Holds only the parameters that were set. Tests look for an absent one with count(), because
    // operator[] would insert it as 0.
    std::map<juce::String, float> parameters;
    std::array<juce::String, 14> texts;
    std::array<bool, 14> on {};
    int padKey = -1;
    // Proportions start at 0, so -1 means the surface has never set the value.
    float master = -1.0f, padVolume = -1.0f;
    std::set<int> mappedCcs;
    std::vector<std::pair<int, int>> offered;
    int resets = 0;

    bool launchkeyMappingEnabled() override { return enabled; }
    std::unique_ptr<LaunchkeyPorts> makePorts() override { return std::make_unique<RecordingPorts>(rec); }
    void log(const juce::String& s) override { logLines.add(s); }
    bool offerMappedControl(int cc, int value) override
    {
        // Every offer is noted, also a refused one. Returning true claims the control for a
        // learned mapping, and the surface then leaves its default action out.
        offered.emplace_back(cc, value);
        return mappedCcs.count(cc) != 0;
    }
    juce::String channelText(int c) override { return texts[(size_t) c]; }
    // An empty text stands for an empty channel, so a test loads a channel just by naming it.
    bool channelHasSound(int c) override { return texts[(size_t) c].isNotEmpty(); }
    bool isChannelOn(int c) override { return on[(size_t) c]; }
    void setChannelOn(int c, bool v) override { on[(size_t) c] = v; }
    void setChannelParameter(const juce::String& id, float v) override { parameters[id] = v; }
    void setMasterLevelProportion(float v) override { master = v; }
    int padCurrentKey() override { return padKey; }
    void setPadKey(int k) override { padKey = k; }
    void setPadVolume(float v) override { padVolume = v; }
    void resetPadTrigger() override { ++resets; }
};

// Puts the messages end to end so that a group can be searched for as one unbroken run of bytes.
Bytes joined(const std::vector<Bytes>& messages)
{
    Bytes all;
    for (const auto& m : messages)
        all.insert(all.end(), m.begin(), m.end());
    return all;
}

void deliver(LaunchkeyControl& c, const juce::MidiMessage& m)
{
    c.handleIncomingMidiMessage(nullptr, m);
}
} // namespace

// Each case pairs a builder with its full byte string. For padColour, pad 96 is 0x60 and colour 21
// is 0x15, and the last argument chooses between first byte 92 and 90.
TEST(LaunchkeyMessages, FixedMessagesMatchTheDeviceTable)
{
    struct Case
    {
        juce::MidiMessage message;
        const char* bytes;
    } cases[] = {
        { launchkey::dawModeOn(), "9F 0C 7F" },
        { launchkey::afterDawModeOn(), "B6 46 7F" },
        { launchkey::dawModeOff(), "9F 0C 00" },
        { launchkey::displayConfig(0x20, 0x02), "F0 00 20 29 02 14 04 20 02 F7" },
        { launchkey::displayConfig(5, 0x64), "F0 00 20 29 02 14 04 05 64 F7" },
        { launchkey::displayText(0x20, 1, "PAD"), "F0 00 20 29 02 14 06 20 01 50 41 44 F7" },
        { launchkey::padColour(96, 21, true), "92 60 15" },
        { launchkey::padColour(103, 9, false), "90 67 09" },
        { launchkey::padColour(112, 0, false), "90 70 00" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(bytesOf(c.message), hex(c.bytes)) << c.bytes;
}

// Accented letters keep their base letter, line breaks vanish, and other characters outside plain
// ASCII become a single question mark, however many bytes they had: the three-byte euro sign gives
// one. The cut comes at 33 characters even if that leaves a trailing space, as in the CANAL 1
// case.
TEST(LaunchkeyMessages, TextLosesAccentsLineBreaksAndEverythingAfter33Characters)
{
    struct Case
    {
        const char* utf8;
        const char* sent;
    } cases[] = {
        { "\xc3\x93rg\xc3\xa3o Cl\xc3\xa1ssico", "Orgao Classico" },
        { "Cora\xc3\xa7\xc3\xa3o", "Coracao" },
        { "\xc3\x80\xc3\x85\xc3\x86\xc3\x87\xc3\x90\xc3\x91\xc3\x97\xc3\x98\xc3\x9d\xc3\x9e\xc3\x9f", "AA?C?N?OY??" },
        { "\xc3\xa6\xc3\xb0\xc3\xb1\xc3\xb7\xc3\xb8\xc3\xbd\xc3\xbe\xc3\xbf", "?"
                                                                             "?n?oy?y" },
        { "linha 1\r\nlinha 2", "linha 1linha 2" },
        { "tab\there \xe2\x82\xac \xc2\xa9", "tab?here ? ?" },
        { "CANAL 1 Piano de Cauda Brilhante Extra", "CANAL 1 Piano de Cauda Brilhante " },
        { "123456789012345678901234567890123\xc3\x89", "123456789012345678901234567890123" },
    };
    for (const auto& c : cases)
    {
        const auto sent = launchkey::encodeText(juce::String(juce::CharPointer_UTF8(c.utf8)));
        EXPECT_EQ(sent, std::string(c.sent)) << c.utf8;
        EXPECT_LE(sent.size(), 33u);
    }
}

// A MIDI data byte has seven usable bits, so a row of 128 pixels needs 19 bytes and 64 rows need
// 1216. Pixel x goes to byte x / 7 of its row, at bit 6 - x % 7: x = 127 gives byte 18, bit 5.
TEST(LaunchkeyMessages, ImagePackingSevenPixelsPerByte)
{
    juce::Image image(juce::Image::RGB, 128, 64, true);
    image.clear(image.getBounds(), juce::Colours::black);
    struct Pixel
    {
        int x, y;
        juce::Colour colour;
    } pixels[] = {
        { 0, 0, juce::Colours::white },                 // byte 0, bit 6
        { 6, 0, juce::Colour(0xffff0000) },             // byte 0, bit 0: the brightest channel counts
        { 7, 0, juce::Colour::fromRGB(128, 128, 128) }, // byte 1, bit 6: 128/255 is above half
        { 8, 0, juce::Colour::fromRGB(127, 127, 127) }, // not above half: stays dark
        { 126, 1, juce::Colours::white },               // row 1, byte 18, bit 6
        { 127, 63, juce::Colours::white },              // last row, byte 18, bit 5
    };
    for (const auto& p : pixels)
        image.setPixelAt(p.x, p.y, p.colour);
    const auto bytes = launchkey::packImage(image);
    ASSERT_EQ(bytes.size(), 1216u);
    std::vector<std::uint8_t> expected(1216, 0);
    // 0x41 is bit 6 for x = 0 plus bit 0 for x = 6.
    expected[0] = 0x41;
    // Only x = 7 is lit in this byte; if the 127 grey at x = 8 counted, it would be 0x60.
    expected[1] = 0x40;
    // Row 1 starts at byte 19, and its byte 18 holds x = 126 and 127.
    expected[19 + 18] = 0x40;
    expected[63 * 19 + 18] = 0x20;
    EXPECT_EQ(bytes, expected);

    const auto message = bytesOf(launchkey::titleImage(bytes));
    // Eight header bytes, the packed image and the closing F7.
    ASSERT_EQ(message.size(), 8u + 1216u + 1u);
    EXPECT_EQ(Bytes(message.begin(), message.begin() + 8), hex("F0 00 20 29 02 14 09 21"));
    EXPECT_EQ(message.back(), 0xF7);
    for (size_t i = 1; i + 1 < message.size(); ++i)
        ASSERT_LT(message[i], 0x80) << i; // a data byte never has its top bit

    // The drawn title lights pixels in the title box and leaves the top rows dark.
    const auto title = launchkey::packImage(launchkey::drawTitleImage("TavrelDAW"));
    int lit = 0, litTop = 0;
    for (size_t i = 0; i < title.size(); ++i)
    {
        const int bits = juce::countNumberOfBits((juce::uint32) title[i]);
        lit += bits;
        // The first 19 * 4 bytes are the top four rows.
        litTop += i < 19 * 4 ? bits : 0;
    }
    EXPECT_GT(lit, 100);
    EXPECT_EQ(litTop, 0);
}

TEST(LaunchkeySurface, OpenSendsDawModeAndConfigsThenTitleLabelsAndLights)
{
    SurfaceHost host;
    host.texts[0] = juce::String(juce::CharPointer_UTF8("\xc3\x93rg\xc3\xa3o"));
    host.on[0] = true;
    LaunchkeySurface surface(host, nullptr);
    surface.openLaunchkeyDawPort(1000);
    ASSERT_NE(surface.getControl(), nullptr);
    EXPECT_EQ(surface.getPortState(), 1);
    EXPECT_TRUE(host.logLines.contains("LAUNCHKEY: porta DAW aberta (entrada e saida)"));

    const auto& sent = host.rec->sent;
    ASSERT_GE(sent.size(), 19u);
    EXPECT_EQ(sent[0], hex("9F 0C 7F"));
    EXPECT_EQ(sent[1], hex("B6 46 7F"));
    // Nine fader targets, 5 to 13, and eight knob targets, 21 to 28. Their 17 configs follow the
    // two mode messages, which puts them at places 2 to 18.
    const int targets[] = { 5, 6, 7, 8, 9, 10, 11, 12, 13, 21, 22, 23, 24, 25, 26, 27, 28 };
    for (size_t i = 0; i < 17; ++i)
        EXPECT_EQ(sent[2 + i], bytesOf(launchkey::displayConfig(targets[i], 0x64))) << i;
    // Only the header is compared here; the image packing has its own test.
    EXPECT_EQ(Bytes(sent[19].begin(), sent[19].begin() + 8), hex("F0 00 20 29 02 14 09 21"));

    // Labels, status lines and pads, each once.
    const auto all = host.rec->sent;
    // Counts exact copies, so an expected 1 also catches a label or light that is sent twice.
    const auto has = [&](const Bytes& b) { return std::count(all.begin(), all.end(), b); };
    EXPECT_EQ(has(bytesOf(launchkey::displayText(5, 0, "CANAL 1 Orgao"))), 1);
    EXPECT_EQ(has(bytesOf(launchkey::displayText(6, 0, "CANAL 2 vazio"))), 1);
    EXPECT_EQ(has(bytesOf(launchkey::displayText(23, 0, "COMP 1"))), 1);
    EXPECT_EQ(has(bytesOf(launchkey::displayText(13, 0, "MASTER"))), 1);
    EXPECT_EQ(has(bytesOf(launchkey::displayText(28, 0, "LIVRE - MAPEAR"))), 1);
    // 0x70 is pad 112, the switch of channel 1.
    EXPECT_EQ(has(hex("90 70 05")), 1); // channel 1 loaded and on
    EXPECT_EQ(has(hex("90 71 00")), 0); // channel 2 empty: dark already, nothing to send
    EXPECT_EQ(has(hex("90 75 01")), 1); // pad stop (117): no key plays
    EXPECT_EQ(has(hex("90 60 01")), 1);
    // The five status messages must leave together and in this order, so they are searched for as
    // one run; finding each one separately would not show that.
    const Bytes status = joined({ bytesOf(launchkey::displayConfig(0x20, 0x02)),
                                  bytesOf(launchkey::displayText(0x20, 0, "TavrelDAW")),
                                  bytesOf(launchkey::displayText(0x20, 1, "PAD")),
                                  bytesOf(launchkey::displayText(0x20, 2, "desligado")),
                                  bytesOf(launchkey::displayConfig(0x20, 0x7f)) });
    const auto flat = joined(all);
    EXPECT_NE(std::search(flat.begin(), flat.end(), status.begin(), status.end()), flat.end());

    // The once-a-second refresh sends nothing while nothing changed.
    host.rec->sent.clear();
    surface.tick(2000);
    surface.tick(3000);
    EXPECT_TRUE(host.rec->sent.empty());

    // A key plays: only what changed goes out.
    host.padKey = 1; // C#
    surface.updateLaunchkeyDisplay();
    // The whole status group is repeated although only its last line changed. C# lights pad 96
    // (0x60), the pad it shares with C, and the stop pad 117 (0x75) goes from colour 1 to 5.
    EXPECT_EQ(host.rec->sent, std::vector<Bytes>({ bytesOf(launchkey::displayConfig(0x20, 0x02)),
                                                   bytesOf(launchkey::displayText(0x20, 0, "TavrelDAW")),
                                                   bytesOf(launchkey::displayText(0x20, 1, "PAD")),
                                                   bytesOf(launchkey::displayText(0x20, 2, "Tom C#")),
                                                   bytesOf(launchkey::displayConfig(0x20, 0x7f)),
                                                   hex("92 60 15"), hex("90 75 05") }));
}

TEST(LaunchkeySurface, SwitchingOffLeavesDawModeWithEveryLightOff)
{
    SurfaceHost host;
    LaunchkeySurface surface(host, nullptr);
    surface.openLaunchkeyDawPort(1000);
    host.rec->sent.clear();
    host.enabled = false;
    // The same call that opens the port closes it once mapping is disabled.
    surface.openLaunchkeyDawPort(2000);
    EXPECT_EQ(surface.getControl(), nullptr);
    EXPECT_EQ(surface.getPortState(), -1);
    std::vector<Bytes> expected;
    // All 16 pads are turned off, including those of empty channels that were dark already, and
    // the two rows alternate pad by pad.
    for (int k = 0; k < 8; ++k)
    {
        expected.push_back({ 0x90, 96 + k, 0 });
        expected.push_back({ 0x90, 112 + k, 0 });
    }
    expected.push_back(hex("F0 00 20 29 02 14 04 20 00 F7"));
    // Leaving DAW mode comes last, after the lights and the status display have been dealt with.
    expected.push_back(hex("9F 0C 00"));
    EXPECT_EQ(host.rec->sent, expected);
    EXPECT_FALSE(host.rec->inputOpen);
}

TEST(LaunchkeySurface, FadersKnobsAndPadsDriveTheDefaultsUnlessMapped)
{
    SurfaceHost host;
    // Loads channel 2, whose switch pad is pressed further down.
    host.texts[1] = "Piano";
    LaunchkeySurface surface(host, nullptr);
    surface.openLaunchkeyDawPort(1000);
    auto& c = *surface.getControl();

    // A fast sweep between two deliveries arrives as its last value only.
    for (int v = 0; v <= 127; v += 9)
        deliver(c, juce::MidiMessage::controllerEvent(16, 5, v));
    // Sixteen values are waiting by now, the last of them 100. The single offer below shows that
    // the earlier ones were replaced and not queued.
    deliver(c, juce::MidiMessage::controllerEvent(16, 5, 100));
    c.handleUpdateNowIfNeeded();
    EXPECT_EQ(host.offered, (std::vector<std::pair<int, int>> { { 5, 100 } }));
    EXPECT_FLOAT_EQ(host.parameters["vol0"], 100.0f / 127.0f);

    // Fader 9 learned onto something else: the master stays.
    host.mappedCcs = { 13 };
    // The host claims CC 13, so the default for the master fader is left out and the level keeps
    // its starting -1.
    deliver(c, juce::MidiMessage::controllerEvent(16, 13, 64));
    c.handleUpdateNowIfNeeded();
    EXPECT_EQ(host.master, -1.0f);
    host.mappedCcs.clear();
    deliver(c, juce::MidiMessage::controllerEvent(16, 13, 127));
    c.handleUpdateNowIfNeeded();
    EXPECT_FLOAT_EQ(host.master, 1.0f);

    // Knobs: reverb return, pad volume x 1.5, compressors; other channels ignored.
    deliver(c, juce::MidiMessage::controllerEvent(16, 21, 127));
    deliver(c, juce::MidiMessage::controllerEvent(16, 22, 127));
    deliver(c, juce::MidiMessage::controllerEvent(16, 24, 0));
    // Knob 23 would set comp0, but this message is on channel 1 while the controls are read on
    // channel 16.
    deliver(c, juce::MidiMessage::controllerEvent(1, 23, 99));
    c.handleUpdateNowIfNeeded();
    EXPECT_FLOAT_EQ(host.parameters["rvbreturn"], 1.0f);
    EXPECT_FLOAT_EQ(host.padVolume, 1.5f);
    EXPECT_FLOAT_EQ(host.parameters["comp1"], 0.0f);
    EXPECT_EQ(host.parameters.count("comp0"), 0u);

    // Pad 96 twice: C starts, then stops.
    deliver(c, juce::MidiMessage::noteOn(1, 96, (juce::uint8) 100));
    c.handleUpdateNowIfNeeded();
    EXPECT_EQ(host.padKey, 0);
    // Pressing the pad of the key that is playing stops it.
    deliver(c, juce::MidiMessage::noteOn(1, 96, (juce::uint8) 100));
    c.handleUpdateNowIfNeeded();
    EXPECT_EQ(host.padKey, -1);

    // Sharp mode: pad 98 plays E, pad 99 F#; presses are never dropped and keep their order.
    deliver(c, juce::MidiMessage::noteOn(1, 103, (juce::uint8) 100));
    // Both presses wait for the same update, and pad 103 must be handled first for sharp mode to
    // apply to this one. E has no sharp of its own, so the key stays 4, whereas F on pad 99
    // becomes 6.
    deliver(c, juce::MidiMessage::noteOn(1, 98, (juce::uint8) 100));
    c.handleUpdateNowIfNeeded();
    EXPECT_TRUE(surface.isPadSharpMode());
    EXPECT_EQ(host.padKey, 4);
    deliver(c, juce::MidiMessage::noteOn(1, 99, (juce::uint8) 100));
    c.handleUpdateNowIfNeeded();
    EXPECT_EQ(host.padKey, 6);

    // Channel switches, stop key, trigger reset; a released pad does nothing.
    deliver(c, juce::MidiMessage::noteOn(1, 113, (juce::uint8) 100));
    deliver(c, juce::MidiMessage::noteOn(1, 117, (juce::uint8) 100));
    deliver(c, juce::MidiMessage::noteOn(1, 119, (juce::uint8) 100));
    // A note-on with velocity 0 is a MIDI release, so channel 1 stays as it was.
    deliver(c, juce::MidiMessage::noteOn(1, 112, (juce::uint8) 0));
    c.handleUpdateNowIfNeeded();
    EXPECT_TRUE(host.on[1]);
    EXPECT_FALSE(host.on[0]);
    EXPECT_EQ(host.padKey, -1);
    EXPECT_EQ(host.resets, 1);
}

TEST(LaunchkeySurface, ReopensUpToThreeTimesFiveSecondsApartAndRetriesTheInput)
{
    SurfaceHost host;
    host.rec->outputPresent = false;
    LaunchkeySurface surface(host, nullptr);
    surface.openLaunchkeyDawPort(1000);
    surface.openLaunchkeyDawPort(1500);
    EXPECT_EQ(surface.getPortState(), 0);
    // Two failed opens write one line, so repeated attempts do not fill the log.
    EXPECT_EQ(host.logLines.size(), 1); // "ainda nao disponivel" once

    // Unplugged and plugged back: three attempts, 5 s apart.
    surface.deviceListChanged();
    surface.tick(6000); // 4500 ms since the last attempt: not yet
    EXPECT_EQ(surface.getReopenAttempts(), 3);
    // 6501 - 1500 = 5001 ms since the last attempt, so one of the three granted by the device
    // change is used.
    surface.tick(6501);
    EXPECT_EQ(surface.getReopenAttempts(), 2);
    host.rec->outputPresent = true;
    host.rec->inputPresent = false;
    surface.tick(11502);
    // The attempt at 11502 succeeds for the output although the input is missing; an output alone
    // is enough for port state 1.
    EXPECT_EQ(surface.getReopenAttempts(), 1);
    EXPECT_EQ(surface.getPortState(), 1);
    // The failed opens had no output to send through, so the first recorded message belongs to
    // this reopen.
    EXPECT_EQ(host.rec->sent.front(), hex("9F 0C 7F")); // DAW mode again when the port returns
    EXPECT_TRUE(host.logLines.contains("LAUNCHKEY: porta DAW aberta (somente saida)"));
    // The last attempt is used up even though the output is already open.
    surface.tick(16503);
    EXPECT_EQ(surface.getReopenAttempts(), 0);

    // Output only: the input is retried after 30 s.
    host.rec->inputPresent = true;
    // 40000 - 16503 = 23497 ms, short of the 30 s for an input retry.
    surface.tick(40000);
    EXPECT_FALSE(host.rec->inputOpen);
    // 46504 - 16503 = 30001 ms, so the input is tried again and found, though no reopen attempts
    // are left.
    surface.tick(46504);
    EXPECT_TRUE(host.rec->inputOpen);
    EXPECT_EQ(host.logLines[host.logLines.size() - 1], "LAUNCHKEY: porta DAW aberta (entrada e saida)");
}
