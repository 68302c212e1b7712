// What the top bar's buttons, the pedals and the drawn panel's callbacks do,
// the overlay's side of MIDI learn, loading programs into the channel, and the
// backup save flow up to the job that writes the archive.
#include "nord/ui/NordStageEditorOverlay.h"

#include "engine/TimbresProcessor.h"

namespace tavreldaw::nord
{
using Overlay = NordStageEditorOverlay<TimbresProcessor>;

void Overlay::loadMemoryProgram(const NordProgramEntry&) {}
void Overlay::loadMemoryProgram(int) {}
void Overlay::loadCatalogueEntry(int) {}
void Overlay::runOverflowCommand(int) {}
void Overlay::flushBindings() {}
void Overlay::playPreview() {}
int Overlay::currentSectionChannel() const
{
    return -1;
}
void Overlay::learnPanelControl(faithful::Id, bool) {}
void Overlay::saveBackup() {}
void Overlay::continueSaveBackup(std::shared_ptr<NordBackupPlan>) {}
void Overlay::showSaveBackupChooser(std::shared_ptr<NordBackupPlan>) {}
void Overlay::backupFileChosen(std::shared_ptr<NordBackupPlan>, const juce::FileChooser&) {}
void Overlay::backupFinished(bool, const juce::String&, const juce::File&, int, int) {}
void Overlay::wireTopBarButtons() {}
void Overlay::wireCanvasPanelCallbacks() {}
void Overlay::wirePedalCallbacks() {}
void Overlay::switchScene() {}
void Overlay::releaseNotes() {}
void Overlay::panicFromBar() {}
void Overlay::toggleLearnMode() {}
void Overlay::prepareChannelLoad() {}
} // namespace tavreldaw::nord
