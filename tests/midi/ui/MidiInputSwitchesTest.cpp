#include "midi/ui/MidiInputSwitches.h"

#include "Screenshots.h"
#include "support/PngFile.h"

#include <gtest/gtest.h>

// With no input listed the list says how to connect a keyboard, in grey, in
// its first 44-pixel strip.
TEST(MidiInputSwitches, EmptyListAsksForAKeyboardOverUsb)
{
    juce::AudioDeviceManager manager;
    MidiInputSwitches list;
    list.setSize(520, 100);
    list.update({}, manager, false);
    EXPECT_EQ(list.getNumSwitches(), 0);
    EXPECT_EQ(list.listHeight(), MidiInputSwitches::rowHeight);
    EXPECT_EQ(MidiInputSwitches::emptyText(), "Nenhum teclado MIDI encontrado: conecte pelo USB");

    juce::Image image(juce::Image::ARGB, list.getWidth(), list.getHeight(), true);
    {
        juce::Graphics g(image);
        g.fillAll(juce::Colours::black);
        list.paintEntireComponent(g, true);
    }
    tavreltest::writePng(image, midiuitest::screenshotFile("midi-input-switches-empty"));
    int grey = 0, below = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
        {
            const auto c = image.getPixelAt(x, y);
            if (c.getBrightness() < 0.3f)
                continue;
            // 0xffa3a1ad: a grey with a touch of blue.
            EXPECT_NEAR(c.getRed(), c.getGreen(), 12) << x << "," << y;
            EXPECT_GE(c.getBlue() + 4, c.getRed()) << x << "," << y;
            ++(y < MidiInputSwitches::rowHeight ? grey : below);
        }
    EXPECT_GT(grey, 50);
    EXPECT_EQ(below, 0);
}
