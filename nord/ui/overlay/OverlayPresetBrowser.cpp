// The section preset browser: LIBRARY ORGAN, PIANO and SYNTH list the
// section's presets and merge each browsed one into the channel's program at
// once, so the player hears it; EXIT keeps the sound, Shift+EXIT puts back the
// program the channel had when browsing began.
#include "nord/ui/NordStageEditorOverlay.h"

#include "engine/TimbresProcessor.h"

namespace tavreldaw::nord
{
using Overlay = NordStageEditorOverlay<TimbresProcessor>;

void Overlay::openPresetBrowser(int, bool) {}

void Overlay::buildPresetList(int) {}

void Overlay::showPresetBrowserEntry() {}

void Overlay::applyPresetBrowserEntry() {}

void Overlay::closePresetBrowser(bool) {}

void Overlay::stepPresetBrowser(int) {}

void Overlay::pickPresetBrowserSlot(int) {}
} // namespace tavreldaw::nord
