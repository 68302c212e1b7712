// The printed legends against the panel's printed list: every caption is in
// the legend table exactly as often as the panel prints it, each lies on the
// panel above the keybed, and none covers another legend or a control (the
// choice captions of the LED grids are the controls themselves and are left out).
#include "nord/panel/PanelControlTable.h"
#include "nord/ui/canvas/PanelDecorations.h"
#include "nord/ui/canvas/ReadableLegends.h"
#include "nord/ui/canvas/StaticPanelArt.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

namespace panelart = tavreldaw::nord::panelart;
namespace staticart = tavreldaw::nord::staticart;

namespace legendplacement_test
{
// The panel's printed captions, region by region as the panel is read (rear
// connectors, master and rotary, organ, piano, program, synth, layer effects).
// Control characters 1 to 5 are the printed triangle marks.
const char* const printedCaptions[] = {
    // Rear connector strip (22)
    "MONITOR", "IN", "HEADPHONES", "OUT 1", "OUT 2", "OUT 3", "OUT 4", "CONTROL", "PEDAL", "ORGAN", "SWELL",
    "SUSTAIN", "PEDAL", "TRIPLE", "PEDAL", "MIDI IN", "MIDI OUT", "ROTOR PEDAL", "USB", "FOOT SWITCH", "AC IN",
    "POWER ON/OFF",
    // Master level and rotary (12)
    "MASTER LEVEL", "ROTARY", "SPEAKER", "ON", "DRIVE", "ORGAN", "CLOSE MIC" "\x01", "STOP MODE", "ANGLE", "SLOW",
    "FAST", "MORPH",
    // Organ section (68)
    "ORGAN", "SECTION", "FX FOCUS", "ON", "SOLO" "\x02", "A", "AUX KB", "B", "AUX KB", "ON/OFF" "\x02",
    "ON/OFF" "\x02", "SUSTPED", "PSTICK", "PRESET", "SYNC" "\x01", "\x03" " OCTAVE SHIFT " "\x04",
    "\x03" " KB ZONE " "\x04", "ORGAN", "MODEL", "FARF", "PIPE1", "VOX", "PIPE2", "B3", "B3", "BASS", "VIB/CHORUS",
    "C2", "V3", "C3", "V2", "C1", "V1", "ON", "B3 PERCUSSION", "VOLUME", "DECAY", "HARMONIC", "SOFT", "FAST", "THIRD",
    "POLY" "\x01", "ON", "16'", "BASS16", "16'", "5\xe2\x85\x93" "'", "STR16", "8'", "8'", "FLUTE8", "4'", "4'",
    "OBOE8", "2'", "2\xe2\x85\x94" "'", "TRMP8", "II", "2'", "STR8", "III", "1\xe2\x85\x97" "'", "FLUTE4", "IV",
    "1\xe2\x85\x93" "'", "STR4", "1'", "2 2/3",
    // Piano section (47)
    "PIANO", "SECTION", "FX FOCUS", "ON", "SOLO" "\x02", "A", "AUX KB", "B", "AUX KB", "ON/OFF" "\x02",
    "ON/OFF" "\x02", "SUSTPED", "PSTICK", "ACOUSTICS", "UNISON", "SOFT REL", "STRING RES", "PED NOISE" "\x01", "2",
    "1", "3", "KB TOUCH", "DYN COMP", "MED", "HEAVY", "LIGHT", "2", "1", "3", "PIANO SELECT", "ELECTRIC", "CLAV",
    "UPRIGHT", "DIGITAL", "GRAND", "MISC", "INFO", "MODEL", "LIST", "TIMBRE", "BRIGHT", "MID", "SOFT", "DYNO1",
    "DYNO2", "\x03" " OCTAVE SHIFT " "\x04", "\x03" " KB ZONE " "\x04",
    // Program section (61)
    "MORPH ASSIGN", "SPLIT", "MST CLK", "TRANSP", "WHEEL" "\x05", "A.T." "\x05", "CTRLPED" "\x05", "CLEAR MORPH",
    "ON/SET" "\x02", "SET KEY", "TAP/SET" "\x02", "PEDAL TAP", "ON/SET" "\x02", "PANIC", "PROG VIEW", "PRESET NAME",
    "STORE", "STORE AS...", "PAGE NAME", "MIDI", "EXTERN", "PRESET LIBRARY", "ORGAN", "PIANO", "SYNTH",
    "SINGLE LAYER", "PROGRAM", "LIST", "\x03" " PAGE/CAT " "\x04", "\x03" "  BANK  " "\x04", "LIVE MODE", "NUM PAD",
    "LAYER", "SCENE II", "PEDAL", "PROGRAM", "SYSTEM", "OUTPUT", "1", "5", "SOUND", "PEDAL", "2", "6", "ORGANIZE",
    "MIDI", "3", "7", "AUX KB", "EXTERN", "4", "8", "SOLO", "UNDO", "SECTION", "EDIT" "\x05", "LAYER INIT",
    "MON/COPY", "PASTE" "\x05", "SHIFT", "EXIT",
    // Synth section (93)
    "SYNTH", "SECTION", "FX FOCUS", "ON", "SOLO" "\x02", "A", "AUX KB", "B", "AUX KB", "C", "AUX KB", "ON/OFF" "\x02",
    "ON/OFF" "\x02", "ON/OFF" "\x02", "SUSTPED", "PSTICK/RNG" "\x02", "PAN" "\x02", "KB HOLD", "ARP RUN",
    "EXCLUDE" "\x01", "KB SYNC" "\x01", "\x03" " OCTAVE SHIFT " "\x04", "\x03" " KB ZONE " "\x04", "INFO", "LIST",
    "LIST", "MODE", "SAMPLES", "ANALOG", "EXTERN", "WAVEFORM", "KEEP EDITS" "\x02", "SOUND", "INIT",
    "ARPEGGIATOR/GATE", "POLY", "ARP", "GATE", "RATE/TIME", "MST CLK", "PATTERN" "\x01", "RANGE", "ENV", "MENU",
    "GROUP" "\x01", "VOICE", "VIBRATO", "MONO", "LEGATO", "LO" "\x01", "HI" "\x01", "GLIDE", "WHL", "DLY", "ON",
    "A.T.", "PED", "MENU", "LFO", "WAVEFORM", "GROUP" "\x01", "MOD AMT", "RATE/TIME", "MST CLK", "OSC PITCH",
    "OSC CTRL", "FILTER", "OSCILLATORS", "PITCH/SMP", "ENVELOPE", "ENV TO PITCH" "\x01", "VELOCITY" "\x01",
    "OSC CTRL", "ENV AMT", "FILTER", "AMP", "TYPE", "ENVELOPE", "GROUP" "\x01", "VELOCITY" "\x01", "ENV AMT", "FREQ",
    "RES/FREQ HP", "FILTER", "ON", "ENVELOPE", "VELOCITY" "\x01", "1", "2", "UNISON", "2", "1", "3",
    // Layer effects (102)
    "LAYER EFFECTS", "FX FOCUS", "ON", "ORGAN", "A B", "ALL FX OFF", "PIANO", "A", "B", "GROUP" "\x01", "SYNTH", "A",
    "B", "C", "GROUP" "\x01", "SHIFT", "EXIT", "MOD 1", "RATE", "SENS", "MST CLK", "AMOUNT", "RM", "TREM", "A-PAN",
    "A-WAH", "WAH", "PUMP", "VARIATION", "PED", "\x01", "ON", "MOD 2", "RATE", "AMOUNT", "CHOR", "FLANG", "PHAS",
    "VIBE", "ENS", "SPIN", "VARIATION" "\x01", "ON", "AMP SIM/EQ", "ON", "DRIVE", "FREQ", "FREQ", "SMALL", "JC",
    "TWIN", "TO ROTARY", "LP FILTER", "HP FILTER", "VARIATION" "\x01", "ON", "BASS", "MID", "RES", "TREBLE", "DELAY",
    "TEMPO", "MST CLK", "EFFECTS", "CHOR", "VIBE", "ENS", "FLAM", "SPACE", "VARIATION" "\x01", "FEEDBACK", "FILTER",
    "HP", "LP", "BP", "PING PONG" "\x01", "TAP/SET" "\x02", "ANALOG" "\x01", "DRY", "WET", "ON", "GLOBAL" "\x01",
    "COMP", "ACTIVE", "AMOUNT", "FAST", "ON", "GLOBAL" "\x01", "REVERB", "BRIGHT", "DARK", "ROOM", "BOOTH", "SPRING",
    "STAGE", "HALL", "CATH", "VAR | CHORALE" "\x01", "DRY", "WET", "ON", "GLOBAL" "\x01",
};

// Everything a legend prints: text, marks and a heading's plate.
juce::Rectangle<float> legendBounds(const panelart::PanelLegend& legend)
{
    return tavreldaw::nord::readablelegends::printedBounds(legend);
}

std::string shown(const char* text)
{
    std::string s;
    for (const char* p = text; *p != 0; ++p)
        s += (*p >= 1 && *p <= 5) ? std::string("<") + char('0' + *p) + ">" : std::string(1, *p);
    return s;
}

std::string where(const panelart::PanelLegend& legend)
{
    const auto b = legendBounds(legend);
    return "\"" + shown(legend.text) + "\" at " + b.toString().toStdString();
}

// Two printed things touch only when they share more than a hairline.
bool covers(juce::Rectangle<float> a, juce::Rectangle<float> b)
{
    const auto i = a.getIntersection(b);
    return i.getWidth() > 0.15f && i.getHeight() > 0.15f;
}
} // namespace legendplacement_test

using namespace legendplacement_test;

TEST(PanelLegendPlacement, EveryPrintedCaptionIsInTheTableAsOftenAsItIsPrinted)
{
    std::map<std::string, int> wanted, placed;
    for (const char* text : printedCaptions)
        ++wanted[text];
    for (const auto& legend : panelart::legendTable())
        ++placed[legend.text];
    for (const auto& [text, count] : wanted)
        EXPECT_EQ(placed[text], count) << "\"" << shown(text.c_str()) << "\"";
    for (const auto& [text, count] : placed)
        EXPECT_TRUE(wanted.count(text) != 0) << "not printed on the panel: \"" << shown(text.c_str()) << "\"";
    EXPECT_EQ(std::size(printedCaptions), 405u);
    EXPECT_EQ(panelart::legendTable().size(), std::size(printedCaptions));
}

TEST(PanelLegendPlacement, EveryLegendLiesOnThePanelAboveTheKeybed)
{
    // The body's top edge runs from (108, 98) to (80, 372); the keys start at 372.
    const juce::Rectangle<float> top(112.0f, 98.0f, 2060.0f - 112.0f, 372.0f - 98.0f);
    for (const auto& legend : panelart::legendTable())
    {
        const auto b = legendBounds(legend);
        EXPECT_FALSE(b.isEmpty()) << where(legend);
        EXPECT_TRUE(top.contains(b)) << where(legend);
    }
}

TEST(PanelLegendPlacement, NoLegendCoversAnotherLegend)
{
    const auto& legends = panelart::legendTable();
    std::vector<juce::Rectangle<float>> boxes;
    for (const auto& legend : legends)
        boxes.push_back(legendBounds(legend));
    for (std::size_t i = 0; i < legends.size(); ++i)
        for (std::size_t j = i + 1; j < legends.size(); ++j)
            EXPECT_FALSE(covers(boxes[i], boxes[j])) << where(legends[i]) << " and " << where(legends[j]);
}

TEST(PanelLegendPlacement, NoLegendCoversAControl)
{
    const auto& legends = panelart::legendTable();
    std::vector<juce::Rectangle<float>> boxes;
    for (const auto& legend : legends)
        boxes.push_back(legendBounds(legend));
    for (const auto& c : faithful::controlTable())
    {
        if (c.id == 0 || c.kind == faithful::Kind::Led)
            continue;
        const auto cb = faithful::boundsOf(c);
        const juce::Rectangle<float> control(cb.x, cb.y, cb.w, cb.h);
        for (std::size_t i = 0; i < legends.size(); ++i)
            EXPECT_FALSE(covers(boxes[i], control))
                << where(legends[i]) << " covers control " << c.id << " (" << c.label << ") at "
                << control.toString().toStdString();
    }
}

// The legends drawn at a scale: every legend of the region, none below its
// printed size; those drawn larger cover no control, no LED and no other
// legend and stay on the panel (in the enlarged rows, inside the row that
// shows them), and no drawn legend covers another.
class ReadableLegendsAtScale : public ::testing::TestWithParam<float>
{};

namespace legendplacement_test
{
// The LED sockets as the panel draws them: a round LED of radius 2.05146, a
// triangle 1.7685 along its pointing axis and 2.26368 across it.
std::vector<juce::Rectangle<float>> ledSockets()
{
    std::vector<juce::Rectangle<float>> out;
    for (const auto& led : panelart::ledTable())
    {
        const bool round = led.shape == panelart::LedShape::Round;
        const bool sideways = led.shape == panelart::LedShape::Left || led.shape == panelart::LedShape::Right;
        const float hw = round ? 2.05146f : (sideways ? 1.7685f : 2.26368f);
        const float hh = round ? 2.05146f : (sideways ? 2.26368f : 1.7685f);
        out.emplace_back(led.x - hw, led.y - hh, 2.0f * hw, 2.0f * hh);
    }
    return out;
}

std::vector<juce::Rectangle<float>> controlBoxes()
{
    std::vector<juce::Rectangle<float>> out;
    for (const auto& c : faithful::controlTable())
        if (c.id != 0 && c.kind != faithful::Kind::Led)
        {
            const auto cb = faithful::boundsOf(c);
            out.emplace_back(cb.x, cb.y, cb.w, cb.h);
        }
    return out;
}
} // namespace legendplacement_test

TEST_P(ReadableLegendsAtScale, EveryLegendIsDrawnAndAnEnlargedOneCoversNothing)
{
    namespace readable = tavreldaw::nord::readablelegends;
    const float pxPerUnit = GetParam();
    const auto& table = panelart::legendTable();
    const auto leds = ledSockets();
    const auto controls = controlBoxes();
    // The upper row shows design x 402 to 1115.4, the lower 1114.8 to 1843.3;
    // both show y 126 to 350 (the rows' clip is the column widened by 3 units).
    const juce::Rectangle<float> rows[] = { { 402.0f, 126.0f, 713.4f, 224.0f }, { 1114.8f, 126.0f, 728.5f, 224.0f } };
    const juce::Rectangle<float> top(112.0f, 98.0f, 2060.0f - 112.0f, 372.0f - 98.0f);
    for (int region = 0; region < 2; ++region)
    {
        SCOPED_TRACE(region);
        const auto choice = readable::chooseLegends(pxPerUnit, region);
        std::vector<const panelart::PanelLegend*> printed;
        for (const auto& legend : table)
            if (region == 0 || legend.y >= panelart::controlBandLegendTop)
                printed.push_back(&legend);
        if (region == 0)
            EXPECT_EQ(printed.size(), 405u);
        ASSERT_EQ(choice.shown.size(), printed.size());
        EXPECT_EQ(choice.left, (int) (table.size() - printed.size()));
        std::vector<juce::Rectangle<float>> boxes;
        int enlarged = 0;
        for (std::size_t i = 0; i < printed.size(); ++i)
        {
            const auto& legend = choice.shown[i];
            EXPECT_STREQ(legend.text, printed[i]->text);
            EXPECT_EQ(legend.x, printed[i]->x) << where(legend);
            EXPECT_GE(legend.size, printed[i]->size) << where(legend);
            const auto b = readable::printedBounds(legend);
            boxes.push_back(b);
            ASSERT_EQ(choice.bounds.size(), choice.shown.size());
            // The choice keeps what each legend prints, as drawn.
            EXPECT_NEAR(choice.bounds[i].getX(), b.getX(), 0.01f * b.getWidth() + 0.05f) << where(legend);
            EXPECT_NEAR(choice.bounds[i].getBottom(), b.getBottom(), 0.02f * b.getHeight() + 0.05f) << where(legend);
            EXPECT_NEAR(choice.bounds[i].getWidth(), b.getWidth(), 0.01f * b.getWidth() + 0.05f) << where(legend);
            if (legend.size == printed[i]->size)
            {
                EXPECT_EQ(legend.y, printed[i]->y) << where(legend);
                continue;
            }
            ++enlarged;
            // Its middle line stays where it was printed.
            EXPECT_NEAR(legend.y + legend.size / 2, printed[i]->y + printed[i]->size / 2, 0.01f) << where(legend);
            EXPECT_LE(readable::textHeight(legend) * pxPerUnit, readable::minimumTextPx + 0.05f) << where(legend);
            EXPECT_TRUE(top.contains(b)) << where(legend);
            if (region == 1)
            {
                const auto was = readable::printedBounds(*printed[i]);
                bool inItsRow = false;
                for (const auto& row : rows)
                    inItsRow = inItsRow || (row.contains(was) && row.contains(b));
                EXPECT_TRUE(inItsRow) << where(legend);
                EXPECT_GE(b.getY(), panelart::controlBandLegendTop - 0.01f) << where(legend);
            }
            for (const auto& led : leds)
                EXPECT_FALSE(covers(b, led)) << where(legend) << " covers the LED at " << led.toString();
            for (const auto& control : controls)
                EXPECT_FALSE(covers(b, control)) << where(legend) << " covers the control at " << control.toString();
        }
        EXPECT_EQ(choice.enlarged, enlarged);
        for (std::size_t i = 0; i < boxes.size(); ++i)
            for (std::size_t j = i + 1; j < boxes.size(); ++j)
                EXPECT_FALSE(covers(boxes[i], boxes[j])) << where(choice.shown[i]) << " and " << where(choice.shown[j]);
        std::cout << pxPerUnit << " px per unit, region " << region << ": " << choice.shown.size() << " legends drawn, "
                  << enlarged << " enlarged, smallest " << choice.smallestTextPx << " px" << std::endl;
    }
}

// 0.3: the whole panel in a 1024-pixel window; 0.482 in the default editor on a
// 1920-pixel screen; 0.6 across a 1280-pixel window; 0.9 the same at a display
// scale of 1.5; 2.7 a Full Nord row across 1920 pixels; 6 a close look.
INSTANTIATE_TEST_SUITE_P(Scales, ReadableLegendsAtScale, ::testing::Values(0.3f, 0.482f, 0.6f, 0.9f, 1.5f, 2.7f, 6.0f));

TEST(ReadableLegends, AtAScaleWhereAllReadAsPrintedTheTableIsDrawnAsPrinted)
{
    namespace readable = tavreldaw::nord::readablelegends;
    float smallestText = 1.0e9f;
    for (const auto& legend : panelart::legendTable())
        smallestText = std::min(smallestText, readable::textHeight(legend));
    const float scale = readable::minimumTextPx / smallestText;
    const auto choice = readable::chooseLegends(scale, 0);
    ASSERT_EQ(choice.shown.size(), panelart::legendTable().size());
    EXPECT_EQ(choice.left, 0);
    for (std::size_t i = 0; i < choice.shown.size(); ++i)
    {
        EXPECT_EQ(choice.shown[i].size, panelart::legendTable()[i].size);
        EXPECT_EQ(choice.shown[i].y, panelart::legendTable()[i].y);
    }
    // The enlarged control rows never show the connector strip.
    for (const auto& legend : readable::chooseLegends(scale, 1).shown)
        EXPECT_GE(legend.y, panelart::controlBandLegendTop) << where(legend);
}
