/*
 * Checks a panel control exposed as a plugin parameter, and the link that carries its changes and
 * commands to whoever registers a callback. A value set on the message thread goes through the
 * link at once, while one set on another thread is stored and flagged until it is taken. The last
 * test builds mapping entries from control kinds and labels, with no parameter involved.
 */
#include "engine/state/NordPanelParameter.h"

#include <gtest/gtest.h>

#include <thread>

namespace
{
TEST(NordPanelParameter, IdentityTextsAndAutomation)
{
    NordPanelLink link;
    NordPanelParameter p(42, "DRAWBAR 1", link);
    EXPECT_EQ(p.getParameterID(), "nordPanel42");
    EXPECT_EQ(p.getName(100), "Nord DRAWBAR 1");
    EXPECT_FALSE(p.isAutomatable());
    EXPECT_EQ(p.getDefaultValue(), 0.0f);
    EXPECT_EQ(p.getValue(), 0.0f);

    // 0.125 is 12.5 percent and must show as 12%, not 13%.
    const std::pair<float, const char*> texts[] = { { 0.5f, "50%" }, { 0.125f, "12%" }, { 1.0f, "100%" }, { 0.0f, "0%" } };
    for (const auto& [v, t] : texts)
        EXPECT_EQ(p.getText(v, 100), t);
    // Typed text is read as a percentage with or without the sign, then limited to 0..1: 150%
    // gives 1.0, -3 gives 0, and text without a number gives 0.
    const std::pair<const char*, float> values[] = { { "150%", 1.0f }, { "-3", 0.0f }, { "37.5", 0.375f }, { "abc", 0.0f } };
    for (const auto& [t, v] : values)
        EXPECT_FLOAT_EQ(p.getValueForText(t), v) << t;
}

TEST(NordPanelParameter, OnlyMessageThreadChangesReachThePanel)
{
    NordPanelLink link;
    NordPanelParameter p(7, "VOLUME", link);
    p.setValue(0.3f); // no editor: only stored
    EXPECT_FLOAT_EQ(p.getValue(), 0.3f);

    std::vector<std::pair<int, float>> calls;
    link.setChangeCallback([&calls](int id, float v) { calls.push_back({ id, v }); });
    p.setValue(0.6f);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].first, 7);
    EXPECT_FLOAT_EQ(calls[0].second, 0.6f);

    EXPECT_FALSE(p.hasPendingChange()) << "message-thread changes are delivered at once";
    std::thread host([&p] { p.setValue(2.0f); });
    // Joining first means the host's write has finished before the value, the call list and the
    // pending flag are read.
    host.join();
    EXPECT_FLOAT_EQ(p.getValue(), 1.0f);
    EXPECT_EQ(calls.size(), 1u);
    // The host thread's change waits for the message thread, once.
    EXPECT_TRUE(p.takePendingChange());
    EXPECT_FALSE(p.takePendingChange());

    p.setStoredValue(0.25f); // the panel's copy-back notifies nobody
    EXPECT_EQ(calls.size(), 1u);
    EXPECT_FLOAT_EQ(p.getValue(), 0.25f);

    std::vector<int> commands;
    EXPECT_FALSE(link.hasCommandCallback());
    EXPECT_TRUE(link.hasChangeCallback());
    link.setCommandCallback([&commands](int c) { commands.push_back(c); });
    EXPECT_TRUE(link.hasCommandCallback());
    // 1 and 3999 are the outermost commands delivered; 0, 4000 and -5 are dropped without reaching
    // the callback.
    for (int c : { 0, 1, 2042, 3999, 4000, -5 })
        link.sendCommand(c);
    EXPECT_EQ(commands, (std::vector<int> { 1, 2042, 3999 }));
}

TEST(NordPanelParameter, MappingEntriesFollowKindsAndLabels)
{
    std::vector<NordPanelLink::Control> controls(6);
    controls[0] = { 6, "LEVEL" };
    controls[1] = { 8, "MORPH" };
    controls[2] = { 3, "SWITCH" };
    controls[3] = { 13, "ROTARY (SPEED: FAST)" };
    controls[4] = { 2, "OCTAVE (SHIFT:)" };
    controls[5] = { 12, "ORGAN" };
    // Nothing follows the colon here, and one entry is expected; control 3, with FAST after its
    // colon, gives two.
    const std::vector<std::pair<int, int>> pairs { { 10, 0 }, { 11, 1 }, { 12, 2 }, { 13, 3 }, { 14, 4 }, { 15, 9 }, { 16, 5 } };
    // Each pair's second number indexes the controls, so { 15, 9 } yields no entry because only
    // six exist.
    const auto entries = NordPanelLink::buildEntries(controls, pairs);
    const std::vector<NordPanelLink::Entry> expected { { 10, 0, 0 }, { 11, 1, 3 }, { 11, 1, 4 }, { 12, 2, 1 },
                                                       { 13, 3, 0 }, { 13, 3, 2 }, { 14, 4, 1 }, { 16, 5, 0 } };
    EXPECT_EQ(entries, expected);
}
} // namespace
