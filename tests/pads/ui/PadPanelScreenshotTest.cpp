// The pad panel drawn in its two looks and a compact size, written as PNG
// files under the build folder for review, with a few pixels checked.
#include "PadPanelRig.h"

namespace
{
struct ShotCase
{
    const char* file;
    int width, height;
    bool desktopShell;
};
class PadPanelShots : public ::testing::TestWithParam<ShotCase>
{};
} // namespace

TEST_P(PadPanelShots, PlayingToneMappedToneAndBanner)
{
    PAD_UI_NEEDS_DISPLAY();
    const auto& c = GetParam();
    padtest::PanelWindow w(c.width, c.height, c.desktopShell);
    std::array<PadToneMapping, 12> mappings {};
    mappings[2] = { "D3", true, 50, 1, "Launchkey" };
    w.panel.setStopKeyText(mappings, { "C1", false, 24, 1, {} });
    EXPECT_EQ(w.panel.getStopButton().getButtonText(), juce::String::fromUTF8("Parar  •  C1 (?)"));
    auto t = w.pad.getKeyTrigger(9);
    t.computerKey = 'A';
    w.pad.setKeyTrigger(9, t);
    w.clickAt(w.cellCentre(7)); // G plays
    tavreltest::pumpFor(200);
    const auto file = w.screenshot(c.file);
    ASSERT_TRUE(file.existsAsFile());
    const auto image = w.panel.createComponentSnapshot(w.panel.getLocalBounds(), true, 1.0f);

    // The playing cell is red-dominant; an idle cell is a dark grey.
    const auto playing = image.getPixelAt(juce::roundToInt(w.panel.getKeyCell(7).getCentreX()),
                                          juce::roundToInt(w.panel.getKeyCell(7).getY() + 4.0f));
    EXPECT_GT(playing.getRed(), playing.getGreen() + 40) << playing.toString();
    const auto idle = image.getPixelAt(juce::roundToInt(w.panel.getKeyCell(0).getX() + 12.0f),
                                       juce::roundToInt(w.panel.getKeyCell(0).getBottom() - 6.0f));
    EXPECT_LT(idle.getBrightness(), 0.25f) << idle.toString();
    EXPECT_LT(std::abs(idle.getRed() - idle.getBlue()), 20) << idle.toString();
    // Outside the card: nothing drawn (transparent corner).
    EXPECT_EQ(image.getPixelAt(1, 1).getAlpha(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Looks, PadPanelShots,
    ::testing::Values(ShotCase { "pad-panel-stage.png", 640, 470, false },
                      ShotCase { "pad-panel-desktop.png", 640, 470, true },
                      ShotCase { "pad-panel-compact.png", 420, 330, false },
                      // Cells under 44 px high: the short layout.
                      ShotCase { "pad-panel-short.png", 300, 250, false }),
    [](const auto& info) {
        return juce::String(info.param.file).retainCharacters("abcdefghijklmnopqrstuvwxyz").toStdString();
    });
