#pragma once

#include "shell/StandInPanel.h"

#include <functional>

// Stand-in of the bottom dock with the selected channel's insert effects
// (not built yet), with the callbacks the main window wires.
// Thread: message thread.
class ChannelFxDock : public StandInPanel
{
public:
    struct InsertInfo
    {
        juce::String name;
        bool pending = false, bypassed = false;
    };
    ChannelFxDock() : StandInPanel("Efeitos do canal") {}
    void setRailMode(bool on) { railMode = on; }

    std::function<int()> selectedChannel;
    std::function<juce::String(int)> channelName;
    std::function<InsertInfo(int, int)> insertInfo;
    std::function<void(int, int)> removeInsert, openInsert, bypassInsert;
    std::function<bool()> learnActive;

    bool railMode = false;
};
