#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_graphics/juce_graphics.h>

#include <cstdint>
#include <string>
#include <vector>

// The messages a Launchkey understands on its DAW port: DAW mode, display
// configuration and text, the 128 x 64 title image and pad colours. Pure
// functions; any thread.
namespace launchkey
{
constexpr int stationaryDisplay = 0x20;
constexpr int imageWidth = 128, imageHeight = 64;
constexpr int imageBytesPerRow = 19; // 7 pixels in each byte's low bits
constexpr int maxTextCharacters = 33;

juce::MidiMessage dawModeOn();       // 9F 0C 7F
juce::MidiMessage afterDawModeOn();  // B6 46 7F
juce::MidiMessage dawModeOff();      // 9F 0C 00
// F0 00 20 29 02 14 04 target value F7
juce::MidiMessage displayConfig(int target, int value);
// F0 00 20 29 02 14 06 target field text F7
juce::MidiMessage displayText(int target, int field, const juce::String& text);
// F0 00 20 29 02 14 09 21, the 1216 image bytes, F7
juce::MidiMessage titleImage(const std::vector<std::uint8_t>& imageBytes);
// Note on, channel 1 (or 3), the colour as velocity; colour 0 switches the light off.
juce::MidiMessage padColour(int note, int colour, bool channel3);

// The display's character set: printable ASCII; Latin-1 letters lose their
// accents; anything else becomes '?'; line breaks go; at most 33 characters.
std::string encodeText(const juce::String& text);
// Rows top to bottom, 19 bytes a row for the columns 0, 7, 14 ... 126; bit
// 6 - k of a byte is column x + k, set for a pixel brighter than half.
std::vector<std::uint8_t> packImage(const juce::Image& image);
// The title image: the title large, a tagline under it, white on black.
juce::Image drawTitleImage(const juce::String& title);
} // namespace launchkey
