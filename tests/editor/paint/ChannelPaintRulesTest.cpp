/*
 * Checks the channel painting rules as plain functions over a ChannelFacts value, with no
 * component or window involved. Two helpers build the facts of a channel with a sound or with a
 * plug-in, and the tests add session fields or a second name where one rule must win over another.
 */
#include "editor/paint/ChannelPaintRules.h"

#include <gtest/gtest.h>

using editorpaint::ChannelFacts;

namespace
{
// The default index of -1 stands for no colour chosen by the user, which leaves the accent to the
// session, plug-in and sound rules.
ChannelFacts soundFacts (const char* name, int colourIndex = -1)
{
    ChannelFacts f;
    f.soundName = name;
    f.colourIndex = colourIndex;
    return f;
}

ChannelFacts pluginFacts (const char* plugin)
{
    ChannelFacts f;
    f.hasPlugin = true;
    f.pluginName = plugin;
    return f;
}
} // namespace

// The user's colour wins over everything; its table ends in red for any
// index past the seven named colours.
TEST (ChannelPaintRules, UserColourIndexes)
{
    const juce::uint32 expected[] = { 0xff66818a, 0xff78678b, 0xffa38a54, 0xff557f76,
                                      0xff94643f, 0xff55728f, 0xff96643f, 0xffd92b40, 0xffd92b40 };
    const int indexes[] = { 0, 1, 2, 3, 4, 5, 6, 7, 12 };
    for (size_t i = 0; i < std::size (indexes); ++i)
    {
        // The organ name and the session flag would each give a colour of their own; both are
        // present so that the index has to beat them. Index 5, for instance, must give 0xff55728f,
        // not the organ's 0xff94643f.
        auto f = soundFacts ("B3 Organ", indexes[i]);
        f.isSessionMain = true;
        EXPECT_EQ (editorpaint::channelAccentColour (f).getARGB(), expected[i]) << indexes[i];
    }
}

TEST (ChannelPaintRules, AccentBySessionPluginAndSoundKind)
{
    struct Case { ChannelFacts facts; juce::uint32 colour; const char* what; };
    // An organ sound on purpose: its own accent differs from the session colour, so the first case
    // shows that the session flag goes before the sound's name.
    ChannelFacts session = soundFacts ("B3 Organ");
    session.isSessionMain = true;
    const Case cases[] = {
        { session, 0xff66818a, "session main channel" },
        { pluginFacts ("Kontakt 7"), 0xff96643f, "kontakt" },
        { pluginFacts ("Surge XT"), 0xff96643f, "other plug-in" },
        { soundFacts ("Grand Piano"), 0xff66818a, "piano" },
        { soundFacts ("B3 Organ"), 0xff94643f, "organ" },
        { soundFacts ("Cello Solo"), 0xff557f76, "strings" },
        { soundFacts ("Saw Lead"), 0xff55728f, "lead" },
        { soundFacts ("Ambient Wash"), 0xff78678b, "ambience" },
        { soundFacts ("Marimba"), 0xffa38a54, "mallets" },
        { soundFacts (""), 0xffa3a1ad, "no name" },
    };
    for (auto& c : cases)
        EXPECT_EQ (editorpaint::channelAccentColour (c.facts).getARGB(), c.colour) << c.what;
}

TEST (ChannelPaintRules, OccupiedAndChipName)
{
    EXPECT_FALSE (editorpaint::isOccupied (soundFacts ("")));
    EXPECT_TRUE (editorpaint::isOccupied (soundFacts ("Grand Piano")));
    // A plug-in occupies the channel even while its name is empty.
    EXPECT_TRUE (editorpaint::isOccupied (pluginFacts ("")));

    ChannelFacts session = soundFacts ("Stage Grand");
    session.isSessionMain = true;
    EXPECT_TRUE (editorpaint::isOccupied (session));
    session.sessionProgramName = "Culto Domingo";
    EXPECT_EQ (editorpaint::focusChipName (session), "Culto Domingo");
    // With the program name emptied, the chip falls back to the sound's name.
    session.sessionProgramName = {};
    EXPECT_EQ (editorpaint::focusChipName (session), "Stage Grand");

    auto plugin = pluginFacts ("Surge XT");
    // Both names are set, and the plug-in's must win.
    plugin.soundName = "Init";
    EXPECT_EQ (editorpaint::focusChipName (plugin), "Surge XT");
    EXPECT_EQ (editorpaint::focusChipName (soundFacts ("")), "Adicionar");
    // The display rule renames raw sample set names.
    EXPECT_EQ (editorpaint::focusChipName (soundFacts ("BELL FC")), "Sinos");
}

TEST (ChannelPaintRules, DimmedOnlyBesideASolo)
{
    // Dimming needs the first argument true and both others false; either of those, when true,
    // lifts it.
    EXPECT_TRUE (editorpaint::isDimmed (true, false, false));
    EXPECT_FALSE (editorpaint::isDimmed (true, true, false));
    EXPECT_FALSE (editorpaint::isDimmed (true, false, true));
    EXPECT_FALSE (editorpaint::isDimmed (false, false, false));
}
