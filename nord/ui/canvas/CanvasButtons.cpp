#include "nord/ui/canvas/NordStage4FaithfulCanvas.h"

namespace tavreldaw::nord
{
void NordPanelCanvas::handleControl(int, bool) {}
} // namespace tavreldaw::nord
