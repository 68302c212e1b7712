#pragma once

#include "shell/StandInPanel.h"
#include "studio/PianoVisualState.h"

#include <functional>
#include <memory>

// Stand-in of the bottom dock that shows the notes played (its subsystem is
// not built yet): keeps the shared piano state and the two actions.
// Thread: message thread.
class PerformanceDock : public StandInPanel
{
public:
    explicit PerformanceDock(std::shared_ptr<PianoVisualState> state)
        : StandInPanel("Notas tocadas"), pianoState(std::move(state))
    {
    }
    void setRailMode(bool on) { railMode = on; }

    std::function<void()> onStage, onClose;

private:
    std::shared_ptr<PianoVisualState> pianoState;
    bool railMode = false;
};
