/*
 * Turns rows of measured panel positions into one table of controls in canvas units, indexed by
 * control id. buildTable feeds the rows to a TableBuilder, whose put fills in a missing size,
 * converts the numbers and stores the result in the slot of its id. controlTable keeps the
 * finished array for the life of the process. boundsOf and isToggleControl work on its rows, while
 * knobSection has its own short list of fader ids.
 */
#include "nord/panel/PanelControlTable.h"

#include <cstddef>

namespace faithful
{
namespace
{
// The panel was measured in its own units; the canvas works in design units.
constexpr float sourceOriginX = 132.0f;
// The two origins name the same point: measured (132, 193) lands on design (409, 359.97). A row
// left of or above it gets a negative offset, which the scale keeps in proportion.
constexpr float sourceOriginY = 193.0f;
constexpr float designOriginX = 409.0f;
constexpr float designOriginY = 359.97f;

// Below zero, since put takes a negative size as not given; a 0 would be kept as a real size.
constexpr float useDefault = -1.0f;

// Sizes in measured units. For a round kind w is the radius and h is 0.
struct DefaultSize
{
    float w, h;
};

// Led and Area have no usual size and fall through to 0 by 0, so a row of these kinds must bring
// its own width and height or it covers no area.
DefaultSize defaultSize(Kind k) noexcept
{
    switch (k)
    {
        case Kind::Button:
        case Kind::FramedButton:
        case Kind::RedButton:
        case Kind::LightButton: return { 18.0f, 10.0f };
        case Kind::TallLightButton:
        case Kind::TallButton: return { 9.6f, 18.6f };
        case Kind::LevelFader: return { 3.4f, 53.0f };
        case Kind::Drawbar: return { 14.0f, 77.0f };
        case Kind::Knob:
        case Kind::MasterKnob:
        case Kind::StepDial:
        case Kind::Encoder:
        case Kind::LargeKnob: return { 7.0f, 0.0f };
        case Kind::Led:
        case Kind::Area: break;
    }
    return { 0.0f, 0.0f };
}

// Takes rows in measured or design units and holds them all in design units. A second row with the
// same id silently replaces the first.
class TableBuilder
{
public:
    // A row given in source units: the top-left corner (the centre for a round
    // kind); a size of useDefault takes the kind's default.
    void put(int id, Kind kind, const char* label, float px, float py, float pw = useDefault, float ph = useDefault)
    {
        const auto def = defaultSize(kind);
        if (pw < 0.0f)
            pw = def.w;
        if (ph < 0.0f)
            ph = def.h;
        // Dropped even when the row gave one, because boundsOf builds a round control's square
        // from the radius alone.
        if (isRound(kind))
            ph = 0.0f;
        // The id must lie in 0 to controlCount - 1, as nothing here checks it.
        auto& c = rows[(std::size_t) id];
        c.id = id;
        c.kind = kind;
        c.x = designX(px);
        c.y = designY(py);
        c.w = pw * sourceToDesignScale;
        c.h = ph * sourceToDesignScale;
        c.label = label;
    }

    // A six-LED choice grid: two columns left and right of the anchor, three rows
    // centred on it; ids run left, right from the top row down.
    void grid(int firstId, const char* label, float ax, float ay, float leftWidth, float rightWidth)
    {
        for (int i = 0; i < 6; ++i)
        {
            const int row = i / 2;
            const bool right = (i % 2) != 0;
            // With ay 60.9 the rows start at 57.975, 63.825 and 69.675; each is 5.85 high, so the
            // next begins where the last ends, and the top row has the anchor at its middle.
            const float y = ay - 2.925f + 5.85f * (float) row;
            // The anchor's x is the seam: the left LED ends there and the right one begins there,
            // whatever their widths.
            if (right)
                put(firstId + i, Kind::Led, label, ax, y, rightWidth, 5.85f);
            else
                put(firstId + i, Kind::Led, label, ax - leftWidth, y, leftWidth, 5.85f);
        }
    }

    // A row given directly in design units.
    void putDesign(int id, Kind kind, const char* label, float x, float y, float w, float h)
    {
        rows[(std::size_t) id] = Control { id, kind, x, y, w, h, label };
    }

    // Value-initialised, so an id that no row fills still has a defined slot; isToggleControl
    // tells such a slot by id 0.
    std::array<Control, controlCount> rows {};
};

// Ids follow the panel's sections, but 0, 108, 109 and 136 have no row; a caller that walks the
// table must allow for those slots.
std::array<Control, controlCount> buildTable()
{
    TableBuilder t;
    using K = Kind;
    // Rotary and master area.
    t.put(1, K::Area, "PITCH STICK", 37.7f, 58.0f, 33.6f, 13.4f);
    t.put(2, K::Area, "MOD WHEEL", 89.4f, 74.75f, 7.5f, 56.9f);
    // No size is given, so the radius is the default 7: in measured units the knob spans 137.6 to
    // 151.6 across and 46.4 to 60.4 down.
    t.put(3, K::MasterKnob, "MASTER LEVEL", 144.6f, 53.4f);
    // The two escapes are the UTF-8 bytes of one accented letter. A hex escape swallows every hex
    // digit after it, so this works because the o that follows is none; before a letter from a to
    // f the literal would have to be split.
    t.put(4, K::LightButton, "ROTARY ORGAN  (bot\xc3\xa3o direito: CLOSE MIC)", 135.5f, 116.0f);
    t.put(5, K::Knob, "ROTARY DRIVE", 144.5f, 95.05f);
    t.put(6, K::Button, "ROTARY STOP MODE  (bot\xc3\xa3o direito: ANGLE)", 135.5f, 142.1f);
    t.put(7, K::Button, "ROTARY SLOW/FAST", 135.5f, 166.2f);

    // Organ section.
    t.put(8, K::Button, "ORGAN", 221.8f, 33.3f);
    // Labels repeat: fader 9 and button 11 are both ORGAN A, and UNISON names 47 and 134. Tell
    // controls apart by id.
    t.put(9, K::LevelFader, "ORGAN A", 165.2f, 45.6f);
    t.put(10, K::LevelFader, "ORGAN B", 188.4f, 45.6f);
    t.put(11, K::LightButton, "ORGAN A", 163.0f, 113.1f);
    t.put(12, K::LightButton, "ORGAN B", 186.3f, 113.1f);
    t.put(13, K::Button, "ORGAN PRESET", 174.6f, 142.5f);
    t.put(14, K::Button, "ORGAN OITAVA -", 165.2f, 164.0f);
    t.put(15, K::Button, "ORGAN OITAVA +", 183.6f, 164.0f);
    t.put(16, K::Button, "ORGAN MODEL", 224.6f, 77.2f);
    // Takes ids 17 to 22, with 17, 19, 21 in the left column and 18, 20, 22 in the right. Each
    // grid uses six ids, so the next row here starts at 23.
    t.grid(17, "ORGAN MODEL", 233.7f, 60.9f, 13.0f, 13.6f);
    t.put(23, K::Button, "VIB/CHORUS", 260.9f, 60.0f);
    t.put(24, K::LightButton, "VIB/CHORUS ON", 271.0f, 79.5f);
    t.put(25, K::Button, "PERC SOFT", 312.7f, 62.2f);
    t.put(26, K::Button, "PERC FAST", 334.0f, 62.2f);
    t.put(27, K::Button, "PERC THIRD", 355.3f, 62.2f);
    t.put(28, K::LightButton, "PERC ON", 355.2f, 79.4f);
    // Id 29 stands at x 207.0 and each further one 19.4 to the right, so 37 stands at 362.2.
    for (int id = 29; id <= 37; ++id)
        t.put(id, K::Drawbar, "DRAWBAR", 207.0f + 19.4f * (float) (id - 29), 103.0f);

    // Piano section.
    t.put(38, K::Button, "PIANO", 450.2f, 33.2f);
    t.put(39, K::LevelFader, "PIANO A", 393.5f, 45.6f);
    t.put(40, K::LevelFader, "PIANO B", 416.9f, 45.6f);
    t.put(41, K::LightButton, "PIANO A", 391.2f, 113.0f);
    t.put(42, K::LightButton, "PIANO B", 414.6f, 113.0f);
    t.put(43, K::Button, "ACOUSTICS  (bot\xc3\xa3o direito: PED NOISE)", 439.7f, 64.2f);
    t.put(44, K::Led, "SOFT RELEASE", 438.5f, 52.0f, 21.0f, 4.9f);
    t.put(45, K::Led, "STRING RES", 438.5f, 57.7f, 21.0f, 4.9f);
    t.put(46, K::Led, "PEDAL NOISE", 438.5f, 75.3f, 23.0f, 4.9f);
    t.put(47, K::Button, "UNISON", 463.1f, 64.2f);
    t.put(48, K::Button, "KB TOUCH", 439.7f, 98.5f);
    t.put(49, K::Button, "DYN COMP", 463.2f, 98.5f);
    t.grid(50, "PIANO SELECT", 460.2f, 119.2f, 18.7f, 17.8f);
    t.put(56, K::Button, "PIANO INFO", 451.3f, 135.2f);
    t.put(57, K::StepDial, "PIANO MODEL", 460.2f, 166.8f);
    t.put(58, K::TallButton, "TIMBRE", 393.1f, 136.4f);
    t.put(59, K::Button, "PIANO OITAVA -", 393.1f, 163.9f);
    t.put(60, K::Button, "PIANO OITAVA +", 411.3f, 163.9f);

    // Program area.
    t.put(61, K::Button, "MORPH WHEEL", 494.1f, 43.5f);
    t.put(62, K::Button, "MORPH A.T.", 512.1f, 43.5f);
    t.put(63, K::Button, "MORPH CTRL PED", 530.1f, 43.5f);
    t.put(64, K::Button, "SPLIT", 557.7f, 46.6f);
    t.put(65, K::Button, "MST CLK TAP  (bot\xc3\xa3o direito: KB SYNC DO CLOCK)", 583.1f, 43.7f);
    t.put(66, K::Button, "TRANSPOSE", 608.6f, 43.7f);
    t.put(67, K::Button, "PROG VIEW", 608.5f, 64.1f);
    t.put(68, K::RedButton, "STORE  (bot\xc3\xa3o direito: STORE AS)", 494.0f, 68.6f);
    t.put(69, K::Button, "LIBRARY ORGAN", 534.7f, 72.3f);
    t.put(70, K::Button, "LIBRARY PIANO", 552.65f, 72.3f);
    t.put(71, K::Button, "LIBRARY SYNTH", 570.6f, 72.3f);
    t.put(72, K::StepDial, "PROGRAMA", 507.1f, 100.8f);
    t.put(73, K::Button, "PAGE -", 489.1f, 118.8f);
    t.put(74, K::Button, "PAGE +", 507.1f, 118.8f);
    t.put(75, K::LightButton, "LIVE MODE", 494.0f, 140.6f);
    t.put(76, K::Button, "SCENE II", 494.0f, 166.9f);
    t.put(77, K::Area, "PROGRAMAS A-H", 529.4f, 91.6f, 64.5f, 32.6f);
    // Two rows of four: ids 78 to 81 at y 148.0, ids 82 to 85 at 168.4, both from x 523.6 to
    // 581.5. Id 82 has i = 4, so its column is 0 again.
    for (int i = 0; i < 8; ++i)
        t.put(78 + i, K::Button, "PROGRAMA", 523.6f + 19.3f * (float) (i % 4), i < 4 ? 148.0f : 168.4f);
    t.put(86, K::Button, "SOLO", 608.5f, 89.0f);
    t.put(87, K::Button, "SECTION", 608.5f, 113.2f);
    t.put(88, K::Button, "MON/COPY", 608.4f, 134.6f);
    t.put(89, K::TallLightButton, "EXIT", 614.5f, 159.4f);

    // Synth section.
    t.put(90, K::Button, "SYNTH", 719.7f, 32.9f);
    t.put(91, K::LevelFader, "SYNTH A", 639.7f, 45.6f);
    t.put(92, K::LevelFader, "SYNTH B", 663.1f, 45.6f);
    t.put(93, K::LevelFader, "SYNTH C", 686.5f, 45.6f);
    t.put(94, K::LightButton, "SYNTH A", 637.1f, 112.7f);
    t.put(95, K::LightButton, "SYNTH B", 660.5f, 112.7f);
    t.put(96, K::LightButton, "SYNTH C", 684.0f, 112.7f);
    t.put(97, K::Button, "KB HOLD", 637.0f, 140.0f);
    t.put(98, K::RedButton, "ARP RUN  (bot\xc3\xa3o direito: KB SYNC)", 660.0f, 139.9f);
    t.put(99, K::Button, "SYNTH OITAVA -", 639.7f, 163.9f);
    t.put(100, K::Button, "SYNTH OITAVA +", 657.9f, 163.9f);
    t.put(101, K::Area, "EDITOR SAMPLE/PAD", 721.8f, 48.1f, 65.0f, 32.8f);
    t.put(102, K::Encoder, "ENCODER 1", 722.36f, 112.6f);
    t.put(103, K::Encoder, "ENCODER 2", 754.04f, 112.6f);
    t.put(104, K::Encoder, "ENCODER 3", 785.72f, 112.6f);
    t.put(105, K::Button, "SYNTH MODE", 796.2f, 63.4f);
    t.put(106, K::Led, "SAMPLES", 795.4f, 51.0f, 21.4f, 5.4f);
    t.put(107, K::Led, "ANALOG", 795.4f, 56.7f, 21.4f, 5.4f);
    // Upright, so the row overrides the 18 by 10 that FramedButton would give; 114 and 118 do the
    // same.
    t.put(110, K::FramedButton, "WAVEFORM", 804.8f, 95.6f, 9.6f, 18.6f);
    t.put(111, K::Knob, "ARP RATE/TIME  (bot\xc3\xa3o direito: MST CLK)", 833.98f, 63.6f);
    t.put(112, K::Button, "ARP MODE  (bot\xc3\xa3o direito: PATTERN)", 851.4f, 66.2f);
    t.put(113, K::Knob, "ARP RANGE", 887.2f, 63.9f);
    t.put(114, K::FramedButton, "ARP MENU", 904.0f, 58.0f, 9.6f, 18.6f);
    t.put(115, K::Button, "VOICE", 824.9f, 106.2f);
    t.put(116, K::Knob, "GLIDE", 860.32f, 103.72f);
    t.put(117, K::Button, "VIBRATO", 880.0f, 107.5f);
    t.put(118, K::FramedButton, "VIBRATO MENU", 904.0f, 99.9f, 9.6f, 18.6f);
    t.put(119, K::FramedButton, "LFO WAVEFORM", 688.0f, 135.7f);
    t.put(120, K::Knob, "LFO MOD AMT", 728.86f, 142.73f);
    t.put(121, K::Knob, "LFO RATE  (bot\xc3\xa3o direito: MST CLK)", 699.63f, 163.32f);
    t.put(122, K::Button, "LFO DESTINO", 719.9f, 171.7f);
    t.put(123, K::FramedButton, "OSC PITCH/SMP  (bot\xc3\xa3o direito: ENV TO PITCH)", 751.8f, 136.7f);
    t.put(124, K::FramedButton, "OSC ENVELOPE  (bot\xc3\xa3o direito: VELOCITY)", 784.4f, 136.7f);
    t.put(125, K::LargeKnob, "OSC CTRL", 760.73f, 167.85f);
    t.put(126, K::Knob, "OSC ENV AMT", 793.5f, 167.85f);
    t.put(127, K::FramedButton, "FILTER TYPE", 815.4f, 136.7f);
    t.put(128, K::FramedButton, "FILTER ENVELOPE  (bot\xc3\xa3o direito: VELOCITY)", 842.4f, 136.7f);
    t.put(129, K::Knob, "FILTER ENV AMT", 878.13f, 140.23f);
    t.put(130, K::LargeKnob, "FILTER FREQ", 828.88f, 167.85f);
    t.put(131, K::Knob, "FILTER RES", 861.64f, 167.85f);
    t.put(132, K::TallButton, "FILTER ON", 877.2f, 163.2f);
    t.put(133, K::FramedButton, "AMP ENVELOPE  (bot\xc3\xa3o direito: VELOCITY)", 896.6f, 136.7f);
    t.put(134, K::Button, "UNISON", 896.5f, 172.0f);

    // Layer effects.
    t.put(135, K::Button, "LAYER EFFECTS", 998.9f, 32.5f);
    t.put(137, K::Button, "FX ORGAN  (bot\xc3\xa3o direito: ALL FX OFF)", 924.3f, 67.5f);
    t.put(138, K::Button, "FX PIANO", 924.2f, 100.3f);
    t.put(139, K::Button, "FX SYNTH", 924.1f, 133.7f);
    t.put(140, K::TallButton, "SHIFT", 928.3f, 160.8f);
    t.put(141, K::Knob, "MOD 1 RATE  (bot\xc3\xa3o direito: MST CLK)", 960.77f, 63.55f);
    t.put(142, K::Knob, "MOD 1 AMOUNT", 992.41f, 63.55f);
    t.put(143, K::Button, "MOD 1 TIPO  (bot\xc3\xa3o direito: VARIATION)", 1011.3f, 68.6f);
    t.put(144, K::TallLightButton, "MOD 1 ON", 1040.2f, 61.2f);
    t.grid(145, "MOD 1 TIPO", 1020.4f, 52.5f, 14.0f, 16.0f);
    t.put(151, K::Knob, "MOD 2 RATE", 960.66f, 100.85f);
    t.put(152, K::Knob, "MOD 2 AMOUNT", 992.32f, 100.85f);
    t.put(153, K::Button, "MOD 2 TIPO  (bot\xc3\xa3o direito: VARIATION)", 1011.1f, 104.9f);
    t.put(154, K::TallLightButton, "MOD 2 ON", 1040.2f, 97.8f);
    t.grid(155, "MOD 2 TIPO", 1020.4f, 88.8f, 14.4f, 12.0f);
    t.put(161, K::Knob, "AMP DRIVE", 960.59f, 136.15f);
    t.put(162, K::Knob, "EQ MID FREQ", 991.9f, 136.1f);
    t.put(163, K::Knob, "EQ BASS", 960.32f, 168.1f);
    t.put(164, K::Knob, "EQ MID", 991.99f, 168.1f);
    t.put(165, K::Knob, "EQ TREBLE", 1024.1f, 168.1f);
    t.put(166, K::Button, "AMP TIPO  (bot\xc3\xa3o direito: VARIATION)", 1015.9f, 141.3f);
    t.put(167, K::TallLightButton, "AMP/EQ ON", 1040.0f, 156.5f);
    t.grid(168, "AMP TIPO", 1025.0f, 125.4f, 15.0f, 22.0f);
    t.put(174, K::Knob, "DELAY TEMPO  (bot\xc3\xa3o direito: MST CLK)", 1069.31f, 66.63f);
    t.put(175, K::Knob, "DELAY FEEDBACK", 1127.87f, 58.33f);
    t.put(176, K::Knob, "DELAY MIX", 1097.75f, 106.77f);
    t.put(177, K::Button, "DELAY EFFECT  (bot\xc3\xa3o direito: VARIATION)", 1088.7f, 72.9f);
    t.put(178, K::Button, "DELAY FILTER  (bot\xc3\xa3o direito: PING PONG)", 1116.5f, 88.6f);
    t.put(179, K::Button, "DELAY TAP  (bot\xc3\xa3o direito: ANALOG)", 1060.2f, 98.9f);
    t.put(180, K::LightButton, "DELAY ON", 1120.3f, 106.2f);
    // These five zigzag between x 1086.0 and 1099.6, roughly 3 lower each time, a pattern grid
    // cannot lay out, so each has its own row.
    t.put(181, K::Led, "DELAY FX CHOR", 1086.0f, 54.7f, 13.4f, 5.6f);
    t.put(182, K::Led, "DELAY FX FLAM", 1099.6f, 57.6f, 11.0f, 5.8f);
    t.put(183, K::Led, "DELAY FX VIBE", 1086.0f, 60.4f, 13.4f, 5.6f);
    t.put(184, K::Led, "DELAY FX SPACE", 1099.6f, 63.4f, 11.0f, 5.6f);
    t.put(185, K::Led, "DELAY FX ENS", 1086.0f, 66.1f, 13.4f, 5.6f);
    t.put(186, K::Led, "DELAY HP", 1117.8f, 76.2f, 9.0f, 5.6f);
    t.put(187, K::Led, "DELAY BP", 1127.0f, 79.0f, 6.0f, 5.6f);
    t.put(188, K::Led, "DELAY LP", 1117.8f, 81.8f, 9.0f, 5.6f);
    t.put(189, K::Knob, "COMP AMOUNT", 1068.58f, 143.17f);
    t.put(190, K::Led, "COMP FAST", 1059.4f, 154.6f, 12.4f, 5.4f);
    t.put(191, K::LightButton, "COMP ON", 1060.7f, 165.6f);
    t.put(192, K::Led, "REVERB BRIGHT", 1088.0f, 127.2f, 16.0f, 5.4f);
    t.put(193, K::Led, "REVERB DARK", 1088.0f, 132.9f, 16.0f, 5.4f);
    t.put(194, K::Button, "REVERB COLOR", 1088.3f, 139.6f);
    t.grid(195, "REVERB TIPO", 1124.5f, 129.7f, 16.0f, 14.6f);
    t.put(201, K::Button, "REVERB TIPO  (bot\xc3\xa3o direito: VARIATION)", 1115.3f, 145.9f);
    t.put(202, K::Knob, "REVERB AMOUNT", 1098.84f, 168.97f);
    t.put(203, K::LightButton, "REVERB ON", 1120.1f, 165.6f);

    // The keyboard already sits in design units.
    t.putDesign(204, K::Area, "TECLADO", 75.0f, 372.0f, 2024.0f, 231.0f);
    return t.rows;
}
} // namespace

float designX(float sourceX) noexcept { return (sourceX - sourceOriginX) * sourceToDesignScale + designOriginX; }
float designY(float sourceY) noexcept { return (sourceY - sourceOriginY) * sourceToDesignScale + designOriginY; }

// The caller must check the id before indexing; suits in LearnableNordControl relies on that being
// done.
const std::array<Control, controlCount>& controlTable()
{
    // Built on the first call and then shared; C++ makes concurrent first callers wait for the one
    // that builds.
    static const std::array<Control, controlCount> table = buildTable();
    return table;
}

Bounds boundsOf(const Control& c) noexcept
{
    // A round row stores its centre and radius, so the square starts one radius before the centre
    // and is two wide; the 7 of a default knob makes a side of 14 times the scale.
    if (isRound(c.kind))
        return { c.x - c.w, c.y - c.w, 2.0f * c.w, 2.0f * c.w };
    return { c.x, c.y, c.w, c.h };
}

// True for a filled row whose kind isContinuous accepts. LearnableNordControl uses it to keep such
// controls out of section 1.
bool isToggleControl(std::int32_t controlId) noexcept
{
    if (controlId <= 0 || controlId >= controlCount)
        return false;
    const auto& c = controlTable()[(std::size_t) controlId];
    return c.id != 0 && isContinuous(c.kind);
}

// Finds the instrument group and layer a level fader belongs to. group and layer are written just
// on success, so on false the caller's values stand.
bool knobSection(std::int32_t controlId, int& group, int& layer) noexcept
{
    struct Fader
    {
        std::int32_t id;
        int group, layer;
    };
    // Group 0 is organ, 1 piano, 2 synth, as the labels in buildTable show; id 92, SYNTH B, gives
    // group 2 and layer 1. The ids repeat those of the LevelFader rows, so renumbering a fader
    // means changing both places.
    static constexpr Fader faders[] = { { 9, 0, 0 },  { 10, 0, 1 }, { 39, 1, 0 }, { 40, 1, 1 },
                                        { 91, 2, 0 }, { 92, 2, 1 }, { 93, 2, 2 } };
    for (const auto& f : faders)
        if (f.id == controlId)
        {
            group = f.group;
            layer = f.layer;
            return true;
        }
    return false;
}
} // namespace faithful
