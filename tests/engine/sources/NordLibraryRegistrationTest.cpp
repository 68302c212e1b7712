/*
 * Checks which folders and files around a stage-keyboard sound join the library index, and when
 * the engine reads them. The name and neighbour tests call NordLibraryRegistration directly on
 * small temporary trees, where file contents play no part. The last test runs a whole
 * TimbresProcessor: it writes real piano files, points the engine at temporary folders through
 * environment variables, then looks up identifiers before and after each indexing call. Its steps
 * build on each other, since one resolver gathers entries throughout.
 */
#include "../../nord/engine/NpnoTestWriter.h"

#include "engine/TimbresProcessor.h"
#include "engine/sources/NordLibraryRegistration.h"
#include "nord/engine/NordNpnoPianoBank.h"

#include "support/TestEnv.h"

#include <gtest/gtest.h>

namespace
{
// Returns void because ASSERT_TRUE needs it; a failed write ends only this helper, and the calling
// test carries on.
void writeRegistrationPiano(const juce::File& file, std::uint32_t identifier)
{
    nordtest::PianoFile f;
    f.identifier = identifier;
    f.storedName = file.getFileNameWithoutExtension().toStdString();
    nordtest::PianoStroke s;
    // Two different sawtooth-like patterns of 400 samples, the first within -100..99 and the
    // second within -90..89; i = 16 gives 208 % 200 - 100 = -92 in the first.
    for (int i = 0; i < 400; ++i)
        s.samples[0].push_back((i * 13) % 200 - 100), s.samples[1].push_back((i * 7) % 180 - 90);
    f.strokes.push_back(s);
    const auto bytes = f.bytes();
    // replaceWithData does not make missing parent folders, so they come first.
    file.getParentDirectory().createDirectory();
    ASSERT_TRUE(file.replaceWithData(bytes.data(), bytes.size()));
}

bool registrationTouch(const juce::File& file)
{
    file.getParentDirectory().createDirectory();
    return file.replaceWithText("x");
}
} // namespace

TEST(NordLibraryRegistration, BankFolderNames)
{
    struct Case
    {
        const char* name;
        bool bank;
    };
    for (const auto& c : { Case { "Bank A", true }, Case { " bank h ", true }, Case { "BANK c", true }, Case { "Bank I", false },
                           Case { "Bank AB", false }, Case { "Banks", false }, Case { "Bank_A", false } })
        EXPECT_EQ(NordLibraryRegistration::isNordBankFolderName(c.name), c.bank) << c.name;
}

// From a program in a bank folder: the bundle and sound files beside the bank
// folder and its sibling content folders, folders first; other files and
// folders are left out.
TEST(NordLibraryRegistration, FilesAroundABankFolder)
{
    tavreltest::TempDir dir;
    const auto lib = dir / "Backup";
    ASSERT_TRUE(registrationTouch(lib.getChildFile("Bank A/Organ 1.ns4p")));
    ASSERT_TRUE(registrationTouch(lib.getChildFile("Grand.npno")));
    ASSERT_TRUE(registrationTouch(lib.getChildFile("Set.ns4b")));
    ASSERT_TRUE(registrationTouch(lib.getChildFile("readme.txt")));
    ASSERT_TRUE(lib.getChildFile("Samp Lib").createDirectory());
    ASSERT_TRUE(lib.getChildFile("Misc").createDirectory());

    const auto around = NordLibraryRegistration::collectNordFilesAround(lib.getChildFile("Bank A/Organ 1.ns4p"));
    juce::StringArray names;
    for (const auto& f : around)
        names.add(f.getRelativePathFrom(lib));
    names.sort(false); // files come after folders either way; sort the files among themselves
    // With the three entries checked below, a count of 3 also rules out readme.txt, Misc and Bank
    // A itself.
    EXPECT_EQ(around.size(), 3);
    // The EXPECT above does not stop the test, so this guards the access to around[0].
    ASSERT_GE(around.size(), 1);
    EXPECT_EQ(around[0], lib.getChildFile("Samp Lib")) << "folders first";
    EXPECT_TRUE(names.contains("Grand.npno"));
    EXPECT_TRUE(names.contains("Set.ns4b"));
    EXPECT_TRUE(NordLibraryRegistration::collectNordFilesAround(lib.getChildFile("Misc")).isEmpty())
        << "a folder that is neither a content nor a bank folder";
    EXPECT_TRUE(NordLibraryRegistration::collectNordFilesAround(juce::File()).isEmpty());
}

// The engine's index holds the user's stage-keyboard folder (four levels deep)
// and a folder handed over later, with the files around it; a program's piano
// then loads through it as a playable bank.
TEST(NordLibraryRegistration, EngineIndexesTheLibraryFolders)
{
    tavreltest::TempDir data, home, other;
    // Set before the engine is built, and destroyed after it because locals go in reverse order.
    tavreltest::ScopedEnv dataEnv { "TAVRELDAW_QA_DATA_DIR", data.file().getFullPathName() };
    tavreltest::ScopedEnv settingsEnv { "TAVRELDAW_QA_SETTINGS_DIR", (data / "settings").getFullPathName() };
    tavreltest::ScopedEnv homeEnv { "HOME", home.file().getFullPathName() };
    const auto nord = data / "Nord";
    // Each file has its own identifier, so a lookup tells exactly which file was indexed.
    writeRegistrationPiano(nord.getChildFile("Piano/Near Grand.npno"), 0xA001);
    writeRegistrationPiano(nord.getChildFile("a/b/c/d/Deep Grand.npno"), 0xA002);
    writeRegistrationPiano(nord.getChildFile("a/b/c/d/e/Too Deep.npno"), 0xA003);
    writeRegistrationPiano((other / "Stage/Bank B/Later Grand.npno"), 0xA004);
    writeRegistrationPiano((other / "Stage/Beside.npno"), 0xA005);

    auto engine = std::make_unique<TimbresProcessor>();
    // Fetched once and kept: the later lookups pass only if indexing fills this same object.
    const auto resolver = engine->nordLibrary().getNordLibraryResolver();
    ASSERT_NE(resolver, nullptr);
    EXPECT_FALSE(engine->nordLibrary().isInitialised());
    EXPECT_FALSE(resolver->findPianoEntry(0xA001, -1).has_value()) << "nothing is read before the first need";

    // An empty path adds no extra folder, so 0xA004 under the other root stays unknown.
    engine->nordLibrary().ensureNordFirmwareWaves({});
    EXPECT_TRUE(engine->nordLibrary().isInitialised());
    EXPECT_TRUE(resolver->findPianoEntry(0xA001, -1).has_value());
    EXPECT_TRUE(resolver->findPianoEntry(0xA002, -1).has_value());
    EXPECT_FALSE(resolver->findPianoEntry(0xA003, -1).has_value()) << "five levels down";
    EXPECT_FALSE(resolver->findPianoEntry(0xA004, -1).has_value());

    engine->nordLibrary().ensureNordFirmwareWaves(other / "Stage/Bank B");
    EXPECT_TRUE(resolver->findPianoEntry(0xA004, -1).has_value());
    EXPECT_TRUE(resolver->findPianoEntry(0xA005, -1).has_value()) << "beside the bank folder";
    const auto before = resolver->size();
    engine->nordLibrary().ensureNordFirmwareWaves(other / "Stage/Bank B");
    EXPECT_EQ(resolver->size(), before) << "unchanged files are not indexed twice";

    // Goes beyond the index lookup: the bank must come back with samples.
    const auto bank = tavreldaw::nord::loadProgramPianoBank(*resolver, 0xA002, -1);
    ASSERT_NE(bank, nullptr);
    EXPECT_TRUE(bank->hasSamples());
}
