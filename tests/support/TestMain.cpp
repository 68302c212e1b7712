#include <juce_events/juce_events.h>
#include <gtest/gtest.h>

// Every test binary runs with JUCE initialised on the main thread, which is the
// message thread for the whole run.
int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
