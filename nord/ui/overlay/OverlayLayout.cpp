// Where every child of the overlay goes, and the rectangles the painting fills.
#include "nord/ui/NordStageEditorOverlay.h"

#include "engine/TimbresProcessor.h"

namespace tavreldaw::nord
{
using Overlay = NordStageEditorOverlay<TimbresProcessor>;

void Overlay::hideAllControls()
{
    for (auto* b : topBarButtons())
        b->setVisible(false);
    pedalBar.setVisible(false);
    reverbPedal.setVisible(false);
    padPedal.setVisible(false);
    for (auto* c : studioControls())
        c->setVisible(false);
}

void Overlay::resized()
{
    hideAllControls();
    canvas.setBounds(getLocalBounds().withTrimmedTop(44));
}

void Overlay::layoutTopBarByPriority(bool, bool, bool) {}

void Overlay::layoutFullNordStrip()
{
    canvas.setBounds(getLocalBounds());
}
} // namespace tavreldaw::nord
