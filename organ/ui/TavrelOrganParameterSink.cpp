/*
 * Holds the fixed tables behind the organ editor: the parameter each control id writes, the
 * families it applies to, the built-in presets and the links between presets and families. The
 * control queries read one table by id and give a neutral answer for an id outside 0..29. Presets
 * and families are linked by two separate functions, one for each direction, so both must follow
 * any change to the preset ids.
 */
#include "organ/ui/TavrelOrganParameterSink.h"

namespace tavreldaw::organ
{
namespace
{
// Control id -> organ parameter (-1: editor-only, kept by the sink) and the
// families it applies to as a bit mask (bit f for family f).
struct ControlRow
{
    const char* label;
    int parameter;
    unsigned families;
};
// 0x9 has bits 0 and 3 set, so it covers families 0 and 3, while 0x8 covers family 3 alone. A row
// with no bits is unavailable in every family even if it has a parameter, as with CONTACT and
// ANGLE.
constexpr unsigned kTonewheelAndHybrid = 0x9, kHybrid = 0x8, kNone = 0;
// The position of a row is its control id. Inserting or moving a row shifts the ids after it,
// including those the state constructor sets by number, and a missing row would be zero-filled,
// leaving a null label and parameter 0.
constexpr ControlRow kControls[kOrganControlCount] = {
    { "DRIVE", 41, kTonewheelAndHybrid },
    { "EXPRESSION", 3, kTonewheelAndHybrid },
    { "REVERB", 63, kHybrid },
    { "WORSHIP INTENSITY", 53, kTonewheelAndHybrid },
    { "AGE", 34, kTonewheelAndHybrid },
    { "KEY CLICK", 39, kTonewheelAndHybrid },
    { "LEAKAGE", 35, kTonewheelAndHybrid },
    { "CROSSTALK", 36, kTonewheelAndHybrid },
    { "HUM", 37, kTonewheelAndHybrid },
    { "CONTACT", 38, kNone },
    { "TRANSFORMER", 40, kTonewheelAndHybrid },
    { "AMPLIFIER", -1, kNone },
    { "CABINET", -1, kNone },
    { "TONE", 43, kTonewheelAndHybrid },
    { "HORN", 46, kTonewheelAndHybrid },
    { "DRUM", 47, kTonewheelAndHybrid },
    { "DISTANCE", 49, kTonewheelAndHybrid },
    { "ANGLE", 50, kNone },
    { "WIDTH", 51, kTonewheelAndHybrid },
    { "ROOM", 52, kTonewheelAndHybrid },
    { "ACCEL", -1, kNone },
    { "DECEL", -1, kNone },
    { "PAD", 54, kHybrid },
    { "AIR", 55, kHybrid },
    { "STRINGS", 56, kHybrid },
    { "SHIMMER", 57, kHybrid },
    { "TEXTURE", -1, kNone },
    { "DUCKING", 58, kHybrid },
    { "ATTACK", 61, kHybrid },
    { "RELEASE", 62, kHybrid },
};

bool validControl(int id) noexcept
{
    return id >= 0 && id < kOrganControlCount;
}
} // namespace

// These five ids are the rows with parameter -1. No organ value replaces them, so they need a
// starting value here; the other controls start at 0.
TavrelOrganEditorState::TavrelOrganEditorState()
{
    controls[11] = 0.58f; // AMPLIFIER
    controls[12] = 0.46f; // CABINET
    controls[20] = 0.46f; // ACCEL
    controls[21] = 0.62f; // DECEL
    controls[26] = 0.44f; // TEXTURE
}

int organControlParameter(int id) noexcept
{
    // An unknown id also gives -1, so this result alone does not prove that a control is
    // editor-only; isOrganControlEditorOnly tells the two apart.
    return validControl(id) ? kControls[id].parameter : -1;
}
bool isOrganControlEditorOnly(int id) noexcept
{
    return validControl(id) && kControls[id].parameter < 0;
}
const char* organControlLabel(int id) noexcept
{
    return validControl(id) ? kControls[id].label : "";
}

bool isOrganControlAvailable(int id, int family) noexcept
{
    // The family is checked before the shift, because shifting by a negative or too large count is
    // undefined. REVERB (id 2, mask 0x8) gives 0x8 & 1 = 0 for family 0 and a set bit for family
    // 3.
    return validControl(id) && family >= 0 && family <= 3 && (kControls[id].families & (1u << family)) != 0;
}

std::vector<TavrelOrganPreset> builtInOrganPresets()
{
    // The list is returned by value, so a caller can change favourites in its own copy.
    return {
        { "soft-worship",
          "Soft Worship",
          "Worship",
          "Warm - Pad - Wide",
          { 7, 3, 8, 6, 2, 3, 1, 0, 1 },
          1,
          0.42f,
          true },
        { "gospel-fire",
          "Gospel Fire",
          "Gospel",
          "Bright - Fast - Drive",
          { 8, 6, 8, 7, 5, 6, 4, 3, 3 },
          2,
          0.18f,
          false },
        { "velvet-chapel",
          "Velvet Chapel",
          "Classic",
          "Clean - Slow - Soft",
          { 6, 2, 7, 4, 1, 2, 0, 0, 0 },
          1,
          0.12f,
          false },
        { "open-heavens",
          "Open Heavens",
          "Worship",
          "Shimmer - Air - Cinematic",
          { 7, 4, 8, 5, 3, 4, 2, 1, 2 },
          1,
          0.88f,
          true },
        { "cathedral-principal",
          "Cathedral Principal",
          "Pipe",
          "Pipe - Grand - Room",
          { 8, 5, 8, 7, 6, 5, 4, 3, 4 },
          0,
          0.30f,
          false },
        { "transistor-sun",
          "Transistor Sun",
          "Transistor",
          "Bite - Combo - Dry",
          { 4, 1, 8, 7, 4, 5, 2, 2, 2 },
          2,
          0.06f,
          false },
    };
}

int organFamilyForPresetId(const juce::String& id) noexcept
{
    if (id == "transistor-sun")
        return 1;
    if (id == "cathedral-principal")
        return 2;
    if (id == "soft-worship" || id == "open-heavens")
        return 3;
    // Unknown ids end up here as well as the two remaining built-in presets.
    return 0;
}

juce::String defaultOrganPresetIdForFamily(int family)
{
    // Indexed by family. Each id here must map back to its own index through
    // organFamilyForPresetId, or choosing a family's default would ask for another family. An
    // outside value is clamped, so 7 gives "soft-worship".
    static const char* const ids[] = { "velvet-chapel", "transistor-sun", "cathedral-principal", "soft-worship" };
    return ids[juce::jlimit(0, 3, family)];
}
} // namespace tavreldaw::organ
