#include "plugins/PluginHostDiagnostics.h"
#include "support/TestEnv.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <future>
#include <mutex>
#include <thread>
#include <vector>

using juce::PluginHostDiagnostics;
using Event = PluginHostDiagnostics::Event;

namespace
{
// Every event reported while it lives.
struct Recorder
{
    Recorder()
    {
        PluginHostDiagnostics::setHandler([this](const Event& e) {
            std::lock_guard<std::mutex> lock(mutex);
            events.push_back(e);
        });
    }
    ~Recorder() { PluginHostDiagnostics::clearHandler(); }

    std::vector<Event> take()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return std::exchange(events, {});
    }

    std::mutex mutex;
    std::vector<Event> events;
};

// A copy of one of our test bundles under a new path, so the module is loaded
// afresh in this process.
juce::File freshBundle(const tavreltest::TempDir& dir, const char* name)
{
    const auto source = juce::File(TAVREL_TEST_VST3_DIR).getChildFile(juce::String(name) + ".vst3");
    const auto copy = dir.file().getChildFile(juce::String(name) + ".vst3");
    EXPECT_TRUE(source.copyDirectoryTo(copy));
    return copy;
}

juce::String line(const Event& e)
{
    static const char* kinds[] = { "begin", "end", "info" };
    return juce::String(kinds[(int) e.kind]) + " " + e.stage + " / " + e.call;
}
} // namespace

// Hosting a plug-in reports each call into it at the points the scanner knows,
// in order, each begin with its end; the module path and the class name are
// the details.
TEST(HostDiagnostics, HostingAPluginReportsEveryCallIntoIt)
{
    tavreltest::TempDir dir;
    const auto bundle = freshBundle(dir, "TavrelTestPlate");
    juce::VST3PluginFormat vst3;
    Recorder recorder;

    juce::OwnedArray<juce::PluginDescription> found;
    vst3.findAllTypesForFile(found, bundle.getFullPathName());
    ASSERT_EQ(found.size(), 1);
    juce::String error;
    auto instance = vst3.createInstanceFromDescription(*found[0], 48000.0, 512, error);
    ASSERT_NE(instance, nullptr) << error;
    instance->prepareToPlay(48000.0, 512);
    instance->releaseResources();
    instance.reset();

    juce::StringArray ends;
    for (const auto& e : recorder.take())
        if (e.kind != Event::begin)
            ends.add(line(e) + (e.critical ? " !" : "") + (e.success ? "" : " FAILED"));
    const juce::StringArray expected {
        // Listing the module's classes.
        "end factory / VST3 load module !",
        "end factory / VST3 GetPluginFactory !",
        "end discovery_class / VST3 IPluginFactory::getClassInfo !",
        "info discovery_class / VST3 audio class selected",
        "end factory / VST3 IPluginFactory::createInstance(IComponent) !",
        "end initialize / VST3 IComponent::initialize !",
        "end discovery_class / VST3 create PluginDescription !",
        "end discovery_class / VST3 IPluginFactory::getClassInfo !", // the controller class, not described
        // Making the instance.
        "end creation / VST3 IPluginFactory::createInstance(IComponent) !",
        "end initialize / VST3 IComponent::initialize !",
        "end initialize / VST3 IEditController::initialize !",
        // Preparing it (twice: once while it is made, once by the call above).
        "end activate / VST3 IAudioProcessor::setupProcessing !",
        "end activate / VST3 IAudioProcessor::setBusArrangements",
        "end activate / VST3 IComponent::activateBus(input)",
        "end activate / VST3 IComponent::activateBus(output)",
        "end activate / VST3 IComponent::setActive(true) !",
        "end activate / VST3 IAudioProcessor::setProcessing(true) !",
    };
    ASSERT_GE(ends.size(), expected.size()) << ends.joinIntoString("\n");
    for (int i = 0; i < expected.size(); ++i)
        EXPECT_EQ(ends[i], expected[i]) << "event " << i << "\n" << ends.joinIntoString("\n");
    // Releasing and deleting end with the unload calls, none of them critical.
    juce::StringArray tail;
    for (int i = ends.size() - 4; i < ends.size(); ++i)
        tail.add(ends[i]);
    EXPECT_EQ(tail, juce::StringArray({ "end unload / VST3 IAudioProcessor::setProcessing(false)",
                                        "end unload / VST3 IComponent::setActive(false)",
                                        "end unload / VST3 IEditController::terminate",
                                        "end unload / VST3 IComponent::terminate" }))
        << ends.joinIntoString("\n");
}

TEST(HostDiagnostics, EventDetailsNameTheModuleAndTheClass)
{
    tavreltest::TempDir dir;
    const auto bundle = freshBundle(dir, "TavrelTestSynth");
    juce::VST3PluginFormat vst3;
    Recorder recorder;
    juce::OwnedArray<juce::PluginDescription> found;
    vst3.findAllTypesForFile(found, bundle.getFullPathName());
    ASSERT_EQ(found.size(), 1);
    const auto events = recorder.take();
    ASSERT_GE(events.size(), 4u);
    EXPECT_EQ(events[0].kind, Event::begin);
    EXPECT_EQ(events[0].call, "VST3 load module");
    EXPECT_EQ(events[0].detail, bundle.getChildFile("Contents/x86_64-linux/TavrelTestSynth.so").getFullPathName());
    EXPECT_EQ(events[0].code, 0);
    EXPECT_EQ(events[0].elapsedMs, 0);
    for (const auto& e : events)
    {
        if (e.call == "VST3 audio class selected")
        {
            EXPECT_EQ(e.detail, "TavrelTest Synth");
            EXPECT_EQ(e.code, 0); // the class index
        }
        if (e.call == "VST3 create PluginDescription" && e.kind == Event::end)
        {
            EXPECT_EQ(e.detail, "TavrelTest Synth");
        }
        EXPECT_GE(e.elapsedMs, 0);
    }
}

// The two class-level operations a scanner worker runs on a module.
TEST(HostDiagnostics, ClassOperationsCountAndDescribeOneClass)
{
    tavreltest::TempDir dir;
    const auto bundle = freshBundle(dir, "TavrelTestPlate").getFullPathName();
    // Our plug-ins register the audio processor and its controller.
    EXPECT_EQ(juce::VST3ClassOperations::countClasses(bundle), 2);
    auto first = juce::VST3ClassOperations::describeClass(bundle, 0);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->name, "TavrelTest Plate");
    EXPECT_EQ(first->pluginFormatName, "VST3");
    EXPECT_NE(first->uniqueId, 0);
    for (int index : { -1, 1, 2, 1000 })
        EXPECT_EQ(juce::VST3ClassOperations::describeClass(bundle, index), nullptr) << index;

    // Paths that cannot hold a module, or hold no loadable one.
    const auto empty = dir.file().getChildFile("Empty.vst3");
    ASSERT_TRUE(empty.getChildFile("Contents/x86_64-linux").createDirectory());
    const auto notALibrary = dir.file().getChildFile("Text.vst3");
    ASSERT_TRUE(notALibrary.getChildFile("Contents/x86_64-linux").createDirectory());
    ASSERT_TRUE(notALibrary.getChildFile("Contents/x86_64-linux/Text.so").replaceWithText("not a library"));
    for (const auto& path : { dir.file().getChildFile("plain.txt").getFullPathName(),
                              dir.file().getChildFile("Missing.vst3").getFullPathName(), empty.getFullPathName(),
                              notALibrary.getFullPathName() })
    {
        EXPECT_EQ(juce::VST3ClassOperations::countClasses(path), -1) << path;
        EXPECT_EQ(juce::VST3ClassOperations::describeClass(path, 0), nullptr) << path;
    }
}

TEST(HostDiagnostics, AModuleThatDoesNotLoadIsACriticalFailure)
{
    tavreltest::TempDir dir;
    const auto notALibrary = dir.file().getChildFile("Broken.vst3");
    ASSERT_TRUE(notALibrary.getChildFile("Contents/x86_64-linux").createDirectory());
    ASSERT_TRUE(notALibrary.getChildFile("Contents/x86_64-linux/Broken.so").replaceWithText("not a library"));
    Recorder recorder;
    EXPECT_EQ(juce::VST3ClassOperations::countClasses(notALibrary.getFullPathName()), -1);
    juce::StringArray ends;
    for (const auto& e : recorder.take())
        if (e.kind == Event::end)
            ends.add(e.call + " " + juce::String(e.code) + (e.success ? "" : " failed") + (e.critical ? " !" : ""));
    EXPECT_EQ(ends, juce::StringArray({ "VST3 load module -1 failed !", "VST3 GetPluginFactory -1 failed !" }));
}

// Clearing the handler while a report is running does not wait for it, and
// that report finishes with its own copy; a handler may report in turn.
TEST(HostDiagnostics, ClearingWhileAReportRunsLetsItFinish)
{
    std::promise<void> entered, release;
    auto releaseFuture = release.get_future().share();
    auto seen = std::make_shared<std::vector<juce::String>>();
    PluginHostDiagnostics::setHandler([seen, &entered, releaseFuture](const Event& e) {
        seen->push_back(e.call);
        if (e.call == "slow")
        {
            entered.set_value();
            releaseFuture.wait();
            // The handler is gone by now, so this nested report goes nowhere.
            PluginHostDiagnostics::report(Event::info, "s", "nested", true, 0, false, 0, {});
        }
    });
    std::thread reporter([] { PluginHostDiagnostics::report(Event::info, "s", "slow", true, 0, false, 0, {}); });
    entered.get_future().wait();
    PluginHostDiagnostics::clearHandler(); // returns although the handler still runs
    EXPECT_FALSE(PluginHostDiagnostics::isEnabled());
    release.set_value();
    reporter.join();
    EXPECT_EQ(*seen, std::vector<juce::String>({ "slow" }));

    // With a handler installed, a report from inside it arrives.
    std::vector<juce::String> calls;
    PluginHostDiagnostics::setHandler([&calls](const Event& e) {
        calls.push_back(e.call);
        if (e.call == "outer")
            PluginHostDiagnostics::report(Event::info, "s", "inner", true, 0, false, 0, {});
    });
    PluginHostDiagnostics::report(Event::info, "s", "outer", true, 0, false, 0, {});
    PluginHostDiagnostics::clearHandler();
    EXPECT_EQ(calls, std::vector<juce::String>({ "outer", "inner" }));
}

// A handler installed in the middle of a call does not get that call's end.
TEST(HostDiagnostics, AScopeKeepsTheFlagItStartedWith)
{
    std::vector<Event> seen;
    {
        PluginHostDiagnostics::CallScope before("activate", "started unwatched", true);
        PluginHostDiagnostics::setHandler([&seen](const Event& e) { seen.push_back(e); });
        before.result(false, -1, {});
        PluginHostDiagnostics::CallScope after("activate", "watched", true, "detail");
    }
    PluginHostDiagnostics::clearHandler();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(line(seen[0]), "begin activate / watched");
    EXPECT_EQ(seen[0].detail, "detail");
    EXPECT_EQ(line(seen[1]), "end activate / watched");
    EXPECT_EQ(seen[1].code, PluginHostDiagnostics::unwoundCode);
}
