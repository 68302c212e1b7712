// Both map files: their exact text, the round trip through a real file, and
// the entry rules as a table of single-entry documents.
#include "PersistTestSupport.h"

#include "midi/persist/CcMapFile.h"
#include "midi/persist/DurableFileIo.h"
#include "midi/persist/MapFileValidation.h"
#include "midi/persist/NoteMapFile.h"
#include "midi/persist/StrictXml.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

namespace
{
// Checks the two map formats from in-memory maps to XML text, through a real file and back, and
// then the rules that decide whether a document may be used at all. Writing goes from toXml
// through mapXmlToText to a durable write; reading goes through classification, strict parsing and
// root validation before the entries are taken. Validation judges the document as a whole, so one
// bad entry refuses it, while readEntries works entry by entry and drops what it cannot use. The
// rule table runs its rows through both the lenient and the strict root check, and the last tests
// cover notes bound in both files and panel commands that do not fit their control.
MidiTargetRef target(int slot, int param, int insert, const char* name, const char* id, const char* pluginId)
{
    MidiTargetRef t;
    t.slot = slot;
    t.param = param;
    t.insert = insert;
    // Names may carry accented characters as raw UTF-8 bytes, which the plain char constructor of
    // juce::String is not meant for; the id and plugin id used here are ASCII.
    t.name = juce::String::fromUTF8(name);
    t.id = id;
    t.pluginId = pluginId;
    return t;
}

// Reads a map the way a load does up to the parsed root, without validating it. Null covers both a
// file that is not readable and text that the strict parser refuses, so callers assert on the
// pointer before using it.
std::unique_ptr<juce::XmlElement> readBack(const juce::File& f)
{
    juce::MemoryBlock bytes;
    if (classifyMapFile(f, bytes) != MapFileState::readable)
        return nullptr;
    return parseXmlBytesStrict(bytes, XmlReadLimits::mapFiles());
}

TEST(NoteMapFileText, IsTheOneLineDocumentWithRootAndEntryAttributesInOrder)
{
    std::map<MidiRouteKey, MidiAction> map;
    // This key brings its own source name, which wins over the lookup passed to toXml and is
    // written trimmed, as "Teclado".
    map[persisttest::routeKey("midi:kbd", 1, 60, false, " Teclado ")] = MidiAction::make(MidiAction::padTone, 3);
    map[persisttest::routeKey("midi:kbd", 2, 36)] = MidiAction::make(MidiAction::panic, -1);
    // The lookup supplies a name only for a key that has none. For channel 2 it returns " Nome &
    // <1> ", which comes out trimmed and with its markup characters escaped.
    const auto root = NoteMapFile::toXml(map, "0123456789abcdef0123456789abcdef",
                                         [](const juce::String& s) { return s == "midi:kbd" ? " Nome & <1> " : ""; });
    EXPECT_EQ(
        mapXmlToText(*root),
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <NOTEMAP schema=\"1\" complete=\"1\" "
        "transactionId=\"0123456789abcdef0123456789abcdef\" entryCount=\"2\" explicitEmpty=\"0\">"
        "<NOTE source=\"midi:kbd\" channel=\"1\" note=\"60\" action=\"1\" arg=\"3\" sourceName=\"Teclado\"/>"
        "<NOTE source=\"midi:kbd\" channel=\"2\" note=\"36\" action=\"4\" arg=\"-1\" sourceName=\"Nome &amp; &lt;1&gt;\"/>"
        "</NOTEMAP>");
}

TEST(NoteMapFileText, EmptyMapIsExplicitlyEmptyAndPassesTheStrictCheck)
{
    const auto root = NoteMapFile::toXml({}, {}, nullptr);
    // With no transaction id the attribute is left out instead of being written empty. The
    // explicitEmpty flag tells a map emptied on purpose from one that lost its entries.
    EXPECT_EQ(mapXmlToText(*root), "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <NOTEMAP schema=\"1\" complete=\"1\" "
                                   "entryCount=\"0\" explicitEmpty=\"1\"/>");
    EXPECT_TRUE(validateMapRootStrict(*root, "NOTEMAP", "NOTE", {}));
    // A root without the integrity attributes and without children is refused.
    EXPECT_FALSE(validateMapRoot(juce::XmlElement("NOTEMAP"), "NOTEMAP", "NOTE", {}));
}

TEST(NoteMapFile, RoundTripsThroughARealFile)
{
    // The entries cover action kinds 1 to 12 and the ends of the ranges, such as note 0 on channel
    // 1 and note 127 on channel 16, so a kind that is written but not read back fails here.
    tavreltest::TempDir dir;
    std::map<MidiRouteKey, MidiAction> map;
    map[persisttest::routeKey("midi:kbd", 1, 0)] = MidiAction::make(1, 11);
    map[persisttest::routeKey("midi:kbd", 16, 127)] = MidiAction::make(2, -1);
    map[persisttest::routeKey("tavreldaw:Teclado virtual", 3, 61, false, "Virtual")] = MidiAction::make(3, 9);
    map[persisttest::routeKey("midi:Pedaleira \xc3\xa7", 10, 64)] = MidiAction::make(7, 15);
    map[persisttest::routeKey("midi:kbd", 4, 40)] = MidiAction::make(11, 2057);
    map[persisttest::routeKey("midi:kbd", 4, 41)] = MidiAction::make(12, 257);
    map[persisttest::routeKey("midi:kbd", 4, 42)] = MidiAction::make(12, 100);
    // These kinds take no argument, hence -1. Adding the kind to 50 gives each its own note, from
    // 54 for kind 4 to 60 for kind 10, so no key overwrites another.
    for (int kind : { 4, 5, 6, 8, 9, 10 })
        map[persisttest::routeKey("midi:kbd", 5, 50 + kind)] = MidiAction::make(kind, -1);

    const auto f = dir / NoteMapFile::fileName;
    ASSERT_TRUE(writeTextDurably(f, mapXmlToText(*NoteMapFile::toXml(map, "tx", nullptr))));
    const auto root = readBack(f);
    ASSERT_NE(root, nullptr);
    ASSERT_TRUE(validateMapRootStrict(*root, "NOTEMAP", "NOTE", {}));
    std::map<MidiRouteKey, MidiAction> back;
    EXPECT_EQ(NoteMapFile::readEntries(*root, back, nullptr), (int) map.size());
    // Must stop the test on a mismatch: the loop below advances both iterators but checks only the
    // first map's end.
    ASSERT_EQ(back.size(), map.size());
    // Both maps are sorted by the same key order, so entries at the same position must match.
    for (auto a = map.begin(), b = back.begin(); a != map.end(); ++a, ++b)
    {
        EXPECT_TRUE(a->first.sameKey(b->first));
        // The source name is compared separately and trimmed, because sameKey alone would not show
        // a lost display name.
        EXPECT_EQ(a->first.sourceName.trim(), b->first.sourceName);
        EXPECT_EQ(a->second, b->second) << a->first.number;
    }
}

TEST(NoteMapFile, RestoreKeepsOnlyWhatTheProgramCanRunAndTheFirstOfAKey)
{
    // This document would fail validation because of its repeated key, but readEntries does not
    // depend on that check: it skips what it cannot use and goes on.
    auto root =
        juce::parseXML("<NOTEMAP><NOTE source=\"kbd\" channel=\"1\" note=\"60\" action=\"12\" arg=\"14\"/>"
                       "<NOTE source=\"midi:kbd\" channel=\"1\" note=\"61\" action=\"11\" arg=\"1001\"/>"
                       "<NOTE source=\"midi:kbd\" channel=\"1\" note=\"62\" action=\"2\"/>"
                       "<NOTE source=\"midi:kbd\" channel=\"1\" note=\"63\" action=\"3\" arg=\"4\"/>"
                       "<NOTE source=\"MIDI:kbd\" channel=\"1\" note=\"63\" action=\"3\" arg=\"5\"/></NOTEMAP>");
    std::map<MidiRouteKey, MidiAction> back;
    // An entry from before the read. It must be gone afterwards, which shows that the read
    // replaces the map's content and does not merge into it.
    back[persisttest::routeKey("midi:old", 1, 1)] = MidiAction::make(4, -1);
    const auto nordOnly2001 = [](int id) { return id == 2001; };
    // Notes 60 and 61 are dropped under this predicate. Note 62 stays, and of the two entries for
    // note 63 the first wins, since "MIDI:kbd" and "midi:kbd" are the same source. The return
    // value counts the two that were kept.
    EXPECT_EQ(NoteMapFile::readEntries(*root, back, nordOnly2001), 2);
    ASSERT_EQ(back.size(), 2u);
    // The missing arg attribute was read as -1, the value that stands for no argument.
    EXPECT_EQ(back.begin()->second, MidiAction::make(2, -1));
    EXPECT_EQ(std::next(back.begin())->second, MidiAction::make(3, 4));
}

TEST(CcMapFile, RoundTripsRoutesAndActionsThroughARealFile)
{
    tavreltest::TempDir dir;
    std::map<MidiRouteKey, MidiTargetRef> routes;
    std::map<MidiRouteKey, CcActionEntry> actions;
    routes[persisttest::routeKey("midi:kbd", 1, 7)] = target(-1, 0, -1, "Master", "masterGain", "internal:v1:master");
    routes[persisttest::routeKey("midi:kbd", 1, 60, true)] =
        target(2, 14, 57, "Canal 3 Reverb", "rvb2", "hosted:v2:ab");
    routes[persisttest::routeKey("midi:kbd", 2, 1, false, "Teclado")] =
        target(0, 3, -1, "Transposi\xc3\xa7\xc3\xa3o", "transp0", "");
    CcActionEntry a;
    a.action = MidiAction::make(3, 2);
    a.mode = 1;
    actions[persisttest::routeKey("midi:kbd", 1, 64)] = a;
    // An entry left at its defaults holds no action. It is not written, so it neither counts nor
    // comes back.
    CcActionEntry emptySlot;
    actions[persisttest::routeKey("midi:kbd", 1, 65)] = emptySlot;

    const auto text = mapXmlToText(*CcMapFile::toXml(routes, actions, {}, nullptr));
    // Three routes and one action make four; the default entry for CC 65 is left out of the count,
    // which has to equal the number of children or the strict check would refuse the file.
    EXPECT_TRUE(text.contains("entryCount=\"4\" explicitEmpty=\"0\"><MAP "));
    EXPECT_TRUE(text.contains(
        "<MAP source=\"midi:kbd\" channel=\"1\" cc=\"7\" isNote=\"0\" slot=\"-1\" param=\"0\" "
        "insert=\"-1\" name=\"Master\" id=\"masterGain\" pluginId=\"internal:v1:master\" sourceName=\"\"/>"));
    // Routes are written before actions, and the CC 64 action closes the document, which also
    // proves that nothing was written for CC 65.
    EXPECT_TRUE(text.endsWith("<CCACAO source=\"midi:kbd\" channel=\"1\" cc=\"64\" action=\"3\" arg=\"2\" modo=\"1\" "
                              "sourceName=\"\"/></MIDIMAP>"));
    // An empty plugin id is left out altogether, unlike an empty source name, which is written as
    // an empty attribute.
    EXPECT_FALSE(text.contains("pluginId=\"\""));

    const auto f = dir / CcMapFile::fileName;
    ASSERT_TRUE(writeTextDurably(f, text));
    const auto root = readBack(f);
    ASSERT_NE(root, nullptr);
    ASSERT_TRUE(validateMapRootStrict(*root, "MIDIMAP", "MAP", "CCACAO"));
    std::map<MidiRouteKey, MidiTargetRef> routesBack;
    std::map<MidiRouteKey, CcActionEntry> actionsBack;
    // The 1000 is not a limit on entries: it comes back below as the classifier's
    // suppressReference.
    const auto counts = CcMapFile::readEntries(*root, routesBack, actionsBack, 1000, nullptr);
    EXPECT_EQ(counts.restored, 4);
    EXPECT_EQ(counts.discarded, 0);
    ASSERT_EQ(routesBack.size(), routes.size());
    for (auto x = routes.begin(), y = routesBack.begin(); x != routes.end(); ++x, ++y)
    {
        EXPECT_TRUE(x->first.sameKey(y->first));
        EXPECT_TRUE(x->second.equals(y->second)) << x->second.name;
    }
    ASSERT_EQ(actionsBack.size(), 1u);
    const auto& back = actionsBack.begin()->second;
    EXPECT_EQ(back.action, a.action);
    EXPECT_EQ(back.mode, 1);
    // The classifier state is not in the file. Each restored action starts afresh, with
    // suppressFirst set and no lowest value seen yet (-1).
    EXPECT_TRUE(back.classifier.suppressFirst);
    EXPECT_EQ(back.classifier.suppressReference, 1000u);
    EXPECT_EQ(back.classifier.lowest, -1);
    EXPECT_FALSE(back.learnedAsButton);
}

TEST(CcMapFile, LegacyPluginIdentityIsBroughtIntoTheCurrentScheme)
{
    auto e = juce::parseXML(
        "<MAP source=\"kbd\" channel=\"1\" cc=\"7\" slot=\"0\" name=\"Gain\" pluginId=\"SomeSynth-1A2B-FF00\"/>");
    MidiRouteKey k;
    MidiTargetRef t;
    ASSERT_TRUE(readMapEntryXml(*e, k, t));
    // The old form is name, then two hex fields. The name is dropped, the fields are put in lower
    // case and the scheme prefix is added, so that a map saved under the old identity still
    // compares equal to the current one.
    EXPECT_EQ(t.pluginId, "hosted:v1:1a2b:ff00");
    // A source without a prefix is taken as a MIDI device, so old and new files give the same key.
    EXPECT_EQ(k.source, "midi:kbd");
    // A missing insert or param becomes -1 and does not make the entry fail.
    EXPECT_EQ(t.insert, -1);
    EXPECT_EQ(t.param, -1);
    // The tag is checked as well: an action element is not accepted as a route.
    EXPECT_FALSE(readMapEntryXml(juce::XmlElement("CCACAO"), k, t));
}

// One document per case: a NOTEMAP or MIDIMAP root with the given children.
struct EntryCase
{
    // Printed with a failed assertion, as the only hint to which row of the table broke.
    const char* what;
    const char* root;
    // XML fragment placed between the root tags, in UTF-8; it may hold more than one entry, as the
    // duplicate cases need.
    const char* children;
    // The verdict expected from both the lenient and the strict root check.
    bool valid;
};

// Most rows sit on one side of a limit, often with a neighbour on the other: insert 57 passes and
// 58 does not. Numbers must be plain digits with an optional minus, so "+7", " 7" and "0x10" fail
// while "007" passes. The huge note 4294967356 is 2^32 + 60 and would turn into a valid 60 if it
// wrapped to 32 bits. Duplicates are found after the source and numbers are normalised, so "k" on
// channel 1 equals "midi:k" on channel "01". A note and a CC with the same number do not collide.
const EntryCase entryCases[] = {
    { "note: plain", "NOTEMAP", "<NOTE source=\"k\" channel=\"1\" note=\"60\" action=\"1\" arg=\"0\"/>", true },
    { "note: channel +7", "NOTEMAP", "<NOTE source=\"k\" channel=\"+7\" note=\"60\" action=\"4\"/>", false },
    { "note: channel with a space", "NOTEMAP", "<NOTE source=\"k\" channel=\" 7\" note=\"60\" action=\"4\"/>", false },
    { "note: channel 007", "NOTEMAP", "<NOTE source=\"k\" channel=\"007\" note=\"60\" action=\"4\"/>", true },
    { "note: 11 digits", "NOTEMAP", "<NOTE source=\"k\" channel=\"00000000007\" note=\"60\" action=\"4\"/>", false },
    { "note: huge note", "NOTEMAP", "<NOTE source=\"k\" channel=\"1\" note=\"4294967356\" action=\"4\"/>", false },
    { "note: channel 17", "NOTEMAP", "<NOTE source=\"k\" channel=\"17\" note=\"60\" action=\"4\"/>", false },
    { "note: blank source", "NOTEMAP", "<NOTE source=\"  \" channel=\"1\" note=\"60\" action=\"4\"/>", false },
    { "note: kind 2 with arg 3", "NOTEMAP", "<NOTE source=\"k\" channel=\"1\" note=\"60\" action=\"2\" arg=\"3\"/>",
      false },
    { "note: kind 2 without arg", "NOTEMAP", "<NOTE source=\"k\" channel=\"1\" note=\"60\" action=\"2\"/>", true },
    { "note: kind 12 arg 14", "NOTEMAP", "<NOTE source=\"k\" channel=\"1\" note=\"60\" action=\"12\" arg=\"14\"/>",
      true },
    { "note: kind 12 arg 16", "NOTEMAP", "<NOTE source=\"k\" channel=\"1\" note=\"60\" action=\"12\" arg=\"16\"/>",
      false },
    { "note: kind 11 arg 2000", "NOTEMAP", "<NOTE source=\"k\" channel=\"1\" note=\"60\" action=\"11\" arg=\"2000\"/>",
      false },
    { "note: kind 13", "NOTEMAP", "<NOTE source=\"k\" channel=\"1\" note=\"60\" action=\"13\" arg=\"-1\"/>", false },
    { "note: duplicate by prefix case", "NOTEMAP",
      "<NOTE source=\"midi:k\" channel=\"1\" note=\"60\" action=\"4\"/><NOTE source=\"MIDI:k\" channel=\"1\" note=\"60\" action=\"5\"/>",
      false },
    { "note: duplicate by missing prefix", "NOTEMAP",
      "<NOTE source=\"k\" channel=\"1\" note=\"60\" action=\"4\"/><NOTE source=\"midi:k\" channel=\"01\" note=\"60\" action=\"5\"/>",
      false },
    { "note: foreign child", "NOTEMAP", "<MAP source=\"k\" channel=\"1\" cc=\"7\" slot=\"-1\"/>", false },
    { "cc: isNote true", "MIDIMAP", "<MAP source=\"k\" channel=\"1\" cc=\"7\" isNote=\"true\" slot=\"-1\"/>", false },
    { "cc: isNote 01", "MIDIMAP", "<MAP source=\"k\" channel=\"1\" cc=\"7\" isNote=\"01\" slot=\"-1\"/>", false },
    { "cc: CC 64 as parameter", "MIDIMAP", "<MAP source=\"k\" channel=\"1\" cc=\"64\" isNote=\"0\" slot=\"-1\"/>",
      false },
    { "cc: note 64 as parameter", "MIDIMAP", "<MAP source=\"k\" channel=\"1\" cc=\"64\" isNote=\"1\" slot=\"-1\"/>",
      true },
    { "cc: action on CC 0", "MIDIMAP", "<CCACAO source=\"k\" channel=\"1\" cc=\"0\" action=\"4\"/>", false },
    { "cc: action on CC 6", "MIDIMAP", "<CCACAO source=\"k\" channel=\"1\" cc=\"6\" action=\"4\"/>", false },
    { "cc: action on CC 32", "MIDIMAP", "<CCACAO source=\"k\" channel=\"1\" cc=\"32\" action=\"4\"/>", false },
    { "cc: action on CC 38", "MIDIMAP", "<CCACAO source=\"k\" channel=\"1\" cc=\"38\" action=\"4\"/>", false },
    { "cc: action on CC 96", "MIDIMAP", "<CCACAO source=\"k\" channel=\"1\" cc=\"96\" action=\"4\"/>", false },
    { "cc: action on CC 101", "MIDIMAP", "<CCACAO source=\"k\" channel=\"1\" cc=\"101\" action=\"4\"/>", false },
    { "cc: action on CC 120", "MIDIMAP", "<CCACAO source=\"k\" channel=\"1\" cc=\"120\" action=\"4\"/>", false },
    { "cc: action on CC 127", "MIDIMAP", "<CCACAO source=\"k\" channel=\"1\" cc=\"127\" action=\"4\"/>", false },
    { "cc: action on CC 64", "MIDIMAP", "<CCACAO source=\"k\" channel=\"1\" cc=\"64\" action=\"9\" modo=\"1\"/>",
      true },
    { "cc: action mode 2", "MIDIMAP", "<CCACAO source=\"k\" channel=\"1\" cc=\"64\" action=\"9\" modo=\"2\"/>", false },
    { "cc: route and action on one CC", "MIDIMAP",
      "<MAP source=\"k\" channel=\"1\" cc=\"20\" slot=\"-1\"/><CCACAO source=\"k\" channel=\"1\" cc=\"20\" action=\"4\"/>",
      false },
    { "cc: note route and action on one number", "MIDIMAP",
      "<MAP source=\"k\" channel=\"1\" cc=\"20\" isNote=\"1\" slot=\"-1\"/><CCACAO source=\"k\" channel=\"1\" cc=\"20\" action=\"4\"/>",
      true },
    { "cc: transpose name without id", "MIDIMAP",
      "<MAP source=\"k\" channel=\"1\" cc=\"20\" slot=\"2\" name=\"Transposi\xc3\xa7\xc3\xa3o\"/>", false },
    { "cc: transpose name with id", "MIDIMAP",
      "<MAP source=\"k\" channel=\"1\" cc=\"20\" slot=\"2\" id=\"transp2\" name=\"Transposi\xc3\xa7\xc3\xa3o\"/>",
      true },
    { "cc: TRANSPOSE in capitals", "MIDIMAP",
      "<MAP source=\"k\" channel=\"1\" cc=\"20\" slot=\"-1\" name=\"Key TRANSPOSE\"/>", false },
    { "cc: master without id or name", "MIDIMAP", "<MAP source=\"k\" channel=\"1\" cc=\"20\" slot=\"-1\"/>", true },
    { "cc: slot without id or name", "MIDIMAP", "<MAP source=\"k\" channel=\"1\" cc=\"20\" slot=\"1\"/>", false },
    { "cc: slot -1 with insert 3", "MIDIMAP", "<MAP source=\"k\" channel=\"1\" cc=\"20\" slot=\"-1\" insert=\"3\"/>",
      false },
    { "cc: slot 1 insert 57", "MIDIMAP",
      "<MAP source=\"k\" channel=\"1\" cc=\"20\" slot=\"1\" insert=\"57\" id=\"x\"/>", true },
    { "cc: slot 1 insert 58", "MIDIMAP",
      "<MAP source=\"k\" channel=\"1\" cc=\"20\" slot=\"1\" insert=\"58\" id=\"x\"/>", false },
    { "cc: slot -2", "MIDIMAP", "<MAP source=\"k\" channel=\"1\" cc=\"20\" slot=\"-2\" id=\"x\"/>", false },
    { "cc: slot 4", "MIDIMAP", "<MAP source=\"k\" channel=\"1\" cc=\"20\" slot=\"4\" id=\"x\"/>", false },
    { "cc: pad synth slot", "MIDIMAP", "<MAP source=\"k\" channel=\"1\" cc=\"20\" slot=\"-4\" id=\"padMasterDb\"/>",
      true },
    { "cc: missing slot", "MIDIMAP", "<MAP source=\"k\" channel=\"1\" cc=\"20\" id=\"x\"/>", false },
    { "cc: param in hex", "MIDIMAP", "<MAP source=\"k\" channel=\"1\" cc=\"20\" slot=\"-1\" param=\"0x10\"/>", false },
};

class EntryRules : public testing::TestWithParam<EntryCase>
{};

// Validation is all or nothing: a single bad entry makes the file unusable, so a caller never gets
// a map with silent gaps from a document that passed.
TEST_P(EntryRules, DecideWhetherTheWholeFileIsUsable)
{
    const auto& c = GetParam();
    const juce::String rootTag(c.root);
    const bool notes = rootTag == "NOTEMAP";
    auto root = juce::parseXML("<" + rootTag + ">" + juce::String::fromUTF8(c.children) + "</" + rootTag + ">");
    // Stops on malformed XML in the table, which would otherwise be dereferenced as a null root.
    ASSERT_NE(root, nullptr) << c.what;
    const juce::String entry = notes ? "NOTE" : "MAP";
    // A note map has one kind of child, so its alternative tag is empty; that must not let other
    // children in, as the foreign child row checks.
    const juce::String alt = notes ? "" : "CCACAO";
    // These roots carry no integrity attributes, so the lenient check judges them as legacy files,
    // by their children alone.
    EXPECT_EQ(validateMapRoot(*root, rootTag, entry, alt), c.valid) << c.what;
    // The same children with the integrity attributes pass the strict check alike.
    setMapRootHeader(*root, {});
    // The count is taken from the actual children, so the header always agrees with them and a
    // refusal can only come from the entry rules.
    setMapRootCounts(*root, root->getNumChildElements());
    EXPECT_EQ(validateMapRootStrict(*root, rootTag, entry, alt), c.valid) << c.what;
}

INSTANTIATE_TEST_SUITE_P(MapFiles, EntryRules, testing::ValuesIn(entryCases));

TEST(RootRules, IntegrityAttributesMustAgreeWithTheChildren)
{
    const char* child = "<NOTE source=\"k\" channel=\"1\" note=\"60\" action=\"4\"/>";
    // Builds a root from raw attribute text, so that a test can declare a count or flag that the
    // children contradict.
    auto doc = [&](const char* attributes, bool withChild) {
        return juce::parseXML(juce::String("<NOTEMAP ") + attributes + ">" + (withChild ? child : "") + "</NOTEMAP>");
    };
    EXPECT_TRUE(validateMapRootStrict(*doc("schema=\"1\" complete=\"1\" entryCount=\"1\" explicitEmpty=\"0\"", true),
                                      "NOTEMAP", "NOTE", {}));
    // Two entries declared and one present: the sign of a file that lost part of its content.
    EXPECT_FALSE(validateMapRootStrict(*doc("schema=\"1\" complete=\"1\" entryCount=\"2\" explicitEmpty=\"0\"", true),
                                       "NOTEMAP", "NOTE", {}));
    EXPECT_FALSE(validateMapRootStrict(*doc("schema=\"1\" complete=\"0\" entryCount=\"1\" explicitEmpty=\"0\"", true),
                                       "NOTEMAP", "NOTE", {}));
    // The count of 0 is correct here, but an empty map must also say explicitEmpty="1"; without it
    // the emptiness is not accepted as intended.
    EXPECT_FALSE(validateMapRootStrict(*doc("schema=\"1\" complete=\"1\" entryCount=\"0\" explicitEmpty=\"0\"", false),
                                       "NOTEMAP", "NOTE", {}));
    EXPECT_FALSE(validateMapRootStrict(*doc("schema=\"2\" complete=\"1\" entryCount=\"1\" explicitEmpty=\"0\"", true),
                                       "NOTEMAP", "NOTE", {}));
    EXPECT_FALSE(validateMapRootStrict(*doc("complete=\"1\" entryCount=\"1\" explicitEmpty=\"0\"", true), "NOTEMAP",
                                       "NOTE", {}));
    // The lenient check: a legacy root with a child passes, one integrity
    // attribute makes the strict rule apply.
    EXPECT_TRUE(validateMapRoot(*doc("", true), "NOTEMAP", "NOTE", {}));
    // The schema attribute alone does not switch on the strict rule, unlike entryCount below.
    EXPECT_TRUE(validateMapRoot(*doc("schema=\"1\"", true), "NOTEMAP", "NOTE", {}));
    // The schema value is not trimmed before it is compared, so a leading space is enough to
    // refuse the root.
    EXPECT_FALSE(validateMapRoot(*doc("schema=\" 1\"", true), "NOTEMAP", "NOTE", {}));
    // The count is right, but its presence demands the full set of attributes, and the others are
    // missing.
    EXPECT_FALSE(validateMapRoot(*doc("entryCount=\"1\"", true), "NOTEMAP", "NOTE", {}));
    EXPECT_FALSE(validateMapRoot(*doc("", true), "MIDIMAP", "NOTE", {}));
    // An empty tag matches no child, so passing two empty tags refuses any root that has one.
    EXPECT_FALSE(mapChildrenTagged(*doc("", true), {}, {}));
}

TEST(PairFiles, ANoteBoundInBothFilesIsFound)
{
    // The prefix differs in case here and is absent in the note file, so a match needs both
    // sources normalised first.
    auto cc =
        juce::parseXML("<MIDIMAP><MAP source=\"MIDI:k\" channel=\"2\" cc=\"60\" isNote=\"1\" slot=\"-1\"/></MIDIMAP>");
    auto notes = juce::parseXML("<NOTEMAP><NOTE source=\"k\" channel=\"2\" note=\"60\" action=\"4\"/></NOTEMAP>");
    auto other = juce::parseXML("<NOTEMAP><NOTE source=\"k\" channel=\"3\" note=\"60\" action=\"4\"/></NOTEMAP>");
    auto ccRoute =
        juce::parseXML("<MIDIMAP><MAP source=\"k\" channel=\"2\" cc=\"60\" isNote=\"0\" slot=\"-1\"/></MIDIMAP>");
    EXPECT_TRUE(pairFilesShareNote(*cc, *notes));
    EXPECT_FALSE(pairFilesShareNote(*cc, *other));
    // Same source, channel and number, but isNote="0" makes it controller 60, which cannot clash
    // with note 60.
    EXPECT_FALSE(pairFilesShareNote(*ccRoute, *notes));
}
} // namespace

TEST(NoteMapFile, ReaderDropsPanelCommandsTheirControlCannotTake)
{
    tavreltest::TempDir dir;
    std::map<MidiRouteKey, MidiAction> map;
    // Kind 11 takes the form of the command from its argument: 57 is dropped here, while 2057
    // survives the round trip test above.
    map[persisttest::routeKey("midi:kbd", 1, 40)] = MidiAction::make(11, 1004); // labelled button form
    map[persisttest::routeKey("midi:kbd", 1, 41)] = MidiAction::make(11, 1007); // no label
    map[persisttest::routeKey("midi:kbd", 1, 42)] = MidiAction::make(11, 2005); // a knob has no steps
    map[persisttest::routeKey("midi:kbd", 1, 43)] = MidiAction::make(11, 57);   // a step dial is not pressed
    const auto f = dir / NoteMapFile::fileName;
    ASSERT_TRUE(writeTextDurably(f, mapXmlToText(*NoteMapFile::toXml(map, "tx", nullptr))));
    const auto root = readBack(f);
    ASSERT_NE(root, nullptr);
    std::map<MidiRouteKey, MidiAction> back;
    // The predicate is null, so these drops do not depend on it; they come from the argument not
    // fitting its control.
    NoteMapFile::readEntries(*root, back, nullptr);
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(back.begin()->first.number, 40);
    EXPECT_EQ(back.begin()->second, MidiAction::make(11, 1004));
}
