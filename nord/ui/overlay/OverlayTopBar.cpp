// What the top bar's buttons and the drawn panel's callbacks do, the overlay's
// side of MIDI learn, loading programs into the channel, and the backup save
// flow up to the job that writes the archive. Every handler changes the engine
// first and then refreshes, so the widgets show the engine, not the click.
#include "nord/ui/NordStageEditorOverlay.h"
#include "platform/OutsidePath.h"

#include "engine/TimbresProcessor.h"
#include "midi/MidiLearnHostInterface.h"
#include "nord/memory/NordBackupPlan.h"
#include "nord/memory/NordProgramMemory.h"
#include "nord/panel/PanelControlTable.h"
#include "nord/panel/PanelDisplayNames.h"
#include "nord/panel/PanelParameterPairs.h"

namespace tavreldaw::nord
{
using Overlay = NordStageEditorOverlay<TimbresProcessor>;

namespace overlaytopbar
{
juce::String topBarText(const char* utf8)
{
    // The literals passed here hold escaped UTF-8 bytes, which juce::String's plain char
    // constructor does not decode. Through CharPointer_UTF8 the two bytes \xc2\xb7 become one
    // middle dot rather than two wrong characters.
    return juce::String(juce::CharPointer_UTF8(utf8));
}

// The MIDI action kind that drives a stage-keyboard panel control.
constexpr int nordControlActionKind = 11;

// The learn variants: a value, a press, the right-button function, a step down or up.
int learnVariantOf(faithful::Id id, bool alternate)
{
    // The test for id <= 0 runs before the cast to size_t, so a negative id cannot turn into a
    // huge index. Id 0 is refused as well, and -1 tells learnPanelControl to learn nothing.
    const auto& table = faithful::controlTable();
    if (id <= 0 || (size_t) id >= table.size())
        return -1;
    const auto kind = table[(size_t) id].kind;
    // A dial has no value to learn, only a direction: the normal click gives 4 (up) and the
    // alternate one 3 (down). This comes before the label test, so a labelled dial still learns a
    // step.
    if (kind == faithful::Kind::StepDial)
        return alternate ? 3 : 4;
    // An alternate click counts as the right-button function only if the control has a label for
    // it. Without one it falls through and learns the same as a normal click.
    if (alternate && faithful::controlLabel((std::int32_t) id).isNotEmpty())
        return 2;
    return faithful::isContinuous(kind) ? 0 : 1;
}
} // namespace overlaytopbar

// ---- Top bar ----

void Overlay::wireTopBarButtons()
{
    // "◀" / "▶" step programs (stepProgram, wired at construction).
    programsButton.onClick = [this] { showProgramMenu(); };
    catalogueButton.onClick = [this] { showCatalogue(); };
    moreButton.onClick = [this] { showOverflowMenu(); };
    sceneButton.onClick = [this] { switchScene(); };
    releaseButton.onClick = [this] { releaseNotes(); };
    panicButton.onClick = [this] { panicFromBar(); };
    listenButton.onClick = [this] { playPreview(); };
    importButton.onClick = [this] {
        if (onImportRequest)
            onImportRequest(channel);
    };
    // The target button belongs to another owner and may be gone by now; getComponent() then gives
    // null and the click does nothing.
    camButton.onClick = [this] {
        if (auto* target = camButtonTarget.getComponent())
            target->triggerClick();
    };
    // The hovered control is dropped because the mouse may be over something else once the view
    // changes. resized() then lays the overlay out for the new mode.
    viewWholeButton.onClick = [this] {
        canvas.fullPanelMode = !canvas.fullPanelMode;
        canvas.setHoveredControl(-1);
        canvas.repaint();
        resized();
        repaint();
    };
    learnButton.onClick = [this] { toggleLearnMode(); };
    reverbButton.onClick = [this] {
        if (pedalsCombined)
        {
            // Combined pedals open and close as a pair. They show only if both were hidden: with
            // reverb shown and pad hidden, show is false and both close, which brings the two
            // flags back in step.
            const bool show = !reverbPedalShown && !padPedalShown;
            reverbPedalShown = padPedalShown = show;
        }
        else
            reverbPedalShown = !reverbPedalShown;
        resized();
    };
    padButton.onClick = [this] {
        padPedalShown = !padPedalShown;
        resized();
    };
}

void Overlay::switchScene()
{
    // The bound EQ and filter values are synced into the session before the scene changes, since
    // applyNordSession later applies the session and would otherwise work from values older than
    // the channel's.
    flushBindings();
    resetSectionSlots();
    auto& session = processor.stageSession();
    // The scene is read before ensureNordSession, which may set up the record. With no active
    // session it counts as 0, so the first click goes to scene 1. Any value other than 1 also
    // leads to 1.
    const int scene = session.isActive() ? session.record().program.activePanel : 0;
    processor.stageSession().ensureNordSession(channel);
    auto& program = session.record().program;
    program.activePanel = scene == 1 ? 0 : 1;
    // Changing activePanel is not enough alone: selectActivePanel has to follow it, and both must
    // come before applyNordSession so that the engine receives the newly chosen scene.
    program.selectActivePanel();
    processor.stageSession().applyNordSession();
    refresh();
    if (onProgramLoaded)
        onProgramLoaded();
}

void Overlay::releaseNotes()
{
    canvas.commitPendingNote();
    // Controller 123 is MIDI's All Notes Off, sent here on channel 1 with value 0. The pending
    // note is committed first, so it is not left waiting after the release.
    processor.handleNordPanelMidi(juce::MidiMessage::controllerEvent(1, 123, 0));
}

void Overlay::panicFromBar()
{
    if (closing)
        return;
    juce::Logger::writeToLog("PANIC: barra do Full Nord");
    canvas.commitPendingNote();
    // The mixer's panic: the pads stop with the instruments.
    processor.channelLifecycle().panicThroughHost();
}

void Overlay::runOverflowCommand(int id)
{
    // Calls the button's own handler directly, so a menu command and its button share one path and
    // the work is done before this returns. A button without a handler does nothing.
    auto click = [](juce::Button& b) {
        if (b.onClick)
            b.onClick();
    };
    switch (id)
    {
        case 1: click(sceneButton); return;
        case 2: click(consoleButton); return;
        case 3: click(releaseButton); return;
        case 4: click(catalogueButton); return;
        case 5: click(listenButton); return;
        case 6: click(importButton); return;
        default: break;
    }
    // Ids 20 to 23 are the section tabs, so 22 clicks sectionTabs[2]. Ids 30 to 32 are layers 0 to
    // 2 of the active section; other ids are ignored.
    if (id >= 20 && id <= 23)
        click(sectionTabs[(size_t) (id - 20)]);
    else if (id >= 30 && id <= 32)
    {
        const int layer = id - 30;
        const int selected = activeSection == sectionOrgan   ? organLayer
                             : activeSection == sectionPiano ? pianoLayer
                             : activeSection == sectionSynth ? synthLayer
                                                             : -1;
        // Choosing the layer that is already selected is skipped: id 31 with organLayer at 1 does
        // nothing. Outside organ, piano and synth, selected is -1, so the choice is passed on to
        // selectLayer.
        if (layer != selected)
            selectLayer(layer);
    }
}

void Overlay::playPreview()
{
    // Previews the sound of the section in focus. If the section resolves to no channel, the
    // overlay's own channel is used instead; a target above 13 gets an empty path and so ends at
    // the test below.
    const auto [group, layer] = targetSection();
    int target = processor.stageSession().resolveNordPanelChannel(channel, group, layer);
    if (target < 0)
        target = channel;
    // The engine's accessors take the sound lock for each copy.
    const auto path = target <= 13 ? processor.channelSources().getChannelSoundPath(target) : juce::String();
    // The full-path test must come first, because juce::File expects an absolute path and asserts
    // on a relative one. An empty path stops here too.
    if (!tavrel::paths::isFullPath(path) || !juce::File(path).existsAsFile())
        return;
    const juce::File file(path);
    const auto subPath = processor.channelSources().getChannelNordSubpath(target);
    processor.getNordSoundLoader().postSharedStateJob(file, subPath);
}

int Overlay::currentSectionChannel() const
{
    // A negative result means that the section has no channel of its own. It is handed to the
    // caller as it is, without the fallback that playPreview applies.
    const auto [group, layer] = targetSection();
    return processor.stageSession().resolveNordPanelChannel(channel, group, layer);
}

void Overlay::flushBindings()
{
    if (!processor.stageSession().isActive())
        return;
    // A binding of -1 is unbound, and one unbound entry is enough to skip the sync. Index 0 is
    // passed last in both calls, so keep the argument order when changing the arrays.
    if (eqBinding[0] >= 0 && eqBinding[1] >= 0 && eqBinding[2] >= 0)
        processor.stageSession().syncNordAmpEqFromChannel(eqBinding[1], eqBinding[2], eqBinding[0]);
    if (filterBinding[0] >= 0 && filterBinding[1] >= 0)
        processor.stageSession().syncNordSynthFilterFromChannel(filterBinding[1], filterBinding[0]);
}

// ---- Loading into the channel ----

void Overlay::prepareChannelLoad()
{
    // Shared first step of both load paths. The pending note is committed while the old sound is
    // still in place, and the attachments are released so that no widget stays tied to a parameter
    // while the load changes it.
    canvas.showLiveSummary();
    canvas.commitPendingNote();
    for (auto& slot : parameterAttachments)
        slot.reset();
    // With the bindings at -1, a later flushBindings cannot copy the old sound's EQ or filter
    // values over the newly loaded program.
    filterBinding = { -1, -1 };
    eqBinding = { -1, -1, -1 };
    resetSectionSlots();
}

void Overlay::loadCatalogueEntry(int index)
{
    if (index < 0 || (size_t) index >= catalogue.size())
        return;
    // Taken by value, so the entry stays valid even if the catalogue is rebuilt, as happens
    // further down.
    const auto entry = catalogue[(size_t) index];
    prepareChannelLoad();
    if (!processor.getNordSoundLoader().loadSoundFileIntoChannel(channel, entry.file, entry.innerPath, true))
        return;
    // Reached only after a successful load. The catalogue is rebuilt before refresh, so that the
    // widgets are drawn from the new list.
    rebuildCatalogue();
    refresh();
    if (onProgramLoaded)
        onProgramLoaded();
}

void Overlay::loadMemoryProgram(int index)
{
    if (index < 0 || (size_t) index >= programList.size())
        return;
    // The copy keeps the reference given to the other overload valid if programList changes during
    // the load.
    const auto entry = programList[(size_t) index];
    loadMemoryProgram(entry);
}

void Overlay::loadMemoryProgram(const NordProgramEntry& entry)
{
    prepareChannelLoad();
    if (!processor.getNordSoundLoader().loadSoundFileIntoChannel(channel, entry.file, entry.entryPath, true))
        return;
    // The load may pick the section to show only until the player has chosen one; onSectionFocus
    // sets that flag. The choice comes before refresh and resized, which depend on the active
    // section.
    if (!sectionChosenByUser)
        chooseInitialSection();
    refresh();
    resized();
    if (onProgramLoaded)
        onProgramLoaded();
}

// ---- Drawn panel callbacks ----

void Overlay::wireCanvasPanelCallbacks()
{
    canvas.onSectionFocus = [this](Canvas::SectionFocus focus) {
        if (closing)
            return;
        // From here on, loading a memory program no longer moves the view to another section.
        sectionChosenByUser = true;
        activeSection = static_cast<int>(focus);
        refresh();
        resized();
        repaint();
    };
    canvas.onLayerSelected = [this](int group, int layer) {
        if (closing)
            return;
        // Organ and piano have layers 0 and 1, synth 0 to 2. A layer out of range is clamped, so
        // layer 2 for the organ becomes 1; an unknown group changes no selection.
        if (group == 0)
            organLayer = juce::jlimit(0, 1, layer);
        else if (group == 1)
            pianoLayer = juce::jlimit(0, 1, layer);
        else if (group == 2)
            synthLayer = juce::jlimit(0, 2, layer);
        refresh();
    };
    canvas.onOpenProgramMenu = [this] {
        if (!closing)
            showProgramMenu();
    };
    canvas.onStepProgram = [this](int step) {
        if (closing)
            return;
        // The arrows walk the catalogue if there is no program list, or if no session is active
        // and the catalogue has entries. With an active session and a filled program list they
        // step through memory.
        if (programList.empty() || (!processor.stageSession().isActive() && !catalogue.empty()))
            stepCatalogue(step);
        else
            stepMemoryProgram(step);
    };
    canvas.onSelectProgramNumber = [this](int position) {
        if (!closing)
            selectProgramSlot(position);
    };
    canvas.onStoreAs = [this] {
        if (!closing)
            storeAs();
    };
    canvas.onPanelCommand = [this](PanelCmd command, int value) {
        if (!closing)
            handleCommand(command, value);
    };
    canvas.onProgramStored = [this](const juce::File& file) {
        if (closing)
            return;
        // Storing over a program that is already listed leaves the list as it is, so a repaint
        // will do. An entry with an entryPath does not match, because it names something inside
        // the file and not the file itself.
        for (const auto& e : programList)
            if (e.file == file && e.entryPath.isEmpty())
            {
                repaint();
                return;
            }
        // A new file changes the list, so it is rebuilt before the memory view reloads from it,
        // and the owner is told last.
        memoryPresent = NordProgramMemory::buildProgramList(programList, liveList);
        reloadProgramMemory();
        resized();
        repaint();
        if (onMemoryChanged)
            onMemoryChanged();
    };
    canvas.onPanelChanged = [this] {
        if (closing)
            return;
        refresh();
        if (onProgramLoaded)
            onProgramLoaded();
    };
    canvas.onSynthKnob = [this](int knob, float delta) {
        if (!closing)
            nudgeSynthKnob(knob, delta);
    };
    canvas.onFxKnobDelta = [this](int unit, float delta) {
        if (!closing)
            nudgeFxAmount(unit, delta);
    };
    canvas.onFxUnitToggle = [this](int unit) {
        if (!closing)
            toggleFxUnit(unit);
    };
    canvas.onFxAlgorithmStep = [this](int unit, int step) {
        if (!closing)
            stepEffectType(unit, step);
    };
    canvas.onLevelCacheReset = [this] { resetSectionSlots(); };
    canvas.onPanelKnob = [this](PanelKnob knob, float delta) {
        if (!closing)
            nudgeEqKnob(static_cast<int>(knob), delta);
    };
    canvas.onEditLayerFx = [this](const NordLayerFxEdit& edit) {
        if (closing)
            return;
        // An empty edit is the caller's mistake; it changes nothing.
        jassert(edit != nullptr);
        if (edit == nullptr)
            return;
        // Read, change and write back: the edit works on a local copy, and the engine sees the
        // result in one call. The refresh afterwards reads the state back for the widgets.
        auto state = targetFxState();
        edit(state);
        const auto [group, layer] = targetSection();
        processor.stageSession().panel().setNordSectionFxState(channel, group, layer, state);
        refresh();
    };
    canvas.onLearnControl = [this](faithful::Id id, bool alternate) {
        if (!closing)
            learnPanelControl(id, alternate);
    };
}

// ---- MIDI learn ----

void Overlay::toggleLearnMode()
{
    // Without a host there is nothing to switch, but syncLearnState still runs and takes a missing
    // host as learning being off.
    if (auto* host = TavrelDAWMidiLearnTarget::findHost(this))
        host->setLearnActive(!host->isLearnActive());
    syncLearnState();
}

void Overlay::learnPanelControl(faithful::Id id, bool alternate)
{
    auto* host = TavrelDAWMidiLearnTarget::findHost(this);
    // Number 0 means that the control has no parameter to learn, so the click is dropped before
    // anything is armed.
    const int number = faithful::parameterNumberOf((std::int32_t) id);
    if (host == nullptr || number == 0)
        return;
    const int variant = overlaytopbar::learnVariantOf(id, alternate);
    if (variant < 0)
        return;
    faithful::PanelTarget target;
    target.parameterNumber = number;
    target.controlId = (std::int32_t) id;
    target.variant = static_cast<faithful::TargetVariant>(variant);
    const auto displayName = faithful::parameterDisplayName(target);
    const auto name = "Nord " + displayName;

    bool accepted = false;
    // The variant is packed into the action number in steps of 1000. For parameter 45 a press is
    // 45, the right-button function 1045, a step down 2045 and a step up 3045. This works only
    // while parameter numbers stay below 1000.
    if (variant > 0)
        accepted = host->learnAction(overlaytopbar::nordControlActionKind, number + 1000 * (variant - 1), name);
    else
    {
        // Variant 0 learns a real plugin parameter, found by its panel id and passed by its index
        // in the processor. If none matches, accepted stays false and no hint appears.
        for (auto* parameter : processor.getNordPanelParameters())
            if (parameter != nullptr && parameter->getPanelParameterId() == number)
            {
                accepted = host->learnParameter(&processor, parameter->getParameterIndex(), name);
                break;
            }
    }
    if (!accepted)
        return;
    // Remembering the current serial means that only a result arriving after this click counts as
    // new. Until then the hint stays up, as hintExpires is false.
    learnCount = host->getLearnResultSerial();
    canvas.hintText = overlaytopbar::topBarText("mexa no controle f\xc3\xadsico \xc2\xb7 ") + displayName;
    canvas.hintControl = (int) id;
    canvas.hintExpires = false;
    canvas.hintShownMs = canvas.nowMs();
    canvas.repaint();
}

void Overlay::syncLearnState()
{
    auto* host = TavrelDAWMidiLearnTarget::findHost(this);
    const bool learning = host != nullptr && host->isLearnActive();
    // This block runs only when the learn state has changed, so repeated calls do not wipe a hint
    // that is showing. Switching off ends here, after the hint and the button have been reset.
    if (learning != canvas.learnArmed)
    {
        canvas.learnArmed = learning;
        canvas.hintControl = 0;
        canvas.hintText.clear();
        canvas.hintExpires = false;
        canvas.repaint();
        learnButton.setButtonText(learning ? "Concluir mapa" : "Mapear MIDI");
        setSkinnedToggle(learnButton, learning, true);
        if (!learning)
            return;
        // Results from before learning was switched on are marked as seen, so an old one is not
        // announced as new.
        learnCount = host->getLearnResultSerial();
    }
    if (!learning)
        return;
    // JUCE draws the last child on top. If a sibling has come above the overlay during learning,
    // it is raised again; false keeps it from taking the keyboard focus.
    if (fullNord && homeParent != nullptr)
        if (auto* parent = getParentComponent())
            if (parent->getChildren().getLast() != this)
                toFront(false);
    // No null test is needed here, since learning is true only when a host was found. A changed
    // serial means a finished mapping, whose text replaces the waiting hint and may expire.
    const int serial = host->getLearnResultSerial();
    if (serial != learnCount)
    {
        learnCount = serial;
        canvas.hintText = overlaytopbar::topBarText("\xe2\x9c\x93 ") + host->getLearnResultText();
        canvas.hintExpires = true;
        canvas.hintShownMs = canvas.nowMs();
        canvas.repaint();
    }
}

// ---- Backup saving ----

namespace overlaytopbar
{
void showBackupWarning(juce::Component* owner, const juce::String& message)
{
    // Returns at once and does not wait for the answer; the empty callback means that closing the
    // box triggers nothing.
    juce::AlertWindow::showAsync(juce::MessageBoxOptions()
                                     .withIconType(juce::MessageBoxIconType::WarningIcon)
                                     .withTitle("Salvar backup")
                                     .withMessage(message)
                                     .withButton("Entendi")
                                     .withAssociatedComponent(owner),
                                 std::function<void(int)>());
}
} // namespace overlaytopbar

void Overlay::saveBackup()
{
    // A job that is still held blocks a second save. backupFinished clears it, on success and on
    // failure alike.
    if (backupJob != nullptr)
        return;
    // The list is rebuilt so that the plan covers the programs present now, then copied so that
    // planning works on a fixed set.
    memoryPresent = NordProgramMemory::buildProgramList(programList, liveList);
    const std::vector<NordProgramEntry> programs = programList;
    juce::Array<juce::File> programFiles, packageFiles;
    NordProgramMemory::listMemoryFiles(programFiles, packageFiles, NordProgramMemory::programScanLimit,
                                       NordProgramMemory::packageScanLimit);
    // Shared, because the dialogs return before they are answered and their callbacks must keep
    // the plan alive after this method has ended.
    auto plan = std::make_shared<NordBackupPlan>();
    juce::String message;
    const auto resolver = processor.nordLibrary().getNordLibraryResolver();
    // A missing resolver counts as a failed build, and the order of the tests keeps it from being
    // dereferenced.
    const bool built = resolver != nullptr && buildNordBackupPlan(programs, packageFiles, *resolver, *plan, message);
    if (!built)
    {
        reloadProgramMemory();
        overlaytopbar::showBackupWarning(this, message);
        return;
    }
    if (!plan->missingSounds.isEmpty())
    {
        const auto text =
            overlaytopbar::topBarText("Alguns programas usam sons que n\xc3\xa3o est\xc3\xa3o neste computador:\n\n")
            + plan->missingSounds.joinIntoString("\n")
            + overlaytopbar::topBarText(
                "\n\nOs programas v\xc3\xa3o no backup assim mesmo; sem esses sons, no Nord eles "
                "tocam como aqui (com o som que estiver no lugar).");
        // The player may close the overlay while the question is open. The safe pointer then turns
        // null and the answer is dropped instead of reaching a deleted object.
        juce::Component::SafePointer<Overlay> safe(this);
        juce::AlertWindow::showAsync(juce::MessageBoxOptions()
                                         .withIconType(juce::MessageBoxIconType::WarningIcon)
                                         .withTitle("Salvar backup")
                                         .withMessage(text)
                                         .withButton("Salvar assim mesmo")
                                         .withButton("Cancelar")
                                         .withAssociatedComponent(this),
                                     [safe, plan](int result) {
                                         // Only the first button continues to the file chooser;
                                         // any other result abandons the plan without writing
                                         // anything.
                                         if (result == 1 && safe != nullptr)
                                             safe->continueSaveBackup(plan);
                                     });
        return;
    }
    showSaveBackupChooser(plan);
}

void Overlay::continueSaveBackup(std::shared_ptr<NordBackupPlan> plan)
{
    showSaveBackupChooser(std::move(plan));
}

juce::File Overlay::defaultBackupTarget(const NordBackupPlan& plan, juce::Time now)
{
    // A plan based on an existing backup keeps its name: Gig.ns4b gives "Gig (TavrelDAW)" followed
    // by the day and the extension. The day comes from the caller, so this method does not read
    // the clock.
    const bool hasBase = plan.baseBackup != juce::File();
    const auto stem = hasBase ? plan.baseBackup.getFileNameWithoutExtension() + " (TavrelDAW)"
                              : juce::String("Backup Nord TavrelDAW");
    const auto name = stem + " " + now.formatted("%Y-%m-%d") + ".ns4b";
    // A folder that is not there (no Documents folder on a fresh system, a
    // moved backup) would make the save fail after the player chose a name:
    // the first existing one of the backup's folder, Documents and home.
    auto folder = juce::File::getSpecialLocation(juce::File::userHomeDirectory);
    // Without a base backup the first candidate is an empty File, which the test in the loop
    // skips. If neither folder exists, the home folder set above remains.
    for (const auto& candidate : { hasBase ? plan.baseBackup.getParentDirectory() : juce::File(),
                                   juce::File::getSpecialLocation(juce::File::userDocumentsDirectory) })
        if (candidate != juce::File() && candidate.isDirectory())
        {
            folder = candidate;
            break;
        }
    return tavrel::paths::plainChild(folder, juce::File::createLegalFileName(name));
}

void Overlay::showSaveBackupChooser(std::shared_ptr<NordBackupPlan> plan)
{
    if (plan == nullptr)
        return;
    // Held in a member because the chooser has to outlive this call; destroying a
    // juce::FileChooser closes its open dialog.
    saveChooser = std::make_unique<juce::FileChooser>(
        "Salvar backup Nord", defaultBackupTarget(*plan, juce::Time::getCurrentTime()), "*.ns4b", true);
    juce::Component::SafePointer<Overlay> safe(this);
    saveChooser->launchAsync(juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles
                                 | juce::FileBrowserComponent::warnAboutOverwriting,
                             [safe, plan](const juce::FileChooser& chooser) {
                                 if (safe != nullptr)
                                     safe->backupFileChosen(plan, chooser);
                             });
}

void Overlay::backupFileChosen(std::shared_ptr<NordBackupPlan> plan, const juce::FileChooser& chooser)
{
    backupTargetChosen(std::move(plan), chooser.getResult());
}

void Overlay::backupTargetChosen(std::shared_ptr<NordBackupPlan> plan, juce::File chosen)
{
    // A cancelled chooser gives an empty File, which ends the save quietly here.
    if (plan == nullptr || chosen == juce::File())
        return;
    // The extension is settled before the comparison below, so that the name checked is the one
    // written. withFileExtension replaces an existing ending: Gig.zip becomes Gig.ns4b.
    if (!chosen.hasFileExtension("ns4b"))
        chosen = chosen.withFileExtension("ns4b");
    const auto path = chosen.getFullPathName();
    for (const auto& source : plan->sourceFiles)
    {
        // The new archive must not overwrite a file it copies from. Where the file system ignores
        // case, GIG.ns4b and gig.ns4b are the same file, so an exact comparison would miss the
        // clash.
        const bool same = juce::File::areFileNamesCaseSensitive() ? source == path : source.equalsIgnoreCase(path);
        if (same)
        {
            overlaytopbar::showBackupWarning(
                this, overlaytopbar::topBarText("Esse arquivo \xc3\xa9 de onde o backup novo copia os programas. "
                                                "Escolha outro nome."));
            return;
        }
    }
    startBackupJob(*plan, chosen);
}

void Overlay::backupFinished(bool success, const juce::String& message, const juce::File& target, int programCount,
                             int soundCount)
{
    // The job is released before anything else, so that a new save can start whatever the outcome
    // was.
    NordBackupSaveJob::replace(backupJob, nullptr);
    if (!success)
    {
        // The panel may not be open, so it is tested before use. The second argument of setStatus
        // is true for a failure and false for the success message below.
        if (memoryPanel != nullptr)
            memoryPanel->setStatus(message, true);
        return;
    }
    const auto summary = juce::String(programCount) + " programas, " + juce::String(soundCount) + " pianos / samples "
                         + overlaytopbar::topBarText("\xc2\xb7 ")
                         + juce::File::descriptionOfSizeInBytes(target.getSize());
    if (memoryPanel != nullptr)
        memoryPanel->setStatus(
            "Backup salvo: " + target.getFileName() + overlaytopbar::topBarText(" \xc2\xb7 ") + summary, false);
    juce::AlertWindow::showAsync(juce::MessageBoxOptions()
                                     .withIconType(juce::MessageBoxIconType::InfoIcon)
                                     .withTitle("Backup salvo")
                                     .withMessage(target.getFullPathName() + "\n\n" + summary)
                                     .withButton("Mostrar na pasta")
                                     .withButton("OK")
                                     .withAssociatedComponent(this),
                                 [target](int result) {
                                     // The callback holds its own copy of target and does not
                                     // touch the overlay, so it still works if the overlay has
                                     // closed in the meantime.
                                     if (result == 1)
                                         target.revealToUser();
                                 });
}

void Overlay::runPanelAction(int code)
{
    if (closing)
        return;
    // A code that does not decode to a panel target is ignored, so a mapping that no longer fits
    // does nothing.
    const auto target = faithful::targetFromCode(code);
    if (!target.has_value())
        return;
    const int control = target->controlId;
    // Steps are sent on before the control checks below and go straight to the dial, as +1 for up
    // and -1 for down.
    if (target->variant == faithful::TargetVariant::StepDown || target->variant == faithful::TargetVariant::StepUp)
    {
        canvas.stepDial(control, target->variant == faithful::TargetVariant::StepUp ? 1 : -1);
        return;
    }
    // Keeps the id between 1 and controlCount - 1 before it is used as a table index, and leaves
    // out the keyboard, which is not a single control to press.
    if (control <= 0 || control == faithful::Keyboard || control >= faithful::controlCount)
        return;
    const bool secondary = target->variant == faithful::TargetVariant::Secondary;
    const auto kind = (int) faithful::controlTable()[(size_t) control].kind;
    // Kinds 6 to 10 do not go through handleControl. For kind 8 a plain press does nothing and the
    // secondary function goes to forwardControl; for kind 5 both go to handleControl, with the
    // flag telling them apart.
    if (kind < 6 || kind > 10)
    {
        canvas.handleControl(control, secondary);
        canvas.repaint();
    }
    else if (secondary)
        canvas.forwardControl(control);
}

} // namespace tavreldaw::nord
