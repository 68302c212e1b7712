#include "midi/MidiInputReindex.h"

#include "MidiTestSupport.h"

#include <gtest/gtest.h>

#include <set>

namespace
{
// A machine's inputs as the test wants them: some refuse to open.
struct ReindexFakeDevices : public MidiInputDevices
{
    std::vector<MidiInputDeviceEntry> present;
    std::set<juce::String> refuse, open;
    int enableCalls = 0;

    std::vector<MidiInputDeviceEntry> availableInputs() override { return present; }
    void enableInput(const juce::String& id) override
    {
        ++enableCalls;
        if (refuse.count(id) == 0)
            open.insert(id);
    }
    void disableInput(const juce::String& id) override { open.erase(id); }
    bool isInputEnabled(const juce::String& id) override { return open.count(id) != 0; }
};

struct ReindexRig
{
    ReindexFakeDevices devices;
    juce::StringArray log, warnings;
    bool launchkey = true, snapshot = true;
    int rekeyCalls = 0, resets = 0, padPublishes = 0;
    bool rekeyAnswer = true;
    std::vector<MidiInputDeviceEntry> published;
    juce::StringArray profiled;
    MidiInputReindex reindex { devices, makeHooks() };

    ReindexRig()
    {
        MidiInputReindex::resetRekeyFailureCount();
        EXPECT_EQ(MidiInputReindex::rekeyFailureCount(), 0);
    }

    MidiInputReindex::Hooks makeHooks()
    {
        MidiInputReindex::Hooks h;
        h.log = [this](const juce::String& s) { log.add(s); };
        h.showLiveWarning = [this](const juce::String& s) { warnings.add(s); };
        h.launchkeyMappingEnabled = [this] { return launchkey; };
        h.startupMapSnapshotTaken = [this] { return snapshot; };
        h.publishInputList = [this](const std::vector<MidiInputDeviceEntry>& l) { published = l; };
        h.rekeyMaps = [this](const std::vector<MidiInputDeviceEntry>&) {
            ++rekeyCalls;
            return rekeyAnswer;
        };
        h.applyControllerProfile = [this](const MidiInputDeviceEntry& e) { profiled.add(e.name); };
        h.resetMidiTransportKeepingPads = [this] { ++resets; };
        h.publishNoteMapToPad = [this] { ++padPublishes; };
        return h;
    }
    int count(const juce::String& fragment) const { return miditest::countContaining(log, fragment); }
};
} // namespace

TEST(MidiInputReindex, LaunchkeyDawPortNamesAndFilterDecision)
{
    struct Case
    {
        const char* name;
        bool daw;
    } cases[] = { { "Launchkey MK3 49 LKMK3 DAW Out", true }, { "MIDIIN2 (LKMK3 MIDI)", false },
                  { "LAUNCHKEY mk3 MIDIIN2", true },          { "Launchkey Mini Port 2", true },
                  { "launchkey 61 midiout2", true },          { "Launchkey MK3 49 LKMK3 MIDI Out", false },
                  { "Arturia KeyLab DAW", false } };
    for (const auto& c : cases)
        EXPECT_EQ(MidiInputReindex::isLaunchkeyDawPortName(c.name), c.daw) << c.name;

    EXPECT_EQ(MidiInputReindex::dawPortFilterMode(true, 3, 1), 1);
    EXPECT_EQ(MidiInputReindex::dawPortFilterMode(true, 2, 2), 256);
    EXPECT_EQ(MidiInputReindex::dawPortFilterMode(true, 2, 0), 0);
    EXPECT_EQ(MidiInputReindex::dawPortFilterMode(false, 3, 1), 0);
    EXPECT_EQ(MidiInputReindex::dawPortFilterMode(true, 1, 5), 256); // DAW count clamped to the total
    EXPECT_EQ(MidiInputReindex::dawPortFilterMode(true, 0, 1), 0);   // ...also to none at all
}

TEST(MidiInputReindex, OpensInputsThatAppearLaterAndClosesVanishedOnes)
{
    ReindexRig r;
    r.devices.present = { { "id-a", "Teclado A" } };
    r.reindex.reindex();
    EXPECT_EQ(r.devices.open, std::set<juce::String>({ "id-a" }));
    EXPECT_EQ(r.count("MIDI IN: \"Teclado A\"  id=id-a  -> LIGADA"), 1);

    // Plugged in after start: the next tick sees a new list and opens it at once.
    r.devices.present.push_back({ "id-b", "Teclado B" });
    EXPECT_TRUE(r.reindex.tick(10000, r.devices.present));
    EXPECT_EQ(r.devices.open, std::set<juce::String>({ "id-a", "id-b" }));
    ASSERT_EQ(r.published.size(), 2u);
    EXPECT_EQ(r.reindex.identifierForName("Teclado B"), "id-b");
    EXPECT_EQ(r.resets, 0);

    // Unplugged: closed, logged, transport reset keeping the pads.
    r.devices.present.erase(r.devices.present.begin());
    EXPECT_TRUE(r.reindex.tick(12000, r.devices.present));
    EXPECT_EQ(r.devices.open, std::set<juce::String>({ "id-b" }));
    EXPECT_EQ(r.count("MIDI IN removida e fechada: id=id-a"), 1);
    EXPECT_EQ(r.resets, 1);
    EXPECT_EQ(r.padPublishes, 3); // each change of the kept list
}

TEST(MidiInputReindex, DawPortStaysClosedBesideAnotherKeyboardButNotAlone)
{
    ReindexRig r;
    r.devices.present = { { "lk-daw", "Launchkey MK3 49 LKMK3 DAW Out" } };
    r.reindex.reindex();
    EXPECT_EQ(r.count("TODAS as entradas"), 1);
    EXPECT_TRUE(r.devices.isInputEnabled("lk-daw"));

    r.devices.present.push_back({ "lk-midi", "Launchkey MK3 49 LKMK3 MIDI Out" });
    r.reindex.reindex();
    EXPECT_FALSE(r.devices.isInputEnabled("lk-daw"));
    EXPECT_TRUE(r.devices.isInputEnabled("lk-midi"));
    EXPECT_EQ(r.count("id=lk-daw  -> DAW (desligada)"), 1);
    EXPECT_EQ(r.count("MIDI IN removida e fechada: id=lk-daw"), 1);
    EXPECT_EQ(r.reindex.getEnabledInputIds(), juce::StringArray("lk-midi"));

    // With the integration off every port is an ordinary input.
    r.launchkey = false;
    r.reindex.reindex();
    EXPECT_TRUE(r.devices.isInputEnabled("lk-daw"));
}

// Between scans, every housekeeping call closes a Launchkey DAW port that
// something else opened, but only while the filter holds it: with another
// keyboard beside it and the integration on.
TEST(MidiInputReindex, EveryTickClosesADawPortOnlyWhileTheFilterHoldsIt)
{
    struct Case
    {
        const char* what;
        bool launchkey;
        bool withKeyboard;
        bool dawClosed;
    } cases[] = { { "filter on, beside a keyboard", true, true, true },
                   { "integration off", false, true, false },
                   { "the DAW port alone", true, false, false } };
    for (const auto& c : cases)
    {
        ReindexRig r;
        r.launchkey = c.launchkey;
        r.devices.present = { { "lk-daw", "Launchkey MK3 49 LKMK3 DAW Out" } };
        if (c.withKeyboard)
            r.devices.present.push_back({ "lk-midi", "Launchkey MK3 49 LKMK3 MIDI Out" });
        EXPECT_TRUE(r.reindex.tick(1000, r.devices.present)) << c.what;
        r.devices.open.insert("lk-daw"); // opened behind the scan's back
        const int scans = r.devices.enableCalls;
        EXPECT_FALSE(r.reindex.tick(1500, r.devices.present)) << c.what; // between two rules
        EXPECT_EQ(r.devices.enableCalls, scans) << c.what << ": no scan between two rules";
        EXPECT_EQ(!r.devices.isInputEnabled("lk-daw"), c.dawClosed) << c.what;
        if (c.withKeyboard)
        {
            EXPECT_TRUE(r.devices.isInputEnabled("lk-midi")) << c.what << ": the keyboard stays open";
        }
    }
}

// The last keyboard unplugged still resets the transport (a held key must not
// stay on), and a scan that changes nothing tells the pad nothing.
TEST(MidiInputReindex, TheLastKeyboardGoneResetsAndAnUnchangedScanTellsThePadNothing)
{
    ReindexRig r;
    r.devices.present = { { "id-a", "Teclado A" } };
    r.reindex.reindex();
    EXPECT_EQ(r.padPublishes, 1);
    r.reindex.reindex();
    EXPECT_EQ(r.padPublishes, 1) << "nothing changed";
    EXPECT_EQ(r.resets, 0);

    r.devices.present.clear();
    r.reindex.reindex();
    EXPECT_EQ(r.resets, 1);
    EXPECT_EQ(r.padPublishes, 2);
}

// The rule's spacing and the longest back-off, at their edges.
TEST(MidiInputReindex, TheRuleWaitsTwoSecondsAndTheBackOffStopsAtSixtyFour)
{
    ReindexRig r;
    r.devices.present = { { "id-x", "Teclado X" } };
    r.devices.refuse = { "id-x" };
    const auto scansAt = [&](std::uint32_t t) {
        const int before = r.devices.enableCalls;
        EXPECT_FALSE(r.reindex.tick(t, r.devices.present) && t != 1000) << "a retry is no change of the list";
        return r.devices.enableCalls != before;
    };
    EXPECT_TRUE(scansAt(1000)); // the new list
    EXPECT_FALSE(scansAt(2999)) << "a rule 1,999 ms after the last";
    EXPECT_TRUE(scansAt(3000)); // first retry, interval 0, then 2000
    // Double the interval up to its top: retries 4, 8, 16, 32 and 64 s apart.
    std::uint32_t last = 3000;
    for (std::uint32_t gap : { 2000u, 4000u, 8000u, 16000u, 32000u, 64000u })
    {
        EXPECT_FALSE(scansAt(last + gap - 1)) << "gap " << gap;
        EXPECT_TRUE(scansAt(last + gap + 1999)) << "gap " << gap;
        last += gap + 1999;
    }
    // At the top: not at 63,999 ms, at 64,000.
    EXPECT_FALSE(scansAt(last + 61999));
    EXPECT_FALSE(scansAt(last + 63999));
    EXPECT_TRUE(scansAt(last + 66000));
}

TEST(MidiInputReindex, LiveWarningOnceAtTheSecondFailureInARow)
{
    ReindexRig r;
    r.devices.present = { { "id-x", "Teclado X" } };
    r.devices.refuse = { "id-x" };
    for (int scan = 1; scan <= 4; ++scan)
    {
        r.reindex.reindex();
        EXPECT_EQ(r.reindex.getOpenFailures().at("id-x"), scan);
        EXPECT_EQ(r.warnings.size(), scan >= 2 ? 1 : 0) << "scan " << scan;
    }
    EXPECT_EQ(r.warnings[0], juce::String(juce::CharPointer_UTF8("Teclado \"Teclado X\" n\xc3\xa3o abriu")));
    EXPECT_EQ(r.count("id=id-x  -> NAO ABRIU"), 4);

    // Once it opens the count is forgotten; a new failure run warns again at its second scan.
    r.devices.refuse.clear();
    r.reindex.reindex();
    EXPECT_TRUE(r.reindex.getOpenFailures().empty());
}

TEST(MidiInputReindex, RetriesAClosedInputWithBackOffFrom2To64Seconds)
{
    ReindexRig r;
    r.devices.present = { { "id-x", "Teclado X" } };
    r.devices.refuse = { "id-x" };
    std::vector<std::uint32_t> retries;
    int scansBefore = 0;
    const std::uint32_t start = 4000000000u; // crosses the 32-bit wrap of the counter
    for (std::uint32_t t = 0; t <= 260000; t += 1000)
    {
        scansBefore = r.devices.enableCalls;
        r.reindex.tick(start + t, r.devices.present);
        if (r.devices.enableCalls != scansBefore)
            retries.push_back(t);
    }
    // First scan (new list) at 0, the first retry at the next rule 2 s later
    // (interval 0), then intervals of 2, 4, 8, 16, 32 and at most 64 s.
    std::vector<std::uint32_t> gaps;
    for (size_t i = 1; i < retries.size(); ++i)
        gaps.push_back(retries[i] - retries[i - 1]);
    EXPECT_EQ(gaps, std::vector<std::uint32_t>({ 2000, 2000, 4000, 8000, 16000, 32000, 64000, 64000, 64000 }));
    ASSERT_FALSE(retries.empty());
    EXPECT_EQ(retries.front(), 0u);

    // The keyboard finally opens: the interval goes back to 0, no more scans.
    r.devices.refuse.clear();
    r.devices.open.insert("id-x");
    const int before = r.devices.enableCalls;
    r.reindex.tick(start + 400000, r.devices.present);
    r.reindex.tick(start + 402000, r.devices.present);
    EXPECT_EQ(r.devices.enableCalls, before);
    EXPECT_EQ(r.reindex.getRetryIntervalMs(), 0u);
    // ...and the log, which said it had not opened, says once that it has.
    EXPECT_EQ(r.count("id=id-x  -> LIGADA"), 1);
    EXPECT_TRUE(r.reindex.getOpenFailures().empty());
}

// A JACK keyboard whose connection the server shows only a moment after the
// scan that opened it: the scan logs it as not open, the next rule finds it
// open without opening it again, and the log says so once.
TEST(MidiInputReindex, AnInputThatOpensAfterItsScanIsLoggedOpenOnce)
{
    ReindexRig r;
    r.devices.present = { { "id-j", "Teclado Palco:out" } };
    r.devices.refuse = { "id-j" };
    r.reindex.tick(1000, r.devices.present);
    ASSERT_EQ(r.count("id=id-j  -> NAO ABRIU"), 1);
    r.devices.open.insert("id-j"); // the connection shows now
    const int enables = r.devices.enableCalls;
    for (std::uint32_t t = 3000; t <= 9000; t += 1000)
        r.reindex.tick(t, r.devices.present);
    EXPECT_EQ(r.count("\"Teclado Palco:out\"  id=id-j  -> LIGADA"), 1) << r.log.joinIntoString("\n");
    EXPECT_EQ(r.devices.enableCalls, enables) << "an open input is not opened again";
    EXPECT_TRUE(r.warnings.isEmpty());
}

TEST(MidiInputReindex, RekeyRunsOnNewIdentifiersAndGivesUpAfterEightPostponements)
{
    ReindexRig r;
    r.devices.present = { { "id-a", "Teclado A" } };
    r.reindex.reindex();
    EXPECT_EQ(r.rekeyCalls, 1); // the baseline starts empty
    r.reindex.reindex();
    EXPECT_EQ(r.rekeyCalls, 1); // same list: nothing to do

    r.devices.present = { { "id-a2", "Teclado A" } };
    r.rekeyAnswer = false;
    for (int i = 0; i < 10; ++i)
        r.reindex.reindex();
    EXPECT_EQ(r.rekeyCalls, 1 + 8);
    EXPECT_EQ(r.count("desistiu depois de 8 falhas"), 1);

    // A new list tries again with a fresh count.
    r.devices.present.push_back({ "id-b", "Teclado B" });
    r.reindex.reindex();
    EXPECT_EQ(r.rekeyCalls, 10);
    EXPECT_EQ(MidiInputReindex::rekeyFailureCount(), 1);

    // Without the start-up snapshot there is no re-key and no profile.
    ReindexRig cold;
    cold.snapshot = false;
    cold.devices.present = { { "id-c", "Arturia KeyLab" } };
    cold.reindex.reindex();
    EXPECT_EQ(cold.rekeyCalls, 0);
    EXPECT_TRUE(cold.profiled.isEmpty());
}
