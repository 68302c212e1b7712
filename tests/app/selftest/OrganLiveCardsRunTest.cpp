// The organ editor's LIVE page in the real program, at the window sizes
// players use: channel 1 holds an organ, a real click on its strip's "Abrir"
// opens the editor, and every card's value box (its slider's text box) is
// drawn whole: inside its slider and its card, which both clip it, and at
// least as tall as the text it holds. A screenshot of each size is left for
// review.
#include "DesktopInput.h"
#include "OutputLines.h"
#include "ProgramRun.h"
#include "SavedChain.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

using namespace programrun;

namespace
{
using desktopinput::pause;

struct LiveWindowCase
{
    const char* size; // "" for the whole display
    const char* shot;
};

// A rectangle "x,y,w,h" of field `key` of `line`.
juce::Rectangle<int> rectOf(const juce::String& line, const juce::String& key)
{
    return outputlines::rect(outputlines::field(line, key));
}

class OrganLiveCardsRun : public ProgramRun, public ::testing::WithParamInterface<LiveWindowCase>
{};
} // namespace

TEST_P(OrganLiveCardsRun, EveryValueBoxIsDrawnWholeInsideItsCard)
{
    if (!desktopinput::available())
        GTEST_SKIP() << "no XTest extension on the display";
    const auto& c = GetParam();
    std::vector<std::unique_ptr<juce::XmlElement>> layers;
    layers.push_back(savedchain::organLayer());
    ASSERT_TRUE(savedchain::saveEngineChain(settingsDir, std::move(layers)));
    std::unique_ptr<tavreltest::ScopedEnv> window;
    if (juce::String(c.size).isNotEmpty())
        window = std::make_unique<tavreltest::ScopedEnv>("TAVRELDAW_QA_WINDOW", c.size);

    RunningProgram program(dir / "organ-live-run.txt");
    ASSERT_TRUE(program.start());
    ASSERT_TRUE(program.waitForLine("console=1", 60000)) << program.output();
    ASSERT_TRUE(outputlines::waitUntil(
        [&] { return outputlines::stripControlOnScreen(program.output(), 1, "open") != juce::Point<int>(); }, 20000))
        << program.output();
    pause(2500); // the splash goes
    desktopinput::focusWindowOf(program.processId());

    desktopinput::click(outputlines::stripControlOnScreen(program.output(), 1, "open"));
    ASSERT_TRUE(
        program.waitForLine(juce::String::fromUTF8("TIMBRES: editor do \xc3\xb3rg\xc3\xa3o aberto no canal 1"), 8000))
        << program.output();
    ASSERT_TRUE(program.waitForLine("ORGAO_LIVE: ", 5000)) << program.output();
    pause(800);
    desktopinput::saveShot(c.shot);

    const auto line = outputlines::lastLine(program.output(), "ORGAO_LIVE: ");
    int boxes = 0;
    for (int k = 0; k < 7; ++k)
    {
        const auto key = juce::String(k);
        if (outputlines::field(line, "cartao" + key).isEmpty())
            continue;
        const auto card = rectOf(line, "cartao" + key);
        const auto slider = rectOf(line, "controle" + key);
        const auto box = rectOf(line, "valor" + key);
        const float font = outputlines::field(line, "fonte" + key).getFloatValue();
        ASSERT_FALSE(box.isEmpty()) << "card " << k << " shows no value box\n" << line;
        ++boxes;
        // What is drawn of the box: the part its slider and its card let through.
        const auto drawn = box.getIntersection(slider).getIntersection(card);
        EXPECT_EQ(drawn, box) << "card " << k << "'s value box is cut at " << c.size << ": box " << box.toString()
                              << ", slider " << slider.toString() << ", card " << card.toString() << "\n"
                              << line;
        EXPECT_GE((float) box.getHeight(), font) << "card " << k << "'s value box is lower than its text\n" << line;
    }
    EXPECT_GE(boxes, 3) << line; // drive, expression, worship blend at least

    ASSERT_TRUE(program.closeMainWindow());
    ASSERT_TRUE(program.waitForExit(30000)) << program.output();
    expectCleanEnd(program, program.output());
}

INSTANTIATE_TEST_SUITE_P(Sizes, OrganLiveCardsRun,
                         ::testing::Values(LiveWindowCase { "", "organ-live-tela-inteira" },
                                           LiveWindowCase { "1920x1080", "organ-live-1920x1080" },
                                           LiveWindowCase { "1366x768", "organ-live-1366x768" }),
                         [](const ::testing::TestParamInfo<LiveWindowCase>& info) {
                             return juce::String(info.param.size).isEmpty()
                                        ? std::string("WholeDisplay")
                                        : "W" + juce::String(info.param.size).replace("x", "by").toStdString();
                         });
