#include "main/PageHost.h"

#include "support/StubProcessor.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace
{
// A page parent over a graph of plain processors.
struct Rig : PageHost::Owner
{
    juce::Component parent;
    juce::AudioProcessorGraph graph;
    std::vector<juce::AudioProcessorGraph::NodeID> nodes;
    int pageChanges = 0;

    Rig(int width, int height, int processors)
    {
        parent.setSize(width, height);
        for (int i = 0; i < processors; ++i)
            nodes.push_back(graph.addNode(std::make_unique<tavreltest::StubProcessor>())->nodeID);
    }
    juce::Component& pageParent() override { return parent; }
    juce::AudioProcessorGraph& pageGraph() override { return graph; }
    juce::AudioProcessorGraph::NodeID slotNode(int slot) override
    {
        return slot >= 0 && slot < (int) nodes.size() ? nodes[(size_t) slot] : juce::AudioProcessorGraph::NodeID();
    }
    bool isDesktopShell() const override { return true; }
    void pageChanged(bool) override { ++pageChanges; }
    void navigationChanged() override {}
    void librariesChanged() override {}
};
} // namespace

// The About panel (428 x 512) is scaled down to fit a small window less 8 px
// and keeps scale 1 in a large one.
TEST(PageHost, AboutPanelScalesToFitSmallWindowsOnly)
{
    juce::ScopedJuceInitialiser_GUI gui;
    struct Case { int w, h; float scale; };
    for (auto c : { Case { 400, 300, 292.0f / 512.0f }, Case { 1280, 720, 1.0f }, Case { 436, 520, 1.0f } })
    {
        SCOPED_TRACE(c.w);
        Rig rig(c.w, c.h, 0);
        PageHost pages(rig);
        pages.toggleAboutPanel(rig.parent.getLocalBounds());
        ASSERT_TRUE(pages.isAboutOpen());
        auto* about = rig.parent.getChildComponent(rig.parent.getNumChildComponents() - 1);
        const auto shown = rig.parent.getLocalArea(about, about->getLocalBounds());
        EXPECT_NEAR(shown.getWidth(), 428.0f * c.scale, 1.5f);
        EXPECT_TRUE(rig.parent.getLocalBounds().contains(shown));
        pages.toggleAboutPanel({});
        EXPECT_FALSE(pages.isAboutOpen());
    }
}

// The audio settings do not open while the catalogue is open; opening the
// catalogue closes the audio settings and the About panel.
TEST(PageHost, CatalogueExcludesTheOtherOverlays)
{
    juce::ScopedJuceInitialiser_GUI gui;
    Rig rig(1280, 720, 0);
    PageHost pages(rig);
    pages.toggleAudioSettings();
    pages.toggleAboutPanel({});
    EXPECT_TRUE(pages.isAudioSettingsOpen());
    pages.openLibraryCatalog();
    EXPECT_TRUE(pages.isCatalogOpen());
    EXPECT_FALSE(pages.isAudioSettingsOpen());
    EXPECT_FALSE(pages.isAboutOpen());
    pages.toggleAudioSettings();
    EXPECT_FALSE(pages.isAudioSettingsOpen());
}

// A processor without an editor of its own is shown with the generic
// editor; detached windows open 40 px apart and the sixth where the first did.
TEST(PageHost, GenericEditorAndDetachedWindowOffsets)
{
    if (!tavreltest::ensureDisplay())
        GTEST_SKIP() << "no X display";
    juce::ScopedJuceInitialiser_GUI gui;
    Rig rig(1280, 720, 6);
    PageHost pages(rig);
    pages.showEditorForNode(rig.nodes[0]);
    ASSERT_TRUE(pages.hasPage());
    EXPECT_FALSE(pages.pageIsEngine());
    EXPECT_TRUE(pages.closeButton.isVisible());
    pages.closeSlotPage();
    EXPECT_FALSE(pages.hasPage());

    std::vector<int> offsets;
    for (auto node : rig.nodes)
        pages.openPluginWindow(node);
    EXPECT_EQ(pages.pluginWindowCount(), 6);
    int found = 0;
    for (int i = 0; i < juce::Desktop::getInstance().getNumComponents(); ++i)
        if (auto* window = dynamic_cast<juce::DocumentWindow*>(juce::Desktop::getInstance().getComponent(i)))
        {
            offsets.push_back(window->getX());
            ++found;
        }
    ASSERT_EQ(found, 6);
    std::sort(offsets.begin(), offsets.end());
    EXPECT_EQ(offsets, (std::vector<int> { 40, 40, 80, 120, 160, 200 }));
    // Showing a detached node's page brings its window forward and leaves the page alone.
    pages.showSlotPage(2);
    EXPECT_FALSE(pages.hasPage());
}
