// The settings page's keyboard-response combo box follows the engine's curve
// parameters and sets them.
#include "engine/ui/KeyboardResponseBox.h"
#include "engine/EngineTestSupport.h"

#include <gtest/gtest.h>

#include <thread>

using namespace enginetest;
using namespace tavrel::engine;

TEST(KeyboardResponseBoxBinding, FollowsBothWays)
{
    TimbresProcessor e;
    juce::ComboBox box;
    {
        KeyboardResponseBox binding(e, box);
        EXPECT_EQ(box.getNumItems(), 6);
        EXPECT_EQ(box.getSelectedId(), 3); // Natural
        box.setSelectedId(6, juce::sendNotificationSync); // Personalizada
        EXPECT_TRUE(readBool(e.globalParameters().velcustomon));
        EXPECT_EQ(readChoice(e.globalParameters().velcurve, -1), 2);
        box.setSelectedId(2, juce::sendNotificationSync); // Leve
        EXPECT_EQ(readChoice(e.globalParameters().velcurve, -1), 1);
        EXPECT_FALSE(readBool(e.globalParameters().velcustomon));
        // From another thread: only after the message thread runs the update.
        std::thread([&] { setParameterValue(e.globalParameters().velcurve, 4.0f); }).join();
        EXPECT_EQ(box.getSelectedId(), 2);
        EXPECT_TRUE(pumpUntil([&] { return box.getSelectedId() == 5; }));
    }
    juce::ComboBox none;
    KeyboardResponseBox::showNoEngine(none);
    EXPECT_FALSE(none.isEnabled());
    EXPECT_EQ(none.getText(), juce::String::fromUTF8("Tavrel Live não carregado"));
}
