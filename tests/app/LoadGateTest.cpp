#include "app/LoadGate.h"
#include "platform/DisplayPreparation.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

namespace
{
// A stand-in for the main component's loading accessors.
struct FakeMain : juce::Component
{
    bool loading = false;
    float target = 1.0f;
    juce::String status;
};

LoadGate::Query queryOf(juce::Component::SafePointer<FakeMain> main)
{
    return [main]() -> std::optional<LoadingReport> {
        if (main == nullptr)
            return std::nullopt;
        return LoadingReport { main->loading, main->target, main->status };
    };
}
} // namespace

// Not loading, target 1 from the first tick: the settled count passes 8 at
// the ninth tick and the progress (0.04, factor 0.3) first reaches 0.97 at
// the tenth, so the splash closes after exactly ten ticks (1000 ms).
TEST(LoadGate, ClosesTheSplashAtTheTenthTickWhenNothingLoads)
{
    ASSERT_TRUE(tavreltest::ensureDisplay() && tavrelplatform::prepareDisplayForWindows());
    auto splash = std::make_unique<SplashWindow>();
    auto main = std::make_unique<FakeMain>();
    int finished = 0;
    LoadGate gate(splash.get(), queryOf(main.get()), [&] { ++finished; splash.reset(); });

    int ticks = 0;
    while (finished == 0 && ticks < 50)
    {
        gate.tick();
        ++ticks;
    }
    EXPECT_EQ(ticks, 10);
    EXPECT_EQ(gate.getElapsedMs(), 1000);
    EXPECT_EQ(finished, 1);
    EXPECT_EQ(splash, nullptr);

    // Worked check of the smoothing: 1 - 0.96 * 0.7^10.
    EXPECT_NEAR(gate.getSmoothedProgress(), 1.0 - 0.96 * std::pow(0.7, 10), 1e-5);
}

TEST(LoadGate, FollowsTheLoadingStateOnTheSplash)
{
    ASSERT_TRUE(tavreltest::ensureDisplay() && tavrelplatform::prepareDisplayForWindows());
    auto splash = std::make_unique<SplashWindow>();
    EXPECT_EQ(splash->getStatusText(), "Iniciando...");
    auto main = std::make_unique<FakeMain>();
    main->loading = true;
    main->target = 0.5f;
    main->status = "Lendo as bibliotecas de samples...";
    int finished = 0;
    LoadGate gate(splash.get(), queryOf(main.get()), [&] { ++finished; });

    gate.tick();
    EXPECT_EQ(splash->getStatusText(), "Lendo as bibliotecas de samples...");
    EXPECT_NEAR(splash->getProgress(), 0.04f + (0.5f - 0.04f) * 0.08f, 1e-5f);

    for (int i = 0; i < 100; ++i)
        gate.tick();
    EXPECT_EQ(finished, 0); // still loading
    EXPECT_EQ(gate.getSettledTicks(), 0);

    main->loading = false;
    main->target = 1.0f;
    gate.tick();
    EXPECT_EQ(splash->getStatusText(), "Finalizando...");
    for (int i = 0; i < 30 && finished == 0; ++i)
        gate.tick();
    EXPECT_EQ(finished, 1);
    EXPECT_EQ(splash->getStatusText(), "Tudo pronto");
}

TEST(LoadGate, GivesUpAfterNinetySeconds)
{
    ASSERT_TRUE(tavreltest::ensureDisplay() && tavrelplatform::prepareDisplayForWindows());
    auto splash = std::make_unique<SplashWindow>();
    auto main = std::make_unique<FakeMain>();
    main->loading = true;
    int finished = 0;
    LoadGate gate(splash.get(), queryOf(main.get()), [&] { ++finished; });
    int ticks = 0;
    while (finished == 0 && ticks < 2000)
    {
        gate.tick();
        ++ticks;
    }
    EXPECT_EQ(ticks, 900);
}

// A quit that deletes the main window while the splash is up: the gate holds
// no pointer of its own to the main component, sees it gone and finishes.
TEST(LoadGate, MainComponentDeletedUnderTheSplashFinishesTheGate)
{
    ASSERT_TRUE(tavreltest::ensureDisplay() && tavrelplatform::prepareDisplayForWindows());
    auto splash = std::make_unique<SplashWindow>();
    auto main = std::make_unique<FakeMain>();
    main->loading = true;
    int finished = 0;
    LoadGate gate(splash.get(), queryOf(main.get()), [&] { ++finished; splash.reset(); });
    gate.start();
    gate.tick();
    main.reset();
    gate.tick();
    EXPECT_EQ(finished, 1);
    EXPECT_FALSE(gate.isRunning());
    EXPECT_EQ(splash, nullptr);
}

TEST(LoadGate, SplashClosedFromOutsideStopsSilently)
{
    ASSERT_TRUE(tavreltest::ensureDisplay() && tavrelplatform::prepareDisplayForWindows());
    auto splash = std::make_unique<SplashWindow>();
    auto main = std::make_unique<FakeMain>();
    int finished = 0;
    LoadGate gate(splash.get(), queryOf(main.get()), [&] { ++finished; });
    gate.start();
    splash.reset();
    gate.tick();
    EXPECT_EQ(finished, 0);
    EXPECT_FALSE(gate.isRunning());
}

// The splash draws its progress bar 0.62 of its width wide, centred, in the
// progress row (296 + 24 pixels down, 16 high): filled red up to the
// progress, the dim track after it.
TEST(SplashWindow, ProgressBarFillsUpToTheProgress)
{
    ASSERT_TRUE(tavreltest::ensureDisplay() && tavrelplatform::prepareDisplayForWindows());
    SplashWindow splash;
    EXPECT_EQ(splash.getWidth(), 460);
    EXPECT_EQ(splash.getHeight(), 400);
    EXPECT_EQ(splash.getName(), "TavrelDAW");
    EXPECT_TRUE(splash.isAlwaysOnTop());
    splash.setProgress(0.5f);
    const auto image = splash.createComponentSnapshot(splash.getLocalBounds(), false, 1.0f);

    const int barWidth = juce::roundToInt(0.62 * 460); // 285
    const int left = (460 - barWidth) / 2;
    const int y = 296 + 24 + 8;
    const auto filled = image.getPixelAt(left + barWidth / 4, y);
    const auto track = image.getPixelAt(left + barWidth * 3 / 4, y);
    const auto background = image.getPixelAt(5, y);
    EXPECT_GT(filled.getRed(), 180) << filled.toString();
    EXPECT_LT(filled.getGreen(), 110) << filled.toString();
    EXPECT_LT(track.getRed(), 60) << track.toString();
    EXPECT_GT(track.getBrightness(), background.getBrightness()) << track.toString();
    EXPECT_EQ(background, juce::Colour(0xff0c0d10));
}
