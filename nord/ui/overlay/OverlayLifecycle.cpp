// How the overlay lives: its 15 Hz tick, keys, the click on the piano
// artwork, Full Nord mode (moving to the desktop shell and back), and the
// order in which it stops and goes.
#include "nord/ui/NordStageEditorOverlay.h"

#include "engine/TimbresProcessor.h"
#include "engine/session/NordPanelOperations.h"
#include "nord/panel/PanelControlTable.h"
#include "nord/panel/PanelParameterPairs.h"

#include <unordered_map>

namespace tavreldaw::nord
{
using Overlay = NordStageEditorOverlay<TimbresProcessor>;

namespace
{
// The outermost ancestor above `from` that carries the desktop-shell property.
juce::Component* findDesktopShell(juce::Component* from)
{
    // The walk starts at `from` itself and keeps going after a match, each later one replacing the
    // last. The result can therefore equal `from`, a case setFullNord tests for, and it is null
    // when no component on the way up has the property.
    juce::Component* shell = nullptr;
    for (auto* c = from; c != nullptr; c = c->getParentComponent())
        if (c->getProperties().contains("tavrelDesktopShell"))
            shell = c;
    return shell;
}
} // namespace

Overlay::~NordStageEditorOverlay()
{
    // JUCE requires that no component still points at a LookAndFeel that is being destroyed, so
    // the button lets go of its own before the members are torn down.
    panicButton.setLookAndFeel(nullptr);
    NordBackupSaveJob::replace(backupJob, nullptr);
    stopForClose();
    for (auto it = parameterAttachments.rbegin(); it != parameterAttachments.rend(); ++it)
        it->reset();
    // The bar's callback goes before the bar (the members then go in reverse
    // order of construction: Studio, pedals, top bar, canvas).
    pedalBar.onChange = nullptr;
}

void Overlay::stopForClose()
{
    // Set before anything else, so that code reached from the calls below already sees it;
    // timerCallback, mouseDown, stepProgram and the menu handlers all test it.
    closing = true;
    stopTimer();
    // The pending note is settled before the canvas closes and while the callbacks cleared further
    // down are still set.
    canvas.commitPendingNote();
    canvas.close();
    canvas.stopTimer();
    canvas.lastTapMs = 0.0;
    canvas.tapIntervalMs = 0.0;
    reverbPedal.stopTimer();
    reverbPedal.getState = nullptr;
    padPedal.stopTimer();
    padPedal.getState = nullptr;
    // Callers test these before calling, so an empty function is simply skipped from here on.
    onClose = nullptr;
    onImportRequest = nullptr;
    onMemoryChanged = nullptr;
    for (auto& slot : parameterAttachments)
        slot.reset();
    // The attachments are gone, so the recorded bindings return to -1 and no longer name a
    // control.
    filterBinding = { -1, -1 };
    eqBinding = { -1, -1, -1 };
}

void Overlay::timerCallback()
{
    // `closing` is tested after the refresh, so a close that happens during it ends the tick
    // before any parameter is written.
    refresh();
    if (closing)
        return;
    mirrorHostParameters();
    syncLearnState();
}

void Overlay::mirrorHostParameters()
{
    // The pairs are constant: the control of each parameter number (the first
    // pair naming it) is looked up once, not on every tick.
    static const auto controlOf = [] {
        std::unordered_map<int, int> map;
        // emplace leaves an existing key alone, which is what lets the first pair win.
        for (const auto& pair : faithful::controlParameterPairs())
            map.emplace(pair.parameterNumber, pair.controlId);
        return map;
    }();
    for (auto* parameter : processor.getNordPanelParameters())
    {
        if (parameter == nullptr)
            continue;
        const auto found = controlOf.find(parameter->getPanelParameterId());
        // A parameter without a pair gets control 0 and still passes through the choices below.
        const int control = found != controlOf.end() ? found->second : 0;
        float value = 0.0f;
        int group = -1, layer = -1;
        if (faithful::knobSection(control, group, layer))
        {
            // The layer levels lie in one flat array: group 0 has slots 0-1, group 1 has 2-3 and
            // group 2 has 4-6. Group 2, layer 1 reads slot 4 + 1 = 5, and a level of 127 becomes
            // 1.0.
            static constexpr std::array<int, 3> firstSlot { 0, 2, 4 };
            static constexpr std::array<int, 3> layerCount { 2, 2, 3 };
            // The group is checked before it indexes layerCount, so the order of these tests
            // matters. A pair out of range yields 100/127, about 0.79, without touching the
            // canvas.
            const bool inRange = group >= 0 && group < 3 && layer >= 0 && layer < layerCount[(size_t) group];
            value = inRange ? (float) canvas.layerLevel[(size_t) (firstSlot[(size_t) group] + layer)] / 127.0f
                            : 100.0f / 127.0f;
        }
        else if (control >= 29 && control <= 37)
            value = (float) canvas.drawbars[(size_t) (control - 29)] * 0.125f;
        else
            value = canvas.knobValue(control);
        parameter->setStoredValue(value);
    }
}

bool Overlay::keyPressed(const juce::KeyPress& key)
{
    if (key == juce::KeyPress::escapeKey)
    {
        // In Full Nord the first Escape only returns to the console view; a second one closes the
        // overlay.
        if (fullNord)
            setFullNord(false);
        else
        {
            canvas.commitPendingNote();
            // onClose comes last: no member is used after it returns.
            if (!closing && onClose)
                onClose();
        }
        return true;
    }
    if (key == juce::KeyPress::leftKey)
    {
        stepProgram(-1);
        return true;
    }
    if (key == juce::KeyPress::rightKey)
    {
        stepProgram(1);
        return true;
    }
    return juce::Component::keyPressed(key);
}

void Overlay::mouseDown(const juce::MouseEvent& e)
{
    if (closing || activeSection != sectionPiano || artworkRect.isEmpty() || !artworkRect.contains(e.getPosition()))
    {
        juce::Component::mouseDown(e);
        return;
    }
    const auto& session = processor.stageSession();
    const int layer = juce::jlimit(0, 1, pianoLayer);
    // The category is the one the layer already has in the running program, or 0 without a
    // session; the right button steps backwards.
    const int category = session.isActive() ? session.record().program.piano.layers[(size_t) layer].pianoType : 0;
    const int step = e.mods.isRightButtonDown() ? -1 : 1;
    NordPanelOperations ops(processor, processor.stageSession());
    if (ops.setNordSectionParams(channel, pianoLayer, category, step, -1))
    {
        refresh();
        if (onProgramLoaded)
            onProgramLoaded();
    }
}

void Overlay::parentSizeChanged()
{
    // fullNord can be on without a move, when no separate shell was found. Only a set homeParent
    // says that the overlay now fills the shell and must follow its size.
    if (!fullNord || homeParent == nullptr)
        return;
    if (auto* parent = getParentComponent())
        setBounds(parent->getLocalBounds());
}

void Overlay::setFullNord(bool on)
{
    if (on == fullNord)
        return;
    fullNord = on;

    fullNordButton.setButtonText(on ? "Console" : "Full Nord");
    fullNordButton.setColour(juce::TextButton::textColourOffId, juce::Colour(on ? 0xfff5f3f4 : 0xffa3a1ad));
    fullNordButton.setTooltip(on ? "Sair do Full Nord (Esc)"
                                 : "Mostrar so o Nord Stage 4 em tela cheia: tudo se controla nele (Esc volta)");

    if (canvas.fullPanelMode != on)
    {
        canvas.fullPanelMode = on;
        canvas.setHoveredControl(-1);
        canvas.repaint();
    }
    canvas.commitPendingNote();

    // setBounds calls resized only when the size changes, so the layout is run explicitly for a
    // mode change that keeps the same bounds.
    auto relayout = [this] {
        resized();
        repaint();
    };

    if (!on)
    {
        // homeParent is empty if the overlay never moved or its old parent has been deleted. The
        // overlay then stays where it is and only lays itself out again.
        if (auto* home = homeParent.getComponent())
        {
            home->addAndMakeVisible(this);
            setBounds(home->getLocalBounds());
            homeParent = nullptr;
        }
        else
        {
            relayout();
            return;
        }
    }
    else
    {
        auto* parent = getParentComponent();
        if (parent == nullptr)
        {
            relayout();
            return;
        }
        auto* shell = findDesktopShell(parent);
        // Already a direct child of the shell, so there is nothing to move; homeParent stays empty
        // and the way back takes the layout-only path too.
        if (shell == nullptr || shell == parent)
        {
            relayout();
            return;
        }
        homeParent = parent;
        shell->addAndMakeVisible(this);
        setBounds(shell->getLocalBounds());
        toFront(false);
    }

    // Escape and the arrows reach keyPressed only with keyboard focus, which moving between
    // parents can lose. JUCE expects a component to be showing when it asks for focus.
    if (isShowing())
        grabKeyboardFocus();
    relayout();
}

void Overlay::stepProgram(int delta)
{
    // Through the program memory while the engine plays a stage-keyboard
    // session from it, else through the catalogue.
    if (closing)
        return;
    if (processor.stageSession().isActive() && !programList.empty())
        stepMemoryProgram(delta);
    else
        stepCatalogue(delta);
}

bool Overlay::hasProgramMemory() const
{
    return !programList.empty() || memoryPresent;
}
} // namespace tavreldaw::nord
