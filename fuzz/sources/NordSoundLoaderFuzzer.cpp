// Feeds arbitrary bytes to the engine's stage-keyboard loaders as a file's
// bytes or a bundle inside a bundle, under names of every kind and with
// subpaths a saved state or a picker might hand over, and checks what a
// player relies on: no crash, and a refused load changes nothing on the
// channel (its layer, its texts).
//
// The first byte chooses the name and the road; the second, when the bytes
// are a bundle, the subpath.
#include "engine/TimbresProcessor.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace
{
TimbresProcessor* engine = nullptr;
std::string runFolder; // removed when the run ends

void removeRunFolder()
{
    std::error_code ignored;
    std::filesystem::remove_all(runFolder, ignored);
}

void fail(const char* what)
{
    std::fprintf(stderr, "nord sound loader fuzzer: %s\n", what);
    std::abort();
}

juce::String textsOf(int c)
{
    auto& sources = engine->channelSources();
    std::lock_guard<std::mutex> lock(sources.soundLock());
    const auto& s = sources[(size_t) c];
    return s.soundName + "|" + s.libraryName + "|" + s.nordPath + "|" + s.nordSubpath;
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // The library folders the loaders index are an empty folder of the run's own.
    const auto home = juce::File::getSpecialLocation(juce::File::tempDirectory)
                          .getNonexistentChildFile("tavrel-nord-loader-fuzz", "");
    home.getChildFile("data").createDirectory();
    runFolder = home.getFullPathName().toStdString();
    std::atexit(removeRunFolder);
    setenv("HOME", home.getFullPathName().toRawUTF8(), 1);
    setenv("TAVRELDAW_QA_DATA_DIR", home.getChildFile("data").getFullPathName().toRawUTF8(), 1);
    setenv("TAVRELDAW_QA_SETTINGS_DIR", home.getChildFile("settings").getFullPathName().toRawUTF8(), 1);
    engine = new TimbresProcessor();
    engine->nordLibrary().ensureNordFirmwareWaves({});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    static const char* const names[] = { "Song.ns4p",     "Program\\Bank A\\Song.ns4p",
                                         "Grand.npno",    "Pad.nsmp4",
                                         "Pad.nsmp3",     "Set.ns4b",
                                         "Synth.ns4y",    "Organ.ns4o",
                                         "Piano.ns4n",    "Live.ns4l",
                                         "Settings.ns4t", "Inner.ns4pbundle" };
    static const char* const subpaths[] = { "",
                                            "#PIANO=0",
                                            "#PIANO=1",
                                            "#SYNTH=2",
                                            "#PIANO=9",
                                            "#ORGAN=0",
                                            "Program/Song.ns4p",
                                            "Program\\Song.ns4p#PIANO=1",
                                            "../Song.ns4p",
                                            "/abs/Song.ns4p" };
    const auto* name = names[data[0] % (sizeof(names) / sizeof(names[0]))];
    const juce::String subpath = subpaths[data[1] % (sizeof(subpaths) / sizeof(subpaths[0]))];
    const auto* bytes = data + 2;
    const auto length = size - 2;
    const int channel = data[0] % 3;

    const auto before = textsOf(channel);
    const auto* layerBefore = engine->nordLayers().layer(channel);
    bool loaded = false;
    if ((data[0] & 0x80) != 0)
        loaded = engine->getNordSoundLoader().loadNordBundleDataIntoChannel(channel, bytes, length, name, false);
    else
        loaded = engine->getNordSoundLoader().loadNordDataIntoChannel(channel, bytes, length, name, {}, subpath, false);
    if (!loaded && engine->nordLayers().layer(channel) != layerBefore && !engine->isChannelOrgan(channel))
        fail("a refused load changed the channel's layer");
    if (!loaded && textsOf(channel) != before && !engine->isChannelOrgan(channel))
        fail("a refused load changed the channel's texts");
    return 0;
}
