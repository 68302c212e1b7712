#include "nord/ui/canvas/NordStage4FaithfulCanvas.h"

#include "engine/TimbresProcessor.h"

namespace tavreldaw::nord
{
NordPanelCanvas::NordStage4FaithfulCanvas(TimbresProcessor* engine, int engineChannel)
    : processor(engine), channel(engineChannel)
{
    setOpaque(false);
    startTimer(33);
}

NordPanelCanvas::~NordStage4FaithfulCanvas()
{
    stopTimer();
    releaseHeldNotes();
}

void NordPanelCanvas::applyPanelModel(const PanelModel&) {}

void NordPanelCanvas::releaseHeldNotes() {}

void NordPanelCanvas::close()
{
    releaseHeldNotes();
    closing = true;
    stopTimer();
}
} // namespace tavreldaw::nord
