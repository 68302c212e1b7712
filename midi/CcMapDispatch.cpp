/*
 * Carries learnt MIDI controls to their targets. rebuildCcRouteTable copies the parameter map into
 * the fixed slots of the route table and into a parallel array of shadows; drainCcRouteValues
 * takes pending values out, checks them against shadow and live map, and hands them to
 * applyCcRouteValue, which pins the processor, applies the pickup rule and reports through
 * feedback. Buttons take a separate path through runCcButtonAction and the action map. Both maps
 * are read and edited under mapDataLock, which is let go before plug-in or host calls.
 */
#include "midi/CcMapDispatch.h"
#include "platform/PluginCallTrace.h"
#include "midi/CcRouteTable.h"
#include "midi/MidiActionRunner.h"
#include "midi/MidiMapHost.h"
#include "midi/MidiMapState.h"
#include "midi/ParameterList.h"
#include "platform/OperationCounter.h"

#include <cmath>
#include <cstring>

namespace
{
const char* overflowLogLine = "MIDI MAP: capacidade fixa de 128 rotas excedida; rotas excedentes seguem fail-open";

// Holds the MIDI value-applying mark for one call.
struct ApplyingMark
{
    // Marks must not nest: an inner one would clear the flag on its exit while the outer call is
    // still applying.
    explicit ApplyingMark(std::atomic<bool>& f) : flag(f) { flag.store(true); }
    ~ApplyingMark() { flag.store(false); }
    std::atomic<bool>& flag;
};

// A pinned target processor, released on scope exit.
struct PinnedProcessor
{
    PinnedProcessor(MidiMapHost& h, int s, int i) : host(h), slot(s), insert(i)
    {
        // The call also fills id, which callers compare with the stored plug-in id, so that a slot
        // now holding another plug-in is left alone.
        processor = host.acquireTargetProcessor(slot, insert, id);
    }
    ~PinnedProcessor()
    {
        if (processor != nullptr)
            host.releaseTargetProcessor(slot, insert, processor);
    }
    MidiMapHost& host;
    int slot, insert;
    juce::String id;
    juce::AudioProcessor* processor = nullptr;
};
} // namespace

CcMapDispatch::CcMapDispatch(MidiMapState& s, CcRouteTable& t, MidiActionRunner& r, MidiMapHost& h,
                             juce::CriticalSection& inputLock, OperationCounter* ops)
    : state(s), table(t), runner(r), host(h), midiInputLock(inputLock), operations(ops)
{
}

bool CcMapDispatch::isRouteTableOverflowed() const noexcept
{
    return state.routeTableOverflow.load();
}

void CcMapDispatch::bumpMapGeneration()
{
    // Raising the generation lets the next unforced rebuild run, and a pending value that carries
    // an earlier generation fails the comparison in drainCcRouteValues.
    state.mapGeneration.fetch_add(1);
    host.triggerAsyncUpdate();
}

void CcMapDispatch::rebuildCcRouteTable(bool force)
{
    if (! force && (state.mapMutationInProgress.load() || state.mapGeneration.load() == lastRebuild))
        return;

    // The input lock is taken before mapDataLock and held to the end, while the map lock covers
    // only the copying. Code that needs both must keep this order, or two threads can block each
    // other.
    const juce::ScopedLock inputLock(midiInputLock);
    std::uint64_t g = 0;
    std::size_t n = 0;
    int placed = 0;
    {
        const juce::ScopedLock mapLock(state.mapDataLock);
        table.beginRebuild();
        for (auto& sh : shadows)
            sh = Shadow {};
        // Read before the copy: if the generation rises later, lastRebuild keeps the older number
        // and the next unforced call rebuilds again.
        g = state.mapGeneration.load();
        n = state.ccParameterMap.size();
        for (const auto& [key, target] : state.ccParameterMap)
        {
            if (placed >= CcRouteTable::slotCount)
                break;
            const auto* bytes = key.source.toRawUTF8();
            const auto length = std::strlen(bytes);
            if (! key.isValid() || length > CcRouteTable::maxSourceBytes)
                continue;
            // Shadow and table slot share one index, and a skipped entry uses up none, so the
            // filled slots are 0 to placed - 1 without gaps.
            auto& sh = shadows[(size_t) placed];
            sh.routeId = table.placeRoute(placed, bytes, length, key.channel, key.number, key.isNote);
            sh.key = key;
            sh.target = target;
            sh.valid = true;
            ++placed;
        }
    }
    for (int i = placed; i < CcRouteTable::slotCount; ++i)
        table.clearSlot(i);

    // Overflow means that some entry got no slot, be it for lack of room, an invalid key or too
    // long a source: 10 entries with 9 placed raise the flag too.
    if (n <= (std::size_t) CcRouteTable::slotCount && (std::size_t) placed == n)
    {
        state.routeTableOverflow.store(false);
        overflowLogged = false;
    }
    else
    {
        // exchange returns the former flag, so an overflow that lasts through several rebuilds
        // counts as one episode.
        if (! state.routeTableOverflow.exchange(true))
            table.stats.overflowEpisodes.fetch_add(1);
    }
    table.finishRebuild(g);
    lastRebuild = g;
    if (state.routeTableOverflow.load() && ! overflowLogged)
    {
        overflowLogged = true;
        host.log(overflowLogLine);
    }
}

void CcMapDispatch::drainCcRouteValues()
{
    OperationToken token(operations);
    const bool shuttingDown = operations != nullptr && ! token.ok();

    int applied = 0;
    bool again = false;
    // Only applied values count towards the 32; stale, unmatched and shutdown values are taken out
    // without using up the budget. The limit bounds the time of one call, and what is left is
    // picked up by the async update requested at the end.
    while (applied < 32)
    {
        CcRouteTable::Pending p;
        const int r = table.takeOldest(p);
        if (r == CcRouteTable::busy)
        {
            again = true;
            break;
        }
        if (r == CcRouteTable::nothingPending)
            break;
        if (table.isStale(p))
        {
            table.stats.staleValues.fetch_add(1);
            continue;
        }
        if (shuttingDown)
            continue; // during shutdown values are dropped

        MidiTargetRef target;
        MidiRouteKey key;
        bool ok = false;
        {
            // The value passes only if the slot still holds the same route, the generation has not
            // moved and the live map still ties the same key to the same target. Target and key
            // are copied out so that the lock is not held while a plug-in runs.
            const juce::ScopedLock sl(state.mapDataLock);
            if (p.slot >= 0 && p.slot < 128)
            {
                const auto& sh = shadows[(size_t) p.slot];
                if (sh.valid && sh.routeId == p.routeId && p.generation == state.mapGeneration.load())
                {
                    auto it = state.ccParameterMap.find(sh.key);
                    if (it != state.ccParameterMap.end() && it->first.sameKey(sh.key)
                        && it->first.sourceName == sh.key.sourceName && it->second.equals(sh.target))
                    {
                        target = sh.target;
                        key = sh.key;
                        ok = true;
                    }
                }
            }
        }
        if (ok && ! state.mapMutationInProgress.load())
        {
            applyCcRouteValue(target, (float) p.value / 127.0f, key, p.presses);
            ++applied;
        }
    }
    if (again || table.anyPendingOrBusy())
        host.triggerAsyncUpdate();
}

// Keeps a control without effect until it meets the parameter, so the value does not jump. With
// the parameter at 0.50, a first value of 0.30 is only remembered; a following 0.70 has passed
// 0.50 and picks up. Coming within 0.02 is enough as well, even on the first value. Once picked
// up, a key passes at once.
bool CcMapDispatch::checkPickup(const MidiRouteKey& key, float v, float c)
{
    auto& st = pickups[key];
    if (st.pickedUp)
        return true;
    const bool crossed = st.hasLast && ((c >= st.last && v >= c) || (st.last >= c && c >= v));
    st.last = v;
    st.hasLast = true;
    if (std::abs(v - c) <= 0.02f || crossed)
    {
        st.pickedUp = true;
        return true;
    }
    return false;
}

CcMapDispatch::Outcome CcMapDispatch::applyParameterRule(juce::AudioProcessorParameter& p, float v,
                                                         const MidiRouteKey& key, std::uint32_t presses,
                                                         bool validKey)
{
    const float c = p.getValue();
    const bool isSwitch = p.isDiscrete() || p.getNumSteps() < 3;
    // For a note on a two-state parameter the received value is replaced by a toggle, and only the
    // parity of presses matters: from 1.0, two presses give 1.0 and three give 0.0. v is a copy,
    // so the caller's feedback still shows the received value.
    if (key.isNote && p.getNumSteps() < 3)
        v = ((c >= 0.5f) != ((presses & 1u) != 0)) ? 1.0f : 0.0f;
    // The order matters: for a switch or an invalid key checkPickup is not called, so no pickup
    // entry is created for it.
    if (! validKey || isSwitch || checkPickup(key, v, c))
    {
        // The parameter may be a hosted plug-in's, which runs its own code here.
        const tavrelplatform::PluginCallScope call(nullptr, tavrelplatform::PluginCall::parameterChange);
        p.setValueNotifyingHost(v);
        return Outcome::applied;
    }
    return Outcome::pickup;
}

void CcMapDispatch::applyCcRouteValue(const MidiTargetRef& target, float v, const MidiRouteKey& key,
                                      std::uint32_t presses)
{
    OperationToken token(operations);
    if (operations != nullptr && ! token.ok())
        return;
    Outcome outcome = Outcome::absent;
    juce::String display;
    {
        ApplyingMark mark(state.ccApplying);
        // The deadline outlives the mark: ccApplying falls when this block ends, while the time
        // stored here lies 600 ms ahead.
        state.touchesIgnoredUntilMs.store(host.nowMs() + 600);
        // Taken before the value is applied, and with its own pin that is released again before
        // the branches below take theirs.
        display = describeLearnTarget(target);
        const bool validKey = key.isValid();

        if (target.slot == -1)
        {
            PinnedProcessor pin(host, -1, -1);
            float current = 0.0f;
            // The id is checked before the level is read, and a failure of either leaves the
            // outcome at absent.
            if (pin.processor != nullptr && pin.id.isNotEmpty() && pin.id == target.pluginId
                && host.getMasterLevelProportion(current))
            {
                if (validKey && ! checkPickup(key, v, current))
                    outcome = Outcome::pickup;
                else
                {
                    host.setMasterLevelProportion(v);
                    outcome = Outcome::applied;
                }
            }
        }
        else if (target.slot == -3 || target.slot == -4)
        {
            PinnedProcessor pin(host, target.slot, -1);
            if (pin.processor != nullptr && pin.id.isNotEmpty() && pin.id == target.pluginId)
            {
                const int index = ParameterList::findParameter(*pin.processor, target.id, target.name);
                auto* param = index >= 0 ? pin.processor->getParameters()[index] : nullptr;
                if (param != nullptr)
                {
                    // Any value received for this parameter ends in the same call, as v is not
                    // looked at. The return still runs the destructors of pin and mark.
                    if (target.slot == -4 && getHostedParameterId(param) == "padEngineEnabled")
                    {
                        host.switchPadSynthEngineOff();
                        return; // no log, no feedback
                    }
                    outcome = applyParameterRule(*param, v, key, presses, validKey);
                    if (outcome == Outcome::applied)
                    {
                        if (target.slot == -3)
                            host.refreshPadPage();
                        else
                            host.refreshPadSynthPage();
                    }
                }
            }
        }
        else if (target.slot >= 0 && target.slot <= 3)
        {
            // Every negative insert is folded into -1 before the lookup. Slot numbers that match
            // none of the branches leave the outcome at absent.
            PinnedProcessor pin(host, target.slot, target.insert < 0 ? -1 : target.insert);
            if (pin.processor != nullptr && pin.id.isNotEmpty() && pin.id == target.pluginId)
            {
                const int index = ParameterList::findParameter(*pin.processor, target.id, target.name);
                if (auto* param = index >= 0 ? pin.processor->getParameters()[index] : nullptr)
                    outcome = applyParameterRule(*param, v, key, presses, validKey);
            }
        }
    }
    // Runs after the block, so the target is no longer pinned and the mark is cleared while
    // logging and panel updates take place.
    if (key.isValid())
        feedback(target, key, v, outcome, display);
}

void CcMapDispatch::feedback(const MidiTargetRef&, const MidiRouteKey& key, float v, Outcome outcome,
                             const juce::String& display)
{
    const char* status = "  ALVO AUSENTE";
    int code = 0;
    switch (outcome)
    {
        case Outcome::applied: status = "  APLICADO"; code = 2; break;
        case Outcome::pickup: status = "  aguardando PICKUP"; code = 1; break;
        case Outcome::ignored: status = "  ignorado"; break;
        case Outcome::absent: break;
    }
    const auto now = host.nowMs();
    // timeMs moves only when a line is logged, so a steadily turned knob still logs at intervals:
    // with values at 0, 500, 1000 and 1500 ms, the first and the last are written. A change of
    // outcome, such as pickup turning into applied, is logged at once.
    const bool repeated = throttle.any && throttle.number == key.number && throttle.channel == key.channel
                          && throttle.source == key.source && throttle.status == code
                          && (std::uint32_t) (now - throttle.timeMs) < 1500;
    const int raw = juce::roundToInt(v * 127.0f);
    if (! repeated)
    {
        host.log("MIDI MAP: CC " + juce::String(key.number) + " canal " + juce::String(key.channel) + " de "
                 + key.source + " -> "
                 + (display.isEmpty() ? juce::String(juce::CharPointer_UTF8("alvo inv\xc3\xa1lido")) : display)
                 + "  valor=" + juce::String(raw) + status);
        throttle = { key.number, key.channel, code, key.source, now, true };
    }
    host.markMidiActivity();

    // Within 800 ms of the last learn event the panel is left as it is.
    if (host.isLearnActive() && (std::uint32_t) (now - state.lastLearnEventMs.load()) >= 800)
    {
        // Worked from the rounded MIDI value: 64 gives 50 percent.
        const int percent = juce::roundToInt((float) raw * 100.0f / 127.0f);
        const auto bullet = juce::String(juce::CharPointer_UTF8("  \xe2\x80\xa2  "));
        if (outcome == Outcome::applied)
        {
            host.setLearnPanelStatus(3, "ATIVO", "CC " + juce::String(key.number) + " controlando " + display,
                                     "Sinal recebido  " + juce::String(percent) + "%");
            if (host.isMappingPanelVisible())
                host.showMappingToast("ATIVO: " + display + bullet + "Ch " + juce::String(key.channel) + bullet
                                          + "CC " + juce::String(key.number) + bullet + juce::String(percent) + "%",
                                      3);
        }
        else if (outcome == Outcome::pickup)
        {
            host.setLearnPanelStatus(3, "PICKUP", "CC " + juce::String(key.number) + " pronto para " + display,
                                     juce::String(juce::CharPointer_UTF8(
                                         "Aproxime o controle da posi\xc3\xa7\xc3\xa3o atual para evitar salto")));
            if (host.isMappingPanelVisible())
                host.showMappingToast("PICKUP: aproxime CC " + juce::String(key.number) + " do valor atual" + bullet
                                          + "Ch " + juce::String(key.channel) + bullet + display,
                                      4);
        }
    }
}

// Builds the display name of a target and adds a suffix when the stored plug-in id no longer
// matches what the slot holds. The master branch looks at the id alone; the others prefer the live
// parameter's name and fall back on the stored one.
juce::String CcMapDispatch::describeLearnTarget(const MidiTargetRef& t)
{
    if (t.slot == -1)
    {
        PinnedProcessor pin(host, -1, -1);
        if (pin.processor != nullptr && pin.id.isNotEmpty() && pin.id == t.pluginId)
            return "Master";
        return "Master  - revalidar mapa antigo";
    }
    if (t.slot == -3 || t.slot == -4)
    {
        const bool isPad = t.slot == -3;
        PinnedProcessor pin(host, t.slot, -1);
        juce::String name = t.name;
        if (pin.processor != nullptr)
        {
            const int index = ParameterList::findParameter(*pin.processor, t.id, t.name);
            if (index >= 0)
                name = pin.processor->getParameters()[index]->getName(isPad ? 32 : 64);
        }
        juce::String text;
        // "Volume" becomes "Pad  Volume", while a name that already begins with "Pad", in either
        // case, stays as it is.
        if (isPad)
            text = name.isEmpty() ? juce::String("Pad") : (name.startsWithIgnoreCase("Pad") ? name : "Pad  " + name);
        else
            text = name.isEmpty() ? juce::String("PAD Engine") : name;
        // Decided apart from the name, so a parameter found in a processor with another id shows
        // its live name together with the suffix.
        if (pin.processor == nullptr || pin.id.isEmpty() || t.pluginId.isEmpty() || pin.id != t.pluginId)
            text += "  - revalidar";
        return text;
    }
    if (t.slot >= 0 && t.slot <= 3)
    {
        PinnedProcessor pin(host, t.slot, t.insert < 0 ? -1 : t.insert);
        if (pin.processor != nullptr && pin.id.isNotEmpty() && pin.id == t.pluginId)
        {
            const int index = ParameterList::findParameter(*pin.processor, t.id, t.name);
            if (index >= 0)
            {
                const auto paramName = pin.processor->getParameters()[index]->getName(128);
                // A parameter inside an insert gets the processor's name in front; a negative
                // insert shows the parameter name alone.
                return t.insert < 0 ? paramName : pin.processor->getName() + "  " + paramName;
            }
        }
        return (t.name.isEmpty() ? juce::String(juce::CharPointer_UTF8("Par\xc3\xa2metro")) : t.name)
               + "  - revalidar / alvo pendente";
    }
    // An unknown slot gives an empty text, which feedback replaces with its own wording in the
    // log.
    return {};
}

// Phases are numbered like CcButtonClassifier::Event: 1 toggles, 2 switches on, 3 switches off.
// Off has a meaning only for pad tones; the other actions ignore it, so a latching button runs
// them once per on and off pair.
void CcMapDispatch::runCcButtonAction(const MidiAction& action, int phase)
{
    if (phase == 0)
        return;
    const int kind = action.kind();
    if (kind == MidiAction::padTone)
    {
        const int t = action.argument();
        if (t < 0 || t > 11 || ! host.hasPad())
            return;
        const int c = host.padCurrentKey();
        // With key 4 sounding, a trigger for 4 gives -1 and one for 7 gives 7. Off for 4 gives -1,
        // but off for 7 keeps 4, so releasing an earlier button does not silence the tone chosen
        // since.
        int d;
        if (phase == 1)
            d = t == c ? -1 : t;
        else if (phase == 2)
            d = t;
        else if (phase == 3)
            d = t == c ? -1 : c;
        else
            return;
        // An unchanged key is not set again, so a repeated on leaves the pad alone.
        if (d != c)
        {
            host.setPadKey(d);
            host.refreshPadPage();
        }
        return;
    }
    if (kind == MidiAction::padStop)
    {
        if (! host.hasPad() || phase == 3)
            return;
        host.stopPad();
        host.refreshPadPage();
        return;
    }
    if (phase == 3)
        return;
    runner.runMidiAction(action);
}

// Returns the mode of the first matching entry. 0 also stands for no entry at all;
// hasPadToneCcButton tells the two apart.
int CcMapDispatch::getPadToneCcMode(int tone)
{
    const juce::ScopedLock sl(state.mapDataLock);
    for (const auto& [key, e] : state.ccActionMap)
        if (e.action.kind() == MidiAction::padTone && e.action.argument() == tone)
            return e.mode;
    return 0;
}

bool CcMapDispatch::hasPadToneCcButton(int tone)
{
    const juce::ScopedLock sl(state.mapDataLock);
    for (const auto& [key, e] : state.ccActionMap)
        if (e.action.kind() == MidiAction::padTone && e.action.argument() == tone)
            return true;
    return false;
}

bool CcMapDispatch::setPadToneCcMode(int tone, int mode)
{
    bool changed = false;
    {
        const juce::ScopedLock sl(state.mapDataLock);
        for (auto& [key, e] : state.ccActionMap)
            if (e.action.kind() == MidiAction::padTone && e.action.argument() == tone && e.mode != mode)
            {
                e.mode = mode;
                // A fresh classifier forgets the old level. With lastOn kept, a first latching
                // message at that same level would count as no change and give no event.
                e.classifier = CcButtonClassifier {};
                changed = true;
            }
    }
    // The lock is already released here, so saving the map does not hold it.
    if (changed)
    {
        state.bumpCcMap();
        host.triggerAsyncUpdate();
        host.saveCcMap();
    }
    refreshPadKeyMapMarks();
    return changed;
}

bool CcMapDispatch::setPadToneCcLatch(int tone, bool latched)
{
    if (tone < 0 || tone > 11)
        return false;
    // 1 and 0 are the values classify takes for latching. The range check above comes first, since
    // the tone is also used for its name in the log, which is written even when no entry changed.
    const bool changed = setPadToneCcMode(tone, latched ? 1 : 0);
    host.log("MIDI MAP: botao de CC do tom " + MidiActionRunner::toneName(tone)
             + (latched ? " passou a seguir o nivel (pad com trava)" : " voltou a alternar no aperto"));
    return changed;
}

void CcMapDispatch::refreshPadKeyMapMarks()
{
    bool mapped[12] {};
    bool latched[12] {};
    {
        const juce::ScopedLock sl(state.mapDataLock);
        for (const auto& [key, e] : state.ccActionMap)
        {
            const int t = e.action.argument();
            if (e.action.kind() == MidiAction::padTone && t >= 0 && t <= 11)
            {
                mapped[t] = true;
                // One latched entry is enough: modes 1 and 0 on the same tone mark it latched, in
                // whichever order they come.
                latched[t] = latched[t] || e.mode == 1;
            }
        }
    }
    host.setPadToneCcMarks(mapped, latched);
}

// Drops entries whose action kind is 0 and clears the pressed state of the rest, even when nothing
// is removed; the result tells only about removals.
bool CcMapDispatch::pruneCcActionMap()
{
    bool removed = false;
    {
        const juce::ScopedLock sl(state.mapDataLock);
        for (auto it = state.ccActionMap.begin(); it != state.ccActionMap.end();)
        {
            if (it->second.action.kind() == 0)
            {
                // erase returns the following entry, so the iterator is advanced only in the other
                // branch.
                it = state.ccActionMap.erase(it);
                removed = true;
            }
            else
            {
                it->second.pressed = false;
                ++it;
            }
        }
        // Done under the same lock as the erasing, so whoever takes the lock next finds the mask
        // already matching the map.
        if (removed)
        {
            state.bumpCcMap();
            state.rebuildCcActionMask();
        }
    }
    if (removed)
        host.triggerAsyncUpdate();
    return removed;
}
