// The bytes the engine saves are what users' song files and the host's chain file
// hold, so a change inside the engine must not change them. Each state of the
// state reader's seed corpus is restored into a fresh engine and saved; the saved
// text must equal the one recorded under data/saved/ when these files were made,
// byte for byte, except the library folder (it lies in the test's own home and is
// recorded as "@LIBRARY_ROOT@").
// Set TAVREL_RECORD_SAVED_STATES=1 to write the records again (only on purpose,
// after a deliberate change to the saved format).
#include "StateTestSupport.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace
{
struct CorpusState
{
    const char* file;
};

void PrintTo(const CorpusState& s, std::ostream* os) { *os << s.file; }

class SavedBytes : public ::testing::TestWithParam<CorpusState>
{
};

// The corpus file's first byte says how the rest is used: '1' XML text to wrap in
// the binary envelope, '0' a saved block as it stands.
// The XML text of a saved block, with the engine's library folder replaced by a
// placeholder. The envelope around it must be the framework's: magic, length, text, 0.
juce::MemoryBlock savedText(const juce::MemoryBlock& block, const juce::String& libraryRoot)
{
    juce::MemoryInputStream in(block, false);
    EXPECT_EQ(in.readInt(), 0x21324356);
    const int length = in.readInt();
    EXPECT_EQ((size_t) length + 9, block.getSize());
    const auto text = juce::String::fromUTF8(static_cast<const char*>(block.getData()) + 8, juce::jmax(0, length))
                          .replace("\"" + libraryRoot + "\"", "\"@LIBRARY_ROOT@\"");
    return { text.toRawUTF8(), text.getNumBytesAsUTF8() };
}

juce::MemoryBlock restoreAndSave(const juce::File& input)
{
    juce::MemoryBlock content;
    EXPECT_TRUE(input.loadFileAsData(content)) << input.getFullPathName();
    const auto* bytes = static_cast<const char*>(content.getData());
    TimbresProcessor engine;
    if (content.getSize() > 0 && bytes[0] == '1')
        statetest::restoreText(engine, juce::String::fromUTF8(bytes + 1, (int) content.getSize() - 1));
    else
        engine.setStateInformation(bytes + 1, (int) content.getSize() - 1);
    statetest::pumpUntil([] { return false; }, 50);
    return savedText(statetest::save(engine), engine.soundList().getLibraryRoot().getFullPathName());
}

TEST_P(SavedBytes, EqualTheRecordedSave)
{
    const auto root = tavreltest::sourceRoot();
    const auto input = root.getChildFile("fuzz/state/corpus").getChildFile(GetParam().file);
    const auto record = root.getChildFile("tests/engine/state/data/saved").getChildFile(juce::String(GetParam().file) + ".saved");
    const auto saved = restoreAndSave(input);
    ASSERT_GT(saved.getSize(), 0u);

    if (const char* r = std::getenv("TAVREL_RECORD_SAVED_STATES"); r != nullptr && juce::String(r) == "1")
    {
        ASSERT_TRUE(record.replaceWithData(saved.getData(), saved.getSize()));
    }

    juce::MemoryBlock expected;
    ASSERT_TRUE(record.loadFileAsData(expected)) << record.getFullPathName();
    EXPECT_TRUE(saved == expected) << "saved:\n" << saved.toString() << "\nrecorded:\n" << expected.toString();
}

INSTANTIATE_TEST_SUITE_P(Corpus, SavedBytes,
                         ::testing::Values(CorpusState { "full.txt" }, CorpusState { "clamps.txt" },
                                           CorpusState { "legacy.txt" }, CorpusState { "session-mixed-content.txt" },
                                           CorpusState { "session-damaged.txt" }, CorpusState { "raw-envelope.bin" }),
                         [](const auto& info) {
                             return juce::String(info.param.file)
                                 .upToFirstOccurrenceOf(".", false, false)
                                 .replaceCharacter('-', '_')
                                 .toStdString();
                         });
} // namespace
