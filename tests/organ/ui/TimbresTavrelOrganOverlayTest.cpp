// The organ overlay over the real engine: its geometry and close paths, and a
// drawbar dragged with real pointer events changing the organ's sound at the
// engine's output.
#include "OrganEngineRig.h"
#include "XPointer.h"

#include "organ/ui/HeaderComponent.h"
#include "organ/ui/TavrelOrganDrawbar.h"
#include "organ/ui/TimbresTavrelOrganOverlay.h"
#include "support/MessagePump.h"

using organtest::OrganEngineRig;
using namespace tavreldaw::organ;

namespace
{
// Fixture that adds a JUCE GUI session and the overlay to the engine rig. The overlay holds on to
// the engine and needs the GUI session, so it has to go before both.
struct OrganOverlay : OrganEngineRig
{
    void SetUp() override
    {
        // A skip returns before the GUI session exists; googletest then leaves out the test body
        // but still runs TearDown.
        if (!tavreltest::ensureDisplay())
            GTEST_SKIP() << "no display";
        gui = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
    }
    // Window first, then overlay, engine and GUI session. The null check covers tests that were
    // skipped before making an overlay.
    void TearDown() override
    {
        if (overlay != nullptr && overlay->isOnDesktop())
            overlay->removeFromDesktop();
        overlay.reset();
        OrganEngineRig::TearDown();
        gui.reset();
    }
    // Static, so that it can be passed as the plain function pointer that drag() takes.
    static void pumpMessages(int ms) { tavreltest::pumpFor(ms); }

    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> gui;
    std::unique_ptr<TimbresTavrelOrganOverlay> overlay;
};

struct OverlayRow
{
    int w, h, buttonX, buttonWidth;
};
} // namespace

class OrganOverlayGeometry : public OrganOverlay, public ::testing::WithParamInterface<OverlayRow>
{};

TEST_P(OrganOverlayGeometry, MixerButtonSitsInTheHeadersReservedEnd)
{
    const auto r = GetParam();
    prepareWithOrgan(0, 0);
    overlay = std::make_unique<TimbresTavrelOrganOverlay>(*engine, 0);
    overlay->setSize(r.w, r.h);
    const auto& b = overlay->getCloseButton();
    const auto header = overlay->getEditor().getLayout().header;
    EXPECT_EQ(b.getX(), r.buttonX);
    EXPECT_EQ(b.getWidth(), r.buttonWidth);
    EXPECT_EQ(b.getY(), header.getY() + 5);
    // The 34 pixel floor takes over once the header is lower than 44: a header of 40 gives 34, not
    // 30.
    EXPECT_EQ(b.getHeight(), juce::jmax(header.getHeight() - 10, 34));
    EXPECT_EQ(b.getButtonText(), juce::String::fromUTF8("\xe2\x86\x90 MIXER"));
}

// In each row the button ends 6 pixels before the right edge, as 470 - 390 - 74 = 6. Widths 470
// and 480 lie on either side of the change from the 74 to the 92 pixel button.
INSTANTIATE_TEST_SUITE_P(Table, OrganOverlayGeometry,
                         ::testing::Values(OverlayRow { 470, 800, 390, 74 }, OverlayRow { 1366, 768, 1268, 92 },
                                           OverlayRow { 480, 800, 382, 92 }));

TEST_F(OrganOverlay, NarrowHeaderWithHostButtonHidesBrandAndCpu)
{
    prepareWithOrgan(0, 0);
    overlay = std::make_unique<TimbresTavrelOrganOverlay>(*engine, 0);
    overlay->setSize(470, 800);
    auto& header = overlay->getEditor().getHeader();
    // 84 covers the 74 pixel button and its 6 pixel margin, with 4 to spare.
    EXPECT_EQ(header.getTrailingInset(), 84);
    EXPECT_TRUE(header.getBrandBounds().isEmpty());
    EXPECT_TRUE(header.getCpuBounds().isEmpty());
    // Resizing the same overlay shows that the hiding follows the width and is not settled at
    // construction.
    overlay->setSize(1366, 768);
    EXPECT_FALSE(header.getBrandBounds().isEmpty());
    EXPECT_FALSE(header.getCpuBounds().isEmpty());
}

TEST_F(OrganOverlay, EscapeAndButtonAskToCloseWithoutTouchingTheSound)
{
    prepareWithOrgan(0, 0);
    render(10, 60);
    const int voicesBefore = voices(0);
    overlay = std::make_unique<TimbresTavrelOrganOverlay>(*engine, 0);
    overlay->setSize(1366, 768);
    EXPECT_TRUE(overlay->keyPressed(juce::KeyPress(juce::KeyPress::escapeKey))); // consumed, nothing set
    int closes = 0;
    overlay->onClose = [&] { ++closes; };
    EXPECT_TRUE(overlay->keyPressed(juce::KeyPress(juce::KeyPress::escapeKey)));
    // triggerClick() posts a message, so this close arrives only while messages are pumped; the
    // Escape before it has already counted one.
    overlay->getCloseButton().triggerClick();
    tavreltest::pumpUntil([&] { return closes == 2; }, 1000);
    EXPECT_EQ(closes, 2);
    EXPECT_TRUE(overlay->getEditor().isUpdating());
    // Nothing is rendered since the first voice count, so a difference after this could come only
    // from the overlay's life or its destruction.
    overlay.reset();
    EXPECT_EQ(voices(0), voicesBefore);
    EXPECT_TRUE(engine->isChannelOrgan(0));
}

TEST_F(OrganOverlay, DrawbarDraggedWithThePointerChangesTheSoundAtTheTap)
{
    if (!organtest::xTestAvailable())
        GTEST_SKIP() << "no XTEST extension";
    prepareWithOrgan(0, 0);
    overlay = std::make_unique<TimbresTavrelOrganOverlay>(*engine, 0);
    auto& sink = overlay->getSink();
    sink.setPercussionEnabled(false);
    for (int i = 0; i < 9; ++i)
        sink.setDrawbar(i, 0);
    // Key 60 goes down here and is never released, so the later render hears the same held note
    // and the drawbar is what differs. 30 blocks give 7680 samples; the measure gets 7680 - 2048 =
    // 5632, past the note's start.
    const auto silent = render(30, 60);
    ASSERT_LT(tavreltest::rms(silent, silent.size() - 2048), 1e-4);

    overlay->setSize(1366, 768);
    // The X server delivers pointer events to windows, so the overlay needs one of its own.
    overlay->addToDesktop(juce::ComponentPeer::windowAppearsOnTaskbar);
    overlay->setTopLeftPosition(10, 10);
    overlay->setVisible(true);
    overlay->toFront(true);
    tavreltest::pumpUntil([&] { return overlay->isShowing(); }, 3000);
    tavreltest::pumpFor(400); // a refresh shows the zeros
    auto& editor = overlay->getEditor();
    const auto local = editor.getDrawbarBounds(2); // 8'
    ASSERT_FALSE(local.isEmpty());
    const auto from = editor.localPointToGlobal(local.getCentre());
    const int s = TavrelOrganDrawbar::dragSensitivityFor(local.getHeight());
    // One full sensitivity length upwards must take the drawbar from 0 to 8.
    ASSERT_TRUE(organtest::drag(from, from.translated(0, -s), 8, &OrganOverlay::pumpMessages));
    EXPECT_FLOAT_EQ(organ(0)->getParameter(6), 8.0f);
    const auto sounding = render(30);
    EXPECT_GT(tavreltest::rms(sounding, sounding.size() - 2048), 1e-3);
    // The refresh shows what the engine holds.
    tavreltest::pumpFor(250);
    EXPECT_EQ(editor.getLivePage().getDrawbarBank().getValues()[2], 8);
}
