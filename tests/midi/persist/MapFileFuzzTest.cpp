// The bounded libFuzzer run of both map file readers (fuzz/midi), from the
// corpus its last long run kept and seeds made here: valid maps of both kinds,
// a legacy root and damaged files.
#include "PersistTestSupport.h"

#include "support/BoundedFuzzRun.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

namespace
{
// Each corpus file is one reader character followed by map text. The finished folder goes to the
// runner together with the kept corpus and the dictionary, and the test asserts nothing itself, so
// a failure has to come out of the run call.
TEST(MapFileFuzz, ReadersSurviveABoundedFuzzRun)
{
    tavreltest::TempDir corpus;
    // The even digits below go with NOTEMAP text and the odd ones with MIDIMAP text, so a new seed
    // should keep that pairing. Decoding as UTF-8 keeps the escaped accented letters intact when
    // the seed is written.
    const auto seed = [&](const char* name, char reader, const char* text) {
        corpus.file().getChildFile(name).replaceWithText(juce::String::charToString(reader)
                                                         + juce::String::fromUTF8(text));
    };
    seed(
        "notes", '0',
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <NOTEMAP schema=\"1\" complete=\"1\" transactionId=\"0123456789abcdef0123456789abcdef\" "
        "entryCount=\"3\" explicitEmpty=\"0\"><NOTE source=\"midi:k\" channel=\"1\" note=\"60\" action=\"1\" arg=\"3\" sourceName=\"Teclado\"/>"
        "<NOTE source=\"tavreldaw:v\" channel=\"16\" note=\"0\" action=\"11\" arg=\"2005\" sourceName=\"\"/>"
        "<NOTE source=\"midi:k\" channel=\"2\" note=\"127\" action=\"12\" arg=\"201\" sourceName=\"\"/></NOTEMAP>");
    seed("notes-legacy", '2', "<NOTEMAP><NOTE source=\"k\" channel=\"1\" note=\"1\" action=\"2\"/></NOTEMAP>");
    seed("notes-empty", '4', "<NOTEMAP schema=\"1\" complete=\"1\" entryCount=\"0\" explicitEmpty=\"1\"/>");
    seed(
        "cc", '1',
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <MIDIMAP schema=\"1\" complete=\"1\" entryCount=\"3\" explicitEmpty=\"0\">"
        "<MAP source=\"midi:k\" channel=\"1\" cc=\"7\" isNote=\"0\" slot=\"-1\" param=\"0\" insert=\"-1\" name=\"Master\" id=\"g\" "
        "pluginId=\"Synth-1A2B-FF00\" sourceName=\"\"/><MAP source=\"midi:k\" channel=\"1\" cc=\"60\" isNote=\"1\" slot=\"2\" "
        "param=\"3\" insert=\"57\" name=\"Transposi\xc3\xa7\xc3\xa3o\" id=\"t2\" sourceName=\"\"/>"
        "<CCACAO source=\"midi:k\" channel=\"1\" cc=\"64\" action=\"9\" arg=\"-1\" modo=\"1\" sourceName=\"\"/></MIDIMAP>");
    // The comment holds something that looks like a tag, and the CDATA section sits beside a
    // normal entry.
    seed("cc-comment", '3',
         "<MIDIMAP><!-- <x> --><MAP source=\"k\" channel=\"1\" cc=\"7\" slot=\"-1\"/><![CDATA[ ]]></MIDIMAP>");
    seed("cc-truncated", '5',
         "<MIDIMAP schema=\"1\" complete=\"1\" entryCount=\"1\" explicitEmpty=\"0\"><MAP source=\"midi:k\"");
    // The channel does not fit in 32 bits, which exercises number parsing rather than the range
    // check alone.
    seed("notes-huge", '6', "<NOTEMAP><NOTE source=\"k\" channel=\"99999999999\" note=\"1\" action=\"4\"/></NOTEMAP>");
    // 30,000 nested elements (about 90 KB): the run's size limit keeps it whole.
    corpus.file().getChildFile("cc-deep").replaceWithText("1<MIDIMAP schema=\"1\">"
                                                          + juce::String::repeatedString("<a>", 30000));

    tavreltest::BoundedFuzzRun run;
    run.fuzzer = "midi/map_file_fuzzer";
    run.keptCorpus = "fuzz/midi/corpus";
    run.dictionary = "fuzz/midi/map.dict";
    run.failureMark = "map fuzzer:";
    run.seconds = 30;
    // 131072 bytes leaves room for the deep seed: 21 bytes of prefix plus 30,000 times 3 gives
    // 90,021. A limit below that would cut its nesting short.
    run.maxLen = 131072;
    run.run(corpus.file());
}
} // namespace
