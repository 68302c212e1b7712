#include <juce_events/juce_events.h>
#include <gtest/gtest.h>

#include <cstdlib>

// Every test binary runs with JUCE initialised on the main thread, which is the
// message thread for the whole run.
int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);

    // With no DISPLAY the framework falls back to ":0.0", which on a machine
    // without X is often the short-lived Xvfb of a neighbouring test process:
    // attaching to it kills this process when that server goes away. A display
    // no server holds keeps such a process headless; tests that need windows
    // start their own server (tavreltest::ensureDisplay).
    if (const char* d = std::getenv("DISPLAY"); d == nullptr || *d == 0)
        ::setenv("DISPLAY", ":65000", 1);

    juce::ScopedJuceInitialiser_GUI juce;
    const int result = RUN_ALL_TESTS();

    // CTest runs one test per process: one that skipped itself (a package or
    // server missing) answers with the code CTest counts as skipped, so a
    // missing install step shows instead of passing.
    const auto& run = *::testing::UnitTest::GetInstance();
    if (result == 0 && run.skipped_test_count() > 0 && run.successful_test_count() == 0)
        return TAVREL_TEST_SKIP_CODE;
    return result;
}
