// An organ channel's editor opens over the instrument editor from the strip's
// "Abrir" path, is replaced by another channel's, closes from its own button in
// a later turn of the message loop, and goes with the channel when it is
// emptied. Other channels open no organ editor.
#include "EditorRig.h"

#include "organ/ui/TimbresTavrelOrganOverlay.h"

TEST(EditorOrganOverlay, OpensOverTheEditorForOrganChannelsOnlyAndClosesFromItsButton)
{
    if (!tavreltest::ensureDisplay())
        GTEST_SKIP() << "no X display (Xvfb) available";
    editortest::Sandbox sandbox;
    TimbresProcessor engine;
    engine.prepareToPlay(48000.0, 256);
    ASSERT_TRUE(engine.loadOrganIntoChannel(2, 0, nullptr, true));
    ASSERT_TRUE(engine.loadOrganIntoChannel(5, 1, nullptr, true));
    {
        editortest::EditorWindow window(engine);
        ASSERT_NE(window.editor, nullptr);
        auto& e = *window.editor;
        e.setSize(1280, 720);

        // A channel without an organ opens none.
        e.openChannelEditor(0);
        EXPECT_EQ(e.getOrganOverlay(), nullptr);

        e.openChannelEditor(2);
        auto* first = e.getOrganOverlay();
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(e.getOrganOverlayChannel(), 2);
        EXPECT_EQ(first->getChannel(), 2);
        EXPECT_EQ(first->getParentComponent(), &e);
        EXPECT_TRUE(first->isVisible());
        EXPECT_EQ(first->getBounds(), e.getLocalBounds());
        // It stays over the editor after a new layout.
        e.setSize(1100, 640);
        EXPECT_EQ(first->getBounds(), e.getLocalBounds());
        EXPECT_EQ(e.getIndexOfChildComponent(first), e.getNumChildComponents() - 1);

        // Another organ channel's replaces it.
        e.openOrganEditor(5);
        ASSERT_NE(e.getOrganOverlay(), nullptr);
        EXPECT_EQ(e.getOrganOverlayChannel(), 5);

        // Its own close button asks; the overlay goes in a later turn.
        e.getOrganOverlay()->getCloseButton().triggerClick();
        EXPECT_TRUE(tavreltest::pumpUntil([&] { return e.getOrganOverlay() == nullptr; }, 3000));
        EXPECT_EQ(e.getOrganOverlayChannel(), -1);

        // Emptying the channel closes the editor that shows it.
        e.openOrganEditor(2);
        ASSERT_NE(e.getOrganOverlay(), nullptr);
        e.removeInstrument(2);
        EXPECT_EQ(e.getOrganOverlay(), nullptr);
        EXPECT_FALSE(engine.isChannelOrgan(2));

        // The editor goes with an overlay open.
        e.openOrganEditor(5);
        ASSERT_NE(e.getOrganOverlay(), nullptr);
    }
    engine.releaseResources();
}
