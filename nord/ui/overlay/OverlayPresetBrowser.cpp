// The section preset browser: LIBRARY ORGAN, PIANO and SYNTH list the
// section's presets and merge each browsed one into the channel's program at
// once, so the player hears it; EXIT keeps the sound, Shift+EXIT puts back the
// program the channel had when browsing began.
#include "nord/ui/NordStageEditorOverlay.h"

#include "engine/TimbresProcessor.h"
#include "engine/session/NordSectionPresetMerge.h"
#include "library/LibraryFolders.h"
#include "nord/engine/formats/NordNameHash.h"
#include "nord/engine/formats/Stage4Container.h"

namespace tavreldaw::nord
{
using Overlay = NordStageEditorOverlay<TimbresProcessor>;

namespace
{
constexpr int kPageSize = 8;

// The session's program when it has one.
const Stage4Program* sessionProgram(const TimbresProcessor& processor)
{
    const auto& session = processor.stageSession();
    if (!session.isActive() || !session.record().program.ok)
        return nullptr;
    return &session.record().program;
}
} // namespace

void Overlay::openPresetBrowser(int section, bool layerFlag)
{
    if (closing)
        return;
    const int s = juce::jlimit(0, 2, section);
    const bool layerMode = layerFlag && s != 0; // the organ has no layer mode
    if (isPresetBrowserOpen())
    {
        const bool same = s == presetBrowserSection && layerMode == presetBrowserLayerMode;
        closePresetBrowser(true);
        if (same)
            return; // a second press of the same control closes the browser
    }

    buildPresetList(s);
    presetBrowserSection = s;
    presetBrowserLayerMode = layerMode;
    presetBrowserApplied = false;
    presetBrowserIndex = 0;

    const auto* current = sessionProgram(processor);
    presetBrowserSnapshot = current != nullptr ? *current : Stage4Program {};
    presetBrowserSnapshotName = presetBrowserSnapshot.name;

    // Start at the preset that last filled the selected layer, when listed.
    if (current != nullptr && s != 0)
    {
        const std::uint32_t h = s == 1 ? current->pianoSectionWord[(size_t) (pianoLayer == 1 ? 1 : 0)]
                                       : current->synthSectionWord[(size_t) (synthLayer == 0   ? 0
                                                                             : synthLayer == 1 ? 1
                                                                                               : 2)];
        if (h != 0)
            for (size_t i = 0; i < presetBrowserList.size(); ++i)
                if (hashNordLibraryName(presetBrowserList[i].name) == h)
                {
                    presetBrowserIndex = (int) i;
                    break;
                }
    }
    showPresetBrowserEntry();
}

void Overlay::buildPresetList(int section)
{
    presetBrowserList = listSectionPresets(nordSearchFolders(), section);
}

void Overlay::showPresetBrowserEntry()
{
    if (!isPresetBrowserOpen())
    {
        canvas.setPresetBrowserDisplay(-1, presetBrowserLayerMode, {}, {}, false);
        return;
    }
    if (presetBrowserList.empty())
    {
        canvas.setPresetBrowserDisplay(presetBrowserSection, presetBrowserLayerMode, {},
                                       "Coloque presets ou backups (.ns4b) na pasta Nord", false);
        return;
    }
    const int n = (int) presetBrowserList.size();
    const int i = juce::jlimit(0, n - 1, presetBrowserIndex);
    const auto& e = presetBrowserList[(size_t) i];
    const juce::String source =
        e.entryPath.isNotEmpty() ? e.file.getFileNameWithoutExtension() : juce::String("pasta Nord");
    const juce::String detail = "Bank " + juce::String(e.bank + 1) + ":" + juce::String(e.position + 1) + "  -  "
                                + juce::String(i + 1) + "/" + juce::String(n) + "  -  " + source;
    canvas.setPresetBrowserDisplay(presetBrowserSection, presetBrowserLayerMode, e.name, detail, !presetBrowserApplied);
}

void Overlay::applyPresetBrowserEntry()
{
    if (closing || !isPresetBrowserOpen() || presetBrowserList.empty())
        return;
    const auto& e = presetBrowserList[(size_t) juce::jlimit(0, (int) presetBrowserList.size() - 1, presetBrowserIndex)];
    const auto bytes = readSectionPresetBytes(e);
    Stage4Program preset;
    if (bytes.getSize() > 0)
        preset =
            parseStage4Container(static_cast<const std::uint8_t*>(bytes.getData()), bytes.getSize(), e.name, nullptr);
    const int layer = !presetBrowserLayerMode ? -1 : presetBrowserSection == 1 ? pianoLayer : synthLayer;

    // As a program load does: nothing held, no attachment to a channel that
    // may change, no stale group-fader slots.
    canvas.commitPendingNote();
    for (auto& slot : parameterAttachments)
        slot.reset();
    resetSectionSlots();

    if (preset.ok
        && mergeSectionPreset(processor, channel, presetBrowserSection, preset, layer, hashNordLibraryName(e.name),
                              false))
    {
        presetBrowserApplied = true;
        refresh();
        if (onProgramLoaded)
            onProgramLoaded();
    }
    showPresetBrowserEntry();
}

void Overlay::closePresetBrowser(bool keep)
{
    if (!isPresetBrowserOpen())
        return;
    const auto* current = sessionProgram(processor);
    // Only the program browsing began on is put back: another program loaded
    // meanwhile stays.
    if (!keep && presetBrowserApplied && presetBrowserSnapshot.ok && current != nullptr
        && current->name == presetBrowserSnapshotName)
    {
        canvas.commitPendingNote();
        for (auto& slot : parameterAttachments)
            slot.reset();
        resetSectionSlots();
        mergeSectionPreset(processor, channel, presetBrowserSection, presetBrowserSnapshot, -1, 0, true);
        refresh();
        if (onProgramLoaded)
            onProgramLoaded();
    }
    presetBrowserSection = -1;
    presetBrowserList.clear();
    showPresetBrowserEntry();
}

void Overlay::stepPresetBrowser(int delta)
{
    if (closing || !isPresetBrowserOpen() || presetBrowserList.empty())
        return;
    const int n = (int) presetBrowserList.size();
    presetBrowserIndex = ((presetBrowserIndex + delta) % n + n) % n;
    applyPresetBrowserEntry();
}

void Overlay::pickPresetBrowserSlot(int slot)
{
    if (closing || !isPresetBrowserOpen() || presetBrowserList.empty() || slot < 0 || slot >= kPageSize)
        return;
    const int target = (presetBrowserIndex / kPageSize) * kPageSize + slot;
    if (target >= (int) presetBrowserList.size())
        return;
    presetBrowserIndex = target;
    applyPresetBrowserEntry();
}
} // namespace tavreldaw::nord
