#pragma once

#include "engine/TimbresProcessor.h"

class MainComponent;

// The fifteen pad-bridge callbacks handed to an instrument engine when it is
// loaded into a slot. Each holds a weak reference to the main component and
// gives its neutral answer once the component is gone or closing.
// Thread: the callbacks run on the message thread.
struct EngineHostBridge
{
    // Shared by the callbacks of one engine.
    struct PadBridgeState
    {
        int savedPadKey = -1;
        bool padOffByHost = false;
        bool synthOffByHost = false;
    };

    static TimbresProcessor::HostCallbacks makeCallbacks(MainComponent& owner);
    static juce::String keyName(int key);
};
