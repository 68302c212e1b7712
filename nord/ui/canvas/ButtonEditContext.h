#pragma once

#include "engine/TimbresProcessor.h"
#include "engine/session/NordPanelOperations.h"
#include "nord/ui/canvas/NordStage4FaithfulCanvas.h"

#include <optional>

// What the panel's button edits share: one press as they see it, the cycle
// rule of the selectors, and the ways out of the panel (the engine's session
// operations and the owner's panel commands).
//
// Thread contract: message thread, like the canvas.
namespace tavreldaw::nord
{
struct ButtonPress
{
    int id = 0;
    bool alt = false;         // right button or Shift: the control's second function
    int dir = 1;              // -1 with the right button: selectors step backwards
    bool rightButton = false; // the right button itself (Shift does not count)
};

// Steps a selector of n positions by dir, wrapping both ways.
inline int cycleStep(int value, int dir, int n) noexcept
{
    return ((value + dir) % n + n) % n;
}

// The engine's panel operations for the canvas's engine; none on a canvas
// without an engine (its edits then change only the panel's own copy).
inline std::optional<NordPanelOperations> canvasSessionOps(NordPanelCanvas& canvas)
{
    if (canvas.processor == nullptr)
        return std::nullopt;
    return NordPanelOperations(*canvas.processor, canvas.processor->stageSession());
}

// The session's program when a session is active, else null.
inline Stage4Program* canvasSessionProgram(NordPanelCanvas& canvas)
{
    if (canvas.processor == nullptr || !canvas.processor->stageSession().isActive())
        return nullptr;
    return &canvas.processor->stageSession().record().program;
}

inline void sendPanelCommand(NordPanelCanvas& canvas, PanelCmd command, int value)
{
    if (canvas.onPanelCommand)
        canvas.onPanelCommand(command, value);
}
} // namespace tavreldaw::nord
