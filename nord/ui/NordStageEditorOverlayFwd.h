#pragma once

// The stage-keyboard editor overlay by name, for headers that only hold a
// pointer to it (the instrument editor's overlays).
class TimbresProcessor;

namespace tavreldaw::nord
{
template <typename Engine>
class NordStageEditorOverlay;
} // namespace tavreldaw::nord

using NordStageEditorOverlay = tavreldaw::nord::NordStageEditorOverlay<TimbresProcessor>;
