/*
 * Checks that the engine's state can be saved, restored and saved again without drift, and that
 * damaged, older or oversized input is refused, clamped or kept as read. Input reaches the engine
 * by two paths: documents built as XML elements or text go through the statetest restore helpers,
 * while raw bytes, which may be malformed, go straight to setStateInformation. Results are read
 * from the live parameters or from a fresh save, and many tests restore that save once more and
 * compare the two texts. Tests that involve files point an environment variable at a temporary
 * folder before they construct an engine.
 */
#include "tests/engine/state/StateTestSupport.h"
#include "support/TestEnv.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <limits>

using statetest::plain;
using statetest::setPlain;

namespace
{
// XML text in the engine's state envelope as it stands (not checked or re-encoded).
juce::MemoryBlock envelopeOf(const std::string& text)
{
    // Layout: four magic bytes, a 32-bit text length, the text, one zero byte. The length is
    // appended in the machine's own byte order, so it matches the little-endian form only on a
    // little-endian host. It counts the text without the closing zero: a text of 300 bytes gives a
    // block of 8 + 300 + 1 = 309 bytes.
    juce::MemoryBlock block;
    const auto length = (juce::uint32) text.size();
    block.append("VC2!", 4);
    block.append(&length, 4);
    block.append(text.data(), text.size());
    block.append("\0", 1);
    return block;
}

// Returns a copy of the first LAYER with this index, or null when there is none. The copy is owned
// by the caller, so it stays valid after the document it came from is destroyed, which lets a test
// pass in a temporary save. A LAYER without an index reads as -1 and so matches none of the
// channel numbers asked for here.
std::unique_ptr<juce::XmlElement> layerOf(const juce::XmlElement& root, int index)
{
    for (auto* c : root.getChildWithTagNameIterator("LAYER"))
        if (c->getIntAttribute("index", -1) == index)
            return std::make_unique<juce::XmlElement>(*c);
    return nullptr;
}

TEST(EngineState, EnvelopeIsTheDocumentedBinaryXmlForm)
{
    TimbresProcessor engine;
    const auto bytes = statetest::save(engine);
    // The smallest block with any text has 8 header bytes, one text byte and the closing zero, 10
    // in all. The fatal assertion keeps the byte reads below inside the block.
    ASSERT_GT(bytes.getSize(), 9u);
    const auto* b = static_cast<const juce::uint8*>(bytes.getData());
    // 32-bit little-endian magic 0x21324356, then the text length, the text, a zero.
    EXPECT_EQ(b[0], 0x56);
    EXPECT_EQ(b[1], 0x43);
    EXPECT_EQ(b[2], 0x32);
    EXPECT_EQ(b[3], 0x21);
    // Assembles the length byte by byte, lowest first, so the check does not depend on the host's
    // byte order. Bytes 0x2C, 0x01, 0, 0 give 44 + 256 = 300.
    const auto length = (size_t) (b[4] | (b[5] << 8) | (b[6] << 16) | (b[7] << 24));
    EXPECT_EQ(bytes.getSize(), 8 + length + 1);
    const juce::String text(juce::CharPointer_UTF8((const char*) b + 8), length);
    EXPECT_TRUE(text.contains("<TIMBRES2"));
    // The text has to be written on a single line, without the line breaks of a formatted XML
    // document.
    EXPECT_FALSE(text.containsChar('\n'));
}

TEST(EngineState, DefaultEngineRoundTripsToIdenticalBytes)
{
    TimbresProcessor a;
    const auto first = statetest::save(a);
    TimbresProcessor b;
    b.setStateInformation(first.getData(), (int) first.getSize());
    const auto second = statetest::save(b);
    // The texts are compared first because a mismatch there prints readable XML; the block
    // comparison after it also covers the header and the closing zero.
    EXPECT_EQ(statetest::text(first), statetest::text(second));
    EXPECT_EQ(first, second);
    auto xml = statetest::saveXml(b);
    // Counts and checks order at once: the first LAYER must have index 0, the next 1, and so on up
    // to 13. A missing, repeated or reordered layer breaks the sequence, and the final count
    // catches a list that is too short.
    int layers = 0;
    for (auto* l : xml->getChildWithTagNameIterator("LAYER"))
        EXPECT_EQ(l->getIntAttribute("index"), layers++);
    EXPECT_EQ(layers, 14);
}

TEST(EngineState, ChangedEngineRoundTripsToIdenticalBytes)
{
    TimbresProcessor a;
    // A reference into engine a, not a copy, so a must stay alive and unchanged while its values
    // serve as the expected ones for b further down.
    const auto& p = a.channelParameters(3);
    // The values differ in kind on purpose of coverage: plain levels, a time, a negative gain, a
    // frequency, a choice and a switch, then global parameters and routing. A field that the
    // writer or the reader drops would fall back in b and make the second save differ from the
    // first.
    setPlain(p.vol, 0.4f);
    setPlain(p.attack, 0.2f);
    setPlain(p.eqMid, -3.5f);
    setPlain(p.nFilterCut, 900.0f);
    setPlain(p.nFilterType, 3.0f);
    setPlain(p.mute, 1.0f);
    setPlain(a.globalParameters().rvbdecay, 0.8f);
    setPlain(a.globalParameters().gtransp, 3.0f);
    a.getChannelRouting().setKeyRange(3, 40, 80);
    a.getChannelRouting().setMidiChannel(3, 5);
    a.channelSources().setSoundName(3, "Grand", "LibA"); // captured as a tone profile at save
    const auto first = statetest::save(a);

    TimbresProcessor b;
    b.setStateInformation(first.getData(), (int) first.getSize());
    EXPECT_NEAR(plain(b.channelParameters(3).attack), plain(p.attack), 1e-6f);
    EXPECT_NEAR(plain(b.channelParameters(3).eqMid), -3.5f, 0.01f);
    EXPECT_EQ(b.getChannelRouting().routing(3).noteLow.load(), 40);
    EXPECT_EQ(b.getChannelRouting().routing(3).midiChannel.load(), 5);
    // The sound name was set on a alone, so a profile found in b can only have come through the
    // saved state.
    EXPECT_EQ(b.getToneProfiles().count(3), 1);
    const auto second = statetest::save(b);
    EXPECT_EQ(statetest::text(first), statetest::text(second));
    EXPECT_TRUE(first == second);
}

// One clamp or migration case: attributes set on the root or on LAYER 0 of an
// otherwise default state, and what the engine must read. Expected values follow
// the documented defaults and ranges.
struct ClampCase
{
    const char* name;
    // Names and values are kept as text so that a row can hold what a numeric setter could not
    // express, such as "nan", "inf" or "Yes".
    std::vector<std::pair<const char*, const char*>> rootAttributes, layerAttributes;
    // Fetches the one value under test from the restored engine. Switches, colours and MIDI
    // numbers are converted to float, so that a single comparison serves all rows.
    std::function<float(TimbresProcessor&)> read;
    float expected;
};

// The fixture holds no state; it exists to give the parameterised test its row type.
class StateClampTable : public ::testing::TestWithParam<ClampCase> {};

TEST_P(StateClampTable, ReadsWithDefaultsClampsAndMigrations)
{
    const auto& c = GetParam();
    juce::XmlElement root("TIMBRES2");
    // Marks the state as current. Without this mark saved transposes count as older ones and are
    // recentred to 0, and a row such as "gtransp 20" would read 0 instead of its clamped 12.
    root.setAttribute("transposeSchema", 1);
    root.setAttribute("nordB3Schema", 1);
    // Applied after the schema marks because setting an attribute again replaces its value: the
    // "older transpose" row turns transposeSchema from 1 back to 0 this way.
    for (const auto& [k, v] : c.rootAttributes)
        root.setAttribute(k, v);
    // The state has this one LAYER, so the rows that read a channel use channel 0. A row without
    // layer attributes still gets the element, which is how "on absent" tests the value of a
    // missing attribute.
    auto* layer = root.createNewChildElement("LAYER");
    layer->setAttribute("index", 0);
    for (const auto& [k, v] : c.layerAttributes)
        layer->setAttribute(k, v);
    TimbresProcessor engine;
    statetest::restoreXml(engine, root);
    // The row's name is added to the message because the test body is the same for all rows and
    // would not show which one failed.
    EXPECT_NEAR(c.read(engine), c.expected, 1e-3f) << c.name;
}


// Rows cover absent, non-finite, out-of-range and older attributes. Some depend on two attributes:
// with velcustom set, velbase 3 wins over velcurve 2, and velbase 9 is cut to 4; noteHi 40 under
// noteLo 60 is raised to 60, so the range never turns inside out; midiChUser counts for nothing
// without midiCh; the older mid gives eqMid 4.5 unless eqMid itself is present. Saved loop and
// solo are ignored and read 0. When a default or a range changes in the engine, the expected
// number here must change with it.
INSTANTIATE_TEST_SUITE_P(
    Cases, StateClampTable,
    ::testing::Values(
        ClampCase { "rvbreturn nan", { { "rvbreturn", "nan" } }, {}, [](TimbresProcessor& e) { return plain(e.globalParameters().rvbreturn); }, 0.72f },
        ClampCase { "rvbdecay 7", { { "rvbdecay", "7" } }, {}, [](TimbresProcessor& e) { return plain(e.globalParameters().rvbdecay); }, 1.0f },
        ClampCase { "rvbpreset 40", { { "rvbpreset", "40" } }, {}, [](TimbresProcessor& e) { return plain(e.globalParameters().rvbpreset); }, 11.0f },
        ClampCase { "rvbpreset absent", {}, {}, [](TimbresProcessor& e) { return plain(e.globalParameters().rvbpreset); }, 1.0f },
        ClampCase { "velbase custom", { { "velcustom", "1" }, { "velcurve", "2" }, { "velbase", "3" } }, {}, [](TimbresProcessor& e) { return plain(e.globalParameters().velcurve); }, 3.0f },
        ClampCase { "velcustom on", { { "velcustom", "1" }, { "velcurve", "2" }, { "velbase", "3" } }, {}, [](TimbresProcessor& e) { return plain(e.globalParameters().velcustomon); }, 1.0f },
        ClampCase { "velbase 9", { { "velcustom", "true" }, { "velbase", "9" } }, {}, [](TimbresProcessor& e) { return plain(e.globalParameters().velcurve); }, 4.0f },
        ClampCase { "velcurve negative", { { "velcurve", "-3" } }, {}, [](TimbresProcessor& e) { return plain(e.globalParameters().velcurve); }, 0.0f },
        ClampCase { "gtransp 20", { { "gtransp", "20" } }, {}, [](TimbresProcessor& e) { return plain(e.globalParameters().gtransp); }, 12.0f },
        ClampCase { "gsus yes", { { "gsus", "Yes" } }, {}, [](TimbresProcessor& e) { return plain(e.globalParameters().gsus); }, 1.0f },
        ClampCase { "gsus 0", { { "gsus", "0" } }, {}, [](TimbresProcessor& e) { return plain(e.globalParameters().gsus); }, 0.0f },
        ClampCase { "attack inf", {}, { { "attack", "inf" } }, [](TimbresProcessor& e) { return plain(e.channelParameters(0).attack); }, 0.003f },
        ClampCase { "release 50", {}, { { "release", "50" } }, [](TimbresProcessor& e) { return plain(e.channelParameters(0).release); }, 12.0f },
        ClampCase { "lcut negative", {}, { { "lcut", "-0.5" } }, [](TimbresProcessor& e) { return plain(e.channelParameters(0).lcut); }, 0.0f },
        ClampCase { "eqLow 40", {}, { { "eqLow", "40" } }, [](TimbresProcessor& e) { return plain(e.channelParameters(0).eqLow); }, 12.0f },
        ClampCase { "older mid", {}, { { "mid", "4.5" } }, [](TimbresProcessor& e) { return plain(e.channelParameters(0).eqMid); }, 4.5f },
        ClampCase { "eqMid wins over mid", {}, { { "mid", "4.5" }, { "eqMid", "-2" } }, [](TimbresProcessor& e) { return plain(e.channelParameters(0).eqMid); }, -2.0f },
        ClampCase { "rotMode 9", {}, { { "rotMode", "9" } }, [](TimbresProcessor& e) { return plain(e.channelParameters(0).rotMode); }, 2.0f },
        ClampCase { "rotAmt nan", {}, { { "rotAmt", "nan" } }, [](TimbresProcessor& e) { return plain(e.channelParameters(0).rotAmt); }, 0.0f },
        ClampCase { "oct -9", {}, { { "oct", "-9" } }, [](TimbresProcessor& e) { return plain(e.channelParameters(0).oct); }, -4.0f },
        ClampCase { "transp 30", {}, { { "transp", "30" } }, [](TimbresProcessor& e) { return plain(e.channelParameters(0).transp); }, 24.0f },
        ClampCase { "loop ignored", {}, { { "loop", "1" } }, [](TimbresProcessor& e) { return plain(e.channelParameters(0).loop); }, 0.0f },
        ClampCase { "solo ignored", {}, { { "solo", "1" } }, [](TimbresProcessor& e) { return plain(e.channelParameters(0).solo); }, 0.0f },
        ClampCase { "on absent", {}, {}, [](TimbresProcessor& e) { return plain(e.channelParameters(0).on); }, 1.0f },
        ClampCase { "nfCut 5", {}, { { "nfCut", "5" } }, [](TimbresProcessor& e) { return plain(e.channelParameters(0).nFilterCut); }, 13.97f },
        ClampCase { "nfCut inf", {}, { { "nfCut", "inf" } }, [](TimbresProcessor& e) { return plain(e.channelParameters(0).nFilterCut); }, 18000.0f },
        ClampCase { "nfType 8", {}, { { "nfType", "8" } }, [](TimbresProcessor& e) { return plain(e.channelParameters(0).nFilterType); }, 5.0f },
        ClampCase { "nfEnvD nan", {}, { { "nfEnvD", "nan" } }, [](TimbresProcessor& e) { return plain(e.channelParameters(0).nFilterEnvD); }, 10.0f },
        ClampCase { "nEqMidHz 50", {}, { { "nEqMidHz", "50" } }, [](TimbresProcessor& e) { return plain(e.channelParameters(0).nAmpMidHz); }, 200.0f },
        ClampCase { "nEqTreble -99", {}, { { "nEqTreble", "-99" } }, [](TimbresProcessor& e) { return plain(e.channelParameters(0).nAmpTreble); }, -15.0f },
        ClampCase { "cor", {}, { { "cor", "77" } }, [](TimbresProcessor& e) { return (float) e.getChannelColour(0); }, 77.0f },
        ClampCase { "midiCh 20", {}, { { "midiCh", "20" } }, [](TimbresProcessor& e) { return (float) e.getChannelRouting().routing(0).midiChannel.load(); }, 16.0f },
        ClampCase { "noteHi below noteLo", {}, { { "noteLo", "60" }, { "noteHi", "40" } }, [](TimbresProcessor& e) { return (float) e.getChannelRouting().routing(0).noteHigh.load(); }, 60.0f },
        ClampCase { "noteHi 300", {}, { { "noteHi", "300" } }, [](TimbresProcessor& e) { return (float) e.getChannelRouting().routing(0).noteHigh.load(); }, 127.0f },
        ClampCase { "midiChUser without midiCh", {}, { { "midiChUser", "1" } }, [](TimbresProcessor& e) { return e.getChannelRouting().routing(0).midiChannelUserSet ? 1.0f : 0.0f; }, 0.0f },
        ClampCase { "older transpose", { { "transposeSchema", "0" } }, { { "transp", "7" } }, [](TimbresProcessor& e) { return plain(e.channelParameters(0).transp); }, 0.0f },
        ClampCase { "older global transpose", { { "transposeSchema", "0" }, { "gtransp", "5" } }, {}, [](TimbresProcessor& e) { return plain(e.globalParameters().gtransp); }, 0.0f }));

TEST(EngineState, OlderGlobalTransposeIsRecentredWithOneLogLine)
{
    // No transposeSchema is set, which is enough to make the saved gtransp count as an older one.
    juce::XmlElement root("TIMBRES2");
    root.setAttribute("gtransp", 5);
    // The capture has to exist before the restore, as the line is logged while the state is being
    // read. The text is matched as written, so rewording the message in the engine breaks this
    // test.
    statetest::LogCapture log;
    TimbresProcessor engine;
    statetest::restoreXml(engine, root);
    EXPECT_EQ(log.count("MIDI SAFETY: transpose global legado foi recentralizado"), 1);
}

// The saved library root is taken only as a full path: a root written "~" or
// "~/..." is no home folder (the framework's reading of such a name), so the
// engine keeps its own root; a full path is still taken.
TEST(EngineState, ALibraryRootWithTildeNeverNamesTheHomeFolder)
{
    tavreltest::TempDir dir;
    const auto home = dir / "home";
    // Both folders a tilde could lead to really exist. Otherwise an expanded root might be turned
    // down just for being missing, and the test would pass without proving anything about the
    // tilde.
    ASSERT_TRUE(home.getChildFile("Timbres").createDirectory());
    // HOME points into the temporary folder, so the user's real home folder plays no part in the
    // result.
    tavreltest::ScopedEnv homeVariable("HOME", home.getFullPathName());
    const auto elsewhere = dir / "Biblioteca";
    ASSERT_TRUE(elsewhere.createDirectory());
    struct Case { juce::String root; bool taken; };
    // The last row is the counter-check: without it, an engine that ignored the root attribute
    // altogether would pass.
    const Case cases[] = { { "~", false }, { "~/Timbres", false }, { elsewhere.getFullPathName(), true } };
    for (const auto& c : cases)
    {
        // A new engine for each row, so that the root kept when a value is refused is the engine's
        // own and not one left by the row before.
        TimbresProcessor engine;
        const auto before = engine.soundList().getLibraryRoot();
        juce::XmlElement root("TIMBRES2");
        root.setAttribute("root", c.root);
        statetest::restoreXml(engine, root);
        const auto after = engine.soundList().getLibraryRoot();
        EXPECT_NE(after, home) << c.root;
        EXPECT_NE(after, home.getChildFile("Timbres")) << c.root;
        EXPECT_EQ(after, c.taken ? elsewhere : before) << c.root;
    }
}

TEST(EngineState, UnusableBytesChangeNothing)
{
    TimbresProcessor engine;
    // A value away from the default, so that a restore which first resets the engine and then
    // gives up is noticed as well.
    setPlain(engine.channelParameters(2).vol, 0.3f);
    const auto before = statetest::save(engine);
    const char junk[] = "not a state at all";
    // The size includes the string's terminating zero, 19 bytes in all: long enough to hold a
    // header, but with the wrong magic.
    engine.setStateInformation(junk, (int) sizeof(junk));
    // A null pointer with a positive size, then a good pointer with a negative size: each argument
    // has to be checked by itself.
    engine.setStateInformation(nullptr, 10);
    engine.setStateInformation(before.getData(), -5);
    // Well-formed XML in a valid envelope but with a foreign root name, so the refusal has to come
    // from the name and not from the parsing.
    juce::XmlElement other("CHAIN");
    statetest::restoreXml(engine, other);
    // Truncations of a valid state give no element.
    for (size_t n = 0; n < before.getSize(); n += 37)
        engine.setStateInformation(before.getData(), (int) n);
    EXPECT_EQ(statetest::text(statetest::save(engine)), statetest::text(before));
}

// Found by the state reader's fuzzer: text that is not UTF-8 (here a lead byte that
// announces more continuation bytes than follow) made the framework's string code
// read past the end of the attribute. Such a block is refused whole.
TEST(EngineState, TextThatIsNotUtf8ChangesNothing)
{
    TimbresProcessor engine;
    setPlain(engine.channelParameters(2).vol, 0.3f);
    const auto before = statetest::save(engine);
    // In order: a four-byte lead alone, a two-byte lead alone, a three-byte sequence without its
    // last byte, a byte that UTF-8 never uses, and a continuation byte without a lead. In each
    // case the attribute's closing quote follows directly, where a decoder that trusts the lead
    // byte would swallow it.
    for (const char* bad : { "\xf0", "\xc3", "\xe2\x82", "\xff", "\x80" })
    {
        // Apart from the bad bytes this is a complete state that would set channel 2 to 0.9. A
        // reader that applied the good part before finding the bad one would therefore show up in
        // the volume check.
        const juce::String head = "<TIMBRES2 gain=\"0.5\"><LAYER index=\"2\" vol=\"0.9\" nordFx=\"1:0,";
        // Joined as a std::string and wrapped by envelopeOf, so the bad bytes reach the engine
        // exactly as listed instead of passing through the framework's string or XML code first.
        const auto block = envelopeOf(head.toStdString() + bad + "\"/></TIMBRES2>");
        engine.setStateInformation(block.getData(), (int) block.getSize());
    }
    EXPECT_NEAR(plain(engine.channelParameters(2).vol), 0.3f, 1e-6f);
    EXPECT_EQ(statetest::text(statetest::save(engine)), statetest::text(before));
}

// A state of 30,000 nested elements (210 KB) is refused before the framework's
// recursive parser could overflow the stack; the engine keeps what it had.
TEST(EngineState, DeeplyNestedStateChangesNothing)
{
    TimbresProcessor engine;
    setPlain(engine.channelParameters(2).vol, 0.3f);
    const auto before = statetest::save(engine);
    // The usable LAYER stands before the nesting, so a reader that applied elements on the way
    // down would leave 0.9 behind. The tags are balanced: depth is the only thing wrong with this
    // text.
    statetest::restoreText(engine, "<TIMBRES2 gain=\"0.5\"><LAYER index=\"2\" vol=\"0.9\"/>"
                                       + juce::String::repeatedString("<a>", 30000)
                                       + juce::String::repeatedString("</a>", 30000) + "</TIMBRES2>");
    EXPECT_NEAR(plain(engine.channelParameters(2).vol), 0.3f, 1e-6f);
    EXPECT_EQ(statetest::text(statetest::save(engine)), statetest::text(before));
}

// A state from elsewhere may name a pipe or a device as its SoundFont: opening a
// pipe for reading waits for a writer forever. Only a regular file is read; the
// entry is kept as read, like a missing file.
TEST(EngineState, ASoundFontPathThatIsNoRegularFileIsKeptUnread)
{
    tavreltest::TempDir dir;
    // The SoundFonts folder a restore resolves against lives in the data folder.
    tavreltest::ScopedEnv data { "TAVRELDAW_QA_DATA_DIR", dir.file().getFullPathName() };
    const auto fifo = dir.file().getChildFile("banco.sf2");
    // Must succeed, because without the pipe the path would just name a missing file. No writer
    // ever opens it, so a reader that tried to open it would hang the test instead of failing it.
    ASSERT_EQ(::mkfifo(fifo.getFullPathName().toRawUTF8(), 0600), 0);
    // The two cases fail differently when read: the pipe blocks on opening, while /dev/zero opens
    // at once and never reaches an end.
    for (const auto& path : { fifo.getFullPathName(), juce::String("/dev/zero") })
    {
        juce::XmlElement root("TIMBRES2");
        auto* layer = root.createNewChildElement("LAYER");
        layer->setAttribute("index", 1);
        layer->setAttribute("soundFont", 1);
        layer->setAttribute("sfPath", path);
        layer->setAttribute("sfPreset", 2);
        // Constructed after the data folder variable is set. The folder, the variable and the
        // engine are destroyed in the reverse order, so the folder outlives its users.
        TimbresProcessor engine;
        statetest::restoreXml(engine, root);
        auto xml = statetest::saveXml(engine);
        const auto saved = layerOf(*xml, 1);
        ASSERT_NE(saved, nullptr);
        // The path and the preset must come back unchanged although nothing was loaded, so that a
        // later save does not lose the user's choice.
        EXPECT_EQ(saved->getStringAttribute("sfPath"), path);
        EXPECT_EQ(saved->getIntAttribute("sfPreset"), 2);
        EXPECT_TRUE(saved->getBoolAttribute("soundFont"));
        EXPECT_TRUE((dir / "SoundFonts").isDirectory());
    }
}

// XML from elsewhere may give an attribute twice. The reader acts on the first
// value; a source it keeps unloaded (here a stage-keyboard layer whose file is
// missing) is saved with that same value, so the saved state restores to itself.
TEST(EngineState, AnAttributeGivenTwiceKeepsTheValueTheReaderUsed)
{
    tavreltest::TempDir dir;
    tavreltest::ScopedEnv data { "TAVRELDAW_QA_DATA_DIR", dir.file().getFullPathName() };
    const std::string text = "<TIMBRES2><LAYER index=\"3\" nordEngine=\"1\" nordEngine=\"ano/Grand.npno\" "
                             "nordVoicing=\"2\"/></TIMBRES2>";
    // The text is wrapped by hand because an XML element built in code cannot hold this case:
    // setting an attribute a second time replaces the first value.
    const auto block = envelopeOf(text);
    TimbresProcessor engine;
    engine.setStateInformation(block.getData(), (int) block.getSize());
    const auto first = statetest::save(engine);
    const auto layer = layerOf(*statetest::saveXml(engine), 3);
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(layer->getStringAttribute("nordEngine"), "1");
    // Restores into the same engine, whose channel 3 already holds the kept source, so the second
    // save also shows that nothing is added or doubled by a repeated restore.
    engine.setStateInformation(first.getData(), (int) first.getSize());
    EXPECT_EQ(statetest::text(statetest::save(engine)), statetest::text(first));
}

// An oversized state from elsewhere: thousands of elements and a huge
// attribute. What the reader looks at is bounded, so the restore stays quick and
// the channels named first are the ones restored.
TEST(EngineState, OversizedStatesAreReadWithinBounds)
{
    juce::XmlElement root("TIMBRES2");
    // Placed ahead of the flood. The loop below names index 4 again with 0.9, so reading 0.4 at
    // the end proves that the first LAYER for a channel wins.
    auto* first = root.createNewChildElement("LAYER");
    first->setAttribute("index", 4);
    first->setAttribute("vol", 0.4);
    for (int i = 0; i < 6000; ++i)
    {
        // Each name is different, so the profiles cannot collapse into a few by being equal: about
        // 428 are offered to each of the 14 channels. The LAYER indexes run to 19, past the last
        // channel, 13.
        auto* tone = root.createNewChildElement("TONE");
        tone->setAttribute("layer", i % 14);
        tone->setAttribute("timbre", "T" + juce::String(i));
        auto* layer = root.createNewChildElement("LAYER");
        layer->setAttribute("index", i % 20);
        layer->setAttribute("vol", 0.9);
    }
    std::string text;
    for (int i = 0; i < 50000; ++i)
        text += std::to_string(i % 128) + ":" + std::to_string(i % 128) + ",";
    const juce::String points(text);
    root.setAttribute("velpoints", points);
    root.setAttribute("velmine", points);
    TimbresProcessor engine;
    const auto start = juce::Time::getMillisecondCounterHiRes();
    statetest::restoreXml(engine, root);
    const double ms = juce::Time::getMillisecondCounterHiRes() - start;
    // A generous ceiling meant to catch work that grows out of hand, not small changes in speed.
    // The measured time is recorded at the end for comparison.
    EXPECT_LT(ms, 5000.0);
    EXPECT_NEAR(plain(engine.channelParameters(4).vol), 0.4f, 1e-6f);
    int profiles = 0;
    for (int c = 0; c < 14; ++c)
        profiles += engine.getToneProfiles().count(c);
    // 6000 profiles were offered, so the restore has to drop most of them. The bound is on the sum
    // over all channels, an average of 96 for each of the 14.
    EXPECT_LE(profiles, 1344);
    RecordProperty("restore_ms", juce::String(ms, 1).toStdString());
}

TEST(EngineState, DuplicateAndOutOfRangeLayersAreIgnored)
{
    juce::XmlElement root("TIMBRES2");
    root.setAttribute("transposeSchema", 1);
    auto* first = root.createNewChildElement("LAYER");
    first->setAttribute("index", 3);
    first->setAttribute("oct", 2);
    auto* second = root.createNewChildElement("LAYER");
    second->setAttribute("index", 3);
    second->setAttribute("oct", -2);
    auto* outside = root.createNewChildElement("LAYER");
    // The first index past the end, as channels run from 0 to 13; an off-by-one in the range check
    // would show here.
    outside->setAttribute("index", 14);
    outside->setAttribute("oct", 1);
    root.createNewChildElement("FUTURE_THING")->setAttribute("x", 1);
    TimbresProcessor engine;
    statetest::restoreXml(engine, root);
    EXPECT_EQ(plain(engine.channelParameters(3).oct), 2.0f);
    auto xml = statetest::saveXml(engine);
    // Unknown elements are dropped, not carried over to the next save.
    EXPECT_EQ(xml->getChildByName("FUTURE_THING"), nullptr);
    int layers = 0;
    for (auto* l : xml->getChildWithTagNameIterator("LAYER"))
    {
        juce::ignoreUnused(l);
        ++layers;
    }
    EXPECT_EQ(layers, 14);
}

TEST(EngineState, MidiChannelsOfADeviceAreRepaired)
{
    juce::XmlElement root("TIMBRES2");
    // A midiCh of 0 leaves the attribute out altogether, which stands for a layer saved without a
    // channel.
    auto layer = [&root](int index, const char* device, int midiCh) {
        auto* l = root.createNewChildElement("LAYER");
        l->setAttribute("index", index);
        l->setAttribute("midiDev", device);
        if (midiCh > 0)
            l->setAttribute("midiCh", midiCh);
    };
    layer(0, "X", 0);
    layer(1, "X", 0);
    layer(2, "X", 3);
    layer(4, "Y", 0);
    TimbresProcessor engine;
    statetest::restoreXml(engine, root);
    // Layers 0 and 1 take channel 3 from layer 2, the one layer of device X that has a channel
    // saved, even though it comes after them. The repair therefore needs all the layers to be read
    // first. On device Y no layer has one, and layer 4 ends up on 5, its index plus one.
    EXPECT_EQ(engine.getChannelRouting().routing(0).midiChannel.load(), 3);
    EXPECT_EQ(engine.getChannelRouting().routing(1).midiChannel.load(), 3);
    EXPECT_EQ(engine.getChannelRouting().routing(4).midiChannel.load(), 5);
}

TEST(EngineState, UnloadableSourcesAreWrittenBackAsRead)
{
    tavreltest::TempDir dir;
    tavreltest::ScopedEnv data { "TAVRELDAW_QA_DATA_DIR", dir.file().getFullPathName() };
    juce::XmlElement root("TIMBRES2");
    root.setAttribute("transposeSchema", 1);
    // Each element below names something that cannot be found: a SoundFont file, a library sound,
    // a plug-in, an insert and a program file. They sit on different channels, so one kept source
    // cannot overwrite another.
    auto* sf = root.createNewChildElement("LAYER");
    sf->setAttribute("index", 1);
    sf->setAttribute("lib", "Minha biblioteca");
    sf->setAttribute("soundFont", 1);
    sf->setAttribute("sfPath", "/nao/existe/Piano.sf2");
    sf->setAttribute("sfPreset", 12);
    auto* lib = root.createNewChildElement("LAYER");
    lib->setAttribute("index", 2);
    lib->setAttribute("timbre", "Piano Ausente");
    lib->setAttribute("lib", "LibFaltando");
    auto* vst = root.createNewChildElement("LAYER");
    vst->setAttribute("index", 5);
    vst->setAttribute("vstId", "VST3-Nada-1234-abcd");
    vst->setAttribute("vstState", "12.abcdefgh");
    auto* ins = root.createNewChildElement("INSERT");
    ins->setAttribute("slot", 7);
    ins->setAttribute("id", "VST3-Desconhecido-1-2");
    ins->setAttribute("state", "5.xyz");
    ins->setAttribute("route", "send");
    ins->setAttribute("bypass", 1);
    auto* nord = root.createNewChildElement("LAYER");
    nord->setAttribute("index", 3);
    nord->setAttribute("nordEngine", 1);
    nord->setAttribute("nordPath", "Programas/Faltando.ns4p");
    nord->setAttribute("nordSubpath", "#PIANO=0");
    auto* session = root.createNewChildElement("NORD_SESSION");
    session->setAttribute("baseLayer", 3);
    session->setAttribute("name", "Culto");
    session->setAttribute("containerPath", "Programas/Faltando.ns4p");
    // Ties the session to channel 3, whose LAYER above keeps its unloaded source; the check on the
    // saved session relies on that pairing.
    session->setAttribute("pno0Ch", 3);

    TimbresProcessor engine;
    statetest::restoreXml(engine, root);
    // The slot must be empty, which shows that the INSERT saved below comes from the kept
    // attributes and not from a running plug-in.
    EXPECT_EQ(engine.getHostedPluginSlots().insertSlots().get(7)->instance.load(), nullptr);
    auto xml = statetest::saveXml(engine);

    auto l1 = layerOf(*xml, 1);
    // Compared as text, because the attributes are to be written back as they were read.
    EXPECT_EQ(l1->getStringAttribute("soundFont"), "1");
    EXPECT_EQ(l1->getStringAttribute("sfPath"), "/nao/existe/Piano.sf2");
    EXPECT_EQ(l1->getStringAttribute("sfPreset"), "12");
    EXPECT_EQ(l1->getStringAttribute("lib"), "Minha biblioteca");
    auto l2 = layerOf(*xml, 2);
    EXPECT_EQ(l2->getStringAttribute("timbre"), "Piano Ausente");
    EXPECT_EQ(l2->getStringAttribute("lib"), "LibFaltando");
    auto l5 = layerOf(*xml, 5);
    EXPECT_EQ(l5->getStringAttribute("vstId"), "VST3-Nada-1234-abcd");
    EXPECT_EQ(l5->getStringAttribute("vstState"), "12.abcdefgh");
    auto* insert = xml->getChildByName("INSERT");
    ASSERT_NE(insert, nullptr);
    EXPECT_EQ(insert->getIntAttribute("slot"), 7);
    EXPECT_EQ(insert->getStringAttribute("id"), "VST3-Desconhecido-1-2");
    EXPECT_EQ(insert->getStringAttribute("state"), "5.xyz");
    EXPECT_EQ(insert->getStringAttribute("route"), "send");
    EXPECT_EQ(insert->getStringAttribute("bypass"), "1");
    auto l3 = layerOf(*xml, 3);
    EXPECT_EQ(l3->getStringAttribute("nordPath"), "Programas/Faltando.ns4p");
    EXPECT_EQ(l3->getStringAttribute("nordSubpath"), "#PIANO=0");
    // The session whose program file is gone keeps its saved values and the
    // channel whose saved source is kept.
    auto* keptSession = xml->getChildByName("NORD_SESSION");
    ASSERT_NE(keptSession, nullptr);
    EXPECT_EQ(keptSession->getStringAttribute("name"), "Culto");
    EXPECT_EQ(keptSession->getStringAttribute("containerPath"), "Programas/Faltando.ns4p");
    EXPECT_EQ(keptSession->getIntAttribute("pno0Ch"), 3);

    // And the saved state survives another round unchanged.
    const auto once = statetest::save(engine);
    // A new engine, so that nothing remembered by the first one can help: the saved bytes alone
    // must carry all the kept sources.
    TimbresProcessor again;
    again.setStateInformation(once.getData(), (int) once.getSize());
    EXPECT_EQ(statetest::text(statetest::save(again)), statetest::text(once));
    EXPECT_TRUE((dir / "SoundFonts").isDirectory());
}

// The session is rebuilt from its attributes and written back by every save.
// Its format holds attributes only: text or child elements in it (a damaged or
// hand-edited file) are dropped, so that no save ever writes content the format
// does not have (the framework's one-line writer fails on text followed by a
// nested element).
TEST(EngineState, SessionContentBeyondItsAttributesIsNotKept)
{
    tavreltest::TempDir dir;
    tavreltest::ScopedEnv data { "TAVRELDAW_QA_DATA_DIR", dir.file().getFullPathName() };
    const juce::String longValue = juce::String::repeatedString("v", 80);
    // The shapes cover text before a nested element, text before an element with long attributes,
    // mixed content one level down, and text after an element.
    const juce::String contents[] = {
        "x<B><C/></B>",
        "x<B a=\"" + longValue + "\" b=\"" + longValue + "\"/>",
        "<B>y<C><D/></C></B>",
        "<B/>texto",
    };
    for (const auto& content : contents)
    {
        TimbresProcessor engine;
        statetest::restoreText(
            engine, "<TIMBRES2 transposeSchema=\"1\"><NORD_SESSION baseLayer=\"2\" name=\"Culto\" pno0Ch=\"3\">"
                        + content
                        + "</NORD_SESSION><LAYER index=\"3\" oct=\"2\" nordEngine=\"1\" "
                          "nordPath=\"Faltando.npno\"/></TIMBRES2>");
        // The LAYER stands after the session, so this value shows that the odd content did not
        // make the reader drop the rest of the state.
        EXPECT_EQ(plain(engine.channelParameters(3).oct), 2.0f) << content;
        const auto xml = statetest::saveXml(engine);
        ASSERT_NE(xml, nullptr) << content;
        const auto* session = xml->getChildByName("NORD_SESSION");
        ASSERT_NE(session, nullptr) << content;
        // Both checks are needed: the first finds leftover elements, the second finds leftover
        // text, which does not have to sit inside a child element.
        EXPECT_EQ(session->getNumChildElements(), 0) << content;
        EXPECT_EQ(session->getAllSubText(), "") << content;
        EXPECT_EQ(session->getStringAttribute("baseLayer"), "2") << content;
        EXPECT_EQ(session->getStringAttribute("pno0Ch"), "3") << content;
        EXPECT_EQ(session->getStringAttribute("name"), "Culto") << content;
        // The saved state is a stable one.
        const auto once = statetest::save(engine);
        TimbresProcessor again;
        again.setStateInformation(once.getData(), (int) once.getSize());
        EXPECT_EQ(statetest::save(again), once) << content;
    }
}

TEST(EngineState, LegacyRootRestoresOnlyChannelZero)
{
    TimbresProcessor engine;
    // Set so that the restore has something to undo: channel 6 is not named in the older form and
    // must go back to its default instead of keeping 0.2.
    setPlain(engine.channelParameters(6).vol, 0.2f);
    juce::XmlElement root("TIMBRES");
    // The older form has no LAYER elements; its values sit on the root and land on channel 0. This
    // transpose is kept as 5 although no transposeSchema is given, unlike the transposes of a
    // TIMBRES2 state.
    root.setAttribute("transpose", 5);
    root.setAttribute("gain", 0.5);
    root.setAttribute("timbre", "Piano Antigo");
    statetest::restoreXml(engine, root);
    EXPECT_EQ(plain(engine.channelParameters(0).transp), 5.0f);
    EXPECT_NEAR(plain(engine.channelParameters(0).vol), 0.5f, 1e-3f);
    // The default is taken from a fresh engine, so this line needs no edit when the default volume
    // changes.
    EXPECT_NEAR(plain(engine.channelParameters(6).vol), plain(TimbresProcessor().channelParameters(6).vol), 1e-6f);
    auto xml = statetest::saveXml(engine);
    EXPECT_EQ(layerOf(*xml, 0)->getStringAttribute("timbre"), "Piano Antigo");
    EXPECT_EQ(layerOf(*xml, 1)->getStringAttribute("timbre"), "");
}

TEST(EngineState, HostileStatesNeverCrashAndKeepTheEngineUsable)
{
    TimbresProcessor source;
    source.channelSources().setSoundName(0, "Piano", "Lib");
    const auto saved = statetest::save(source);
    // A fixed seed repeats the same damage on each run, so a failure can be reproduced.
    juce::Random random(1234);
    // One engine takes all 200 rounds, so whatever a damaged state leaves behind is still there
    // when the next one arrives.
    TimbresProcessor engine;
    for (int round = 0; round < 200; ++round)
    {
        juce::MemoryBlock m(saved);
        auto* bytes = static_cast<juce::uint8*>(m.getData());
        const int flips = 1 + random.nextInt(8);
        // Damages the text alone: offsets run from 8 to the size minus 2. With 109 bytes,
        // nextInt(100) gives 0 to 99, hence offsets 8 to 107. The magic, the length and the
        // closing zero stay intact, so the block is not turned down at the envelope and the damage
        // reaches the text checks. The new byte may happen to equal the old one.
        for (int i = 0; i < flips; ++i)
            bytes[8 + random.nextInt((int) m.getSize() - 9)] = (juce::uint8) random.nextInt(256);
        engine.setStateInformation(m.getData(), (int) m.getSize());
    }
    // Oversized and wrong-typed values.
    juce::XmlElement root("TIMBRES2");
    // Too large for a double, so it reads as infinity unless the reader steps in; the number after
    // it does not fit an integer of 32 or 64 bits.
    root.setAttribute("gain", "1e999");
    root.setAttribute("rvbpreset", "99999999999999999999");
    auto* l = root.createNewChildElement("LAYER");
    l->setAttribute("index", "0x3");
    l->setAttribute("vol", "-nan");
    l->setAttribute("noteLo", "-2147483648");
    statetest::restoreXml(engine, root);
    EXPECT_TRUE(std::isfinite(plain(engine.globalParameters().gain)));
    // The huge number has to end at the top of the range, as 40 does in the clamp table, and not
    // wrap round to some other preset.
    EXPECT_EQ(plain(engine.globalParameters().rvbpreset), 11.0f);
    // Still saves and restores cleanly.
    const auto after = statetest::save(engine);
    TimbresProcessor check;
    check.setStateInformation(after.getData(), (int) after.getSize());
    // What the engine holds after all this must itself be a valid state: a second engine reads it
    // and writes the same text.
    EXPECT_EQ(statetest::text(statetest::save(check)), statetest::text(after));
}
} // namespace
