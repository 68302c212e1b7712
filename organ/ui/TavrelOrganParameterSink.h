#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <cstdint>
#include <vector>

namespace tavreldaw::organ
{
// What the organ editor shows, pulled whole from the sink ten times a second.
struct TavrelOrganEditorState
{
    std::array<std::int32_t, 9> drawbars { 7, 3, 8, 6, 2, 3, 1, 0, 1 }; // upper manual, 0..8
    std::array<float, 30> controls {};                                  // 0..1 by control id
    std::int32_t rotarySpeed = 1;                                       // 0 STOP, 1 SLOW, 2 FAST, 3 BRAKE
    std::int32_t quality = 1;                                           // 0 Eco, 1 Standard, 2 Ultra
    std::int32_t family = 3;
    bool powered = true;
    bool percussionEnabled = true;
    std::int32_t percussionHarmonic = 3; // 2 or 3
    std::int32_t scannerMode = 5;        // 0 off, 1..3 V1..V3, 4..6 C1..C3
    std::int32_t tonewheelProfile = 1;
    bool autoMix = true;
    bool midiConnected = true;
    bool notesSounding = false;
    std::int32_t markedDrawbar = -1;
    bool markedDrawbarActive = false;
    float cpuPercent = 14.0f;
    bool seamlessSwitching = false;
    float switchProgress = 0.0f;
    juce::String statusText { "Ready to play" };
    juce::String presetId { "soft-worship" }, presetName { "Soft Worship" }, presetCategory { "Worship" };

    TavrelOrganEditorState();
};

struct TavrelOrganPreset
{
    juce::String id, name, category, tags;
    std::array<std::int32_t, 9> drawbars {};
    std::int32_t rotarySpeed = 0;
    float worshipIntensity = 0.0f;
    bool favourite = false;
};

// The editor's control ids 0..29: the organ parameter each writes (-1 for the
// editor-only values the sink keeps) and the families where it applies.
constexpr int kOrganControlCount = 30;
int organControlParameter(int controlId) noexcept;
bool isOrganControlEditorOnly(int controlId) noexcept;
bool isOrganControlAvailable(int controlId, int family) noexcept;
const char* organControlLabel(int controlId) noexcept;

// The six built-in presets in list order, the family a preset id asks for and
// each family's default preset id.
std::vector<TavrelOrganPreset> builtInOrganPresets();
int organFamilyForPresetId(const juce::String& id) noexcept;
juce::String defaultOrganPresetIdForFamily(int family);

// The organ editor's only access to an organ. Message thread.
class TavrelOrganParameterSink
{
public:
    virtual ~TavrelOrganParameterSink() = default;
    virtual TavrelOrganEditorState getState() = 0;
    virtual std::vector<TavrelOrganPreset> getPresets() = 0;
    virtual void setDrawbar(int index, int value) = 0;
    virtual void setControlValue(int controlId, float value) = 0;
    virtual void setRotarySpeed(int speed) = 0;
    virtual void setPercussionEnabled(bool on) = 0;
    virtual void setPercussionHarmonic(int harmonic) = 0;
    virtual void setScannerMode(int mode) = 0;
    virtual void setTonewheelProfile(int profile) = 0;
    virtual void setAutoMix(bool on) = 0;
    virtual bool setQuality(int quality) = 0;
    virtual void setPower(bool on) = 0;
    virtual void selectPreset(const juce::String& presetId) = 0;
    virtual void setFavourite(const juce::String& presetId, bool on) = 0;
};
} // namespace tavreldaw::organ
