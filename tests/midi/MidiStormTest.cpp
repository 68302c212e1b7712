/*
 * Drives one engine from four threads at once while the test's own thread pumps messages and bumps
 * the controller map, then checks what came out after all producers have joined. The checks use
 * totals and the order of the merged pedal values, so they do not depend on how the threads
 * interleave. Controller 11 is sent in each round but must not turn up among the messages handed
 * to the player.
 */
#include "MidiTestSupport.h"

#include <gtest/gtest.h>

using namespace miditest;

// Several keyboards play at once on their own threads while the message thread
// drains and the maps change under them. Built to run under ThreadSanitizer.
TEST(MidiStorm, ProducersFromSeveralThreads)
{
    Rig rig;
    constexpr int producers = 4;
    constexpr int rounds = 400;
    std::vector<MidiSource> sources;
    for (int p = 0; p < producers; ++p)
        sources.push_back(rig.source("storm-" + juce::String(p), "Teclado " + juce::String(p)));
    for (int p = 0; p < producers; ++p)
    {
        rig.addNoteAction(sources[(size_t) p], 1, 36, MidiAction::make(8, -1));
        rig.addRoute(sources[(size_t) p], 1, 20, false, rig.slot0Target("gain"));
    }
    rig.engine.handleAsyncUpdate();

    std::atomic<int> finished { 0 };
    std::vector<std::thread> threads;
    // p is captured by value because the loop goes on changing it; the sources vector is shared by
    // reference and no longer grows here.
    for (int p = 0; p < producers; ++p)
        threads.emplace_back([&, p] {
            const auto& s = sources[(size_t) p];
            for (int i = 0; i < rounds; ++i)
            {
                rig.send(s, cc(1, 64, 127));
                rig.send(s, noteOn(1, 36, 100)); // mapped: swallowed
                // Each producer plays its own note, 60 to 63, so none of them meets the mapped
                // note 36.
                rig.send(s, noteOn(1, 60 + p, 100));
                rig.send(s, cc(1, 20, (i * 7) % 128));
                rig.send(s, cc(1, 11, i % 128));
                rig.send(s, noteOff(1, 36));
                rig.send(s, noteOff(1, 60 + p));
                // Comes at rounds 0, 50 and so on up to 350, after this producer's note offs but
                // while its pedal is still down.
                if (i % 50 == 0)
                    rig.send(s, cc(1, 123, 0));
                rig.send(s, cc(1, 64, 0));
            }
            ++finished;
        });

    int bumps = 0;
    while (finished.load() < producers)
    {
        // True makes the call return when the queue is empty, so the loop can look at the finished
        // count again.
        juce::dispatchNextMessageOnSystemQueue(true);
        if (++bumps % 64 == 0)
            rig.engine.getState().bumpCcMap(); // forces route table rebuilds under load
    }
    for (auto& t : threads)
        t.join();
    pumpFor(50);
    rig.engine.handleAsyncUpdate();

    const auto sent = rig.host.takeSent();
    int notesOn = 0, notesOff = 0, mappedOn = 0, mappedOff = 0;
    std::vector<int> sustain;
    bool afterModeMessage = false;
    for (const auto& m : sent)
    {
        EXPECT_FALSE(m.isController() && m.getControllerNumber() == 11);
        if (m.isNoteOnOrOff() && m.getNoteNumber() == 36)
        {
            // Only when the action queue was full (fail-open); then its note off plays too.
            mappedOn += m.isNoteOn() ? 1 : 0;
            mappedOff += m.isNoteOff() ? 1 : 0;
            continue;
        }
        if (m.isNoteOn())
            ++notesOn;
        if (m.isNoteOff())
            ++notesOff;
        // A pedal value right after a 123 is left out, so it may repeat the one before without
        // breaking the alternation check.
        if (m.isController() && m.getControllerNumber() == 64 && ! afterModeMessage)
            sustain.push_back(m.getControllerValue());
        afterModeMessage = m.isController() && m.getControllerNumber() == 123;
    }
    EXPECT_EQ(notesOn, producers * rounds);
    EXPECT_EQ(notesOff, producers * rounds);
    ASSERT_FALSE(sustain.empty());
    // One merged pedal: strictly alternating, starting down and ending up.
    EXPECT_EQ(sustain.front(), 127);
    EXPECT_EQ(sustain.back(), 0);
    for (size_t i = 1; i < sustain.size(); ++i)
        ASSERT_NE(sustain[i], sustain[i - 1]) << i;
    EXPECT_EQ(mappedOn, mappedOff);
    // An upper bound only: one press either runs its action or plays, so the sum cannot pass 4 *
    // 400 = 1600.
    EXPECT_LE(rig.host.actionsRun.size() + (size_t) mappedOn, (size_t) (producers * rounds));
    EXPECT_EQ(rig.engine.getHeldNotes().activeCount(), 0u);
}
