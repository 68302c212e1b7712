/*
 * Keeps the open MIDI inputs equal to the set the player can use, by comparing each new device
 * list with the lists stored by the last scan. The full scan works on one snapshot of the list: it
 * tells the maps, decides whether the DAW ports are filtered, closes what is no longer wanted,
 * opens the rest and only then stores its own result. The periodic tick decides from a cached list
 * whether a scan is due, at once for a changed list and with growing pauses for a retry. Both
 * share the port name test and the filter mode, so they agree on which ports stay closed. Work
 * outside the devices goes through hooks, each of which may be unset.
 */
#include "midi/MidiInputReindex.h"

#include <atomic>

namespace
{
// Counted for the process, not per owner: a window built again must not start
// the give-up count over while the same inputs keep failing.
std::atomic<int> midiRekeyFailureCount { 0 };

constexpr std::uint32_t ruleSpacingMs = 2000;
constexpr std::uint32_t minRetryMs = 2000;
constexpr std::uint32_t maxRetryMs = 64000;
constexpr int rekeyGiveUpAfter = 8;
} // namespace

MidiInputReindex::MidiInputReindex(MidiInputDevices& d, Hooks h) : devices(d), hooks(std::move(h)) {}

int MidiInputReindex::rekeyFailureCount()
{
    return midiRekeyFailureCount.load();
}

void MidiInputReindex::resetRekeyFailureCount()
{
    midiRekeyFailureCount.store(0);
}

bool MidiInputReindex::isLaunchkeyDawPortName(const juce::String& name)
{
    if (! name.containsIgnoreCase("Launchkey"))
        return false;
    for (const char* mark : { "MIDIIN2", "MIDIOUT2", "DAW", "Port 2" })
        if (name.containsIgnoreCase(mark))
            return true;
    return false;
}

int MidiInputReindex::dawPortFilterMode(bool enabled, int inputs, int dawPorts)
{
    // The inner jmax keeps the upper limit from falling below the lower one when inputs is
    // negative.
    dawPorts = juce::jlimit(0, juce::jmax(0, inputs), dawPorts);
    if (! enabled || dawPorts == 0)
        return 0;
    // With 3 inputs of which 1 is a DAW port, 2 remain and the filter runs (1). With a single
    // input that is a DAW port nothing would remain, so the result is 256 and the caller leaves
    // the port open.
    return inputs - dawPorts > 0 ? 1 : 256;
}

juce::StringArray MidiInputReindex::identifiersOf(const std::vector<MidiInputDeviceEntry>& inputs)
{
    // The list order is kept, and lists are compared in order: the same devices listed in another
    // order count as a changed list.
    juce::StringArray ids;
    for (const auto& in : inputs)
        ids.add(in.identifier);
    return ids;
}

juce::String MidiInputReindex::identifierForName(const juce::String& name) const
{
    // Entries stay after an input vanishes, so this can return the identifier of an unplugged
    // device. If two inputs share a name, the one scanned last is found.
    const auto it = midiInputIdByName.find(name);
    return it != midiInputIdByName.end() ? it->second : juce::String();
}

void MidiInputReindex::log(const juce::String& line) const
{
    if (hooks.log)
        hooks.log(line);
    else
        juce::Logger::writeToLog(line);
}

void MidiInputReindex::logInput(const MidiInputDeviceEntry& in, const juce::String& status) const
{
    log("MIDI IN: \"" + in.name + "\"  id=" + in.identifier + status);
}

bool MidiInputReindex::rekeyPending(const juce::StringArray& ids) const
{
    // The baseline starts empty, so the first non-empty list seen after the startup snapshot is
    // already pending. Without the snapshot hook nothing ever is.
    return hooks.startupMapSnapshotTaken && hooks.startupMapSnapshotTaken() && ids != midiRekeyBaseline;
}

void MidiInputReindex::reindex()
{
    // 1.-2.
    const auto inputs = devices.availableInputs();
    // Published before the re-key below, so the maps already have the new list when rekeyMaps is
    // called.
    if (hooks.publishInputList)
        hooks.publishInputList(inputs);

    // 3.
    const auto ids = identifiersOf(inputs);
    if (ids != midiInputIdsAtLastScan)
        midiRekeyFailureCount.store(0);

    // 4. A postponed re-key is tried on each scan until it gives up; then only
    // a new identifier list (which resets the count above) tries again.
    if (rekeyPending(ids) && hooks.rekeyMaps)
    {
        // fetch_add returns the count before this failure, hence the + 1: with 7 failures counted,
        // this one makes 8 and gives up. Giving up adopts the baseline although the maps were not
        // re-keyed, which is what stops rekeyPending from asking again.
        if (hooks.rekeyMaps(inputs))
            midiRekeyBaseline = ids;
        else if (midiRekeyFailureCount.fetch_add(1) + 1 >= rekeyGiveUpAfter)
        {
            midiRekeyBaseline = ids;
            log("MIDI MAP: reindex Android desistiu depois de 8 falhas; tenta de novo quando a lista de teclados mudar");
        }
    }

    // 5.
    int dawPorts = 0;
    for (const auto& in : inputs)
        if (isLaunchkeyDawPortName(in.name))
            ++dawPorts;
    const bool enabled = hooks.launchkeyMappingEnabled && hooks.launchkeyMappingEnabled();
    const int mode = dawPortFilterMode(enabled, (int) inputs.size(), dawPorts);
    const bool filterActive = mode == 1;
    log("MIDI: " + juce::String((int) inputs.size()) + " entrada(s)");
    if (mode == 256)
        log(juce::String(juce::CharPointer_UTF8("MIDI: o filtro de porta DAW desligaria TODAS as entradas \xe2\x80\x94 "
                                                "ignorado nesta varredura para o teclado nao ficar mudo")));

    // 6.
    juce::StringArray kept;
    // These are the inputs that should be open, not those that did open. One that fails below
    // still stays in the list, so a failure alone does not look like a changed set in step 12.
    for (const auto& in : inputs)
        if (! filterActive || ! isLaunchkeyDawPortName(in.name))
            kept.add(in.identifier);

    // 7.
    if (hooks.dropHeldEntriesOfVanishedSources)
    {
        // The hook expects source ids, not device identifiers. A filtered DAW port is missing here
        // too and so counts as vanished.
        juce::StringArray sources;
        for (const auto& id : kept)
            sources.add(normaliseMidiSourceId(id));
        hooks.dropHeldEntriesOfVanishedSources(sources);
    }

    // 8. The device calls stay outside the map lock (the hooks take it).
    bool removed = false;
    // enabledMidiInputIds still holds the previous scan's set, so this catches unplugged inputs as
    // well as DAW ports that the filter has only now begun to exclude.
    for (const auto& id : enabledMidiInputIds)
        if (! kept.contains(id))
        {
            devices.disableInput(id);
            log("MIDI IN removida e fechada: id=" + id);
            removed = true;
        }

    // 9.-10.
    std::map<juce::String, int> failures;
    // The failure map is rebuilt from scratch: an input that opened or vanished is not carried
    // over, so each count covers consecutive scans only. Failures in three scans give 1, 2 and 3,
    // with the warning at 2 alone.
    for (const auto& in : inputs)
    {
        juce::String status;
        if (filterActive && isLaunchkeyDawPortName(in.name))
        {
            // Closed even if no earlier scan opened it, since step 8 only covers identifiers in
            // the enabled list.
            devices.disableInput(in.identifier);
            status = "  -> DAW (desligada)";
        }
        else
        {
            devices.enableInput(in.identifier);
            if (devices.isInputEnabled(in.identifier))
                status = "  -> LIGADA";
            else
            {
                status = "  -> NAO ABRIU";
                const auto previous = midiInputOpenFailures.find(in.identifier);
                const int before = previous != midiInputOpenFailures.end() ? previous->second : 0;
                failures[in.identifier] = before + 1;
                // Once, at the second failure in a row: a single failure is
                // often a port still settling after the plug-in.
                if (before == 1 && hooks.showLiveWarning)
                    hooks.showLiveWarning("Teclado \"" + in.name + "\""
                                          + juce::String(juce::CharPointer_UTF8(" n\xc3\xa3o abriu")));
            }
        }
        logInput(in, status);
        if (in.name.isNotEmpty())
            midiInputIdByName[in.name] = in.identifier;
    }
    midiInputOpenFailures = std::move(failures);

    // 11.
    if (hooks.startupMapSnapshotTaken && hooks.startupMapSnapshotTaken() && hooks.applyControllerProfile)
        for (const auto& in : inputs)
            hooks.applyControllerProfile(in);

    // 12.
    const bool keptChanged = kept != enabledMidiInputIds;
    const bool wasEmpty = enabledMidiInputIds.isEmpty();
    // The stored lists change only now, because the steps above compare against the previous scan.
    enabledMidiInputIds = kept;
    midiInputIdsAtLastScan = ids;

    // 13.
    if (removed && ! (wasEmpty && kept.isEmpty()) && hooks.resetMidiTransportKeepingPads)
        hooks.resetMidiTransportKeepingPads();

    // 14.
    if (keptChanged && hooks.publishNoteMapToPad)
        hooks.publishNoteMapToPad();
}

bool MidiInputReindex::tick(std::uint32_t nowMs, const std::vector<MidiInputDeviceEntry>& cachedInputs)
{
    int dawPorts = 0;
    for (const auto& in : cachedInputs)
        dawPorts += isLaunchkeyDawPortName(in.name) ? 1 : 0;
    const bool enabled = hooks.launchkeyMappingEnabled && hooks.launchkeyMappingEnabled();
    // Mode 256 closes nothing here, as in the scan, so a DAW port that is the sole input stays
    // open.
    if (dawPortFilterMode(enabled, (int) cachedInputs.size(), dawPorts) == 1)
        for (const auto& in : cachedInputs)
            if (isLaunchkeyDawPortName(in.name) && devices.isInputEnabled(in.identifier))
                devices.disableInput(in.identifier);

    // Unsigned subtraction survives the counter's wrap: from 0xFFFFFF00 to 0x00000700 is 2048 ms,
    // so the rule runs. ruleEverRan lets the first call through whatever the clock reads.
    if (ruleEverRan && (std::uint32_t) (nowMs - lastRuleMs) < ruleSpacingMs)
        return false;
    ruleEverRan = true;
    lastRuleMs = nowMs;

    const auto ids = identifiersOf(cachedInputs);
    if (ids != midiInputIdsAtLastScan)
    {
        reindex();
        // An interval of 0 lets an input that failed in this scan be retried the next time the
        // rule runs.
        retryIntervalMs = 0;
        lastRetryMs = nowMs;
        return true;
    }
    // An input logged as not open that opened since (a JACK connection the
    // server shows only a moment after it accepted it) is told as open: the
    // log must not leave a keyboard that plays marked as failed.
    for (const auto& in : cachedInputs)
        if (midiInputOpenFailures.count(in.identifier) != 0 && devices.isInputEnabled(in.identifier))
        {
            // Erasing also restarts the count, so a later failure is a first one again and shows
            // no warning.
            midiInputOpenFailures.erase(in.identifier);
            logInput(in, "  -> LIGADA");
        }
    bool closedInput = false;
    // DAW ports are left out whether or not the filter is active, so a closed one never causes a
    // retry.
    for (const auto& in : cachedInputs)
        closedInput = closedInput || (! isLaunchkeyDawPortName(in.name) && ! devices.isInputEnabled(in.identifier));
    if (closedInput || rekeyPending(ids))
    {
        if ((std::uint32_t) (nowMs - lastRetryMs) >= retryIntervalMs)
        {
            reindex();
            lastRetryMs = nowMs;
            // The first retry comes without a pause, as the interval is 0; the limit then lifts it
            // to 2000, and further retries double it to 4000, 8000 and so on up to 64000. A retry
            // does not make tick return true.
            retryIntervalMs = juce::jlimit(minRetryMs, maxRetryMs, retryIntervalMs * 2);
        }
    }
    else
        retryIntervalMs = 0;
    return false;
}
