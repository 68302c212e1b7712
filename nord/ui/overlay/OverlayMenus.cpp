// The overlay's program side: the programs, "Mais ▾" and catalogue menus, the
// drawn panel's command dispatcher, program stepping, STORE AS, the memory
// panel over the overlay and the start of a backup job.
#include "nord/ui/NordStageEditorOverlay.h"

#include "engine/TimbresProcessor.h"
#include "nord/memory/NordProgramMemory.h"

namespace tavreldaw::nord
{
using Overlay = NordStageEditorOverlay<TimbresProcessor>;

void Overlay::buildMemoryEditing()
{
    memoryEditing = std::make_unique<NordProgramMemoryEditing>(processor, programList, liveList, memoryPresent);
}

void Overlay::handleCommand(PanelCmd, int) {}

void Overlay::showProgramMenu() {}

juce::PopupMenu Overlay::buildProgramMenu()
{
    return {};
}

void Overlay::handleProgramMenuResult(int) {}

void Overlay::showOverflowMenu() {}

juce::PopupMenu Overlay::buildOverflowMenu()
{
    return {};
}

void Overlay::showCatalogue() {}

juce::PopupMenu Overlay::buildCatalogueMenu()
{
    return {};
}

int Overlay::currentCatalogueIndex() const
{
    return -1;
}

void Overlay::storeAs() {}

void Overlay::selectProgramSlot(int) {}

void Overlay::stepCatalogue(int) {}

void Overlay::stepMemoryPage(int) {}

void Overlay::stepMemoryProgram(int) {}

void Overlay::programChanged() {}

void Overlay::startBackupJob(NordBackupPlan, const juce::File&) {}

void Overlay::openMemoryPanel() {}

void Overlay::auditionMemoryProgram(int) {}

void Overlay::deleteHiddenMemoryPanel() {}

void Overlay::reloadProgramMemory() {}

void Overlay::removeFromMemory(const std::vector<int>&) {}

void Overlay::storeProgramAs(int, int) {}

void Overlay::confirmEmptyMemory() {}

const std::vector<juce::StringArray>& Overlay::removalUndoStack() const
{
    return memoryEditing->removalUndoStack();
}

void Overlay::rebuildCatalogue()
{
    catalogue.clear();
}

int Overlay::activeProgramIndex(bool) const
{
    return -1;
}
} // namespace tavreldaw::nord
