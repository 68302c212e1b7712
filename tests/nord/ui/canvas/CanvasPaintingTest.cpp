#include "nord/ui/canvas/NordStage4FaithfulCanvas.h"

#include "engine/TimbresProcessor.h"
#include "nord/engine/formats/Stage4Program.h"

#include "support/PngFile.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

using tavreldaw::nord::NordPanelCanvas;

namespace canvaspainting_test
{
// Panel design point (x, y) at a 2130 x 544 canvas is component (x − 21, y − 97).
juce::Point<int> at2130(float designX, float designY)
{
    return { juce::roundToInt(designX - 21.0f), juce::roundToInt(designY - 97.0f) };
}

juce::Point<int> sourceAt2130(float sx, float sy)
{
    return at2130(faithful::designX(sx), faithful::designY(sy));
}

bool isGreen(juce::Colour c)
{
    return c.getGreen() > 170 && c.getGreen() > c.getRed() && c.getBlue() < 130;
}

class CanvasPainting : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!tavreltest::ensureDisplay())
            GTEST_SKIP() << "no display";
        canvas = std::make_unique<NordPanelCanvas>(nullptr, 0);
        canvas->stopTimer(); // the model below is set by hand, no poll may change it
        canvas->setSize(2130, 544);
    }

    juce::Image render(juce::Colour background = juce::Colours::black)
    {
        juce::Image image(juce::Image::ARGB, canvas->getWidth(), canvas->getHeight(), true);
        juce::Graphics g(image);
        g.fillAll(background);
        canvas->paintEntireComponent(g, true);
        return image;
    }

    // Pixels in a component rectangle that show the program display's ink (pale blue).
    static int inkPixels(const juce::Image& image, juce::Rectangle<int> area)
    {
        int n = 0;
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
            {
                const auto c = image.getPixelAt(x, y);
                n += (c.getBlue() > 150 && c.getRed() > 110 && c.getBlue() >= c.getRed()) ? 1 : 0;
            }
        return n;
    }

    std::unique_ptr<NordPanelCanvas> canvas;
};

TEST_F(CanvasPainting, LayerSwitchLedFollowsTheModelAndTurnsAmberWhenEdited)
{
    canvas->editSection = 0; // the layer effects edit the organ, so piano A's LED stays green
    canvas->layerOn = { false, false, true, false, false, false, false };
    const auto image = render();
    const auto pianoA = sourceAt2130(394.18f, 108.95f);
    const auto organA = sourceAt2130(166.16f, 109.2f);
    // Below the highlight, the body of a lit LED shows its own colour.
    EXPECT_TRUE(isGreen(image.getPixelAt(pianoA.x, pianoA.y + 1)))
        << image.getPixelAt(pianoA.x, pianoA.y + 1).toString();
    EXPECT_FALSE(isGreen(image.getPixelAt(organA.x, organA.y + 1)));
    EXPECT_TRUE(canvas->painted);
    EXPECT_EQ(canvas->renderScale, 1.0f);

    canvas->editSection = 1; // piano: the selected piano layer's LED shows which layer is edited
    canvas->pianoLayer = 0;
    const auto edited = render();
    const auto c = edited.getPixelAt(pianoA.x, pianoA.y + 1);
    EXPECT_GT(c.getRed(), 200) << c.toString();
    EXPECT_LT(c.getBlue(), 110) << c.toString();
    EXPECT_GT(c.getRed(), c.getGreen());
}

TEST_F(CanvasPainting, LevelLadderLightsOnlyForALayerThatIsOn)
{
    canvas->layerOn = { false, false, true, false, false, false, false };
    canvas->layerLevel = { 100, 100, 127, 127, 100, 100, 100 };
    const auto image = render();
    // Fader ids 39 (piano A) and 40 (piano B): source (393.5, 45.6) and (416.9, 45.6),
    // 3.4 x 53 source units; the lowest of 12 segments sits half a step above the bottom.
    const float h = 53.0f * 1.4148f, w = 3.4f * 1.4148f;
    const float bottomSegmentY = faithful::designY(45.6f) + h - 0.5f * h / 12.0f;
    const auto a = at2130(faithful::designX(393.5f) + w / 2.0f, bottomSegmentY);
    const auto b = at2130(faithful::designX(416.9f) + w / 2.0f, bottomSegmentY);
    EXPECT_TRUE(isGreen(image.getPixelAt(a.x, a.y))) << image.getPixelAt(a.x, a.y).toString();
    EXPECT_FALSE(isGreen(image.getPixelAt(b.x, b.y))) << "piano B is off";
    // Level 127 puts the cap at the fader's top; level 0 of an off layer at its bottom.
    const auto capTop = at2130(faithful::designX(393.5f) + w / 2.0f, faithful::designY(45.6f) + 6.9f);
    EXPECT_GT(image.getPixelAt(capTop.x, capTop.y).getBrightness(), 0.45f);
}

// The program display shows the program, and after a drawbar edit a parameter page
// with a bar of value / 8.
TEST_F(CanvasPainting, ProgramDisplayShowsTheNameThenAParameterPage)
{
    // The program view: its second line is the program name.
    // Control 77's inner area: source (529.4, 91.6), 64.5 x 32.6, inset 2.405 / 1.698 design
    // units; line 2 lies B = 0.24 A below the top and is 0.25 A high (A = inner height).
    const float x = faithful::designX(529.4f) + 2.405f, y = faithful::designY(91.6f) + 1.698f;
    const float A = 32.6f * 1.4148f - 3.396f;
    const auto topLeft = at2130(x, y + 0.24f * A);
    const juce::Rectangle<int> line2 { topLeft.x, topLeft.y, 60, juce::roundToInt(0.25f * A) };
    canvas->texts.programName = "Grand Hall";
    const int named = inkPixels(render(), line2);
    canvas->texts.programName = {};
    const int empty = inkPixels(render(), line2);
    EXPECT_GT(named, 25);
    EXPECT_EQ(empty, 0);

    // After a drawbar edit, a parameter page.
    canvas->readoutText = "DRAWBAR 3: 8";
    canvas->readoutAlpha = 1.0f;
    canvas->lastControl = faithful::FirstDrawbar + 2;
    canvas->drawbars[2] = 8;
    const auto message = canvas->oledMessage();
    ASSERT_TRUE(message.active);
    EXPECT_EQ(message.title, "DRAWBAR 3");
    EXPECT_EQ(message.value, "8");
    EXPECT_FLOAT_EQ(message.progress, 1.0f);
    EXPECT_TRUE(canvas->toastBounds(canvas->computeLayout()).isEmpty()) << "the page replaces the message box";

    // The bar's right end: full at 8, only the dim track at 0.
    const float w = 64.5f * 1.4148f - 4.81f;
    const float bottom = y + A;
    const float E = y + 0.24f * A + 0.25f * A + 0.025f * A + 0.04f * A;
    const float Fp = bottom - E;
    // The bar is about 1.3 pixels high here: take the brightest pixel of the column.
    const auto probe = at2130(x + w - 2.0f, bottom - 0.09f * Fp - 0.035f * Fp);
    auto brightest = [&probe](const juce::Image& image) {
        float b = 0.0f;
        for (int dy = -2; dy <= 2; ++dy)
            b = juce::jmax(b, image.getPixelAt(probe.x, probe.y + dy).getBrightness());
        return b;
    };
    const float full = brightest(render());
    canvas->drawbars[2] = 0;
    const float none = brightest(render());
    EXPECT_GT(full, 0.8f);
    EXPECT_LT(none, 0.4f);
}

struct ReadoutCase
{
    const char* text;
    int control;
    bool page;
    const char* title;
    const char* value;
};

TEST(CanvasDisplays, ReadoutTextsSplitIntoTitleAndValue)
{
    const ReadoutCase cases[] = {
        { "DRAWBAR 3: 8", 31, true, "DRAWBAR 3", "8" },
        { "MOD 1  RATE: 5", 141, true, "MOD 1", "RATE: 5" },     // two spaces before the ": "
        { "PIANO A VOLUME", 39, true, "PIANO A VOLUME", "79%" }, // level 100 / 127 → 79 %
        { "EQ BASS", 163, true, "EQ BASS", "0%" },               // bipolar, knob at its centre
        { "PIANO A: ON", 41, false, "", "" },                    // a button: the message box
    };
    NordPanelCanvas canvas(nullptr, 0);
    for (const auto& c : cases)
    {
        canvas.readoutText = juce::CharPointer_UTF8(c.text);
        canvas.readoutAlpha = 1.0f;
        canvas.lastControl = c.control;
        const auto m = canvas.oledMessage();
        EXPECT_EQ(m.active, c.page) << c.text;
        if (!c.page)
            continue;
        EXPECT_EQ(m.title, c.title) << c.text;
        EXPECT_EQ(m.value, c.value) << c.text;
    }
    canvas.readoutAlpha = 0.02f;
    canvas.lastControl = 31;
    EXPECT_FALSE(canvas.oledMessage().active) << "a faded readout shows the program again";
}

TEST(CanvasDisplays, SynthTypeTagIsTheFirstWordCutToSix)
{
    EXPECT_EQ(NordPanelCanvas::synthTypeTag(juce::CharPointer_UTF8("SAMPLE  \xc2\xb7  LP24")), "SAMPLE");
    EXPECT_EQ(NordPanelCanvas::synthTypeTag("ANALOGUE X"), "ANALOG");
    EXPECT_EQ(NordPanelCanvas::synthTypeTag(" LP24"), "XL") << "info starting with a space";
    EXPECT_EQ(NordPanelCanvas::synthTypeTag({}), "XL");
}

// Only the part of the panel a repaint touches is drawn live: the keyboard strip
// alone gives a culling rectangle below design y 350, a control area one above it.
TEST(CanvasDisplays, PartialRepaintsCullToTheirBand)
{
    auto canvas = std::make_unique<NordPanelCanvas>(nullptr, 0);
    canvas->setSize(2130, 544);
    juce::Image image(juce::Image::ARGB, 2130, 544, true);
    {
        juce::Graphics g(image);
        g.reduceClipRegion(canvas->keyboardRegion());
        canvas->paintEntireComponent(g, true);
    }
    EXPECT_GE(canvas->visibleDesignArea.getY(), 349.99f);
    {
        juce::Graphics g(image);
        g.reduceClipRegion(0, 0, 400, 200);
        canvas->paintEntireComponent(g, true);
    }
    EXPECT_NEAR(canvas->visibleDesignArea.getX(), 21.0f, 1e-3f);
    EXPECT_NEAR(canvas->visibleDesignArea.getBottom(), 297.0f, 1e-3f);
    EXPECT_NEAR(canvas->visibleDesignArea.getWidth(), 400.0f, 1e-3f);
}

TEST(CanvasDisplays, MessageBoxSitsAboveTheLastControl)
{
    auto canvas = std::make_unique<NordPanelCanvas>(nullptr, 0);
    canvas->setSize(2130, 544);
    canvas->readoutText = "PIANO A: ON";
    canvas->readoutAlpha = 1.0f;
    canvas->lastControl = 41;
    const auto layout = canvas->computeLayout();
    const auto box = canvas->toastBounds(layout);
    const auto control = canvas->controlBoundsInComponent(layout, 41);
    ASSERT_FALSE(box.isEmpty());
    EXPECT_FLOAT_EQ(box.getHeight(), 23.0f);
    EXPECT_NEAR(box.getBottom(), control.getY() - 6.0f, 1e-3f);
    EXPECT_NEAR(box.getCentreX(), control.getCentreX(), 1e-3f);
    canvas->readoutAlpha = 0.02f;
    EXPECT_TRUE(canvas->toastBounds(layout).isEmpty());
}

// At alpha 0.02 the hover label still shows; above it the message box hides it.
TEST_F(CanvasPainting, HoverLabelGivesWayToTheMessageBox)
{
    canvas->hoverControl = 68; // STORE
    canvas->readoutText = "X";
    canvas->lastControl = 0;
    const auto layout = canvas->computeLayout();
    const auto tip = canvas->tooltipBounds(layout, 68).toNearestInt();
    ASSERT_FALSE(tip.isEmpty());
    const auto probe = tip.getCentre().withX(tip.getX() + 3);
    canvas->readoutAlpha = 0.02f;
    const auto shown = render(juce::Colours::white).getPixelAt(probe.x, probe.y);
    canvas->readoutAlpha = 0.03f;
    const auto hidden = render(juce::Colours::white).getPixelAt(probe.x, probe.y);
    canvas->hoverControl = 0;
    const auto withoutLabel = render(juce::Colours::white).getPixelAt(probe.x, probe.y);
    EXPECT_LT(shown.getBrightness(), 0.2f) << shown.toString();
    EXPECT_NE(shown, withoutLabel);
    EXPECT_EQ(hidden, withoutLabel) << hidden.toString() << " vs " << withoutLabel.toString();
}

TEST(CanvasDisplays, LearnBubbleOverATopControlGoesBelowIt)
{
    auto canvas = std::make_unique<NordPanelCanvas>(nullptr, 0);
    canvas->setSize(2130, 544);
    canvas->hintControl = 8; // the ORGAN section title sits at the panel's top edge
    canvas->hintText = juce::CharPointer_UTF8("mexa no controle f\xc3\xadsico \xc2\xb7 ORGAN");
    const auto layout = canvas->computeLayout();
    const auto ring = canvas->controlBoundsInComponent(layout, 8).expanded(4.0f);
    const auto box = canvas->readoutBubbleBounds(layout);
    ASSERT_FALSE(box.isEmpty());
    EXPECT_NEAR(box.getY(), ring.getBottom() + 5.0f, 1e-3f);
    canvas->hintControl = 41; // lower down there is room above
    const auto ring41 = canvas->controlBoundsInComponent(layout, 41).expanded(4.0f);
    EXPECT_NEAR(canvas->readoutBubbleBounds(layout).getY(), ring41.getY() - 28.0f, 1e-3f);
}

// Screenshots left for review: the hand-set model at 2130 x 544 and three windows.
TEST_F(CanvasPainting, ScreenshotsAtFourSizes)
{
    canvas->layerOn = { true, false, true, false, true, false, false };
    canvas->layerLevel = { 90, 100, 120, 100, 64, 100, 100 };
    canvas->texts.programName = "Culto Domingo";
    canvas->split.on = 1;
    canvas->split.zoneOn = { 0, 1, 0 };
    canvas->keyDown[60] = true;
    canvas->keySustained[64] = true;
    canvas->readoutText = "PIANO A: ON";
    canvas->readoutAlpha = 1.0f;
    canvas->lastControl = 41;
    struct Shot
    {
        int w, h;
        bool full;
        const char* name;
    };
    const Shot shots[] = { { 2130, 544, false, "nord_canvas_2130x544.png" },
                           { 1280, 720, true, "nord_canvas_1280x720_full.png" },
                           { 1920, 1080, true, "nord_canvas_1920x1080_full.png" },
                           { 1024, 600, false, "nord_canvas_1024x600.png" } };
    for (const auto& s : shots)
    {
        canvas->setSize(s.w, s.h);
        canvas->fullPanelMode = s.full;
        const auto image = render(juce::Colour(0xff15161a));
        const auto layout = canvas->computeLayout();
        EXPECT_EQ(layout.split, s.full) << s.name;
        if (layout.split)
        {
            // Around the rows the control area shows the instrument's red body; a dark
            // seam separates it from the keyboard.
            EXPECT_EQ(image.getPixelAt(2, 2), juce::Colour(0xff871c26)) << s.name;
            const int seam = (int) std::floor(layout.keyboardTop) - 1;
            EXPECT_LT(image.getPixelAt(s.w / 2, seam).getBrightness(), 0.2f) << s.name;
        }
        EXPECT_TRUE(tavreltest::writePng(image, tavreltest::reviewShotFile(s.name)).existsAsFile()) << s.name;
    }
}
} // namespace canvaspainting_test

namespace canvasleds_test
{
using Canvas = tavreldaw::nord::NordPanelCanvas;

struct LedCase
{
    const char* name;
    std::function<void(Canvas&)> set;
    int control;
    std::vector<int> lit; // which of LEDs 0..5 of the control are lit
    // The loaded program's switches, for the LEDs that show them; rows
    // without it run on a panel with no engine, so no program is loaded.
    std::function<void(tavreldaw::nord::Stage4Program&)> program {};
};

// Worked from the LED state table (panel order of the model LEDs FARF, PIPE1, VOX,
// PIPE2, B3, B3 BASS; VIB/CHORUS modes to LEDs 5, 4, 3, 0, 1, 2; and so on).
const LedCase ledCases[] = {
    { "OrganModelB3", [](Canvas& c) { c.organModel = 0; }, 21, { 0 } },
    { "OrganModelFarfisa", [](Canvas& c) { c.organModel = 2; }, 17, { 0 } },
    { "OrganModelNotB3", [](Canvas& c) { c.organModel = 2; }, 21, {} },
    { "PianoSelectUpright", [](Canvas& c) { c.pianoType = 4; }, 53, { 0 } },
    { "VibratoMode0",
      [](Canvas& c) {
          c.vibratoChorusOn = true;
          c.vibratoChorusMode = 0;
      },
      23,
      { 5 } },
    { "VibratoMode3",
      [](Canvas& c) {
          c.vibratoChorusOn = true;
          c.vibratoChorusMode = 3;
      },
      23,
      { 0 } },
    { "VibratoOff", [](Canvas& c) { c.vibratoChorusOn = false; }, 23, {} },
    { "TimbreSoft", [](Canvas& c) { c.pianoTimbre = 1; }, 58, { 2 } },
    { "TimbreDyno1", [](Canvas& c) { c.pianoTimbre = 4; }, 58, { 0, 1 } },
    { "TimbreDyno2", [](Canvas& c) { c.pianoTimbre = 5; }, 58, { 1, 2 } },
    { "KbTouchOffLightsBoth", [](Canvas& c) { c.pianoTouch = 0; }, 48, { 0, 1 } },
    { "KbTouch2", [](Canvas& c) { c.pianoTouch = 2; }, 48, { 1 } },
    { "PianoUnison3LightsBoth", [](Canvas& c) { c.pianoUnison = 3; }, 47, { 0, 1 } },
    { "PianoUnison1", [](Canvas& c) { c.pianoUnison = 1; }, 47, { 0 } },
    { "RotarySlow",
      [](Canvas& c) {
          c.rotaryOn = true;
          c.rotaryFast = false;
      },
      7,
      { 0 } },
    { "RotaryFast",
      [](Canvas& c) {
          c.rotaryOn = true;
          c.rotaryFast = true;
      },
      7,
      { 1 } },
    { "ProgramDigitOne", [](Canvas& c) { c.texts.slotText = "A:11"; }, 78, { 0 } },
    { "ProgramDigitSeven", [](Canvas& c) { c.texts.slotText = "B:37"; }, 84, { 0 } },
    { "ProgramTooShort", [](Canvas& c) { c.texts.slotText = "A:1"; }, 78, {} },
    { "SceneTwo", [](Canvas& c) { c.scene = 1; }, 76, { 0 } },
    { "SynthSectionTitleAndFxTarget",
      [](Canvas& c) {
          c.layerOn[5] = true;
          c.editSection = 2;
      },
      90,
      { 0, 1 } },
    { "FxPianoFollowsTheLayer",
      [](Canvas& c) {
          c.editSection = 1;
          c.pianoLayer = 1;
      },
      138,
      { 1 } },
    { "ZonesWithoutSplit", [](Canvas& c) { c.split.on = 0; }, 14, { 0, 1, 2, 3 } },
    { "SplitWithoutPoints",
      [](Canvas& c) {
          c.split.on = 1;
          c.split.zoneOn = { 0, 0, 0 };
      },
      14,
      { 0, 1, 2, 3 } },
    { "SplitPointLeds",
      [](Canvas& c) {
          c.split.on = 1;
          c.split.zoneOn = { 1, 0, 1 };
      },
      64,
      { 0, 2 } },
    // Without a program the drawbars are live: PRESET lights. With one, the
    // engine's switch of the selected organ layer counts.
    { "PresetWithoutProgram", [](Canvas&) {}, 13, { 0 } },
    { "PresetOffWithProgram",
      [](Canvas& c) {
          c.processor->stageSession().values().organPreset[0] = false;
          c.processor->stageSession().values().organPreset[1] = true;
          c.organLayer = 0;
      },
      13,
      {},
      [](tavreldaw::nord::Stage4Program&) {} },
    { "PresetOfSelectedOrganLayer",
      [](Canvas& c) {
          c.processor->stageSession().values().organPreset[0] = false;
          c.processor->stageSession().values().organPreset[1] = true;
          c.organLayer = 1;
      },
      13,
      { 0 },
      [](tavreldaw::nord::Stage4Program&) {} },
    { "RotaryCloseMicWithoutProgram", [](Canvas& c) { c.rotaryOn = false; }, 4, {} },
    { "RotaryCloseMic",
      [](Canvas& c) { c.rotaryOn = false; },
      4,
      { 2 },
      [](tavreldaw::nord::Stage4Program& p) { p.organ.rotaryCloseMic = 1; } },
    { "OrganPitchStickOnBothOrganLayers",
      [](Canvas& c) { c.layerOn[1] = true; },
      12,
      { 0, 1 },
      [](tavreldaw::nord::Stage4Program& p) { p.organ.organPitchStickOn = 1; } },
    { "PianoBPitchBendOff",
      [](Canvas&) {},
      42,
      {},
      [](tavreldaw::nord::Stage4Program& p) {
          p.piano.layers[0].pitchBendOn = 1;
          p.piano.layers[1].pitchBendOn = 0;
      } },
    { "SynthCPitchBend",
      [](Canvas&) {},
      96,
      { 1 },
      [](tavreldaw::nord::Stage4Program& p) { p.synth.layers[2].pitchBendOn = 1; } },
    // Type grids: the family (type / 2) in LED order 2, 3, 1, 4, 0, 5.
    { "Mod1TypeFamily3", [](Canvas& c) { c.layerFx.mod1Type = 7; }, 146, { 0 } },
    { "Mod1TypeFamily3NotFirst", [](Canvas& c) { c.layerFx.mod1Type = 7; }, 145, {} },
    { "Mod1Variation", [](Canvas& c) { c.layerFx.mod1Type = 7; }, 143, { 0 } },
    { "Mod2NoVariation", [](Canvas& c) { c.layerFx.mod2Type = 4; }, 153, {} },
    { "Mod2TypeFamily2", [](Canvas& c) { c.layerFx.mod2Type = 4; }, 155, { 0 } },
    { "ReverbTypeFamily5", [](Canvas& c) { c.layerFx.reverbType = 11; }, 200, { 0 } },
    { "ReverbVariation", [](Canvas& c) { c.layerFx.reverbType = 11; }, 201, { 0 } },
    // AMP TIPO: LED 168 stands for types 5 and 6.
    { "AmpType6", [](Canvas& c) { c.layerFx.ampType = 6; }, 168, { 0 } },
    { "AmpType5", [](Canvas& c) { c.layerFx.ampType = 5; }, 168, { 0 } },
    { "AmpType7NotFirst", [](Canvas& c) { c.layerFx.ampType = 7; }, 168, {} },
    { "AmpType7", [](Canvas& c) { c.layerFx.ampType = 7; }, 169, { 0 } },
    // Delay legends: CHOR is effect 3, the filter modes 1 LP, 2 HP, 3 BP.
    { "DelayChorus", [](Canvas& c) { c.layerFx.delayMode = 7; }, 181, { 0 } },
    { "DelayChorusNotVibe", [](Canvas& c) { c.layerFx.delayMode = 7; }, 183, {} },
    { "DelayFilterLowPass", [](Canvas& c) { c.layerFx.delayFilter = 1; }, 188, { 0 } },
    { "DelayFilterHighPass", [](Canvas& c) { c.layerFx.delayFilter = 2; }, 186, { 0 } },
    { "DelayFilterNone", [](Canvas& c) { c.layerFx.delayFilter = 0; }, 188, {} },
    // Knob morph LEDs (LED 1) and the tempo knobs' master clock (LED 0).
    { "Mod1RateMorphAndClock",
      [](Canvas& c) {
          c.layerFx.mod1RateMorph.pedal = -3;
          c.layerFx.mod1TempoSync = 1;
      },
      141,
      { 0, 1 } },
    { "DelayTempoClockOnly", [](Canvas& c) { c.layerFx.delayTempoSync = 1; }, 174, { 0 } },
    { "ReverbAmountMorph", [](Canvas& c) { c.layerFx.reverbAmountMorph.wheel = 12; }, 202, { 1 } },
    { "SynthFilterMorphWithoutProgram", [](Canvas&) {}, 130, {} },
    { "SynthFilterMorphOfShownLayer",
      [](Canvas& c) { c.synthLayer = 1; },
      130,
      { 1 },
      [](tavreldaw::nord::Stage4Program& p) { p.synth.layers[1].filterFreqMorph.aftertouch = 20; } },
    { "SynthFilterMorphOtherLayer",
      [](Canvas& c) { c.synthLayer = 0; },
      130,
      {},
      [](tavreldaw::nord::Stage4Program& p) {
          p.synth.layers[0].filterFreqMorph = {};
          p.synth.layers[1].filterFreqMorph.aftertouch = 20;
      } },
    { "ArpAndLfoClock",
      [](Canvas& c) { c.synthLayer = 2; },
      111,
      { 0 },
      [](tavreldaw::nord::Stage4Program& p) {
          p.synth.layers[2].arpTempoSync = 1;
          p.synth.layers[2].arpRateMorph = {};
      } },
    { "LfoClockOff",
      [](Canvas& c) { c.synthLayer = 0; },
      121,
      {},
      [](tavreldaw::nord::Stage4Program& p) {
          p.synth.layers[0].lfoTempoSync = 0;
          p.synth.layers[0].lfoRateMorph = {};
      } },
};

TEST(CanvasLeds, FollowThePanelModel)
{
    // One engine with a session on channel 0 for the rows that load a program.
    tavreltest::TempDir home;
    tavreltest::ScopedEnv homeEnv { "HOME", home.file().getFullPathName() };
    tavreltest::ScopedEnv dataEnv { "TAVRELDAW_QA_DATA_DIR", (home / "data").getFullPathName() };
    tavreltest::ScopedEnv workersEnv { "TAVRELDAW_PARALLEL_NORD", "0" };
    auto engine = std::make_unique<TimbresProcessor>();
    engine->stageSession().ensureNordSession(0);
    ASSERT_TRUE(engine->stageSession().isActive());
    for (const auto& c : ledCases)
    {
        Canvas canvas(c.program ? engine.get() : nullptr, 0);
        if (c.program)
        {
            engine->stageSession().record().program = tavreldaw::nord::Stage4Program {};
            c.program(engine->stageSession().record().program);
        }
        c.set(canvas);
        for (int index = 0; index < 6; ++index)
        {
            Canvas::PanelLed led;
            led.controlId = c.control;
            led.index = index;
            const bool expected = std::find(c.lit.begin(), c.lit.end(), index) != c.lit.end();
            EXPECT_EQ(canvas.isLedLit(led), expected) << c.name << " LED " << index;
        }
    }
}
} // namespace canvasleds_test

namespace canvasvibrato_test
{
using Canvas = tavreldaw::nord::NordPanelCanvas;

// The VIBRATO page shows the edited synth layer's vibrato: rate over 127,
// amount over 50 and delay (tenths of a second, 1..30) from 0.1 s to 3 s.
TEST(CanvasDisplays, VibratoPageShowsTheProgramLayer)
{
    tavreltest::TempDir home;
    tavreltest::ScopedEnv homeEnv { "HOME", home.file().getFullPathName() };
    tavreltest::ScopedEnv dataEnv { "TAVRELDAW_QA_DATA_DIR", (home / "data").getFullPathName() };
    tavreltest::ScopedEnv workersEnv { "TAVRELDAW_PARALLEL_NORD", "0" };
    auto engine = std::make_unique<TimbresProcessor>();
    engine->stageSession().ensureNordSession(0);
    ASSERT_TRUE(engine->stageSession().isActive());
    auto& layer = engine->stageSession().record().program.synth.layers[1];
    layer.vibratoRate = 127;
    layer.vibratoAmount = 25;
    layer.vibratoDelay = 30;

    Canvas canvas(engine.get(), 0);
    canvas.synthLayer = 1;
    const auto rate = canvas.synthDisplayCell(3, 0), amount = canvas.synthDisplayCell(3, 1),
               delay = canvas.synthDisplayCell(3, 2);
    EXPECT_FLOAT_EQ(rate.first, 1.0f);
    EXPECT_EQ(rate.second, "127");
    EXPECT_FLOAT_EQ(amount.first, 0.5f);
    EXPECT_EQ(amount.second, "25");
    EXPECT_FLOAT_EQ(delay.first, 1.0f);
    EXPECT_EQ(delay.second, "3.0 s");

    layer.vibratoDelay = 1;
    EXPECT_FLOAT_EQ(canvas.synthDisplayCell(3, 2).first, 0.0f);
    EXPECT_EQ(canvas.synthDisplayCell(3, 2).second, "0.1 s");

    Canvas bare(nullptr, 0);
    EXPECT_FLOAT_EQ(bare.synthDisplayCell(3, 0).first, 0.0f);
    EXPECT_EQ(bare.synthDisplayCell(3, 0).second, "-");
}
} // namespace canvasvibrato_test
