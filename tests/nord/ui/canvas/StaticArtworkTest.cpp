// The panel's static artwork: keybed geometry against the measured formulas and
// their worked values, the decoration tables' invariants, and a rendered panel
// probed at documented colours.
#include "nord/panel/PanelControlTable.h"
#include "nord/ui/canvas/KeybedGeometry.h"
#include "nord/ui/canvas/NordStage4FaithfulCanvas.h"
#include "nord/ui/canvas/PanelDecorations.h"
#include "nord/ui/canvas/StaticPanelArt.h"
#include "support/PngFile.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <vector>

using tavreldaw::nord::NordPanelCanvas;
namespace keybed = tavreldaw::nord::keybed;
namespace panelart = tavreldaw::nord::panelart;
namespace staticart = tavreldaw::nord::staticart;

namespace
{
constexpr float artTol = 2.0e-3f;

// ---- Keybed geometry -------------------------------------------------------

// whiteKeyEdgeX(n) = 0.00069 n³ − 0.04656 n² + 39.47275 n + 117.1782, worked by hand.
struct ArtEdgeCase
{
    int n;
    float x;
};
const ArtEdgeCase artEdges[] = {
    { -5, 75.0f },     { -1, 75.0f },      { 0, 117.1782f }, { 2, 195.94298f }, { 8, 430.33364f },
    { 10, 507.9397f }, { 50, 2060.6657f }, { 51, 2099.0f },  { 80, 2099.0f },
};

// x pulled towards 1086 by a perspective factor, as the keybed is drawn.
float artPulled(float x, float factor)
{
    return (x - 1086.0f) * factor + 1086.0f;
}

std::vector<juce::Point<float>> artVertices(const juce::Path& p)
{
    std::vector<juce::Point<float>> v;
    juce::Path::Iterator it(p);
    while (it.next())
        if (it.elementType == juce::Path::Iterator::startNewSubPath || it.elementType == juce::Path::Iterator::lineTo)
            v.emplace_back(it.x1, it.y1);
    return v;
}

void artExpectNear(juce::Point<float> got, juce::Point<float> want)
{
    EXPECT_NEAR(got.x, want.x, 0.01f) << "y " << want.y;
    EXPECT_NEAR(got.y, want.y, 1.0e-4f);
}
} // namespace

TEST(StaticArtworkKeybed, WhiteKeyEdgesFollowTheMeasuredCurveAndClamp)
{
    for (const auto& e : artEdges)
    {
        EXPECT_NEAR(keybed::whiteKeyEdgeX(e.n), e.x, artTol) << e.n;
        EXPECT_NEAR(NordPanelCanvas::whiteKeyEdgeX(e.n), e.x, artTol) << e.n;
    }
}

TEST(StaticArtworkKeybed, BlackKeyCentres)
{
    // Key 0 (A#0) is measured; C#1 is edge 2 − 2.92; the last (A#7) is edge 49 + 5.69.
    EXPECT_NEAR(NordPanelCanvas::blackKeyCentreX(0), 119.5082f, 1.0e-4f);
    EXPECT_NEAR(NordPanelCanvas::blackKeyCentreX(1), 193.02298f, artTol);
    EXPECT_NEAR(NordPanelCanvas::blackKeyCentreX(35), 2026.4202f, artTol);
    // Every black key lies strictly inside the white keys of its two neighbours' boundary.
    for (int j = 0; j < keybed::blackKeyCount; ++j)
    {
        const int note = keybed::blackKeyNote(j);
        const auto left = keybed::keyOfNote(note - 1);
        ASSERT_FALSE(left.black) << j;
        const float boundary = keybed::whiteKeyEdgeX(left.index);
        EXPECT_NEAR(keybed::blackKeyCentreX(j), boundary, 6.0f) << j;
    }
}

TEST(StaticArtworkKeybed, NotesRunFromA0ToC8)
{
    EXPECT_EQ(keybed::whiteKeyNote(0), 21);   // A0
    EXPECT_EQ(keybed::whiteKeyNote(1), 23);   // B0
    EXPECT_EQ(keybed::whiteKeyNote(2), 24);   // C1
    EXPECT_EQ(keybed::whiteKeyNote(9), 36);   // C2
    EXPECT_EQ(keybed::whiteKeyNote(51), 108); // C8
    EXPECT_EQ(keybed::blackKeyNote(0), 22);   // A#0
    EXPECT_EQ(keybed::blackKeyNote(1), 25);   // C#1
    EXPECT_EQ(keybed::blackKeyNote(3), 30);   // F#1
    EXPECT_EQ(keybed::blackKeyNote(35), 106); // A#7
    EXPECT_EQ(keybed::whiteKeyNote(52), -1);
    EXPECT_EQ(keybed::blackKeyNote(-1), -1);

    // The 88 keys play 21..108 once each, white on the naturals.
    std::set<int> notes;
    for (int i = 0; i < keybed::whiteKeyCount; ++i)
    {
        const int n = keybed::whiteKeyNote(i);
        EXPECT_TRUE(juce::MidiMessage::getMidiNoteName(n, true, false, 4).length() == 1) << n;
        notes.insert(n);
    }
    for (int j = 0; j < keybed::blackKeyCount; ++j)
    {
        const int n = keybed::blackKeyNote(j);
        EXPECT_TRUE(juce::MidiMessage::getMidiNoteName(n, true, false, 4).endsWith("#")) << n;
        notes.insert(n);
    }
    ASSERT_EQ(notes.size(), 88u);
    EXPECT_EQ(*notes.begin(), 21);
    EXPECT_EQ(*notes.rbegin(), 108);
    EXPECT_EQ(keybed::keyOfNote(60).index, 23); // middle C: white key 23
    EXPECT_FALSE(keybed::keyOfNote(60).black);
    EXPECT_EQ(keybed::keyOfNote(20).index, -1);
}

TEST(StaticArtworkKeybed, PerspectiveNarrowsTheBack)
{
    // The factor at the panel edge (372) is the one the press shape and split points use.
    EXPECT_NEAR(keybed::perspectiveFactor(372.0f), 0.9734168f, 1.0e-6f);
    EXPECT_NEAR(keybed::perspectiveFactor(514.0f), 0.9934956f, 1.0e-6f);
    EXPECT_NEAR(keybed::perspectiveFactor(603.0f), 1.0060802f, 1.0e-6f);
    EXPECT_FLOAT_EQ(keybed::perspective(1086.0f, 372.0f).x, 1086.0f);

    // White key 0 runs from edge −1 (75) to edge 0: narrowed at the back, widened
    // at the front; its outer corners are the bed's corners (101.88 and 68.85).
    const auto corners = artVertices(NordPanelCanvas::whiteKeyOutline(0, 0.0f));
    ASSERT_EQ(corners.size(), 4u);
    artExpectNear(corners[0], { 101.88f, 372.0f });
    artExpectNear(corners[1], { artPulled(117.1782f, 0.9734168f), 372.0f });
    artExpectNear(corners[2], { artPulled(117.1782f, 1.0060802f), 603.0f });
    artExpectNear(corners[3], { 68.85f, 603.0f });
}

TEST(StaticArtworkKeybed, PressShapeIsNarrowBetweenBlackNeighbours)
{
    // D1 (white key 3) sits between C#1 (black 1) and D#1 (black 2): narrow
    // between them at the back (372..514), full width in front (514..603).
    const float gap = 0.5f;
    const float narrowLeft = keybed::blackKeyCentreX(1) + 11.0f + gap;
    const float narrowRight = keybed::blackKeyCentreX(2) - 11.0f - gap;
    const float fullLeft = keybed::whiteKeyEdgeX(2) + gap;
    const float fullRight = keybed::whiteKeyEdgeX(3) - gap;
    const float back = 0.9734168f, middle = 0.9934956f, front = 1.0060802f;
    const std::vector<juce::Point<float>> expected {
        { artPulled(narrowLeft, back), 372.0f },    { artPulled(narrowRight, back), 372.0f },
        { artPulled(narrowRight, middle), 514.0f }, { artPulled(fullRight, middle), 514.0f },
        { artPulled(fullRight, front), 603.0f },    { artPulled(fullLeft, front), 603.0f },
        { artPulled(fullLeft, middle), 514.0f },    { artPulled(narrowLeft, middle), 514.0f },
    };
    const auto got = artVertices(NordPanelCanvas::whiteKeyPressShape(3, gap));
    ASSERT_EQ(got.size(), expected.size());
    for (size_t i = 0; i < got.size(); ++i)
        artExpectNear(got[i], expected[i]);

    // A0 has a black neighbour only on its right: on the left it keeps its own edge.
    const auto a0 = artVertices(NordPanelCanvas::whiteKeyPressShape(0, 0.0f));
    ASSERT_EQ(a0.size(), 8u);
    artExpectNear(a0[0], { artPulled(75.0f, back), 372.0f });
    artExpectNear(a0[1], { artPulled(119.5082f - 11.0f, back), 372.0f });
    // C8, the last key, has no black neighbour at all: no narrowing.
    const auto c8 = artVertices(NordPanelCanvas::whiteKeyPressShape(51, 0.0f));
    artExpectNear(c8[1], { artPulled(keybed::whiteKeyEdgeX(51), back), 372.0f });
    artExpectNear(c8[0], { artPulled(keybed::whiteKeyEdgeX(50), back), 372.0f });
}

TEST(StaticArtworkKeybed, NoteUnderAPoint)
{
    const auto mid = [](int i) { return 0.5f * (keybed::whiteKeyEdgeX(i - 1) + keybed::whiteKeyEdgeX(i)); };
    // In front of the black keys the factor at y 560 is 1: a white key's middle is its note.
    EXPECT_EQ(keybed::noteAt({ mid(0), 560.0f }), 21);
    EXPECT_EQ(keybed::noteAt({ mid(23), 560.0f }), 60);
    EXPECT_EQ(keybed::noteAt({ mid(51), 560.0f }), 108);
    // At the back the keybed is narrowed: the drawn middle of A0 lies at (x − 1086) × f + 1086.
    const float f = keybed::perspectiveFactor(380.0f);
    EXPECT_EQ(keybed::noteAt({ (mid(0) - 1086.0f) * f + 1086.0f, 380.0f }), 21);
    // On a black key's body, the black key; below it (y 530) the white key under it.
    const float cs4 = keybed::blackKeyCentreX(keybed::keyOfNote(61).index);
    EXPECT_EQ(keybed::noteAt({ (cs4 - 1086.0f) * keybed::perspectiveFactor(450.0f) + 1086.0f, 450.0f }), 61);
    const int under = keybed::noteAt({ cs4, 530.0f });
    EXPECT_TRUE(under == 60 || under == 62) << under;
    // Off the keybed.
    EXPECT_EQ(keybed::noteAt({ 1000.0f, 360.0f }), -1);
    EXPECT_EQ(keybed::noteAt({ 1000.0f, 610.0f }), -1);
    EXPECT_EQ(keybed::noteAt({ 60.0f, 560.0f }), -1);
    EXPECT_EQ(keybed::noteAt({ 2110.0f, 560.0f }), -1);
}

TEST(StaticArtworkKeybed, SplitPointsOnTheirBoundaries)
{
    // x = (whiteKeyEdgeX(i) − 1086) × 0.9734168 + 1086, worked by hand for C2, C4 and C7.
    EXPECT_NEAR(keybed::splitPointX(0), 447.76335f, artTol);
    EXPECT_NEAR(keybed::splitPointX(4), 973.46404f, artTol);
    EXPECT_NEAR(keybed::splitPointX(10), 1764.74099f, artTol);
    // Each boundary is the left edge of a C or an F.
    for (int k = 0; k < 11; ++k)
    {
        const int note = keybed::whiteKeyNote(keybed::splitPointWhiteKeys[(size_t) k] + 1);
        EXPECT_EQ(note % 12 == 0 || note % 12 == 5, true) << k;
        EXPECT_EQ(note, k % 2 == 0 ? 36 + 12 * (k / 2) : 41 + 12 * (k / 2)) << k;
    }
}

// ---- Decoration tables -------------------------------------------------------

TEST(StaticArtworkTables, LedTableCountsAndOwners)
{
    const auto& leds = NordPanelCanvas::ledTable();
    ASSERT_EQ(leds.size(), 231u);
    const auto& controls = faithful::controlTable();
    std::map<int, std::set<int>> indices;
    const std::set<std::uint32_t> colours { panelart::ledRed, panelart::ledGreen, panelart::ledAmber,
                                            panelart::ledYellow };
    for (const auto& led : leds)
    {
        ASSERT_GT(led.controlId, 0);
        ASSERT_LT(led.controlId, faithful::controlCount);
        // Every LED belongs to a real control of the table.
        EXPECT_EQ(controls[(size_t) led.controlId].id, led.controlId);
        EXPECT_TRUE(indices[led.controlId].insert(led.index).second) << led.controlId << " " << led.index;
        EXPECT_EQ(colours.count(led.colour), 1u);
        // On the printed panel, above the keybed.
        EXPECT_GT(led.x, 21.0f);
        EXPECT_LT(led.x, 2151.0f);
        EXPECT_GT(led.y, 97.0f);
        EXPECT_LT(led.y, 350.0f);
    }
    EXPECT_EQ(indices[96], (std::set<int> { 0, 2 })); // SYNTH C has no LED 1
    for (int id : { 105, 113, 120, 125, 126, 129, 130, 131, 142, 151, 152, 162, 175, 176, 202 })
        EXPECT_EQ(indices[id], std::set<int> { 1 }) << id;
    // Six grids of six triangle LEDs, one per choice.
    int gridLeds = 0;
    for (int first : { 17, 50, 145, 155, 168, 195 })
        for (int id = first; id < first + 6; ++id)
        {
            EXPECT_EQ(indices[id], std::set<int> { 0 }) << id;
            ++gridLeds;
        }
    EXPECT_EQ(gridLeds, 36);
}

TEST(StaticArtworkTables, GridLedsPointAtTheirColumn)
{
    // Id 17 at source (231.85, 60.9) pointing left, id 18 at (235.55, 60.9) pointing right.
    const auto find = [](int id) {
        for (const auto& led : NordPanelCanvas::ledTable())
            if (led.controlId == id)
                return led;
        return panelart::PanelLed {};
    };
    const auto a = find(17), b = find(18), f = find(22);
    EXPECT_NEAR(a.x, (231.85f - 132.0f) * 1.4148f + 409.0f, artTol);
    EXPECT_NEAR(a.y, (60.9f - 193.0f) * 1.4148f + 359.97f, artTol);
    EXPECT_EQ(a.shape, panelart::LedShape::Left);
    EXPECT_EQ(a.colour, panelart::ledRed);
    EXPECT_NEAR(b.x, (235.55f - 132.0f) * 1.4148f + 409.0f, artTol);
    EXPECT_EQ(b.shape, panelart::LedShape::Right);
    EXPECT_NEAR(f.y, (60.9f + 2.0f * 5.85f - 193.0f) * 1.4148f + 359.97f, artTol); // third row
    // A listed LED with its colour and shape: VIB/CHORUS LED 4 at (290.42, 66.65), pointing down.
    for (const auto& led : NordPanelCanvas::ledTable())
        if (led.controlId == 23 && led.index == 4)
        {
            EXPECT_EQ(led.shape, panelart::LedShape::Down);
            EXPECT_NEAR(led.x, (290.42f - 132.0f) * 1.4148f + 409.0f, artTol);
            EXPECT_NEAR(led.y, (66.65f - 193.0f) * 1.4148f + 359.97f, artTol);
        }
    int split = 0;
    for (const auto& led : NordPanelCanvas::ledTable())
        if (led.controlId == 64 && led.index == 1)
        {
            EXPECT_EQ(led.colour, panelart::ledYellow);
            ++split;
        }
    EXPECT_EQ(split, 1);
}

TEST(StaticArtworkTables, PlatesAndLegends)
{
    const auto& plates = NordPanelCanvas::plateTable();
    ASSERT_EQ(plates.size(), 22u);
    std::map<panelart::PlateKind, int> kinds;
    for (const auto& p : plates)
        ++kinds[p.kind];
    EXPECT_EQ(kinds[panelart::PlateKind::Light], 9);
    EXPECT_EQ(kinds[panelart::PlateKind::Outline], 4);
    EXPECT_EQ(kinds[panelart::PlateKind::Red], 9);
    EXPECT_FLOAT_EQ(plates.front().x, 1442.936f);
    EXPECT_FLOAT_EQ(plates.back().w, 27.659f);

    // The rear connector strip: 17 columns, 22 names on two design rows.
    int rear = 0;
    for (const auto& l : NordPanelCanvas::legendTable())
        if (l.y == 124.2643f || l.y == 128.2258f)
        {
            ++rear;
            EXPECT_EQ(l.align, panelart::LegendAlign::Centre);
            EXPECT_FLOAT_EQ(l.size, 2.8296f);
            EXPECT_LT(l.y, panelart::controlBandLegendTop);
        }
    EXPECT_EQ(rear, 22);
}

TEST(StaticArtworkTables, LegendBoxWidthAndInk)
{
    // "ORGAN" is fitted to 24.76 source units; "MASTER LEVEL" keeps its natural width.
    const panelart::PanelLegend* organ = nullptr;
    const panelart::PanelLegend* master = nullptr;
    for (const auto& l : NordPanelCanvas::legendTable())
    {
        if (juce::String(l.text) == "ORGAN" && l.style == 6)
            organ = &l;
        if (juce::String(l.text) == "MASTER LEVEL")
            master = &l;
    }
    ASSERT_NE(organ, nullptr);
    ASSERT_NE(master, nullptr);
    EXPECT_NEAR(organ->x, (162.63f - 132.0f) * 1.4148f + 409.0f, artTol);
    EXPECT_NEAR(organ->size, 3.33f * 1.4148f, artTol);
    juce::Path marks;
    const auto fitted = NordPanelCanvas::legendPath(*organ, marks).getBounds();
    EXPECT_NEAR(fitted.getWidth(), 24.76f * 1.4148f, 0.01f);
    EXPECT_NEAR(fitted.getX(), organ->x, 0.01f);

    EXPECT_EQ(master->boxWidth, 0.0f);
    const auto natural = NordPanelCanvas::legendPath(*master, marks).getBounds();
    const auto plain = NordPanelCanvas::textOutlinePath("MASTER LEVEL", master->size, 0.885f, nullptr).getBounds();
    EXPECT_NEAR(natural.getWidth(), plain.getWidth(), 0.01f);
    EXPECT_NEAR(natural.getCentreX(), master->x, 0.01f); // centred

    // Marks go to their own outline.
    juce::Path m;
    const auto textOnly = NordPanelCanvas::textOutlinePath("ON/OFF\x02", 3.0f, 1.0f, &m);
    EXPECT_FALSE(m.isEmpty());
    EXPECT_LT(textOnly.getBounds().getRight(), m.getBounds().getX());

    EXPECT_EQ(NordPanelCanvas::printInkColour(0).getARGB(), 0xfff4f2f0u);
    EXPECT_EQ(NordPanelCanvas::printInkColour(1).getARGB(), 0xffb2bacbu);
    EXPECT_EQ(NordPanelCanvas::printInkColour(2).getARGB(), 0xff17181du);
    EXPECT_EQ(NordPanelCanvas::printInkColour(3).getARGB(), 0xff383c46u);
    EXPECT_EQ(NordPanelCanvas::printInkColour(6).getARGB(), 0xff111216u);
    EXPECT_EQ(NordPanelCanvas::printInkColour(7).getARGB(), 0xfff4f2f0u);
}

// ---- Rendering ---------------------------------------------------------------

namespace
{
class StaticArtworkRender : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(tavreltest::ensureDisplay()); }

    // A patch of the static panel drawn at `scale` pixels per panel unit, with
    // the panel point `origin` at the image's top-left corner.
    static juce::Image render(int region, juce::Point<float> origin, float scale, int w, int h)
    {
        juce::Image img(juce::Image::ARGB, w, h, true);
        juce::Graphics g(img);
        g.addTransform(juce::AffineTransform::translation(-origin.x, -origin.y).scaled(scale));
        NordPanelCanvas canvas(nullptr, 0);
        canvas.paintStaticPanel(g, region);
        return img;
    }

    // The pixel under panel point p in an image rendered by render().
    static juce::Colour probe(const juce::Image& img, juce::Point<float> origin, float scale, juce::Point<float> p)
    {
        return img.getPixelAt((int) ((p.x - origin.x) * scale), (int) ((p.y - origin.y) * scale));
    }
};

bool artNear(juce::Colour a, juce::Colour b, int tolerance)
{
    return std::abs(a.getRed() - b.getRed()) <= tolerance && std::abs(a.getGreen() - b.getGreen()) <= tolerance
           && std::abs(a.getBlue() - b.getBlue()) <= tolerance && std::abs(a.getAlpha() - b.getAlpha()) <= tolerance;
}
} // namespace

TEST_F(StaticArtworkRender, WholePanelForReview)
{
    const juce::Point<float> origin(21.0f, 97.0f);
    const auto img = render(0, origin, 1.0f, 2130, 544);
    EXPECT_TRUE(tavreltest::writePng(img, tavreltest::reviewShotFile("static-panel-2130x544.png")).existsAsFile());
    // The bed shows only between keys and at the front corners; the brand sits on the body.
    EXPECT_EQ(probe(img, origin, 1.0f, { 1086.0f, 200.0f }).getAlpha(), 255);       // the body is opaque
    EXPECT_GT(probe(img, origin, 1.0f, { 1000.0f, 560.0f }).getBrightness(), 0.8f); // a white key

    // The printed legends and faces are glyph outlines: a close-up stays sharp.
    const auto detail = render(0, { 400.0f, 120.0f }, 3.0f, 1800, 720);
    EXPECT_TRUE(tavreltest::writePng(detail, tavreltest::reviewShotFile("static-panel-detail-x3.png")).existsAsFile());
}

TEST_F(StaticArtworkRender, KeybedBedBetweenWhiteKeys)
{
    // Zoomed on the gap between B1 and C2 (edge 8) in front of the black keys,
    // where the perspective factor is 1: the bed's own colour.
    const float scale = 8.0f;
    const juce::Point<float> origin(420.0f, 550.0f);
    const auto img = render(0, origin, scale, 160, 160);
    const float gapX = keybed::whiteKeyEdgeX(8);
    EXPECT_EQ(probe(img, origin, scale, { gapX, 560.0f }).getARGB(), staticart::keybedFill);
    // The keys either side are the top face's light grey.
    EXPECT_GT(probe(img, origin, scale, { gapX - 3.0f, 560.0f }).getBrightness(), 0.85f);
    EXPECT_GT(probe(img, origin, scale, { gapX + 3.0f, 560.0f }).getBrightness(), 0.85f);
}

TEST_F(StaticArtworkRender, ControlBandHasNoBodyKeybedOrRearLegends)
{
    const float scale = 1.0f;
    const juce::Point<float> origin(21.0f, 97.0f);
    const auto band = render(1, origin, scale, 2130, 544);
    const auto full = render(0, origin, scale, 2130, 544);
    const juce::Colour fill(staticart::controlBandFill);
    // Where the brand and keybed are in the full art, the band is its plain fill.
    EXPECT_EQ(probe(band, origin, scale, { 1967.0f, 323.0f }).getARGB(), fill.getARGB());
    EXPECT_EQ(probe(band, origin, scale, { 1000.0f, 560.0f }).getARGB(), fill.getARGB());
    EXPECT_NE(probe(full, origin, scale, { 1000.0f, 560.0f }).getARGB(), fill.getARGB());
    // Nor the body's end cheeks.
    EXPECT_EQ(probe(band, origin, scale, { 40.0f, 300.0f }).getARGB(), fill.getARGB());
    EXPECT_NE(probe(full, origin, scale, { 40.0f, 300.0f }).getARGB(), fill.getARGB());
    // The connector strip's names (design y 124..131) print on the full art only:
    // at 4 pixels per unit the band's rows 121..128 (above the print) are uniform.
    const float zoom = 4.0f;
    const juce::Point<float> strip(400.0f, 121.0f);
    const auto bandStrip = render(1, strip, zoom, 1600, 28);
    const auto fullStrip = render(0, strip, zoom, 1600, 28);
    int bandInked = 0, fullInked = 0;
    for (int y = 0; y < 28; ++y)
        for (int x = 0; x < 1600; ++x)
        {
            if (bandStrip.getPixelAt(x, y).getARGB() != fill.getARGB())
                ++bandInked;
            if (artNear(fullStrip.getPixelAt(x, y), juce::Colour(0xfff4f2f0), 24))
                ++fullInked;
        }
    EXPECT_EQ(bandInked, 0);
    EXPECT_GT(fullInked, 50);
}

TEST_F(StaticArtworkRender, UnlitLedSocketsAreGreyTintedByTheirColour)
{
    // The round LED of ROTARY DRIVE: red mixed 97 % into 0xff595554.
    const float scale = 16.0f;
    panelart::PanelLed drive;
    for (const auto& led : NordPanelCanvas::ledTable())
        if (led.controlId == 5)
            drive = led;
    const juce::Point<float> origin(drive.x - 5.0f, drive.y - 5.0f);
    const auto img = render(0, origin, scale, 160, 160);
    const auto expected = juce::Colour(panelart::ledRed).interpolatedWith(juce::Colour(0xff595554), 0.97f);
    EXPECT_TRUE(artNear(probe(img, origin, scale, { drive.x, drive.y }), expected, 2))
        << probe(img, origin, scale, { drive.x, drive.y }).toDisplayString(true);
    // A grid LED is a flat grey triangle.
    panelart::PanelLed grid;
    for (const auto& led : NordPanelCanvas::ledTable())
        if (led.controlId == 17)
            grid = led;
    const juce::Point<float> o2(grid.x - 5.0f, grid.y - 5.0f);
    const auto tri = render(0, o2, scale, 160, 160);
    EXPECT_EQ(probe(tri, o2, scale, { grid.x + 0.5f, grid.y }).getARGB(), 0xff5c5c5du);
}

TEST_F(StaticArtworkRender, LitLedsShowTheirColourAndGlow)
{
    const float scale = 16.0f;
    const panelart::PanelLed round { 5, 20.0f, 20.0f, 0, panelart::ledRed, panelart::LedShape::Round };
    const panelart::PanelLed arrow { 17, 30.0f, 20.0f, 0, panelart::ledRed, panelart::LedShape::Left };
    const juce::Point<float> origin(10.0f, 10.0f);
    juce::Image img(juce::Image::ARGB, 400, 320, true);
    {
        juce::Graphics g(img);
        g.addTransform(juce::AffineTransform::translation(-origin.x, -origin.y).scaled(scale));
        staticart::paintLed(g, round, true, juce::Colour(panelart::ledRed));
        staticart::paintLed(g, arrow, false, juce::Colour(panelart::ledRed));
    }
    const float r = panelart::roundLedRadius;
    // The lit body is the LED's own colour (away from its highlight), with a glow around it.
    EXPECT_EQ(probe(img, origin, scale, { 20.0f + 0.5f * r, 20.0f + 0.5f * r }).getARGB(), panelart::ledRed);
    const auto glow = probe(img, origin, scale, { 20.0f, 20.0f + 1.6f * r });
    EXPECT_GT(glow.getAlpha(), 0);
    EXPECT_LT(glow.getAlpha(), 255);
    EXPECT_EQ(probe(img, origin, scale, { 20.0f, 20.0f + 2.8f * r }).getAlpha(), 0); // beyond 2.7 r
    // The highlight is lighter than the body.
    EXPECT_GT(probe(img, origin, scale, { 20.0f - 0.05f * r, 20.0f - 0.15f * r }).getBrightness(),
              juce::Colour(panelart::ledRed).getBrightness());
    // An unlit triangle is the flat socket grey, with no glow beside it.
    EXPECT_EQ(probe(img, origin, scale, { 30.5f, 20.0f }).getARGB(), 0xff5c5c5du);
    EXPECT_EQ(probe(img, origin, scale, { 30.0f, 24.0f }).getAlpha(), 0);
}
