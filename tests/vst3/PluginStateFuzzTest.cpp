// The bounded fuzz run of the plug-in's reader of the host's saved state
// (fuzz/vst3), from the corpus kept in the tree and from a state with a map
// that a plug-in of this build saves.
#include "support/BoundedFuzzRun.h"
#include "support/TestEnv.h"
#include "vst3/TavrelDAWPluginInstrument.h"

#include <gtest/gtest.h>

TEST(PluginStateFuzz, HostStateReaderSurvivesABoundedFuzzRun)
{
    tavreltest::TempDir data, seeds;
    const tavreltest::ScopedEnv dataEnv { "TAVRELDAW_QA_DATA_DIR", data.file().getFullPathName() };
    const tavreltest::ScopedEnv settingsEnv { "TAVRELDAW_QA_SETTINGS_DIR", (data / "settings").getFullPathName() };
    const tavreltest::ScopedEnv homeEnv { "HOME", (data / "home").getFullPathName() };

    const juce::String map = "<PLUGINMIDIMAP><M note=\"0\" ch=\"1\" nr=\"21\" kind=\"1\" idx=\"3\" name=\"Volume\"/>"
                             "<M note=\"1\" ch=\"10\" nr=\"36\" kind=\"2\" idx=\"7\" name=\"Cena 1\"/></PLUGINMIDIMAP>";
    {
        auto instrument = std::make_unique<TavrelDAWPluginInstrument>();
        auto element = juce::parseXML(map);
        ASSERT_NE(element, nullptr);
        instrument->midiMap.loadXml(*element);
        juce::MemoryBlock state;
        instrument->getStateInformation(state);
        ASSERT_GT(state.getSize(), 8u);
        state.insert("\0", 1, 0);
        ASSERT_TRUE((seeds / "saved").replaceWithData(state.getData(), state.getSize()));
        instrument->releaseResources();
    }
    ASSERT_TRUE((seeds / "map").replaceWithText("\1" + map));

    tavreltest::BoundedFuzzRun run;
    run.fuzzer = "vst3/plugin_state_fuzzer";
    run.keptCorpus = "fuzz/vst3/corpus";
    run.failureMark = "plugin state fuzzer:";
    run.maxLen = 131072;
    run.run(seeds.file());
}
