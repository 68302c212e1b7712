/*
 * Gives a keyboard of a known brand its starting CC routes without replacing controls that are
 * already mapped. applyControllerProfile filters the device, adds the routes under the map lock,
 * saves them with the lock released and takes them out again if the save fails. A device is
 * recorded as offered after a successful save or when nothing could be added, so a failed save
 * leaves it open to another try. The rest of the application is reached through optional hooks,
 * each tested before it is called.
 */
#include "midi/ControllerProfiles.h"
#include "midi/MidiInputReindex.h"

bool isMidiControlFree(const std::map<MidiRouteKey, MidiTargetRef>& routes,
                       const std::map<MidiRouteKey, CcActionEntry>& actions, const juce::String& source,
                       const juce::String& deviceName, int channel, int number, bool isNote)
{
    return ! mapHasMidiControl(routes, source, deviceName, channel, number, isNote)
        && ! mapHasMidiControl(actions, source, deviceName, channel, number, isNote);
}

ControllerProfiles::ControllerProfiles(MidiMapState& s, juce::PropertiesFile* file, Hooks h)
    : state(s), settings(file), hooks(std::move(h))
{
}

void ControllerProfiles::log(const juce::String& line) const
{
    if (hooks.log)
        hooks.log(line);
    else
        juce::Logger::writeToLog(line);
}

// The first row with a mark anywhere in the name wins. The name is lowered before the comparison,
// so new marks must be written in lower case.
juce::String ControllerProfiles::brandFor(const juce::String& deviceName)
{
    const auto name = deviceName.toLowerCase();
    struct Row
    {
        std::initializer_list<const char*> marks;
        const char* brand;
    };
    static const Row rows[] = { { { "arturia" }, "Arturia" },
                                { { "m-audio", "m audio" }, "M-Audio" },
                                { { "studiologic", "n-key" }, "Studiologic" },
                                { { "native instruments", "komplete" }, "Native Instruments" } };
    for (const auto& row : rows)
        for (const char* mark : row.marks)
            if (name.contains(mark))
                return row.brand;
    return {};
}

// Names are kept one per line in a single setting; without a settings file the list is empty.
juce::StringArray ControllerProfiles::offeredNames() const
{
    juce::StringArray names;
    if (settings != nullptr)
        names.addLines(settings->getValue("midiProfilesOffered"));
    names.removeEmptyStrings();
    return names;
}

// The source is remembered in memory for this run, the trimmed name in the settings for later
// runs. Without settings only the source is kept.
void ControllerProfiles::recordControllerProfileOffered(const juce::String& source, const juce::String& deviceName)
{
    profileOfferedSources.insert(source);
    auto names = offeredNames();
    const auto name = deviceName.trim();
    if (! names.contains(name, true))
        names.add(name);
    if (settings != nullptr)
    {
        settings->setValue("midiProfilesOffered", names.joinIntoString("\n"));
        settings->saveIfNeeded();
    }
}

void ControllerProfiles::applyControllerProfile(const MidiInputDeviceEntry& input)
{
    // 1.-2.
    if (MidiInputReindex::isLaunchkeyDawPortName(input.name))
        return;
    const auto brand = brandFor(input.name);
    if (brand.isEmpty())
        return;
    // 3.-4.
    const auto source = normaliseMidiSourceId(input.identifier);
    const auto name = input.name.trim();
    // A missing snapshot hook counts as not taken and ends the attempt. Either memory is enough to
    // stop a second offer: the source id, or the name in any case, which also matches when the
    // device returns under another id.
    if (! (hooks.startupMapSnapshotTaken && hooks.startupMapSnapshotTaken())
        || profileOfferedSources.count(source) != 0 || offeredNames().contains(name, true))
        return;
    // 5. Nothing recorded, so the next scan says it again.
    if (hooks.mapsSuspended && hooks.mapsSuspended())
    {
        log("MIDI_PROFILE: perfil automatico suspenso para preservar mapa existente");
        return;
    }

    // 6.
    if (hooks.beginMapMutation)
        hooks.beginMapMutation();
    std::vector<MidiRouteKey> inserted;
    {
        // One lock spans the check and the insertion, so no other holder of it can claim the
        // control in between. The two target hooks also run while it is held.
        const juce::ScopedLock sl(state.mapDataLock);
        const auto keyFor = [&](int number) {
            MidiRouteKey k;
            k.source = source;
            k.channel = 1;
            k.number = number;
            k.isNote = false;
            k.sourceName = input.name;
            return k;
        };
        // Both maps are asked, so a CC button action blocks a route just as a parameter route
        // does.
        const auto free = [&](int number) {
            return isMidiControlFree(state.ccParameterMap, state.ccActionMap, source, input.name, 1, number, false);
        };
        if (free(7) && hooks.hasMasterTarget && hooks.hasMasterTarget())
        {
            MidiTargetRef t;
            t.slot = -1;
            t.param = -1;
            t.insert = -1;
            t.name = "Master";
            t.id = "master";
            t.pluginId = "internal:v1:master";
            // emplace leaves an existing entry alone, and only keys really added are listed, so
            // undoing a failed save can't erase a route that was there before.
            if (state.ccParameterMap.emplace(keyFor(7), t).second)
                inserted.push_back(keyFor(7));
        }
        EngineReverbTarget reverb;
        if (hooks.engineReverbTarget && hooks.engineReverbTarget(reverb) && free(1))
        {
            MidiTargetRef t;
            t.slot = 0;
            t.param = reverb.parameterIndex;
            t.insert = -1;
            t.name = reverb.name.substring(0, 32);
            t.id = reverb.id;
            t.pluginId = reverb.slotPluginId;
            if (state.ccParameterMap.emplace(keyFor(1), t).second)
                inserted.push_back(keyFor(1));
        }
    }

    // 7.-8.
    if (! inserted.empty())
    {
        state.ccActionMapGeneration.fetch_add(1);
        // The CC map is saved with its pair; without a save hook the routes last for the session.
        const bool saved = hooks.saveCcMap ? hooks.saveCcMap() : true;
        if (saved)
        {
            recordControllerProfileOffered(source, input.name);
            state.mapGeneration.fetch_add(1);
            if (hooks.wakeAsyncUpdate)
                hooks.wakeAsyncUpdate();
            log("MIDI_PROFILE: " + brand + " aplicado a " + input.name + " e salvo");
        }
        else
        {
            {
                // The lock was released for the save and must be taken again to change the map.
                const juce::ScopedLock sl(state.mapDataLock);
                for (const auto& k : inserted)
                    state.ccParameterMap.erase(k);
            }
            // The generation rises after the removal too, because the added routes were visible in
            // the map while the save ran.
            state.mapGeneration.fetch_add(1);
            if (hooks.wakeAsyncUpdate)
                hooks.wakeAsyncUpdate();
            log("MIDI_PROFILE: " + brand + " aplicado a " + input.name + " (nao foi possivel salvar)");
        }
        if (hooks.refreshMappingCommands)
            hooks.refreshMappingCommands();
    }
    else
    {
        // This also covers a device whose controls were free but had no target: it is recorded and
        // not offered again, even if a target appears later.
        recordControllerProfileOffered(source, input.name);
        log("MIDI_PROFILE: " + brand + " detectado; mapas existentes preservados");
    }

    // 9.
    if (hooks.endMapMutation)
        hooks.endMapMutation();
}
