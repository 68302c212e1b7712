/*
 * Small banks built in memory are written to a temporary folder, loaded at a chosen rate and voice
 * limit, played, and judged by the state of the voice pool, the rendered samples, the log lines
 * and the saved XML. The same banks then go through the layers around an instance: the channel
 * loader, the state entry that stores a path and a preset, the import into the SoundFont folder,
 * and the channel slots. Many checks address voices by their index in the pool, so they depend on
 * the order of the notes and on when a render lets a voice end. Log checks need a LogCapture alive
 * before the call that logs.
 */
#include "support/AllocationProbe.h"
#include "Sf2Builder.h"
#include "support/TestEnv.h"
#include "engine/sf2/SoundFontChannelLoader.h"
#include "engine/sf2/SoundFontImport.h"
#include "engine/sf2/SoundFontInstance.h"
#include "engine/sf2/SoundFontStateEntry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

using namespace tavrelsf2;
using namespace sf2test;
using tavreltest::AllocationProbe;

namespace
{
juce::File writeBank(const juce::File& f, const std::vector<uint8_t>& bytes)
{
    f.replaceWithData(bytes.data(), bytes.size());
    return f;
}

// Captures log lines for the lifetime of the object.
struct LogCapture : juce::Logger
{
    // The member initialiser of `previous` runs before the constructor body, so it still sees the
    // logger that was current earlier; setting `this` first would make the destructor restore a
    // dead object. Captures in nested scopes unwind in reverse order and each puts back the one
    // before it.
    juce::StringArray lines;
    juce::Logger* previous = juce::Logger::getCurrentLogger();
    LogCapture() { juce::Logger::setCurrentLogger(this); }
    ~LogCapture() override { juce::Logger::setCurrentLogger(previous); }
    void logMessage(const juce::String& m) override { lines.add(m); }
};

// The sine preset stays at index 0 and a second one follows at index 1. Its empty name is what
// makes the "Preset 2" fallback show, and having two presets lets a test see a real program
// change.
Bank twoPresetBank()
{
    auto b = sineBank();
    b.presets.push_back({ "", 1, 0, { Zone { { amount(51, 12), amount(41, 0) } } } });
    return b;
}
} // namespace

TEST(SoundFontInstance, LoadsNamesPresetsAndSizesThePool)
{
    tavreltest::TempDir dir;
    auto file = writeBank(dir / "two.sf2", twoPresetBank().build());
    struct Case
    {
        int limit, expectedPool;
    };
    // A limit of 8 is raised to 16 voices and 1000 is cut to 256, while 40 and 256 pass unchanged.
    for (auto c : { Case { 8, 16 }, Case { 1000, 256 }, Case { 256, 256 }, Case { 40, 40 } })
    {
        auto inst = SoundFontInstance::loadFromFile(file, 48000.0, c.limit);
        ASSERT_NE(inst, nullptr);
        EXPECT_EQ(inst->getSynth().voiceCount(), c.expectedPool) << c.limit;
        EXPECT_EQ(inst->getCurrentPreset(), 0);
        ASSERT_EQ(inst->getPresetNames().size(), 2);
        EXPECT_EQ(inst->getPresetNames()[0], "Sine");
        EXPECT_EQ(inst->getPresetNames()[1], "Preset 2"); // empty name, counted from 1
        EXPECT_EQ(inst->getRegionCount(0), 1);
        // With two presets the valid indices are 0 and 1, so 2 is the first one out of range and
        // answers -1 rather than 0.
        EXPECT_EQ(inst->getRegionCount(2), -1);
        EXPECT_EQ(inst->getPath(), file.getFullPathName());
        EXPECT_DOUBLE_EQ(inst->getSampleRate(), 48000.0);
        EXPECT_TRUE(inst->isIdle());
    }
    // Both refusals come back as a null instance: a rate of zero, even with a good file, and a
    // path with no file behind it.
    EXPECT_EQ(SoundFontInstance::loadFromFile(file, 0.0, 256), nullptr);
    EXPECT_EQ(SoundFontInstance::loadFromFile(dir / "missing.sf2", 48000.0, 256), nullptr);
}

TEST(SoundFontInstance, RenderAddsIntoBuffersInChunks)
{
    tavreltest::TempDir dir;
    auto file = writeBank(dir / "sine.sf2", sineBank().build());
    auto a = SoundFontInstance::loadFromFile(file, 48000.0, 256);
    auto b = SoundFontInstance::loadFromFile(file, 48000.0, 256);
    a->noteOn(69, 1.0f);
    b->noteOn(69, 1.0f);
    // 10000 samples in one call (chunks of 4096, 4096, 1808) equal three
    // calls of those sizes, and both add onto what the buffers hold.
    std::vector<float> l1(10000, 0.25f), r1(10000, 0.25f), l2(10000, 0.25f), r2(10000, 0.25f);
    a->render(l1.data(), r1.data(), 10000);
    b->render(l2.data(), r2.data(), 4096);
    b->render(l2.data() + 4096, r2.data() + 4096, 4096);
    b->render(l2.data() + 8192, r2.data() + 8192, 1808);
    for (size_t i = 0; i < l1.size(); ++i)
    {
        ASSERT_FLOAT_EQ(l1[i], l2[i]) << i;
        ASSERT_FLOAT_EQ(r1[i], r2[i]) << i;
    }
    // Taking away the 0.25 the buffer started with leaves the note alone. A sum above 100 over
    // 10000 samples is a mean square above 0.01, so two silent renders cannot pass for equal ones.
    double energy = 0;
    for (float x : l1)
        energy += (x - 0.25) * (x - 0.25);
    EXPECT_GT(energy, 100.0);
    EXPECT_FALSE(a->isIdle());
}

TEST(SoundFontInstance, ProgramChangeReleasesOnlyWhenThePresetChanges)
{
    tavreltest::TempDir dir;
    auto inst = SoundFontInstance::loadFromFile(writeBank(dir / "two.sf2", twoPresetBank().build()), 48000.0, 256);
    std::vector<float> l(512), r(512);
    inst->noteOn(69, 1.0f);
    inst->programChange(0); // the preset already playing
    inst->render(l.data(), r.data(), 512);
    // The comparison relies on the order of the segment values: whatever comes before `release`
    // counts as still sounding.
    EXPECT_LT(inst->getSynth().voicePool()[0].volEnv.segment, SoundFontEnvelope::release);
    inst->programChange(7); // out of range: ignored
    EXPECT_EQ(inst->getCurrentPreset(), 0);
    inst->programChange(1);
    EXPECT_EQ(inst->getCurrentPreset(), 1);
    // No render is needed in between: the program change itself moves the voice of the old preset
    // into its release.
    EXPECT_EQ(inst->getSynth().voicePool()[0].volEnv.segment, SoundFontEnvelope::release);
    inst->noteOn(69, 1.0f);
    // Voice 0 is still fading and keeps its place, so the new note lands in slot 1 and carries the
    // new preset.
    EXPECT_EQ(inst->getSynth().voicePool()[1].presetIndex, 1);
}

TEST(SoundFontInstance, OperationsFollowTheirRules)
{
    tavreltest::TempDir dir;
    auto inst = SoundFontInstance::loadFromFile(writeBank(dir / "s.sf2", sineBank(440, 44000, 69, { amount(38, 1200) }).build()),
                                                48000.0, 256);
    // A reference, not a copy, so later checks see the live voices. Nothing is rendered before
    // allSoundOff, so the released note 60 still occupies slot 0 when note 62 starts in slot 1.
    const auto& pool = inst->getSynth().voicePool();
    inst->noteOn(128, 1.0f); // ignored
    inst->noteOn(60, 7.0f);  // velocity clamped to 1
    EXPECT_EQ(inst->getSynth().activeVoiceCount(), 1);
    inst->noteOn(60, 0.0f); // acts as a note-off
    EXPECT_EQ(pool[0].volEnv.segment, SoundFontEnvelope::release);

    inst->setSustain(true);
    inst->noteOn(62, 1.0f);
    inst->noteOff(62);
    // With the pedal down a note-off marks the voice as held instead of releasing it.
    EXPECT_TRUE(pool[1].pedalHeld);
    inst->allSoundOff(); // 10 ms fades and the pedal comes up
    // 10 ms at 48000 Hz is 480 samples, with one sample allowed for rounding. The render of 1024
    // samples below outlasts both fades, so the instance must be idle and the next note takes slot
    // 0 again.
    EXPECT_NEAR(pool[0].volEnv.samplesLeft, 480, 1);
    EXPECT_NEAR(pool[1].volEnv.samplesLeft, 480, 1);
    std::vector<float> l(1024), r(1024);
    inst->render(l.data(), r.data(), 1024);
    EXPECT_TRUE(inst->isIdle());

    inst->noteOn(64, 1.0f);
    inst->setSustain(true);
    inst->allNotesOff(); // the pedal is ignored
    EXPECT_EQ(pool[0].volEnv.segment, SoundFontEnvelope::release);

    // The wheel is a 14-bit value: anything outside 0 to 16383 is brought to the nearer end, so
    // 99999 gives 16383 and -5 gives 0.
    inst->pitchBend(99999);
    EXPECT_EQ(inst->getSynth().channelGetPitchWheel(0), 16383);
    inst->pitchBend(-5);
    EXPECT_EQ(inst->getSynth().channelGetPitchWheel(0), 0);
}

TEST(SoundFontInstance, DeclaredSizeBeyondTheFileIsRefused)
{
    tavreltest::TempDir dir;
    auto bytes = sineBank().build();
    // A RIFF size field sits at byte 4 and counts what follows it, hence the file length less 8.
    // The loader tolerates a declared size up to 4096 bytes beyond the real one: 4096 loads, 4097
    // does not.
    const uint32_t real = static_cast<uint32_t>(bytes.size() - 8);
    for (uint32_t extra : { 4096u, 4097u, 100000u })
    {
        auto forged = bytes;
        const uint32_t declared = real + extra;
        std::memcpy(forged.data() + 4, &declared, 4);
        auto inst = SoundFontInstance::loadFromFile(writeBank(dir / "forged.sf2", forged), 48000.0, 256);
        EXPECT_EQ(inst != nullptr, extra <= 4096) << extra;
    }
}

TEST(SoundFontChannelLoader, HugeFileIsRefusedWithTheCeilingMessageBeforeAnyRead)
{
    tavreltest::TempDir dir;
    auto file = dir / "huge.sf2";
    {
        // The inner scope closes the stream, which flushes the buffered byte; until then the file
        // would not have its full length of 600,000,001 bytes for getSize to report.
        juce::FileOutputStream out(file);
        ASSERT_TRUE(out.openedOk());
        // Sparse: 600 MB declared without writing them.
        ASSERT_TRUE(out.setPosition(600LL * 1000 * 1000));
        out.writeByte(0);
    }
    ASSERT_GT(file.getSize(), maxSoundFontFileBytes);
    LogCapture log;
    auto r = loadSoundFontForChannel(file, 0, 48000.0);
    EXPECT_FALSE(r.succeeded());
    EXPECT_TRUE(log.lines.contains("SF2: arquivo acima do teto da plataforma recusado: " + file.getFullPathName()));
    EXPECT_TRUE(r.errorText.contains("512 MB"));
}

TEST(SoundFontChannelLoader, FailuresGivePortugueseTextsAndTheLogLine)
{
    tavreltest::TempDir dir;
    // The file is named .sf2 but its contents say version 3, so the refusal has to come from what
    // is read and not from the extension.
    auto sf3 = sineBank();
    sf3.ifilMajor = 3;
    sf3.samples[0].type = 0x11;
    struct Case
    {
        const char* name;
        std::vector<uint8_t> bytes;
        const char* textPart;
    };
    const std::vector<Case> cases { { "renamed.sf2", sf3.build(), "SF3" },
                                    { "text.sf2", { 'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd', '!' },
                                      "não é um SoundFont" } };
    for (const auto& c : cases)
    {
        auto file = writeBank(dir / c.name, c.bytes);
        LogCapture log;
        auto r = loadSoundFontForChannel(file, 0, 48000.0);
        EXPECT_FALSE(r.succeeded()) << c.name;
        // The expected text holds UTF-8 bytes, while a juce::String built straight from a char
        // pointer takes plain ASCII, so it is decoded explicitly.
        EXPECT_TRUE(r.errorText.contains(juce::String::fromUTF8(c.textPart))) << r.errorText;
        EXPECT_TRUE(log.lines.contains("SF2: falha ao carregar " + file.getFullPathName()));
    }
    LogCapture log;
    EXPECT_FALSE(loadSoundFontForChannel(dir / "none.sf2", 0, 48000.0).succeeded());
}

TEST(SoundFontChannelLoader, ChoosesThePresetAndTheTexts)
{
    tavreltest::TempDir dir;
    auto file = writeBank(dir / "Meu Banco.sf2", twoPresetBank().build());
    struct Case
    {
        int requested, chosen;
        const char* name;
    };
    // Unlike programChange, which ignores a bad index, the loader brings it to the nearer end: -3
    // becomes 0, and 99 becomes 1, the last of two presets.
    for (auto c : { Case { -3, 0, "Sine" }, Case { 1, 1, "Preset 2" }, Case { 99, 1, "Preset 2" } })
    {
        auto r = loadSoundFontForChannel(file, c.requested, 0.0);
        ASSERT_TRUE(r.succeeded());
        EXPECT_EQ(r.presetIndex, c.chosen);
        EXPECT_EQ(r.soundName, c.name);
        EXPECT_EQ(r.displayName, "Meu Banco (SF2)");
        EXPECT_DOUBLE_EQ(r.instance->getSampleRate(), 48000.0); // no engine rate yet
        EXPECT_EQ(r.instance->getCurrentPreset(), c.chosen);
    }
    auto r = loadSoundFontForChannel(file, 0, 44100.0);
    // The reload builds a second instance and leaves the first one with `r`, which is why it can
    // still be released into the slot below.
    auto again = reloadSoundFontAtRate(*r.instance, 96000.0);
    ASSERT_NE(again, nullptr);
    EXPECT_DOUBLE_EQ(again->getSampleRate(), 96000.0);
    EXPECT_EQ(again->getSynth().voiceCount(), 256);

    // release() gives up the unique_ptr's ownership, so from here the atomic slot is the sole
    // holder of the instance.
    std::atomic<SoundFontInstance*> slot { r.instance.release() };
    destroySoundFontSlot(slot);
    EXPECT_EQ(slot.load(), nullptr);
}

TEST(SoundFontStateEntry, SavesByReferenceAndKeepsAMissingFile)
{
    tavreltest::TempDir dir;
    const auto folder = soundFontFolderIn(dir.file());
    EXPECT_TRUE(folder.isDirectory());
    EXPECT_EQ(folder.getFileName(), "SoundFonts");
    auto inside = writeBank(folder.getChildFile("sub").getChildFile("a.sf2"), twoPresetBank().build());
    folder.getChildFile("sub").createDirectory();
    inside = writeBank(folder.getChildFile("sub").getChildFile("a.sf2"), twoPresetBank().build());
    auto outside = writeBank(dir / "b.sf2", twoPresetBank().build());

    // Inside the folder: relative; outside: the full path.
    auto e1 = SoundFontStateEntry::forFile(inside, 1, folder);
    EXPECT_EQ(e1.sfPath, "sub/a.sf2");
    auto e2 = SoundFontStateEntry::forFile(outside, 0, folder);
    EXPECT_EQ(e2.sfPath, outside.getFullPathName());

    juce::XmlElement layer("LAYER");
    e1.writeTo(layer);
    EXPECT_EQ(layer.getStringAttribute("soundFont"), "1");
    SoundFontStateEntry read;
    ASSERT_TRUE(SoundFontStateEntry::readFrom(layer, read));
    EXPECT_EQ(read, e1);
    auto restored = read.restore(folder, 48000.0);
    ASSERT_TRUE(restored.succeeded());
    EXPECT_EQ(restored.presetIndex, 1);
    EXPECT_EQ(restored.instance->getPath(), inside.getFullPathName());

    // A missing file: no instance, and the entry writes back exactly as read.
    juce::XmlElement saved("LAYER");
    // An entry whose file does not exist. It must survive a failed restore unchanged, so that
    // saving again does not lose the user's reference to a bank that is absent for now.
    SoundFontStateEntry { "gone/c.sf2", 3 }.writeTo(saved);
    SoundFontStateEntry missing;
    ASSERT_TRUE(SoundFontStateEntry::readFrom(saved, missing));
    {
        LogCapture log;
        EXPECT_FALSE(missing.restore(folder, 48000.0).succeeded());
    }
    juce::XmlElement again("LAYER");
    missing.writeTo(again);
    // The false argument makes the order of the attributes count too, so the rewritten element has
    // to match the saved one exactly.
    EXPECT_TRUE(again.isEquivalentTo(&saved, false));

    // A moved data folder: the mapper finds the file again.
    auto mapped = missing.resolve(folder, [&](const juce::File&) { return inside; });
    // The stored path leads nowhere, so the answer of the callback becomes the result.
    EXPECT_EQ(mapped, inside);

    juce::XmlElement plain("LAYER");
    EXPECT_FALSE(SoundFontStateEntry::readFrom(plain, read));
}

TEST(SoundFontImport, CopiesIntoTheFolderThroughATemporaryName)
{
    tavreltest::TempDir dir;
    const auto folder = soundFontFolderIn(dir.file());
    auto chosen = writeBank(dir / "Coral.sf2", twoPresetBank().build());
    auto r = importSoundFontFile(chosen, folder);
    ASSERT_TRUE(r.copied);
    EXPECT_EQ(r.target, folder.getChildFile("Coral.sf2"));
    EXPECT_TRUE(r.target.hasIdenticalContentTo(chosen));
    EXPECT_FALSE(folder.getChildFile("Coral.sf2.importando").exists());
    EXPECT_TRUE(loadSoundFontForChannel(r.target, 0, 48000.0).succeeded());

    // A file already inside is used in place.
    auto again = importSoundFontFile(r.target, folder);
    EXPECT_TRUE(again.copied);
    EXPECT_EQ(again.target, r.target);

    // An unwritable folder: the copy fails with the log line.
    auto blocked = dir / "blocked";
    // A plain file stands where the folder should be. This blocks the copy whatever rights the
    // test runs with, which removing write permission would not do for root.
    blocked.replaceWithText("not a folder");
    LogCapture log;
    auto failed = importSoundFontFile(chosen, blocked);
    EXPECT_FALSE(failed.copied);
    EXPECT_TRUE(log.lines.contains("SF2: falha ao copiar para " + blocked.getChildFile("Coral.sf2").getFullPathName()));
    EXPECT_FALSE(failed.errorText.isEmpty());
}



static void benchmark_sink(volatile void* p) { (void) p; }

TEST(SoundFontInstance, AudioThreadOperationsAllocateNothing)
{
    const juce::File tim("/usr/share/sounds/sf2/TimGM6mb.sf2");
    tavreltest::TempDir dir;
    // A bank installed on the machine is preferred; without it the small one is used, and there
    // the programs 2 to 7 below are out of range and leave preset 1 playing.
    const auto file = tim.existsAsFile() ? tim : writeBank(dir / "two.sf2", twoPresetBank().build());
    auto inst = SoundFontInstance::loadFromFile(file, 48000.0, 16);
    ASSERT_NE(inst, nullptr);
    std::vector<float> l(10000), r(10000);
    {
        // Without this control, a probe that counted nothing would make the zero below
        // meaningless.
        AllocationProbe check; // the probe itself sees allocations
        std::vector<int> grow(3);
        benchmark_sink(grow.data());
        EXPECT_GE(check.count(), 1);
    }
    size_t allocations = 0;
    {
        AllocationProbe probe;
        for (unsigned p = 0; p < 8; ++p)
        {
            inst->programChange(p);
            // Keys 30 to 99 in steps of 3 make 24 notes against a pool of 16 voices.
            for (unsigned k = 30; k < 100; k += 3) // more notes than voices: stealing
                inst->noteOn(k, 0.9f);
            inst->pitchBend(int(p * 2000));
            inst->setSustain(p % 2 == 0);
            inst->render(l.data(), r.data(), 10000);
            for (unsigned k = 30; k < 100; k += 3)
                inst->noteOff(k);
            inst->allNotesOff();
            inst->allSoundOff();
            inst->render(l.data(), r.data(), 333);
            (void) inst->isIdle();
        }
        // The count is copied out while the probe lives and checked after it is gone, so
        // allocations made by the assertion cannot enter it.
        allocations = probe.count();
    }
    EXPECT_EQ(allocations, 0u);
}

TEST(SoundFontInstance, OnlyTheFirst65536PresetsGetNames)
{
    auto b = sineBank();
    // The sine preset keeps index 0 and 65536 empty ones follow, so the last index is 65536, one
    // past the last that gets a name and can be chosen.
    b.presets.resize(65537, Preset { "", 1, 1, {} });
    tavreltest::TempDir dir;
    auto inst = SoundFontInstance::loadFromFile(writeBank(dir / "many.sf2", b.build()), 48000.0, 256);
    ASSERT_NE(inst, nullptr);
    EXPECT_EQ(inst->getSynth().presetCount(), 65537);
    EXPECT_EQ(inst->getPresetCount(), 65536);
    EXPECT_EQ(inst->getPresetNames()[65535], "Preset 65536");
    inst->programChange(65536);
    EXPECT_EQ(inst->getCurrentPreset(), 0);
    inst->programChange(65535);
    EXPECT_EQ(inst->getCurrentPreset(), 65535);
}

struct RenderSetup
{
    double rate;
    int block;
};

class SoundFontInstanceRender : public ::testing::TestWithParam<RenderSetup>
{
};

// The pitch holds and the output stays finite whatever the rate and the block
// size the engine renders with.
TEST_P(SoundFontInstanceRender, PitchHoldsAcrossRatesAndBlockSizes)
{
    const auto setup = GetParam();
    tavreltest::TempDir dir;
    auto inst = SoundFontInstance::loadFromFile(writeBank(dir / "s.sf2", sineBank().build()), setup.rate, 256);
    ASSERT_NE(inst, nullptr);
    const int total = int(setup.rate);
    std::vector<float> l(size_t(total), 0.0f), r(size_t(total), 0.0f);
    inst->noteOn(76, 1.0f); // E5, 659.255 Hz
    // The last block is cut to what remains: 44100 samples in blocks of 16 end with one of 4.
    for (int pos = 0; pos < total; pos += setup.block)
        inst->render(l.data() + pos, r.data() + pos, std::min(setup.block, total - pos));
    double first = -1, last = -1;
    int crossings = 0;
    // The first quarter is skipped so that the start of the note does not weigh on the
    // measurement; it also keeps the index `i - 1` valid.
    for (int i = total / 4; i < total; ++i)
    {
        ASSERT_TRUE(std::isfinite(l[size_t(i)]));
        if (l[size_t(i) - 1] < 0.0f && l[size_t(i)] >= 0.0f)
        {
            // Places the rising zero crossing between two samples on a straight line. With -0.1
            // before and 0.3 after, -0.1 / -0.4 gives 0.25, a quarter of a sample past `i - 1`.
            const double t = i - 1 + l[size_t(i) - 1] / double(l[size_t(i) - 1] - l[size_t(i)]);
            // The first crossing opens the span without being counted, so `crossings` is the
            // number of whole periods between `first` and `last`.
            if (first < 0)
                first = t;
            else
                ++crossings;
            last = t;
        }
    }
    // Periods divided by the samples they span, times the rate, give hertz. Three quarters of a
    // second holds about 494 periods, and averaging over them keeps the error of a single crossing
    // small.
    EXPECT_NEAR(crossings * setup.rate / (last - first), 440.0 * std::pow(2.0, 7.0 / 12.0), 0.5);
}

// The block of 5000 exceeds the 4096-sample chunk of a render, 1 is the smallest possible, and 37
// and 511 do not divide the total, so the last block is short.
INSTANTIATE_TEST_SUITE_P(RatesAndBlocks, SoundFontInstanceRender,
                         ::testing::Values(RenderSetup { 44100, 16 }, RenderSetup { 44100, 4096 },
                                           RenderSetup { 48000, 37 }, RenderSetup { 48000, 5000 },
                                           RenderSetup { 96000, 1 }, RenderSetup { 96000, 511 }));

#include "engine/sf2/SoundFontSlots.h"

TEST(SoundFontSlots, PublishTakeAndReloadAtANewRate)
{
    tavreltest::TempDir dir;
    auto file = writeBank(dir / "two.sf2", twoPresetBank().build());
    SoundFontSlots slots;
    EXPECT_EQ(slots.get(3), nullptr);
    EXPECT_EQ(slots.get(14), nullptr);

    auto first = SoundFontInstance::loadFromFile(file, 44100.0, 256);
    // Taken before the move, which leaves `first` null; the pointer later proves which instance
    // sits in the slot and which one was retired.
    auto* raw = first.get();
    // publish hands back whatever the slot held before, here nothing.
    EXPECT_EQ(slots.publish(3, std::move(first)), nullptr);
    EXPECT_EQ(slots.get(3), raw);
    raw->programChange(1);

    // Channel 14 does not exist: the instance comes straight back.
    auto stray = SoundFontInstance::loadFromFile(file, 44100.0, 256);
    EXPECT_NE(slots.publish(14, std::move(stray)), nullptr);

    // The replaced instance is returned in `retired` instead of being destroyed inside the call,
    // so the caller decides when it goes. Its preset, set to 1 above, carries over to the new one.
    auto reload = slots.reloadAtRate(96000.0);
    ASSERT_EQ(reload.retired.size(), 1u);
    EXPECT_EQ(reload.retired[0].get(), raw);
    EXPECT_TRUE(reload.failedChannels.empty());
    ASSERT_NE(slots.get(3), nullptr);
    EXPECT_DOUBLE_EQ(slots.get(3)->getSampleRate(), 96000.0);
    EXPECT_EQ(slots.get(3)->getCurrentPreset(), 1);
    EXPECT_TRUE(slots.reloadAtRate(96000.0).retired.empty()); // same rate: nothing to do

    auto taken = slots.take(3);
    EXPECT_NE(taken, nullptr);
    EXPECT_EQ(slots.get(3), nullptr);

    // A bank that vanished: the slot is emptied, with the log line.
    slots.publish(5, std::move(taken));
    ASSERT_TRUE(file.deleteFile());
    LogCapture log;
    // The rate must differ from the instance's 96000, or the slot would be passed over and the
    // deleted file never looked for. The old instance still comes back in `retired`, although
    // nothing replaces it.
    auto failed = slots.reloadAtRate(48000.0);
    EXPECT_EQ(failed.failedChannels, std::vector<int> { 5 });
    EXPECT_EQ(failed.retired.size(), 1u);
    EXPECT_EQ(slots.get(5), nullptr);
    EXPECT_TRUE(log.lines.contains("SF2: reload na troca de taxa falhou: " + file.getFullPathName()));
}
