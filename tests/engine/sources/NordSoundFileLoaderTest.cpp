// The stage-keyboard sound-file loader through the engine's public entry:
// pianos, samples, programs and bundles onto a channel with the texts a reload
// needs, heard through the engine's blocks; and refusals that leave the
// channel as it was and say why.
#include "NordSoundFiles.h"

#include "engine/session/NordSoundFileLoader.h"
#include "nord/engine/layer/NordLayerInstance.h"

#include <gtest/gtest.h>

using namespace nordsound;

namespace
{
struct ChannelTexts
{
    juce::String name, library, category, path, subpath;
};

ChannelTexts textsOf(TimbresProcessor& engine, int c)
{
    auto& sources = engine.channelSources();
    std::lock_guard<std::mutex> lock(sources.soundLock());
    const auto& s = sources[(size_t) c];
    return { s.soundName, s.libraryName, s.categoryText, s.nordPath, s.nordSubpath };
}

std::unique_ptr<TimbresProcessor> preparedEngine(double rate = 48000.0, int block = 256)
{
    auto engine = std::make_unique<TimbresProcessor>();
    engine->prepareToPlay(rate, block);
    return engine;
}

// Counts the host notifications of non-parameter state.
struct StateChangeCounter : juce::AudioProcessorListener
{
    int count = 0;
    void audioProcessorParameterChanged(juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails& d) override
    {
        count += d.nonParameterStateChanged ? 1 : 0;
    }
};
} // namespace

TEST(NordSoundFileLoader, ChannelOutsideTheEngineIsRefusedBeforeTheFileIsRead)
{
    IsolatedHome isolated;
    auto engine = preparedEngine();
    const auto missing = isolated.home / "nowhere.npno";
    for (const int c : { -1, 14 })
    {
        juce::String why;
        EXPECT_FALSE(engine->getNordSoundLoader().loadSoundFileIntoChannel(c, missing, {}, true, &why));
        EXPECT_TRUE(why.startsWith(juce::String::fromUTF8("Canal inv\xc3\xa1lido"))) << why;
    }
    EXPECT_FALSE(engine->nordLibrary().isInitialised()) << "nothing was read for a bad channel";
}

// A piano file is one piano layer named after the bank, filed as a piano
// (an electric model as "EP & TECLAS"), playing its stroke at the key's pitch.
TEST(NordSoundFileLoader, PianoFileBecomesAPianoLayerAtItsPitch)
{
    IsolatedHome isolated;
    const auto grand = isolated.home / "lib/Concert Grand.npno";
    const auto electric = isolated.home / "lib/Tines.npno";
    ASSERT_TRUE(write(grand, pianoBytes(kGrandId, "Concert Grand")));
    ASSERT_TRUE(write(electric, pianoBytes(kUprightId, "Tines", 16)));
    auto engine = preparedEngine();
    ASSERT_TRUE(engine->getNordSoundLoader().loadSoundFileIntoChannel(2, grand, {}, true));
    ASSERT_NE(engine->nordLayers().layer(2), nullptr);
    EXPECT_EQ(engine->nordLayers().layer(2)->kind(), tavreldaw::nord::NordLayerInstance::piano);
    const auto t = textsOf(*engine, 2);
    EXPECT_EQ(t.name, "Concert Grand");
    EXPECT_EQ(t.library, "Nord Piano Library");
    EXPECT_EQ(t.category, "PIANOS");
    EXPECT_EQ(t.path, grand.getFullPathName());
    EXPECT_TRUE(t.subpath.isEmpty());
    EXPECT_NE(engine->getSoundMask() & (1u << 2), 0u);

    const auto out = play(*engine, 60, 0.6);
    EXPECT_GT(tavreltest::rms(out, 4800, 28800), 1e-3);
    EXPECT_NEAR(tavreltest::zeroCrossingHz(out.data(), 4800, 28800, 48000.0), 261.63, 3.0);

    ASSERT_TRUE(engine->getNordSoundLoader().loadSoundFileIntoChannel(3, electric, {}, true));
    EXPECT_EQ(textsOf(*engine, 3).category, "EP & TECLAS");
    engine->releaseResources();
}

// A sample file on disk is labelled with its version; the same file inside a
// bundle is labelled without one. Both play through a synth layer.
TEST(NordSoundFileLoader, SampleFileLabelsAndPlays)
{
    IsolatedHome isolated;
    const auto pad = isolated.home / "lib/Warm Pad.nsmp4";
    ASSERT_TRUE(write(pad, sampleBytes()));
    const auto bundle = isolated.home / "lib/Pads.ns4b";
    ASSERT_TRUE(writeBundle(bundle, { { "Samp Lib/Warm Pad.nsmp4", sampleBytes() } }));
    auto engine = preparedEngine();
    ASSERT_TRUE(engine->getNordSoundLoader().loadSoundFileIntoChannel(0, pad, {}, true));
    EXPECT_EQ(textsOf(*engine, 0).library, "Nord Sample Library v4");
    EXPECT_EQ(textsOf(*engine, 0).category, "PADS");
    ASSERT_NE(engine->nordLayers().layer(0), nullptr);
    EXPECT_EQ(engine->nordLayers().layer(0)->kind(), tavreldaw::nord::NordLayerInstance::synth);
    const auto out = play(*engine, 69, 0.5);
    EXPECT_GT(tavreltest::rms(out, 4800, 24000), 1e-3);
    EXPECT_NEAR(tavreltest::zeroCrossingHz(out.data(), 4800, 24000, 48000.0), 441.0, 4.0);

    ASSERT_TRUE(engine->getNordSoundLoader().loadSoundFileIntoChannel(1, bundle, {}, true));
    const auto t = textsOf(*engine, 1);
    EXPECT_EQ(t.library, "Nord Sample Library");
    EXPECT_EQ(t.path, bundle.getFullPathName());
    EXPECT_EQ(t.subpath, "Samp Lib/Warm Pad.nsmp4");
    engine->releaseResources();
}

// A key held while a layer loads onto a silent channel waits until the load's
// setup is done (a restore lays the saved split and settings over the layer
// after binding it), then starts at its pitch and stops at its release.
TEST(NordSoundFileLoader, AKeyHeldThroughTheLoadStartsWhenTheSetupEnds)
{
    IsolatedHome isolated;
    const auto pad = isolated.home / "lib/Warm Pad.nsmp4";
    ASSERT_TRUE(write(pad, sampleBytes()));
    auto engine = preparedEngine();
    std::vector<float> out;
    juce::AudioBuffer<float> buffer(2, 256);
    const auto blocks = [&](int count, const std::vector<juce::MidiMessage>& first) {
        out.clear();
        for (int b = 0; b < count; ++b)
        {
            juce::MidiBuffer midi;
            if (b == 0)
                for (const auto& m : first)
                    midi.addEvent(m, 0);
            buffer.clear();
            engine->processBlock(buffer, midi);
            out.insert(out.end(), buffer.getReadPointer(0), buffer.getReadPointer(0) + 256);
        }
        return tavreltest::rms(out, 0, out.size());
    };
    EXPECT_EQ(blocks(4, { juce::MidiMessage::noteOn(1, 69, (juce::uint8) 100) }), 0.0);
    {
        const NordSoundFileLoader::HeldKeysAfterSetup setup(engine->getNordSoundLoader());
        ASSERT_TRUE(engine->getNordSoundLoader().loadSoundFileIntoChannel(0, pad, {}, true));
        EXPECT_EQ(blocks(20, {}), 0.0) << "the key started before the load's setup ended";
    }
    EXPECT_GT(blocks(100, {}), 1e-3) << "the held key stayed silent";
    EXPECT_NEAR(tavreltest::zeroCrossingHz(out.data(), 4800, out.size(), 48000.0), 441.0, 4.0);
    blocks(200, { juce::MidiMessage::noteOff(1, 69) });
    EXPECT_LT(tavreltest::rms(out, out.size() - 4800, out.size()), 1e-4);
    engine->releaseResources();
}

// Without a subpath a bundle's program wins whatever the entry order; its
// piano comes from the bundle itself through the library index, and the
// piano's channel keeps the bundle and the layer's subpath.
TEST(NordSoundFileLoader, BundleLoadsItsProgramFirstWithThePianoInside)
{
    IsolatedHome isolated;
    const auto bundle = isolated.home / "Backup/Set.ns4b";
    ASSERT_TRUE(writeBundle(bundle, { { "Piano/Bundle Grand.npno", pianoBytes(kGrandId, "Bundle Grand") },
                                      { "Program/Bank A/Song.ns4p", pianoProgram(kGrandId).bytes() } }));
    auto engine = preparedEngine();
    ASSERT_TRUE(engine->getNordSoundLoader().loadSoundFileIntoChannel(4, bundle, {}, true));
    const auto t = textsOf(*engine, 4);
    EXPECT_TRUE(t.name.startsWith("Song - ")) << t.name;
    EXPECT_EQ(t.library, "Nord Stage 4 Piano");
    EXPECT_EQ(t.path, bundle.getFullPathName());
    EXPECT_EQ(t.subpath, "Program/Bank A/Song.ns4p#PIANO=0");
    EXPECT_GT(tavreltest::rms(play(*engine, 60, 0.4), 4800, 19200), 1e-3);
    EXPECT_FALSE(engine->channelSources().hasLoadFailed(4));
    engine->releaseResources();
}

// A subpath written with forward slashes finds an entry stored with
// backslashes, and "#PIANO=1" loads only piano layer 1 (piano B) on the given
// channel, with the subpath kept as given.
TEST(NordSoundFileLoader, BackslashEntryAndLayerSelector)
{
    IsolatedHome isolated;
    const auto bundle = isolated.home / "Backup/Two.ns4b";
    ASSERT_TRUE(writeBundle(bundle, { { "Piano\\Grand A.npno", pianoBytes(kGrandId, "Grand A") },
                                      { "Piano\\Upright B.npno", pianoBytes(kUprightId, "Upright B") },
                                      { "Program\\Bank A\\Song.ns4p", pianoProgram(kGrandId, kUprightId).bytes() } }));
    auto engine = preparedEngine();
    const juce::String subpath = "Program/Bank A/Song.ns4p#PIANO=1";
    ASSERT_TRUE(engine->getNordSoundLoader().loadSoundFileIntoChannel(6, bundle, subpath, true));
    const auto t = textsOf(*engine, 6);
    EXPECT_EQ(t.name, "Song - Upright B");
    EXPECT_EQ(t.subpath, subpath);
    for (int c = 0; c < TimbresProcessor::numTimbreChannels; ++c)
        EXPECT_EQ(engine->nordLayers().layer(c) != nullptr, c == 6) << "channel " << c;

    // The same with backslashes in the subpath.
    ASSERT_TRUE(engine->getNordSoundLoader().loadSoundFileIntoChannel(7, bundle, "Program\\Bank A\\Song.ns4p#PIANO=0", true));
    EXPECT_EQ(textsOf(*engine, 7).name, "Song - Grand A");
    engine->releaseResources();
}

// Refusals: each leaves the channel's previous sound in place and says why
// in Portuguese.
TEST(NordSoundFileLoader, BadInputIsRefusedWithoutTouchingTheChannel)
{
    IsolatedHome isolated;
    const auto lib = isolated.home / "Backup";
    const auto grand = lib.getChildFile("Grand.npno");
    ASSERT_TRUE(write(grand, pianoBytes(kGrandId, "Keeper")));
    const auto good = lib.getChildFile("Good.ns4b");
    ASSERT_TRUE(writeBundle(good, { { "Piano/Grand.npno", pianoBytes(kGrandId, "Grand") },
                                    { "Program/Song.ns4p", pianoProgram(kGrandId).bytes() } }));
    // Truncated: the central directory cut off.
    auto bytes = readBytes(good);
    const auto truncated = lib.getChildFile("Truncated.ns4b");
    ASSERT_TRUE(write(truncated, Bytes(bytes.begin(), bytes.begin() + (long) bytes.size() / 2)));
    // Lying: the directory claims the first entry is longer than its data.
    auto lying = bytes;
    const Bytes central { 'P', 'K', 1, 2 };
    const auto at = (size_t) (std::search(lying.begin(), lying.end(), central.begin(), central.end()) - lying.begin());
    ASSERT_LT(at + 28, lying.size());
    lying[at + 24] = 0xF0; // uncompressed size, little-endian: about 64 KiB more than written
    lying[at + 26] = (std::uint8_t)(lying[at + 26] + 1);
    const auto lyingFile = lib.getChildFile("Lying.ns4b");
    ASSERT_TRUE(write(lyingFile, lying));
    const auto climbing = lib.getChildFile("Climbing.ns4b");
    ASSERT_TRUE(writeBundle(climbing, { { "../Program/Song.ns4p", pianoProgram(kGrandId).bytes() } }));
    const auto onlySettings = lib.getChildFile("Settings.ns4b");
    ASSERT_TRUE(
        writeBundle(onlySettings, { { "Sys/Settings.ns4t", { 'C', 'B', 'I', 'N', 0, 0, 0, 0, 'n', 's', '4', 't' } },
                                    { "readme.txt", { 'h', 'e', 'l', 'l', 'o' } } }));
    const auto wav = lib.getChildFile("Tone.wav");
    {
        juce::WavAudioFormat format;
        std::unique_ptr<juce::AudioFormatWriter> w(
            format.createWriterFor(new juce::FileOutputStream(wav), 48000, 1, 16, {}, 0));
        ASSERT_NE(w, nullptr);
        juce::AudioBuffer<float> tone(1, 4800);
        tone.clear();
        w->writeFromAudioSampleBuffer(tone, 0, 4800);
    }
    const auto huge = lib.getChildFile("Huge.ns4p");
    {
        juce::FileOutputStream out(huge);
        ASSERT_TRUE(out.openedOk());
        out.writeRepeatedByte(0, (size_t) NordSoundFileLoader::kMaxProgramFileBytes + 1);
    }

    struct Case
    {
        const char* what;
        juce::File file;
        juce::String subpath;
        const char* says; // part of the message
    };
    const Case cases[] = {
        { "truncated bundle", truncated, {}, "danificado" },
        { "entry length past the end", lyingFile, "Piano/Grand.npno", "ler a entrada" },
        { "entry path with ..", climbing, "../Program/Song.ns4p", "Caminho de entrada" },
        { "absolute entry path", good, "/etc/Program/Song.ns4p", "Caminho de entrada" },
        { "drive letter entry path", good, "C:\\Program\\Song.ns4p", "Caminho de entrada" },
        { "piano layer out of range", good, "Program/Song.ns4p#PIANO=2", "camada de piano" },
        { "synth layer out of range", good, "Program/Song.ns4p#SYNTH=3", "camada de sintetizador" },
        { "malformed selector", good, "Program/Song.ns4p#ORGAN=1", "Sele" },
        { "entry that is not there", good, "Program/Other.ns4p", "entrada Program/Other.ns4p" },
        { "only settings and unknown entries", onlySettings, {}, "pacote" },
        { "an audio file", wav, {}, "reconhecido" },
        { "oversized program", huge, {}, "grande demais" },
        { "missing file", lib.getChildFile("Gone.npno"), {}, "encontrado" },
    };
    auto engine = preparedEngine();
    ASSERT_TRUE(engine->getNordSoundLoader().loadSoundFileIntoChannel(5, grand, {}, true));
    const auto before = textsOf(*engine, 5);
    const auto* layerBefore = engine->nordLayers().layer(5);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        juce::String why;
        EXPECT_FALSE(engine->getNordSoundLoader().loadSoundFileIntoChannel(5, c.file, c.subpath, true, &why));
        EXPECT_TRUE(why.contains(juce::String::fromUTF8(c.says))) << why;
        EXPECT_EQ(engine->nordLayers().layer(5), layerBefore);
        const auto after = textsOf(*engine, 5);
        EXPECT_EQ(after.name, before.name);
        EXPECT_EQ(after.path, before.path);
        for (int other = 0; other < TimbresProcessor::numTimbreChannels; ++other)
            if (other != 5)
            {
                EXPECT_EQ(engine->nordLayers().layer(other), nullptr) << "channel " << other;
            }
    }
    EXPECT_GT(tavreltest::rms(play(*engine, 60, 0.3), 2400, 14400), 1e-3) << "the kept piano still plays";
    engine->releaseResources();
}

// A whole program whose piano is missing: the rest plays, and the channel says
// which piano it lacks.
TEST(NordSoundFileLoader, MissingPianoIsNamedAndTheRestPlays)
{
    IsolatedHome isolated;
    const auto lib = isolated.home / "Backup";
    ASSERT_TRUE(write(lib.getChildFile("Samp Lib/Pad.nsmp4"), sampleBytes()));
    const auto program = lib.getChildFile("Program/Full.ns4p");
    ASSERT_TRUE(write(program, fullProgram(0xDEAD01, kPadId).bytes()));
    auto engine = preparedEngine();
    ASSERT_TRUE(engine->getNordSoundLoader().loadSoundFileIntoChannel(3, program, {}, true));
    EXPECT_TRUE(engine->isChannelOrgan(3));
    ASSERT_NE(engine->nordLayers().layer(4), nullptr) << "the synth took the next channel";
    EXPECT_EQ(engine->nordLayers().layer(4)->kind(), tavreldaw::nord::NordLayerInstance::synth);
    EXPECT_EQ(textsOf(*engine, 4).subpath, "#SYNTH=0");
    EXPECT_TRUE(engine->channelSources().hasLoadFailed(3));
    EXPECT_TRUE(engine->channelSources().getLoadFailureText(3).startsWith(
        juce::String::fromUTF8("Falha ao carregar \xe2\x80\x94 ")))
        << engine->channelSources().getLoadFailureText(3);
    EXPECT_GT(tavreltest::rms(play(*engine, 69, 0.4), 4800, 19200), 1e-3);
    engine->releaseResources();
}

// A nested bundle shorter than 16 bytes is refused; a nested bundle's entries
// are tried in stored order, with no program-first pass.
TEST(NordSoundFileLoader, NestedBundles)
{
    IsolatedHome isolated;
    auto engine = preparedEngine();
    const Bytes tiny { 'P', 'K', 3, 4, 0, 0 };
    EXPECT_FALSE(engine->getNordSoundLoader().loadNordBundleDataIntoChannel(0, tiny.data(), tiny.size(), "Inner.ns4b", true));

    const auto inner = isolated.home / "inner.ns4b";
    ASSERT_TRUE(writeBundle(inner, { { "Piano/Inner Grand.npno", pianoBytes(kGrandId, "Inner Grand") },
                                     { "Program/Song.ns4p", pianoProgram(kGrandId).bytes() } }));
    const auto outer = isolated.home / "lib/Outer.ns4b";
    ASSERT_TRUE(writeBundle(outer, { { "Nested/Inner.ns4b", readBytes(inner) } }));
    ASSERT_TRUE(engine->getNordSoundLoader().loadSoundFileIntoChannel(1, outer, {}, true));
    EXPECT_EQ(textsOf(*engine, 1).name, "Inner Grand") << "the first entry in stored order, not the program";
    EXPECT_EQ(textsOf(*engine, 1).library, "Nord Piano Library");
    engine->releaseResources();
}

// Layers are made for the engine's rate (48000 Hz before it is prepared) and a
// block of at least 256 samples.
TEST(NordSoundFileLoader, RenderSettings)
{
    IsolatedHome isolated;
    const auto grand = isolated.home / "lib/Grand.npno";
    ASSERT_TRUE(write(grand, pianoBytes(kGrandId, "Grand")));
    TimbresProcessor unprepared;
    EXPECT_EQ(unprepared.getNordSoundLoader().renderSettings().sampleRate, 48000.0);
    ASSERT_TRUE(unprepared.getNordSoundLoader().loadSoundFileIntoChannel(0, grand, {}, true));
    EXPECT_EQ(unprepared.nordLayers().layer(0)->getSampleRate(), 48000.0);

    auto small = preparedEngine(44100.0, 64);
    EXPECT_EQ(small->getNordSoundLoader().renderSettings().blockSize, 256);
    EXPECT_EQ(small->getNordSoundLoader().renderSettings().sampleRate, 44100.0);
    ASSERT_TRUE(small->getNordSoundLoader().loadSoundFileIntoChannel(0, grand, {}, true));
    EXPECT_EQ(small->nordLayers().layer(0)->getSampleRate(), 44100.0);
    small->releaseResources();
}

// The host hears of a person's load even when it fails; a restore that
// succeeds tells it nothing.
TEST(NordSoundFileLoader, HostNotification)
{
    IsolatedHome isolated;
    const auto grand = isolated.home / "lib/Grand.npno";
    ASSERT_TRUE(write(grand, pianoBytes(kGrandId, "Grand")));
    const auto broken = isolated.home / "lib/Broken.ns4p";
    ASSERT_TRUE(broken.replaceWithText("not a program"));
    auto engine = preparedEngine();
    StateChangeCounter counter;
    engine->addListener(&counter);
    EXPECT_FALSE(engine->getNordSoundLoader().loadSoundFileIntoChannel(0, broken, {}, true));
    EXPECT_EQ(counter.count, 1);
    EXPECT_TRUE(engine->getNordSoundLoader().loadSoundFileIntoChannel(0, grand, {}, false));
    EXPECT_EQ(counter.count, 1);
    engine->removeListener(&counter);
    engine->releaseResources();
}

// The first stage-keyboard load of a run brings the library in (the file's
// library root with it); a later load from elsewhere indexes its own file.
TEST(NordSoundFileLoader, FirstLoadInitialisesTheLibrary)
{
    IsolatedHome isolated;
    const auto first = isolated.home / "a/First.npno";
    const auto second = isolated.home / "b/Second.npno";
    ASSERT_TRUE(write(first, pianoBytes(0x111, "First")));
    ASSERT_TRUE(write(second, pianoBytes(0x222, "Second")));
    auto engine = preparedEngine();
    EXPECT_FALSE(engine->nordLibrary().isInitialised());
    ASSERT_TRUE(engine->getNordSoundLoader().loadSoundFileIntoChannel(0, first, {}, false));
    EXPECT_TRUE(engine->nordLibrary().isInitialised());
    EXPECT_TRUE(engine->nordLibrary().getNordLibraryResolver()->findPianoEntry(0x111, -1).has_value());
    EXPECT_FALSE(engine->nordLibrary().getNordLibraryResolver()->findPianoEntry(0x222, -1).has_value());
    ASSERT_TRUE(engine->getNordSoundLoader().loadSoundFileIntoChannel(0, second, {}, false));
    EXPECT_TRUE(engine->nordLibrary().getNordLibraryResolver()->findPianoEntry(0x222, -1).has_value());
    engine->releaseResources();
}

// A person's choice makes a muted, soloed, switched-off channel audible with
// a flat strip; a restore leaves those settings alone.
TEST(NordSoundFileLoader, UserChoiceStartsFromAnAudibleNeutralStrip)
{
    IsolatedHome isolated;
    const auto grand = isolated.home / "lib/Grand.npno";
    ASSERT_TRUE(write(grand, pianoBytes(kGrandId, "Grand")));
    auto engine = preparedEngine();
    for (const bool user : { false, true })
    {
        const auto& p = engine->channelParameters(9);
        tavrel::engine::setParameterValue(p.mute, 1.0f);
        tavrel::engine::setParameterValue(p.on, 0.0f);
        tavrel::engine::setParameterValue(p.eqLow, 6.0f);
        tavrel::engine::setParameterValue(p.lcut, 0.5f);
        ASSERT_TRUE(engine->getNordSoundLoader().loadSoundFileIntoChannel(9, grand, {}, user));
        EXPECT_EQ(p.mute->get(), !user);
        EXPECT_EQ(p.on->get(), user);
        EXPECT_FLOAT_EQ(p.eqLow->get(), user ? 0.0f : 6.0f);
        EXPECT_FLOAT_EQ(p.lcut->get(), user ? 0.0f : 0.5f);
    }
    engine->releaseResources();
}

TEST(NordSoundFileLoader, BindingRefusesABadChannelAndFilesAnEmptyCategoryAsPianos)
{
    IsolatedHome isolated;
    const auto grand = isolated.home / "lib/Grand.npno";
    ASSERT_TRUE(write(grand, pianoBytes(kGrandId, "Grand")));
    auto engine = preparedEngine();
    auto bank = engine->nordLibrary().getNordLibraryResolver()->loadPianoBankByPath(grand);
    ASSERT_NE(bank, nullptr);
    EXPECT_FALSE(engine->getNordSoundLoader().bindNordLayerToChannel(14, makeNordPianoBankLayer(bank, 48000.0, 256, "x", {}), {}, {}, "x",
                                                "lib", "", true));
    EXPECT_TRUE(engine->getNordSoundLoader().bindNordLayerToChannel(8, makeNordPianoBankLayer(bank, 48000.0, 256, "x", {}), {}, {}, "x",
                                               "lib", "", true));
    EXPECT_EQ(textsOf(*engine, 8).category, "PIANOS");
    EXPECT_FALSE(engine->getNordSoundLoader().bindNordLayerToChannel(8, nullptr, {}, {}, "y", "lib", "", true));
    EXPECT_EQ(textsOf(*engine, 8).name, "x");
    engine->releaseResources();
}

// Single-section program files and layer selectors: "#SYNTH=2" loads only the
// third synth layer onto the given channel.
TEST(NordSoundFileLoader, SynthSelectorLoadsOneLayer)
{
    IsolatedHome isolated;
    auto f = nordtest::ProgramFile();
    f.set(0, 278, 1, 1);
    for (const int layer : { 0, 1, 2 })
    {
        // Each synth layer on in panel A at level 100 with an analog oscillator
        // over the whole keyboard, its amplifier holding while a key is down.
        f.set(14, 4 - layer, 1, 1).set(14, 10 + 31 * layer, 7, 100);
        f.set(15 + layer, 0, 1, 1).set(15 + layer, 50, 4, 5).set(18 + layer, 194, 7, 127);
    }
    const auto program = isolated.home / "lib/Synths.ns4p";
    ASSERT_TRUE(write(program, f.bytes()));
    auto engine = preparedEngine();
    ASSERT_TRUE(engine->getNordSoundLoader().loadSoundFileIntoChannel(2, program, "#SYNTH=2", true));
    for (int c = 0; c < TimbresProcessor::numTimbreChannels; ++c)
        EXPECT_EQ(engine->nordLayers().layer(c) != nullptr, c == 2) << "channel " << c;
    EXPECT_EQ(textsOf(*engine, 2).subpath, "#SYNTH=2");
    EXPECT_EQ(textsOf(*engine, 2).library, "Nord Stage 4 Synth");
    EXPECT_GT(tavreltest::rms(play(*engine, 60, 0.3), 2400, 14400), 1e-4);
    engine->releaseResources();
}

TEST(NordSoundFileLoader, SubpathsAndSelectors)
{
    const auto s = NordSoundFileLoader::splitSubpath("Program\\Bank A\\Song.ns4p#PIANO=1");
    EXPECT_EQ(s.entryPath, "Program/Bank A/Song.ns4p");
    EXPECT_EQ(s.selector, "PIANO=1");
    EXPECT_EQ(NordSoundFileLoader::splitSubpath("#SYNTH=2").entryPath, "");
    struct Case
    {
        const char* text;
        int section, layer;
    };
    for (const auto& c :
         { Case { "", 0, -1 }, Case { "PIANO=1", 1, 1 }, Case { "SYNTH=0", 2, 0 }, Case { "SYNTH=", -1, -1 },
           Case { "PIANO=-1", -1, -1 }, Case { "ORGAN=0", -1, -1 }, Case { "PIANO=1x", -1, -1 } })
    {
        const auto sel = NordSoundFileLoader::parseSelector(c.text);
        EXPECT_EQ(sel.section, c.section) << c.text;
        if (c.section > 0)
        {
            EXPECT_EQ(sel.layer, c.layer) << c.text;
        }
    }
    for (const auto& [path, safe] : std::vector<std::pair<const char*, bool>> { { "Program/Song.ns4p", true },
                                                                                { "../Song.ns4p", false },
                                                                                { "a/../../b", false },
                                                                                { "/etc/passwd", false },
                                                                                { "\\\\server\\x", false },
                                                                                { "C:\\x.ns4p", false },
                                                                                { "a..b/c", true } })
        EXPECT_EQ(NordSoundFileLoader::isSafeEntryPath(path), safe) << path;
}

// A sample file's stored play settings (here: one voice at a time and the
// steepest velocity row) play when the player chooses the file and when a
// layer the player chose is restored; any other load plays the file plain.
// The file's vibrato mode reaches the layer.
// Heard at the output: of two keys held together only the later one sounds,
// and a full-velocity note is louder by the rows' top gains, 1.9953 against
// 1.2589 (+4 dB).
TEST(NordSoundFileLoader, ASampleFilesStoredPlaySettingsPlayWhenChosenAndWhenRestored)
{
    struct Row
    {
        bool userInitiated, restoring, applied;
    };
    for (const Row r : { Row { true, false, true }, Row { false, true, true }, Row { false, false, false } })
    {
        SCOPED_TRACE(testing::Message() << "user " << r.userInitiated << " restoring " << r.restoring);
        IsolatedHome isolated;
        nordtest::StyleChunk style;
        style.voiceMode = 1;
        style.velocityRow = 3;
        style.vibratoMode = 3;
        nordtest::SineSampleSpec styled;
        styled.libraryId = kPadId;
        styled.frames = 44100;
        styled.loopFrom = 22050;
        styled.style = style.data();
        const auto file = isolated.home / "lib/Styled Pad.nsmp4";
        ASSERT_TRUE(write(file, nordtest::sineSampleFile(styled)));
        const auto plain = isolated.home / "lib/Plain Pad.nsmp4";
        ASSERT_TRUE(write(plain, sampleBytes(kPadId + 1)));

        int vibrato = -1;
        const auto heard = [&](const juce::File& f, std::vector<int> notes) {
            auto engine = preparedEngine();
            auto& loader = engine->getNordSoundLoader();
            loader.setRestoringSampleLibrary(r.restoring);
            EXPECT_TRUE(loader.loadSoundFileIntoChannel(0, f, {}, r.userInitiated));
            loader.setRestoringSampleLibrary(false);
            if (auto* layer = engine->nordLayers().layer(0))
                vibrato = layer->getSettings().vibratoMode;
            std::vector<float> out;
            juce::AudioBuffer<float> buffer(2, 256);
            for (int b = 0; b < 240; ++b)
            {
                juce::MidiBuffer midi;
                // The first key at once, the second 0.1 s later, both held.
                if (b == 0 || (b == 19 && notes.size() > 1))
                    midi.addEvent(juce::MidiMessage::noteOn(1, notes[b == 0 ? 0 : 1], (juce::uint8) 127), 0);
                buffer.clear();
                engine->processBlock(buffer, midi);
                out.insert(out.end(), buffer.getReadPointer(0), buffer.getReadPointer(0) + 256);
            }
            engine->releaseResources();
            return out;
        };
        // A4's sample an octave and a third apart: C4 at 262.2 Hz, G4 at 392.9 Hz.
        const auto both = heard(file, { 60, 67 });
        const double c4 = tavreltest::toneAmplitude(both, 38400, 57600, 441.0 * std::pow(2.0, -9.0 / 12.0), 48000.0);
        const double g4 = tavreltest::toneAmplitude(both, 38400, 57600, 441.0 * std::pow(2.0, -2.0 / 12.0), 48000.0);
        ASSERT_GT(g4, 1e-3);
        if (r.applied)
            EXPECT_LT(c4, 0.05 * g4) << "one voice: the later key takes it";
        else
            EXPECT_GT(c4, 0.5 * g4) << "both keys sound";

        EXPECT_EQ(vibrato, r.applied ? 3 : 0);
        const auto one = heard(file, { 69 });
        const auto reference = heard(plain, { 69 });
        const double ratio = tavreltest::rms(one, 9600, 28800) / tavreltest::rms(reference, 9600, 28800);
        EXPECT_NEAR(ratio, r.applied ? 1.9953 / 1.2589 : 1.0, 0.03);
    }
}
