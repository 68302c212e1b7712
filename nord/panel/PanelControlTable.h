#pragma once

#include <array>
#include <cstdint>

// The drawn Stage 4 front panel's controls: one static row per control with its
// kind, its place in the canvas design space and its printed label.
//
// Thread contract: pure constant data. controlTable() builds the table on its first
// call under the language's thread-safe static initialisation; afterwards any
// thread may read it without a lock.
namespace faithful
{
// Control identifiers are row indices everywhere (hit results, readouts, stored
// data through the parameter pairs). 0 means no control; 108, 109 and 136 are empty.
enum Id : std::int32_t
{
    NoControl = 0,
    PitchStick = 1,
    ModWheel = 2,
    MasterLevel = 3,
    FirstDrawbar = 29,
    LastDrawbar = 37,
    PianoModel = 57,
    ProgramDial = 72,
    Keyboard = 204,
};

constexpr int controlCount = 205;

// How a control looks and behaves.
enum class Kind : std::uint8_t
{
    Button = 0,
    FramedButton = 1,
    RedButton = 2,
    LightButton = 3,
    TallLightButton = 4,
    TallButton = 5,
    Knob = 6,
    MasterKnob = 7,
    StepDial = 8,
    Encoder = 9,
    LargeKnob = 10,
    Led = 11,
    LevelFader = 12,
    Drawbar = 13,
    Area = 14,
};

// Round kinds keep their centre in (x, y) and their radius in w.
constexpr bool isRound(Kind k) noexcept
{
    return k == Kind::Knob || k == Kind::MasterKnob || k == Kind::StepDial || k == Kind::Encoder
        || k == Kind::LargeKnob;
}

// A continuous control carries a level; every other kind is pressed.
constexpr bool isContinuous(Kind k) noexcept
{
    return k == Kind::Knob || k == Kind::MasterKnob || k == Kind::Encoder || k == Kind::LargeKnob
        || k == Kind::LevelFader || k == Kind::Drawbar;
}

// One row. For a round kind (x, y) is the centre, w the radius and h 0; otherwise
// (x, y, w, h) is the rectangle. All in design units. label is UTF-8 (null for an
// empty row).
struct Control
{
    std::int32_t id = 0;
    Kind kind = Kind::Button;
    float x = 0.0f;
    float y = 0.0f;
    float w = 0.0f;
    float h = 0.0f;
    const char* label = nullptr;
};

struct Bounds
{
    float x = 0.0f, y = 0.0f, w = 0.0f, h = 0.0f;
};

// The whole table, indexed by id (205 rows).
const std::array<Control, controlCount>& controlTable();

// The control's bounding box: the rectangle, or (x − r, y − r, 2r, 2r) for a round kind.
Bounds boundsOf(const Control& c) noexcept;

// Whether a control id is a continuous control (knob, master knob, encoder,
// large knob, level fader, drawbar), the ones a host or a learned controller sets
// to a level rather than presses; false for ids outside the table.
bool isToggleControl(std::int32_t controlId) noexcept;

// The section layer a level fader sets: ids 9 and 10 organ A and B (group 0),
// 39 and 40 piano A and B (group 1), 91, 92 and 93 synth A, B and C (group 2).
// False, leaving group and layer alone, for any other id.
bool knobSection(std::int32_t controlId, int& group, int& layer) noexcept;

// The conversion from the panel's source units into design units.
constexpr float sourceToDesignScale = 1.4148f;
float designX(float sourceX) noexcept;
float designY(float sourceY) noexcept;
} // namespace faithful
