/*
 * Carries out the mapping page's requests: save a row's binding, delete it, or choose the row as
 * the next learn target. A row is a plain copy that may be out of date, so its target is resolved
 * again and compared with the live plug-in and the stored route before it is trusted. Saving and
 * deleting then run as a transaction: the mutation bracket opens, a change callback edits the maps
 * under the map lock, the pair is written, and copies taken beforehand can be put back. The
 * bracket must be closed on every way out, before the masks and the page are refreshed.
 */
#include "midi/MappingEditor.h"
#include "platform/Utf8Text.h"

#include "midi/CcMapDispatch.h"
#include "midi/LearnState.h"
#include "midi/LearnTargetResolver.h"
#include "midi/LearnableCc.h"
#include "midi/MapMutationBracket.h"
#include "midi/MidiConflictTests.h"
#include "midi/MidiLearnView.h"
#include "midi/MidiMapEngine.h"
#include "midi/MidiMapHost.h"
#include "midi/MidiSource.h"
#include "midi/NoteMapDispatch.h"
#include "midi/ParameterList.h"

namespace
{
using tavrel::text::utf8;
// Actions equal for "one control per action": kinds with an argument compare it too.
bool sameAction(const MidiAction& a, const MidiAction& b)
{
    // Action 3 with argument 0 and action 3 with argument 1 are different, so each can keep its
    // own control. For kinds outside the list the argument is ignored.
    if (a.kind() != b.kind())
        return false;
    const int k = a.kind();
    return (k == 1 || k == 3 || k == 7 || k == 11 || k == 12) ? a.argument() == b.argument() : true;
}
// The three maps as they were before a change: the restore point of a failed write.
struct MapCopies
{
    std::map<MidiRouteKey, MidiAction> notes;
    std::map<MidiRouteKey, MidiTargetRef> parameters;
    std::map<MidiRouteKey, CcActionEntry> buttons;

    // Both under the map lock.
    void take(const MidiMapState& s)
    {
        // Must run before the first edit of a change, or the restore point would already contain
        // part of it.
        notes = s.noteMap;
        parameters = s.ccParameterMap;
        buttons = s.ccActionMap;
    }
    // Takes the map lock itself.
    void putBack(MidiMapState& s)
    {
        const juce::ScopedLock sl(s.mapDataLock);
        restore(s);
    }
    void restore(MidiMapState& s)
    {
        // The copies are moved, not copied, so they are spent after one restore.
        s.noteMap = std::move(notes);
        s.ccParameterMap = std::move(parameters);
        s.ccActionMap = std::move(buttons);
    }
};

int findById(juce::AudioProcessor& p, const juce::String& id)
{
    const auto& params = p.getParameters();
    // The first parameter with this id wins; -1 means that none carries it.
    for (int i = 0; i < params.size(); ++i)
        if (getHostedParameterId(params[i]) == id)
            return i;
    return -1;
}
} // namespace

MappingEditor::MappingEditor(MidiMapEngine& e, LearnState& l, LearnTargetResolver& r, MapMutationBracket& b)
    : engine(e), learn(l), resolver(r), bracket(b), view(&MidiLearnView::none())
{
}

void MappingEditor::setView(MidiLearnView* v) noexcept
{
    // A null view is replaced by the shared empty one, so the other methods can call the view
    // without testing it.
    view = v != nullptr ? v : &MidiLearnView::none();
}

MidiAction MappingEditor::commandAction(const MappingCommand& c)
{
    // Row kinds and action kinds are numbered differently: row kind 10 with argument 2 becomes
    // action 3 with argument 2. Parameter rows (0..6) and the default kind 17 give the empty
    // action, whose kind 0 is what saving tests for.
    switch (c.kind)
    {
        case 7: return MidiAction::make(4, -1);
        case 8: return MidiAction::make(5, -1);
        case 9: return MidiAction::make(6, -1);
        case 10: return MidiAction::make(3, c.argument);
        case 11: return MidiAction::make(7, c.argument);
        case 12: return MidiAction::make(8, -1);
        case 13: return MidiAction::make(9, -1);
        case 14: return MidiAction::make(10, -1);
        case 15: return MidiAction::make(11, c.argument);
        case 16: return MidiAction::make(12, c.argument);
        default: return MidiAction::nothing();
    }
}

// Turns a row into a live processor and parameter index. Callers take a null processor as not
// resolved, whether the engine is absent or the parameter was not found.
MappingEditor::Resolved MappingEditor::resolveCommandParameter(const MappingCommand& c)
{
    Resolved r;
    juce::String id;
    if (c.kind >= 0 && c.kind <= 2)
    {
        if (c.argument < 0 || c.argument > 13)
            return r;
        static const char* keys[] = { "vol", "rvb", "comp" };
        // Kind 1 with argument 5 looks for the id "rvb5". Slots 0 to 3 are tried in order and the
        // first processor that has the parameter wins, so the row's own slot is not consulted.
        const auto paramId = juce::String(keys[c.kind]) + juce::String(c.argument);
        for (int s = 0; s < LearnTargetResolver::slotCount; ++s)
            if (auto* p = resolver.resolveLearnTarget(s, -1, id); p != nullptr)
                if (const int i = findById(*p, paramId); i >= 0)
                    return { p, i, s, -1 };
        return r;
    }
    if (c.kind == 3 || c.kind == 4)
    {
        if (auto* p = resolver.resolveLearnTarget(-3, -1, id))
            if (const int i = findById(*p, c.kind == 3 ? "padCutoff" : "padVolume"); i >= 0)
                return { p, i, -3, -1 };
        return r;
    }
    if (c.kind == 5)
    {
        // The master row stands for the first parameter of the master processor, so a master
        // without parameters counts as unresolved.
        if (auto* p = resolver.resolveLearnTarget(-1, -1, id); p != nullptr && ! p->getParameters().isEmpty())
            return { p, 0, -1, -1 };
        return r;
    }
    if (c.kind == 6)
    {
        auto* p = resolver.resolveLearnTarget(c.slot, c.insert, id);
        if (p == nullptr)
            return r;
        int i = -1;
        // The master is again reduced to its first parameter; other targets are searched by the
        // row's id and name, not by its stored index, which may have shifted.
        if (c.slot == -1 && c.insert < 0)
            i = p->getParameters().isEmpty() ? -1 : 0;
        else
            i = ParameterList::findParameter(*p, c.parameterId, c.parameterName);
        if (i >= 0 && i < p->getParameters().size())
            return { p, i, c.slot, c.insert };
    }
    return r;
}

// Builds the identity stored in the maps from a resolved parameter. The target is looked up once
// more, and a different processor or an empty id makes it fail, so no reference is built on a
// plug-in that was just replaced.
bool MappingEditor::buildReference(const Resolved& r, MidiTargetRef& out)
{
    juce::String nodeId;
    auto* p = resolver.resolveLearnTarget(r.slot, r.insert, nodeId);
    if (p == nullptr || p != r.processor || nodeId.isEmpty())
        return false;
    auto* parameter = r.processor->getParameters()[r.index];
    out.slot = r.slot;
    // The master is stored under a fixed name and id with index -1, matching what revalidation
    // builds for it.
    out.param = r.slot == -1 ? -1 : r.index;
    out.insert = r.insert;
    out.name = r.slot == -1 ? juce::String("Master") : parameter->getName(32);
    out.id = r.slot == -1 ? juce::String("master") : getHostedParameterId(parameter);
    out.pluginId = nodeId;
    return true;
}

// Checks a row against the present in two steps: the target it shows must equal the live one, and
// its attached route must still be stored unchanged. On failure the error text tells which of the
// two moved.
bool MappingEditor::revalidateCommandTarget(const MappingCommand& c, const MidiTargetRef& ref, juce::String& error)
{
    auto& state = engine.getState();
    juce::String nodeId;
    auto* p = resolver.resolveLearnTarget(ref.slot, ref.insert, nodeId);
    // If the parameter is gone, the index, name and id stay at their defaults, and the comparison
    // with the row's target below decides.
    MidiTargetRef live;
    live.slot = ref.slot;
    live.insert = ref.insert;
    live.pluginId = nodeId;
    if (p != nullptr && nodeId.isNotEmpty())
    {
        if (ref.slot == -1 && ref.insert < 0)
        {
            live.name = "Master";
            live.id = "master";
        }
        else if (const int i = ParameterList::findParameter(*p, ref.id, ref.name); i >= 0)
        {
            live.param = i;
            live.name = p->getParameters()[i]->getName(32);
            live.id = getHostedParameterId(p->getParameters()[i]);
        }
    }
    bool found = false;
    MidiRouteKey foundKey;
    MidiTargetRef foundTarget;
    {
        const juce::ScopedLock sl(state.mapDataLock);
        for (const auto& [key, target] : state.ccParameterMap)
        {
            // A bound row is searched by its route key. An unbound row is searched by target, so a
            // route learned for it since the page was filled is found and makes the row outdated.
            const bool hit = c.hasBinding ? (key.sameKey(c.boundKey()) && key.sourceName == c.boundSourceName)
                                            : target.sameTarget(live);
            if (hit)
            {
                found = true;
                foundKey = key;
                foundTarget = target;
                break;
            }
        }
    }
    if (c.pluginId.isEmpty() || c.pluginId != live.pluginId || ! c.shownTarget().equals(live))
    {
        error = utf8("O plugin ou parâmetro mudou desde a seleção");
        return false;
    }
    // Both sides must agree on whether a route exists. If one does, its key, source name and whole
    // target must equal the row's copy; another target on the same control is therefore noticed.
    if (c.hasBinding != found
        || (found && (! foundKey.sameKey(c.boundKey()) || foundKey.sourceName != c.boundSourceName
                      || ! foundTarget.equals(c.boundTarget()))))
    {
        error = utf8("O mapa mudou desde a seleção");
        return false;
    }
    error.clear();
    return true;
}

void MappingEditor::commonRefresh()
{
    auto& state = engine.getState();
    {
        // The lock covers the mask rebuild alone; publishing to the pad, the key marks, the pickup
        // reset and the page refresh run after it is released.
        const juce::ScopedLock sl(state.mapDataLock);
        state.rebuildMappedNoteMask();
        state.rebuildCcActionMask();
    }
    engine.getNoteMapDispatch().publishNoteMapToPad();
    engine.getCcMapDispatch().refreshPadKeyMapMarks();
    engine.getCcMapDispatch().clearPickupStates();
    view->refreshMappingCommands();
}

// Checks the device, the target and the controller number first, which costs nothing to refuse,
// and opens the bracket only when they pass. Returns true only if the new pair was committed.
bool MappingEditor::saveEditedMapping(const MappingCommand& c)
{
    auto& state = engine.getState();
    auto& host = engine.getHost();
    // Values outside the MIDI range are clamped, not refused: channel 0 becomes 1 and number 200
    // becomes 127.
    const int channel = juce::jlimit(1, 16, c.midiChannel);
    const int number = juce::jlimit(0, 127, c.number);
    const bool isNote = c.typeText == "Nota";

    // Device.
    const auto devices = hooks.devices ? hooks.devices() : std::vector<MidiInputDeviceEntry>();
    // Points into the local device list, which therefore has to stay alive and unchanged until the
    // key is built.
    const MidiInputDeviceEntry* device = nullptr;
    for (const auto& d : devices)
        if (d.name == c.deviceText || (hooks.prettyDeviceName && hooks.prettyDeviceName(d.name) == c.deviceText))
        {
            device = &d;
            break;
        }
    // When the row's text matches no device, the first listed device that is enabled is taken
    // instead.
    if (device == nullptr && hooks.enabledInputIds)
    {
        const auto enabled = hooks.enabledInputIds();
        for (const auto& d : devices)
            if (enabled.contains(d.identifier))
            {
                device = &d;
                break;
            }
    }
    if (device == nullptr)
    {
        view->showToast("Conecte um controlador MIDI antes de salvar a atribuicao", 4);
        return false;
    }
    MidiRouteKey key;
    key.source = MidiSource::fromDevice(device->identifier, device->name).sourceId;
    key.channel = channel;
    key.number = number;
    key.isNote = isNote;
    key.sourceName = device->name;

    // A row waiting for revalidation may get a new target but not a new control, so the key built
    // from the page has to match the stored one.
    if (c.needsRevalidation && ! key.matches(c.boundKey(), devices, true))
    {
        view->showToast("Para revalidar, mantenha o mesmo dispositivo, canal e controle fisico", 4);
        return false;
    }

    // Target.
    MidiTargetRef ref;
    bool hasParameter = false, notUnique = false;
    const auto action = commandAction(c);
    if (c.kind >= 0 && c.kind <= 6)
    {
        const auto r = resolveCommandParameter(c);
        if (r.processor != nullptr)
        {
            // Tested before a reference is built: a parameter whose index cannot be resolved
            // uniquely could later lead to the wrong one. The master is exempt because it is
            // stored under a fixed id.
            if (r.slot != -1 && ! ParameterList::isIndexResolvable(*r.processor, r.index))
                notUnique = true;
            else
                hasParameter = buildReference(r, ref);
        }
    }
    if (notUnique)
    {
        view->showToast("O plugin publicou um identificador de parametro duplicado", 4);
        return false;
    }
    // An action row has no parameter by nature and passes; a parameter row that did not resolve
    // has the empty action and stops here.
    if (! hasParameter && action.kind() == 0)
    {
        view->showToast(utf8("O motor correspondente a este comando ainda não está carregado"), 4);
        return false;
    }
    juce::String error;
    if (hasParameter && ! revalidateCommandTarget(c, ref, error))
    {
        view->refreshMappingCommands();
        view->showToast(error + "; atualize o painel e tente novamente", 4);
        return false;
    }
    if (c.needsRevalidation)
    {
        const auto s = c.boundTarget();
        // Revalidation moves a route to a new plug-in id in the same place. An unchanged plug-in
        // id is refused, as is another slot or insert.
        bool ok = hasParameter && ref.pluginId.isNotEmpty() && ref.pluginId != s.pluginId && ref.slot == s.slot
                  && ref.insert == s.insert;
        if (ok && ! (s.slot == -1 && s.insert < 0))
        {
            // The ids decide when both sides have one; names are compared only if an id is
            // missing.
            if (ref.id.isNotEmpty() && s.id.isNotEmpty())
                ok = ref.id == s.id;
            else if (ref.name.isNotEmpty() && s.name.isNotEmpty())
                ok = ref.name == s.name;
        }
        if (! ok)
        {
            view->refreshMappingCommands();
            view->showToast(utf8("O parâmetro atual não é compatível com o mapa pendente"), 4);
            return false;
        }
    }
    if (! isNote)
    {
        // The same number can be fit for one use and not the other: CC 64 is accepted for an
        // action and refused for a parameter.
        if (! hasParameter && ! isLearnableActionCc(number))
        {
            view->showToast(utf8("Esse CC é reservado pelo protocolo e não pode ser usado como botão"), 5);
            return false;
        }
        if (hasParameter && ! isLearnableParameterCc(number))
        {
            view->showToast("Esse CC e reservado para pedais ou controle de sistema", 5);
            return false;
        }
    }

    // The transaction.
    bracket.beginMapMutation();
    // A check that passed before the bracket opened is not assumed to hold inside it. This way out
    // must close the bracket too, or the in-progress flag would stay set.
    if (hasParameter && ! revalidateCommandTarget(c, ref, error))
    {
        bracket.endMapMutation();
        view->refreshMappingCommands();
        view->showToast(error + "; atualize o painel e tente novamente", 4);
        return false;
    }
    juce::String conflict;
    bool hasConflict = false;
    MapCopies copies;
    MidiMapPairStore::PairWrite write;
    write.label = "before-command";
    write.checkpointText = "checkpoint de edicao MIDI";
    write.blockOnFailedBegin = true;
    // The callbacks capture locals by reference, so the write has to be finished before this
    // method returns.
    write.putBack = [&] { copies.putBack(state); };
    // Runs only once the checkpoint began: a control already in use changes
    // nothing and the checkpoint closes without a write.
    write.change = [&] {
        const juce::ScopedLock sl(state.mapDataLock);
        copies.take(state);
        // The note map stores its keys with isNote cleared, while the parameter map keeps the
        // flag. Searching the note map with the unmodified key would mix the two forms.
        auto asAction = key;
        asAction.isNote = false;
        const auto& inputs = state.midiInputDevices;
        // An action may go on a control that already has the same action, but not on one that has
        // another action or drives a parameter.
        if (! hasParameter)
        {
            if (isNote)
                for (const auto& [k, a] : state.noteMap)
                    if (! hasConflict && k.matches(asAction, inputs, true) && ! sameAction(a, action))
                        hasConflict = true, conflict = "outro comando por nota";
            if (! isNote)
                for (const auto& [k, e] : state.ccActionMap)
                    if (! hasConflict && k.matches(key, inputs, true) && ! sameAction(e.action, action))
                        hasConflict = true, conflict = "outro comando por CC";
            for (const auto& [k, t] : state.ccParameterMap)
                if (! hasConflict && k.matches(key, inputs, true))
                    hasConflict = true, conflict = engine.getCcMapDispatch().describeLearnTarget(t);
        }
        else
        {
            // A route to the same target is no conflict, since it is replaced further down. While
            // revalidating, the row's own old route is also let through, although its target
            // differs.
            for (const auto& [k, t] : state.ccParameterMap)
                if (! hasConflict && k.matches(key, inputs, true) && ! t.sameTarget(ref)
                    && ! (c.needsRevalidation && k.sameKey(c.boundKey())))
                    hasConflict = true, conflict = engine.getCcMapDispatch().describeLearnTarget(t);
            if (isNote)
                for (const auto& [k, a] : state.noteMap)
                    if (! hasConflict && k.matches(asAction, inputs, true))
                        hasConflict = true, conflict = "outro comando por nota";
            if (! isNote)
                for (const auto& [k, e] : state.ccActionMap)
                    if (! hasConflict && k.matches(key, inputs, true) && e.action.kind() != 0)
                        hasConflict = true, conflict = "outro comando por CC";
        }
        if (! hasConflict && ! hasParameter)
        {
            // One control per action: its old entries leave both maps before the new one goes in.
            // Moving an action from note 36 to CC 20 leaves CC 20 alone.
            for (auto it = state.noteMap.begin(); it != state.noteMap.end();)
                it = sameAction(it->second, action) ? state.noteMap.erase(it) : std::next(it);
            for (auto it = state.ccActionMap.begin(); it != state.ccActionMap.end();)
                it = sameAction(it->second.action, action) ? state.ccActionMap.erase(it) : std::next(it);
            if (isNote)
                state.noteMap[asAction] = action;
            else
            {
                CcActionEntry entry;
                entry.action = action;
                // Row mode 4, momentary, becomes entry mode 1; the other row modes become 0.
                entry.mode = c.mode == 4 ? 1 : 0;
                state.ccActionMap[key] = entry;
            }
        }
        else if (! hasConflict)
        {
            if (c.needsRevalidation)
            {
                // The old route is removed only if its source name and full target are still those
                // of the row. Otherwise the case is turned into a conflict before anything has
                // been erased.
                auto it = state.ccParameterMap.find(c.boundKey());
                if (it == state.ccParameterMap.end() || it->first.sourceName != c.boundSourceName
                    || ! it->second.equals(c.boundTarget()))
                    hasConflict = true, conflict = "mapa alterado enquanto era revalidado";
                else
                    state.ccParameterMap.erase(it);
            }
            else
                for (auto it = state.ccParameterMap.begin(); it != state.ccParameterMap.end();)
                    it = it->second.sameTarget(ref) ? state.ccParameterMap.erase(it) : std::next(it);
            if (! hasConflict)
                state.ccParameterMap[key] = ref;
        }
        // No map has been edited on a conflict, so false reports an untouched state and the
        // generations stay as they were.
        if (hasConflict)
            return false;
        state.ccActionMapGeneration.fetch_add(1);
        state.noteMapGeneration.fetch_add(1);
        return true;
    };

    const auto outcome = writePair(write, false);
    // Raised whatever the outcome, because a restore replaces the maps as well. It has to precede
    // the end of the bracket, which compares this number to decide whether the route table needs
    // rebuilding.
    state.mapGeneration.fetch_add(1);
    host.triggerAsyncUpdate();
    // Results learned before the edit speak of the maps it replaced: they are
    // dropped, not reported over the new mapping.
    if (outcome.committed)
        emptyLearnMailboxes();
    // Closed once the maps are final, saved or restored, since this is where queued button presses
    // are replayed against them.
    bracket.endMapMutation();
    commonRefresh();
    // The page and the maps' users see the saved mapping at once, not at the
    // next wake of the update (which the bracket held back meanwhile).
    if (outcome.committed)
        engine.handleAsyncUpdate();

    // A conflict also ends without a commit, so it is told first; otherwise the player would read
    // about a failed save.
    if (hasConflict)
        view->showToast(utf8("Esse controle já está atribuído a  ")
                            + (conflict.isNotEmpty() ? conflict : juce::String("outro comando")),
                        5);
    else if (outcome.committed)
        view->showLearnResult(c.label, channel, number, isNote, true);
    else if (outcome.began && outcome.restored)
        view->showToast(utf8("Não foi possível salvar; a atribuição anterior foi preservada"), 5);
    else
        view->showToast(utf8("Falha grave ao restaurar os mapas; gravação suspensa"), 5);
    return outcome.committed;
}

// Removes an action from its controls, or a parameter row's attached route. Returns true only if
// the shortened pair was committed.
bool MappingEditor::deleteMapping(const MappingCommand& c)
{
    auto& state = engine.getState();
    auto& host = engine.getHost();
    const auto action = commandAction(c);
    // Both bound fields must be set, so a parameter row without an attached route removes nothing
    // and ends as declined.
    const bool parameterMapping = c.boundSlot != -2 && c.boundNumber >= 0;
    if (parameterMapping && c.pluginId.isNotEmpty())
    {
        juce::String nodeId;
        resolver.resolveLearnTarget(c.slot, c.insert, nodeId);
        // With another plug-in in the place, the row no longer describes what the player sees, so
        // it is refused before the maps are touched.
        if (nodeId.isEmpty() || nodeId != c.pluginId)
        {
            view->refreshMappingCommands();
            view->showToast(utf8("O plugin mudou desde a seleção; escolha o mapa novamente"), 4);
            return false;
        }
        const auto r = resolveCommandParameter(c);
        MidiTargetRef ref;
        juce::String error;
        // The check applies only if the parameter still resolves. If the plug-in is the same but
        // the parameter is gone, deletion goes on, so its route can still be removed.
        if (r.processor != nullptr && buildReference(r, ref) && ! revalidateCommandTarget(c, ref, error))
        {
            view->refreshMappingCommands();
            view->showToast(error + "; escolha o mapa novamente", 4);
            return false;
        }
    }

    MapCopies copies;
    bool removed = false, fewerCollisions = false;
    MidiMapPairStore::PairWrite write;
    write.label = "before-delete";
    write.checkpointText = "checkpoint de remocao MIDI";
    write.blockOnFailedBegin = true;
    write.blockOnStaleFiles = true;
    write.putBack = [&] { copies.putBack(state); };
    // Read through a reference: the value is false until the change callback has counted the
    // collisions.
    write.allowConflict = [&] { return fewerCollisions; };
    write.change = [&] {
        const juce::ScopedLock sl(state.mapDataLock);
        copies.take(state);
        // An action row is removed by action, not by control: matching entries leave both the note
        // and the button map.
        if (c.kind >= 7)
        {
            for (auto it = state.noteMap.begin(); it != state.noteMap.end();)
                if (sameAction(it->second, action))
                    it = state.noteMap.erase(it), removed = true;
                else
                    ++it;
            for (auto it = state.ccActionMap.begin(); it != state.ccActionMap.end();)
                if (sameAction(it->second.action, action))
                    it = state.ccActionMap.erase(it), removed = true;
                else
                    ++it;
        }
        else if (parameterMapping)
        {
            // The route goes only if its source name and target still equal the row's copy, so a
            // control mapped to something else meanwhile is left alone.
            auto it = state.ccParameterMap.find(c.boundKey());
            if (it != state.ccParameterMap.end() && it->first.sourceName == c.boundSourceName
                && it->second.equals(c.boundTarget()))
            {
                state.ccParameterMap.erase(it);
                removed = true;
            }
        }
        // False marks the change as declined, before the generations are raised.
        if (! removed)
            return false;
        state.noteMapGeneration.fetch_add(1);
        state.ccActionMapGeneration.fetch_add(1);
        // Maps that already collided may still be written when the removal
        // lowered the collisions: refusing would keep the worse pair.
        const auto collisions = [](const MapCopies& m) {
            return countCcRouteCollisions(m.parameters, m.buttons) + countNoteRouteCollisions(m.parameters, m.notes);
        };
        const int now = countCcRouteCollisions(state.ccParameterMap, state.ccActionMap)
                        + countNoteRouteCollisions(state.ccParameterMap, state.noteMap);
        // Going from 3 collisions to 2 permits the write; staying at 3 does not. The copies still
        // hold the maps from before the removal at this point.
        fewerCollisions = now < collisions(copies);
        return true;
    };

    bracket.beginMapMutation();
    const auto outcome = writePair(write, true);
    // Each early return below closes the bracket itself, so the end runs once on whichever way out
    // is taken.
    if (! outcome.began || outcome.stale)
    {
        bracket.endMapMutation();
        view->showToast(utf8("Não foi possível iniciar a remoção com segurança"), 5);
        return false;
    }
    if (outcome.declined)
    {
        bracket.endMapMutation();
        // Nothing was removed, yet the page is refreshed because its row evidently differs from
        // the stored maps.
        commonRefresh();
        view->showToast(utf8("Este comando ainda não possui mapeamento"), 0);
        return false;
    }
    // Raised before the bracket closes, as when saving, so that its end sees a new generation for
    // removed and restored maps alike.
    state.mapGeneration.fetch_add(1);
    host.triggerAsyncUpdate();
    bracket.endMapMutation();
    commonRefresh();
    if (outcome.committed)
        view->showToast("Mapeamento removido", 3);
    else if (outcome.restored)
        view->showToast("Falha ao remover; o mapeamento anterior foi restaurado", 5);
    else
        view->showToast("Falha grave ao restaurar os mapas", 5);
    return outcome.committed;
}

// Empties the six learn result boxes. Setting the number to -1 is enough, since it marks the box
// as empty whatever payload remains; the two note boxes are reset under the map lock, the others
// through their atomics.
void MappingEditor::emptyLearnMailboxes()
{
    auto& notes = engine.getNoteMapDispatch();
    {
        const juce::ScopedLock sl(engine.getState().mapDataLock);
        notes.mailboxes.refusedNote = -1;
        notes.mailboxes.learnedNote = -1;
    }
    learn.controlUnbound.store(-1);
    learn.ccActionLearned.store(-1);
    learn.controlRefused.store(-1);
    learn.ccRouteChanged.store(-1);
}

MidiMapPairStore::Outcome MappingEditor::writePair(const MidiMapPairStore::PairWrite& write, bool deletion)
{
    // A hook, when set, replaces the map files entirely; otherwise the engine's persistence does
    // the write.
    if (hooks.pairWrite)
        return hooks.pairWrite(write, deletion);
    if (auto* persistence = engine.getPersistence())
        return persistence->writeMappingChange(write, deletion);
    return {}; // no map files: nothing can begin, nothing is changed
}

void MappingEditor::storePendingAction(const MidiAction& action)
{
    auto& state = engine.getState();
    // A pending action and a pending parameter exclude each other. Slot -2 and the cleared target
    // are set together with the action under one lock, so a reader holding it does not meet a
    // mixture.
    const juce::ScopedLock sl(state.mapDataLock);
    learn.pending.clear();
    state.pendingLearnTargetSlot.store(-2);
    state.pendingLearnAction = action;
}

// Stores the row as what the next learned control will be bound to, and returns true if it was
// stored. This happens whether or not learn mode is active; that affects only the message shown.
bool MappingEditor::selectLearnTarget(const MappingCommand& c)
{
    auto& state = engine.getState();
    const bool armed = state.learnActive.load();
    const auto notArmedText = juce::String("Alvo selecionado. Ative o modo de aprendizado para mapear.");
    // Action rows need no plug-in, so they are stored without any lookup or revalidation.
    if (c.kind >= 7 && c.kind <= 16)
    {
        storePendingAction(commandAction(c));
        if (armed)
            view->showToast("Aperte uma tecla, pad ou pedal para  " + c.label, 2);
        else
            view->showToast(notArmedText, 0);
        return true;
    }
    // Kinds 7 to 16 have returned by now; this leaves 0 to 6 for the parameter path and refuses
    // values such as the default 17.
    if (c.kind < 0 || c.kind > 16)
    {
        view->showToast("Alvo indisponivel", 4);
        return false;
    }
    const auto r = resolveCommandParameter(c);
    if (r.processor == nullptr)
    {
        if (c.kind == 5)
            return false; // no master: nothing happens
        view->showToast(c.kind <= 2 ? juce::String("Este alvo fica disponivel quando o motor correspondente estiver carregado")
                                    : juce::String("Alvo indisponivel"),
                        4);
        return false;
    }
    MidiTargetRef ref;
    if (! buildReference(r, ref))
    {
        view->showToast(utf8("A identidade deste motor ainda não está pronta; tente novamente"), 4);
        return false;
    }
    juce::String error;
    // The row is compared with the live target and the stored route, as for a save, so an outdated
    // row cannot become the learn target.
    if (! revalidateCommandTarget(c, ref, error))
    {
        view->refreshMappingCommands();
        view->showToast(error + "; escolha o alvo novamente", 4);
        return false;
    }
    auto* parameter = r.processor->getParameters()[r.index];
    PendingLearnTarget t;
    t.slot = r.slot;
    // The master carries index -1 here too, in line with the reference built for the maps.
    t.parameterIndex = r.slot == -1 ? -1 : r.index;
    t.insert = r.insert;
    t.displayName = parameter->getName(32);
    t.parameterId = getHostedParameterId(parameter);
    t.nodeId = ref.pluginId;
    t.engineGeneration = state.engineBindingGeneration.load();
    // Unlike saving, selecting does not refuse a parameter with an ambiguous id; the result is
    // recorded in the pending target.
    t.identityUnique = r.slot == -1 || ParameterList::isIndexResolvable(*r.processor, r.index);
    {
        // The target is filled in outside the lock and published in one step. Clearing the pending
        // action here is the counterpart of storePendingAction, which clears the target.
        const juce::ScopedLock sl(state.mapDataLock);
        learn.pending = t;
        state.pendingLearnTargetSlot.store(t.slot);
        state.pendingLearnAction = MidiAction::nothing();
    }
    if (armed)
        view->showToast("Mova agora o controle MIDI para  " + c.label, 2);
    else
        view->showToast(notArmedText, 0);
    return true;
}
