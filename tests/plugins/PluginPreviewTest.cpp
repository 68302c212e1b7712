/*
 * Checks two routes to a plug-in editor: a preview that loads a plug-in by description and reports
 * failure by callback, and windows built around an instance the test already owns. The fixture
 * turns a bundle path into a description, which goes either to the preview or to the format
 * manager. Preview opening and closing finish on the message loop, so those tests pump messages
 * before looking at the result. Several tests count desktop components before and after, so a
 * window left behind shows up as a difference.
 */
#include "plugins/ui/PluginPreview.h"
#include "plugins/ui/InsertPluginWindow.h"
#include "plugins/ui/PluginWindow.h"
#include "support/MessagePump.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <stdexcept>

// The guarded preview of a plug-in and the insert window, with test plug-ins
// that throw when prepared (a standard exception and another kind) and a
// well-behaved one without an editor of its own; and a zam-plugins editor.
namespace previewtest
{
// Captures log output by making itself the current logger for its lifetime, then puts the former
// one back. Messages are not passed on to the former logger. It must outlive the code whose lines
// a test wants to read.
struct Lines : juce::Logger
{
    // The member initialiser runs before the body, so the former logger is read before this one
    // replaces it.
    Lines() : previous(juce::Logger::getCurrentLogger()) { juce::Logger::setCurrentLogger(this); }
    ~Lines() override { juce::Logger::setCurrentLogger(previous); }
    void logMessage(const juce::String& m) override { lines.add(m); }
    juce::StringArray lines;
    juce::Logger* previous;
};

// Rethrown or fresh, the exception must still be in flight when it is described, so the call sits
// inside the handler. A callable that does not throw yields the marker "<nada>", which matches no
// expected text.
juce::String textOf(const std::function<void()>& thrower)
{
    try
    {
        thrower();
    }
    catch (...)
    {
        return describeCurrentException();
    }
    return "<nada>";
}

TEST(PluginPreview, ExceptionTexts)
{
    // The three cases cover trimming of surrounding whitespace, an empty message replaced by a
    // general text, and a thrown int, which carries no message and gets the "sem detalhes" text.
    EXPECT_EQ(textOf([] { throw std::runtime_error("  sem memoria \n"); }), "sem memoria");
    EXPECT_EQ(textOf([] { throw std::runtime_error(""); }), "Erro interno do plugin.");
    EXPECT_EQ(textOf([] { throw 42; }), "Erro interno do plugin sem detalhes.");
}

class Preview : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A skip in SetUp also keeps the test body from running.
        if (!tavreltest::ensureDisplay())
            GTEST_SKIP() << "no display";
        // The manager takes ownership of the format. Being the only one added, it is at index 0,
        // where describe looks it up.
        formats.addFormat(new juce::VST3PluginFormat());
    }
    // Returns a copy of the first plug-in found, because the array deletes its entries on return.
    // A bundle that yields nothing gives a default description, whose empty name callers can test
    // for.
    juce::PluginDescription describe(const juce::File& bundle)
    {
        juce::OwnedArray<juce::PluginDescription> found;
        formats.getFormat(0)->findAllTypesForFile(found, bundle.getFullPathName());
        return found.isEmpty() ? juce::PluginDescription() : *found[0];
    }
    static int windowsOnDesktop() { return juce::Desktop::getInstance().getNumComponents(); }

    // Declared first so that it is destroyed last: the formats go while JUCE is still initialised.
    juce::ScopedJuceInitialiser_GUI gui;
    juce::AudioPluginFormatManager formats;
    juce::StringArray warnings;
};

struct ThrowCase
{
    // Bundle name without its extension; the test appends ".vst3".
    const char* bundle;
    // UTF-8 text expected both in the log line and in the warning.
    const char* error;
};

class PreviewOfThrowingPlugIn : public Preview, public ::testing::WithParamInterface<ThrowCase>
{};

TEST_P(PreviewOfThrowingPlugIn, FailsWithItsTextAndLeavesNothingBehind)
{
    const auto& c = GetParam();
    const auto d = describe(juce::File(TAVREL_TEST_VST3_FAULTY_DIR).getChildFile(juce::String(c.bundle) + ".vst3"));
    ASSERT_TRUE(d.name.isNotEmpty());
    Lines log;
    const int before = windowsOnDesktop();
    PluginPreview preview(
        formats, [this](const juce::String& title, const juce::String& text) { warnings.add(title + "|" + text); });
    // True means only that the opening was accepted; the failure arrives later, through the
    // message loop.
    ASSERT_TRUE(preview.open(d));
    EXPECT_TRUE(preview.isOpening());
    EXPECT_FALSE(preview.open(d)); // a second press while opening is ignored
    ASSERT_TRUE(tavreltest::pumpUntil([&] { return !preview.isOpening(); }, 10000));
    const auto error = juce::String::fromUTF8(c.error);
    EXPECT_TRUE(log.lines.contains("PLUGIN_PREVIEW open_failed plugin=" + d.name + " error=" + error))
        << log.lines.joinIntoString("\n");
    ASSERT_EQ(warnings.size(), 1);
    // The callback joined title and text with "|", so this checks both: the body is the plug-in's
    // name, a blank line, then the error.
    EXPECT_EQ(warnings[0], juce::String::fromUTF8("Não foi possível abrir o plugin|") + d.name + "\n\n" + error);
    EXPECT_FALSE(preview.isShown());
    EXPECT_EQ(preview.getInstance(), nullptr);
    // The preview is still alive here, so the failed opening itself must have removed its windows,
    // not the destructor.
    EXPECT_EQ(windowsOnDesktop(), before);
}

const ThrowCase throwCases[] = {
    { "TavrelTestThrows", "falha de teste ao preparar" },
    { "TavrelTestThrowsOdd", "Erro interno do plugin sem detalhes." },
};
INSTANTIATE_TEST_SUITE_P(Faults, PreviewOfThrowingPlugIn, ::testing::ValuesIn(throwCases));

TEST_F(Preview, PlugInWithoutEditorOpensWithTheGenericOneAndClosesClean)
{
    const auto d = describe(juce::File(TAVREL_TEST_VST3_DIR).getChildFile("TavrelTestPlate.vst3"));
    ASSERT_TRUE(d.name.isNotEmpty());
    const int before = windowsOnDesktop();
    PluginPreview preview(formats, [this](const juce::String& t, const juce::String& m) { warnings.add(t + m); });
    ASSERT_TRUE(preview.open(d));
    ASSERT_TRUE(tavreltest::pumpUntil([&] { return !preview.isOpening(); }, 10000));
    ASSERT_TRUE(preview.isShown()) << warnings.joinIntoString("\n");
    auto* window = preview.getWindow();
    EXPECT_EQ(window->getName(), d.name);
    EXPECT_NE(dynamic_cast<juce::GenericAudioProcessorEditor*>(window->getContentComponent()), nullptr);
    // Passing false accepts the window as modal even if another modal component is in front of it.
    EXPECT_TRUE(window->isCurrentlyModal(false));
    // Unlike a press during opening, which returns false, this one returns true, and the unchanged
    // pointer below shows that no second window was made.
    EXPECT_TRUE(preview.open(d)); // brings the open one to the front
    EXPECT_EQ(preview.getWindow(), window);

    window->closeButtonPressed(); // posted: the window goes in a later turn
    EXPECT_TRUE(preview.isShown());
    ASSERT_TRUE(tavreltest::pumpUntil([&] { return !preview.isShown(); }, 5000));
    EXPECT_EQ(preview.getInstance(), nullptr);
    EXPECT_EQ(windowsOnDesktop(), before);
    EXPECT_TRUE(warnings.isEmpty());
}

TEST_F(Preview, ZamEditorOpensInAnInsertWindowAndCloses)
{
    const juce::File zam("/usr/lib/vst3/ZamComp.vst3");
    // A VST3 bundle is a folder on Linux, hence the directory check.
    if (!zam.isDirectory())
        GTEST_SKIP() << "zam-plugins is not installed";
    const auto d = describe(zam);
    juce::String error;
    auto instance = formats.createPluginInstance(d, 48000.0, 256, error);
    ASSERT_NE(instance, nullptr) << error;
    const int before = windowsOnDesktop();
    int closes = 0;
    {
        // The window refers to the instance, so the inner scope destroys it first and leaves the
        // instance alive to be asked about its editor afterwards.
        InsertPluginWindow window(*instance, [&] { ++closes; });
        EXPECT_TRUE(window.isOnDesktop());
        EXPECT_TRUE(window.isVisible());
        EXPECT_EQ(window.getTitleBarHeight(), 30);
        // Insert windows open at one fixed place, whatever opened them.
        EXPECT_EQ(window.getScreenPosition(), juce::Point<int>(220, 160));
        auto* editor = dynamic_cast<juce::AudioProcessorEditor*>(window.getContentComponent());
        ASSERT_NE(editor, nullptr);
        EXPECT_EQ(dynamic_cast<juce::GenericAudioProcessorEditor*>(editor), nullptr) << "zam brings its own editor";
        EXPECT_EQ(instance->getActiveEditor(), editor);
        tavreltest::pumpFor(200);
        window.closeButtonPressed();
        // The callback runs within the press itself, with no pumping in between.
        EXPECT_EQ(closes, 1);
    }
    EXPECT_EQ(instance->getActiveEditor(), nullptr);
    EXPECT_EQ(windowsOnDesktop(), before);
}
// A graph slot's window shows the node's own editor; on deletion the plug-in
// hears that its editor goes, through the editor (the window keeps no processor).
TEST_F(Preview, ZamEditorOpensInAGraphSlotWindowAndCloses)
{
    const juce::File zam("/usr/lib/vst3/ZamComp.vst3");
    if (!zam.isDirectory())
        GTEST_SKIP() << "zam-plugins is not installed";
    const auto d = describe(zam);
    juce::String error;
    auto instance = formats.createPluginInstance(d, 48000.0, 256, error);
    ASSERT_NE(instance, nullptr) << error;
    // Taken before the move below empties the unique_ptr; it stays valid as long as the node keeps
    // the processor.
    auto* plugin = instance.get();
    juce::AudioProcessorGraph graph;
    auto node = graph.addNode(std::move(instance));
    ASSERT_NE(node, nullptr);
    const int before = windowsOnDesktop();
    int closes = 0;
    {
        PluginWindow window(*node, [&] { ++closes; });
        EXPECT_TRUE(window.isOnDesktop());
        EXPECT_TRUE(window.isVisible());
        EXPECT_EQ(window.getName(), plugin->getName());
        EXPECT_EQ(window.getTitleBarHeight(), 30);
        EXPECT_FALSE(window.isUsingNativeTitleBar());
        EXPECT_EQ(window.getBackgroundColour(), juce::Colour(0xff0a0a0d));
        auto* editor = dynamic_cast<juce::AudioProcessorEditor*>(window.getContentComponent());
        ASSERT_NE(editor, nullptr);
        EXPECT_EQ(dynamic_cast<juce::GenericAudioProcessorEditor*>(editor), nullptr) << "zam brings its own editor";
        EXPECT_EQ(plugin->getActiveEditor(), editor);
        ASSERT_NE(window.getConstrainer(), nullptr);
        // The limit differs by editor kind: 3840 for a plug-in's own editor, 2560 for the generic
        // one.
        EXPECT_EQ(window.getConstrainer()->getMaximumWidth(), 3840);
        tavreltest::pumpFor(200);
        window.closeButtonPressed();
        EXPECT_EQ(closes, 1);
        EXPECT_TRUE(window.isVisible()); // the owner deletes it; it never goes by itself
    }
    EXPECT_EQ(plugin->getActiveEditor(), nullptr);
    EXPECT_EQ(windowsOnDesktop(), before);
}

// Without an editor of its own the generic one stands in, resizable within its limits.
TEST_F(Preview, GraphSlotWindowFallsBackToTheGenericEditor)
{
    const auto d = describe(juce::File(TAVREL_TEST_VST3_DIR).getChildFile("TavrelTestMultiBus.vst3"));
    juce::String error;
    auto instance = formats.createPluginInstance(d, 48000.0, 256, error);
    // Also catches a bundle that was not found, since an empty description creates no instance.
    ASSERT_NE(instance, nullptr) << error;
    juce::AudioProcessorGraph graph;
    auto node = graph.addNode(std::move(instance));
    // Declared after the graph and node, so it is destroyed before the processor its editor
    // belongs to.
    PluginWindow window(*node, [] {});
    EXPECT_NE(dynamic_cast<juce::GenericAudioProcessorEditor*>(window.getContentComponent()), nullptr);
    EXPECT_TRUE(window.isResizable());
    ASSERT_NE(window.getConstrainer(), nullptr);
    EXPECT_EQ(window.getConstrainer()->getMaximumWidth(), 2560);
    EXPECT_EQ(window.getConstrainer()->getMinimumHeight(), 150);
}
} // namespace previewtest
