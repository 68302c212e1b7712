/*
 * Builds the list of everything that can be controlled over MIDI, each row joined with the route
 * stored for it, if there is one. A Builder first adds the fixed rows for parameters and actions
 * and looks up their mappings, remembering each parameter route it has shown. A second pass turns
 * the remaining stored parameter routes into rows of their own, sorted by whether their plugin and
 * parameter can still be found, so it has to run after the first. The mapping tables are shared
 * state and are read under mapDataLock, while processors are reached through the resolver for each
 * slot.
 */
#include "main/MappingCatalogue.h"

#include "engine/ChannelCount.h"
#include "engine/TimbresProcessor.h"
#include "midi/LearnTargetResolver.h"
#include "midi/MidiMapState.h"
#include "midi/ParameterList.h"

#include <iterator>
#include <map>

// Both candidates are trimmed before use, so a name of spaces counts as empty: "  " and "Nord "
// give "Nord". The result is empty when both are.
juce::String firstNonEmpty(const juce::String& first, const juce::String& second)
{
    const auto a = first.trim();
    return a.isNotEmpty() ? a : second.trim();
}

namespace
{
using tavrel::engine::kInsertsPerChannel;
using tavrel::engine::kMasterInsertSlots;
using tavrel::engine::kNumChannels;
using tavrel::engine::kNumInsertSlots;

juce::String u8(const char* text)
{
    return juce::String::fromUTF8(text);
}

// Collects one catalogue and is then discarded. The methods that add rows write to out, and
// bindParameter also fills shownRoutes, which extraRows later reads.
struct Builder
{
    // Held by reference, so the sources must outlive the Builder.
    const MappingCatalogue::Sources& in;
    MappingCatalogue out;
    // Routes a row shows; the extra rows skip them.
    std::vector<std::pair<MidiRouteKey, MidiTargetRef>> shownRoutes;
    // Lets the many engine rows find their parameter without a scan each time. emplace keeps the
    // first entry, so the lowest index wins when two parameters share an id.
    std::map<juce::String, int> engineIndexById;

    explicit Builder(const MappingCatalogue::Sources& s) : in(s)
    {
        if (in.engine != nullptr)
        {
            const auto& params = in.engine->getParameters();
            for (int i = 0; i < params.size(); ++i)
                engineIndexById.emplace(getHostedParameterId(params[i]), i);
        }
    }

    // Returns the processor at a slot and writes its plugin id to id. The id is cleared first, so
    // without a resolver the caller gets null and an empty id instead of a leftover from an
    // earlier call.
    juce::AudioProcessor* owner(int slot, int insert, juce::String& id) const
    {
        id.clear();
        return in.resolver != nullptr ? in.resolver->resolveLearnTarget(slot, insert, id) : nullptr;
    }

    // The formatting callback is optional; without it the name is only trimmed.
    juce::String pretty(const juce::String& name) const
    {
        return in.prettyDeviceName ? in.prettyDeviceName(name) : name.trim();
    }

    // Device column of a mapping: its source name or the known input's name,
    // shown short; else what follows "midi:" in the source id.
    juce::String deviceText(const juce::String& sourceId, const juce::String& sourceName) const
    {
        const auto known =
            in.maps != nullptr ? MappingCatalogue::midiInputNameForSource(*in.maps, sourceId) : juce::String();
        const auto shown = pretty(firstNonEmpty(sourceName, known));
        if (shown.isNotEmpty())
            return shown;
        return sourceId.contains("midi:") ? sourceId.fromFirstOccurrenceOf("midi:", false, false) : juce::String();
    }

    // Copies a stored route into the row's display fields and binds the row to it. Used for fixed
    // rows and for extra rows, so both show a parameter route in the same way.
    void showRoute(MappingCommand& row, const MidiRouteKey& key, const MidiTargetRef& target)
    {
        row.mapped = true;
        row.typeText = key.isNote ? "Nota" : "CC";
        row.midiChannel = key.channel;
        row.number = key.number;
        row.deviceText = deviceText(key.source, key.sourceName);
        row.controlText = (key.isNote ? "Nota " : "CC ") + juce::String(key.number);
        row.bind(key, target);
    }

    // A parameter row: its identity in the owner chosen by the row's slot,
    // then the first stored route on it.
    void bindParameter(MappingCommand& row, juce::AudioProcessorParameter* parameter)
    {
        if (parameter == nullptr)
            return;
        // Only these slots are passed to the resolver. Any other value leaves id empty, and the
        // row then ends up without a route further down.
        juce::String id;
        auto* processor = (row.slot == -1 || row.slot == -3 || row.slot == -4 || (row.slot >= 0 && row.slot < 4))
                              ? owner(row.slot, -1, id)
                              : nullptr;
        row.parameterId = getHostedParameterId(parameter);
        row.parameterName = parameter->getName(32);
        row.parameterIndex = processor != nullptr ? processor->getParameters().indexOf(parameter) : -1;
        row.insert = -1;
        row.pluginId = id;
        // The master row gets a fixed name and id in place of those of its first parameter, and no
        // index, because it stands for the slot as a whole.
        if (row.slot == -1)
        {
            row.parameterIndex = -1;
            row.parameterName = "Master";
            row.parameterId = "master";
        }
        // A route is matched by plugin id, so a row whose owner has none can't be matched and
        // stays unmapped.
        if (row.pluginId.isEmpty() || in.maps == nullptr)
            return;
        // Stays held while showRoute looks up the device name, which takes the same lock again.
        // That works because a JUCE CriticalSection can be entered repeatedly by one thread.
        const juce::ScopedLock sl(in.maps->mapDataLock);
        for (const auto& [key, target] : in.maps->ccParameterMap)
        {
            // Routes stored without a plugin id are passed over here, even when slot and parameter
            // would fit; extraRows lists them for revalidation. Routes to an insert are also left
            // to it.
            if (target.pluginId.isEmpty() || target.pluginId != row.pluginId || target.slot != row.slot
                || target.insert != -1)
                continue;
            // For the master, slot and plugin id are enough; the stored parameter isn't compared.
            bool match = row.slot == -1;
            if (!match)
            {
                // The id decides whenever both sides have one. With ids "vol0" and "vol1" there is
                // no match even if the names are equal; names count only when an id is missing.
                if (target.id.isNotEmpty() && row.parameterId.isNotEmpty())
                    match = target.id == row.parameterId;
                else if (target.name.isNotEmpty() && row.parameterName.isNotEmpty())
                    match = target.name == row.parameterName;
            }
            if (match)
            {
                showRoute(row, key, target);
                // Only the first route in map order is shown in this row and noted. Further routes
                // to the same parameter aren't noted, so extraRows gives them rows of their own.
                shownRoutes.emplace_back(key, target);
                return;
            }
        }
    }

    // The argument is compared only for the listed kinds. A stored action of kind 3 with argument
    // 2 doesn't match a row for argument 3, while kind 4 matches whatever its argument is.
    static bool sameAction(const MidiAction& a, int kind, int argument)
    {
        if (a.kind() != kind)
            return false;
        return (kind == 1 || kind == 3 || kind == 7 || kind == 11 || kind == 12) ? a.argument() == argument : true;
    }

    // Searches notes before controllers and shows the first hit. Nothing goes to shownRoutes,
    // since extraRows reads only the parameter map and can't repeat an action.
    void bindAction(MappingCommand& row, int actionKind, int actionArgument)
    {
        if (in.maps == nullptr)
            return;
        const auto fill = [&](const MidiRouteKey& key, bool fromNotes, int ccMode) {
            if (row.mapped)
            {
                // A later hit doesn't replace the route already shown; it only marks that the
                // action has more than one.
                row.duplicate = true;
                return;
            }
            row.mapped = true;
            row.typeText = fromNotes ? "Nota" : "CC";
            row.midiChannel = key.channel;
            row.number = key.number;
            // A note gives mode 1. A controller gives mode 4 when its stored mode is 1, and mode 3
            // for any other value.
            row.mode = fromNotes ? 1 : (ccMode == 1 ? 4 : 3);
            row.deviceText = deviceText(key.source, key.sourceName);
            row.controlText = (fromNotes ? "Nota " : "CC ") + juce::String(key.number);
        };
        const juce::ScopedLock sl(in.maps->mapDataLock);
        for (const auto& [key, action] : in.maps->noteMap)
            if (sameAction(action, actionKind, actionArgument))
                fill(key, true, 0);
        for (const auto& [key, entry] : in.maps->ccActionMap)
            if (sameAction(entry.action, actionKind, actionArgument))
                fill(key, false, entry.mode);
    }

    juce::AudioProcessorParameter* engineParameter(const juce::String& id) const
    {
        const auto it = engineIndexById.find(id);
        // The index map is filled only when there is an engine, so a found entry also proves that
        // in.engine isn't null.
        return it != engineIndexById.end() ? in.engine->getParameters()[it->second] : nullptr;
    }

    // Finish with the returned reference before adding another row, as the callers here do,
    // because growing the list may move its rows.
    MappingCommand& add(const juce::String& label, const char* category, int kind, int argument)
    {
        auto& row = out.commands.emplace_back();
        row.label = label;
        row.category = u8(category);
        row.kind = kind;
        row.argument = argument;
        return row;
    }

    void addEngineRow(const juce::String& label, const char* category, int kind, int argument, const juce::String& id,
                      int subIndex = -1)
    {
        auto& row = add(label, category, kind, argument);
        // The slot has to be set before bindParameter, which picks the owner by it. With no engine
        // or an unknown id the parameter is null, and the row stays in the list unmapped.
        row.slot = in.engineSlot;
        row.subIndex = subIndex;
        bindParameter(row, in.engine != nullptr ? engineParameter(id) : nullptr);
    }

    // Takes two pairs of numbers: kind and argument describe the row, actionKind and
    // actionArgument the stored MIDI action to look for. They often differ: loading a scene is row
    // kind 10 but action kind 3.
    void addActionRow(const juce::String& label, const char* category, int kind, int argument, int actionKind,
                      int actionArgument)
    {
        auto& row = add(label, category, kind, argument);
        bindAction(row, actionKind, actionArgument);
    }

    juce::AudioProcessorParameter* processorParameter(int slot, const char* id, bool lastWins) const
    {
        juce::String pid;
        auto* p = owner(slot, -1, pid);
        if (p == nullptr)
            return nullptr;
        // With lastWins the search runs on to the last parameter with this id; otherwise the first
        // one is kept.
        juce::AudioProcessorParameter* found = nullptr;
        for (auto* param : p->getParameters())
            if (getHostedParameterId(param) == id && (found == nullptr || lastWins))
                found = param;
        return found;
    }

    // Appends the fixed rows in a set order. Most of them are added whether or not a mapping or an
    // owner exists, so that unmapped controls are listed too.
    void catalogueRows()
    {
        // Channels count from 0 in ids and arguments but from 1 in labels: channel 0 is "Volume
        // Canal 1" with the id "vol0".
        const auto channelLabel = [](const char* name, int ch) { return u8(name) + "  Canal " + juce::String(ch + 1); };
        for (int ch = 0; ch < kNumChannels; ++ch)
            addEngineRow(channelLabel("Volume", ch), "Mixer", 0, ch, "vol" + juce::String(ch));

        const struct
        {
            const char* label;
            int kind;
            const char* id;
        } padRows[] = { { "Volume do Pad Contínuo", 4, "padVolume" }, { "Corte do Pad Contínuo", 3, "padCutoff" } };
        for (const auto& p : padRows)
        {
            auto& row = add(u8(p.label), "Pad / Trigger", p.kind, -1);
            row.slot = -3;
            bindParameter(row, processorParameter(-3, p.id, true));
        }

        for (int ch = 0; ch < kNumChannels; ++ch)
            addEngineRow(channelLabel("Reverb", ch), "Efeitos", 1, ch, "rvb" + juce::String(ch));
        for (int ch = 0; ch < kNumChannels; ++ch)
            addEngineRow(channelLabel("Compressão", ch), "Efeitos", 2, ch, "comp" + juce::String(ch));

        // A line's position in this table becomes the row's subIndex, so inserting or reordering
        // lines changes the number of those after it. "oct" is at position 3, so on channel 2 the
        // row has subIndex 3 and the id "oct2".
        const struct
        {
            const char* name;
            const char* category;
            const char* id;
        } strip[] = {
            { "Liga / desliga", "Mixer", "on" },
            { "Mute", "Mixer", "mute" },
            { "Solo", "Mixer", "solo" },
            { "Oitava", "Instrumentos", "oct" },
            { "Transpose", "Instrumentos", "transp" },
            { "Attack", "Instrumentos", "attack" },
            { "Release", "Instrumentos", "release" },
            { "EQ grave", "Efeitos", "eqLow" },
            { "EQ medio", "Efeitos", "eqMid" },
            { "EQ agudo", "Efeitos", "eqHigh" },
            { "Rotary modo", "Efeitos", "rotMode" },
            { "Rotary intensidade", "Efeitos", "rotAmt" },
            { "Delay", "Efeitos", "dly" },
        };
        for (int ch = 0; ch < kNumChannels; ++ch)
            for (int c = 0; c < (int) std::size(strip); ++c)
                addEngineRow(channelLabel(strip[c].name, ch), strip[c].category, 6, ch, strip[c].id + juce::String(ch),
                             c);

        // Unlike the channel rows, these two are left out entirely when there is no engine.
        if (in.engine != nullptr)
        {
            addEngineRow("Transpose global", "Instrumentos", 6, -1, "gtransp");
            addEngineRow("Retorno de reverb", "Efeitos", 6, -1, "rvbreturn");
        }

        {
            auto& row = add("Volume Master", "Mixer", 5, -1);
            row.slot = -1;
            juce::String id;
            auto* master = owner(-1, -1, id);
            // The first parameter serves only as a non-null handle, since bindParameter puts the
            // master's own name and id in its place. On an empty list, JUCE's array access gives
            // null and the row stays unmapped.
            bindParameter(row, master != nullptr ? master->getParameters()[0] : nullptr);
        }

        {
            juce::String id;
            if (auto* synth = owner(-4, -1, id))
            {
                const auto params = synth->getParameters();
                // Macros are found by the prefix of their id, in any letter case, and the row's
                // argument is the parameter's index in the owner's full list, not a count of
                // macros.
                for (int i = 0; i < params.size(); ++i)
                    if (getHostedParameterId(params[i]).startsWithIgnoreCase("padMacro"))
                    {
                        auto& row = add(params[i]->getName(80), "Macros", 6, i);
                        row.slot = -4;
                        bindParameter(row, params[i]);
                    }
            }
        }

        addActionRow("PANIC", "Transporte", 7, -1, 4, -1);
        addActionRow(u8("Próxima cena"), "Live / Sessão", 8, -1, 5, -1);
        addActionRow("Cena anterior", "Live / Sessão", 9, -1, 6, -1);
        for (int i = 0; i < 10; ++i)
        {
            // A blank scene name falls back to its number counted from 1, so index 2 becomes "Cena
            // 3".
            const auto name = in.sceneNames[(size_t) i].trim();
            addActionRow("Carregar  " + (name.isNotEmpty() ? name : "Cena " + juce::String(i + 1)), "Live / Sessão", 10,
                         i, 3, i);
        }
        addActionRow("Tap tempo", "Transporte", 12, -1, 8, -1);
        addActionRow("Alternar sustain", "Transporte", 13, -1, 9, -1);
        for (int ch = 0; ch < kNumChannels; ++ch)
            addActionRow(channelLabel("Soltar notas", ch), "Mixer", 16, ch, 12, ch);
        // Action kind 12 serves several purposes that only its argument tells apart: a channel
        // number, 100 and 101 here, and 200 plus the slot for inserts. That is why sameAction has
        // to compare it.
        addActionRow("Auto EQ do master", "Mixer", 16, 100, 12, 100);
        addActionRow("Peso do master", "Mixer", 16, 101, 12, 101);

        if (in.engine != nullptr)
            for (int slot = kMasterInsertSlots; slot < kNumInsertSlots; ++slot)
            {
                juce::String name;
                if (auto* plugin = in.engine->getHostedPluginSlots().insertSlots().acquireInsertPlugin(slot))
                {
                    name = plugin->getName();
                    // Each acquired plugin must be given back for the same slot. The name is taken
                    // before that, and the pointer isn't used afterwards.
                    in.engine->getHostedPluginSlots().insertSlots().releaseInsertPlugin(slot, plugin);
                }
                if (name.isEmpty())
                    continue;
                // The toggle's argument names the insert slot as 200 + slot.
                const int id = 200 + slot, k = slot - kMasterInsertSlots;
                // k counts the inserts after the master's. If kInsertsPerChannel were 4, k = 5
                // would give effect 5 % 4 + 1 = 2 on channel 5 / 4 + 1 = 2.
                addActionRow("Liga/desliga  Efeito " + juce::String(k % kInsertsPerChannel + 1) + "  Canal "
                                 + juce::String(k / kInsertsPerChannel + 1) + "  (" + name + ")",
                             "Efeitos", 16, id, 12, id);
            }

        for (const auto& entry : NordPanelLink::panelEntries())
        {
            const int index = entry.controlIndex;
            // The ranges include both ends: index 60 is still "Nord Piano" and 61 is "Nord
            // Programa". An index outside all of them, such as 0 or 135, falls to "Nord Efeitos".
            const char* category = index >= 1 && index <= 7      ? "Nord Geral"
                                   : index >= 8 && index <= 37   ? "Nord Órgão"
                                   : index >= 38 && index <= 60  ? "Nord Piano"
                                   : index >= 61 && index <= 89  ? "Nord Programa"
                                   : index >= 90 && index <= 134 ? "Nord Synth"
                                                                 : "Nord Efeitos";
            const auto label = NordPanelLink::displayNameOf(entry);
            // Mode 0 is a continuous link to a panel parameter and is looked up among the
            // parameter routes; other modes are looked up as actions.
            if (entry.mode == 0)
            {
                auto& row = add(label, category, 6, -1);
                row.slot = in.engineSlot;
                row.subIndex = entry.panelParameterId;
                juce::AudioProcessorParameter* parameter = nullptr;
                if (in.engine != nullptr)
                    for (auto* p : in.engine->getNordPanelParameters())
                        if (p->getPanelParameterId() == entry.panelParameterId)
                        {
                            parameter = p;
                            break;
                        }
                bindParameter(row, parameter);
            }
            else
            {
                // Packs id and mode into one number: id 42 with mode 3 gives 42 + 1000 * 2 = 2042,
                // and mode 1 leaves 42. Modes above 4 count as 4. The packing stays unambiguous
                // only while panel ids are below 1000.
                const int argument = entry.panelParameterId + 1000 * (juce::jlimit(1, 4, entry.mode) - 1);
                addActionRow(label, category, 15, argument, 11, argument);
            }
        }
    }

    // Compares the target as well as the whole key, so the same control with a different target
    // still counts as not shown.
    bool shown(const MidiRouteKey& key, const MidiTargetRef& target) const
    {
        for (const auto& [k, t] : shownRoutes)
            if (k.source == key.source && k.sourceName == key.sourceName && k.channel == key.channel
                && k.number == key.number && k.isNote == key.isNote && t.equals(target))
                return true;
        return false;
    }

    // Gives a row to each stored parameter route that no fixed row shows, so that mappings to
    // inserts, missing plugins or older entries stay visible.
    void extraRows()
    {
        if (in.maps == nullptr)
            return;
        std::vector<std::pair<MidiRouteKey, MidiTargetRef>> routes;
        {
            // The routes are copied under the lock and worked on after it is released, so the
            // resolver and plugin calls below don't run while it is held. A route changed after
            // the copy isn't seen in this pass.
            const juce::ScopedLock sl(in.maps->mapDataLock);
            routes.assign(in.maps->ccParameterMap.begin(), in.maps->ccParameterMap.end());
        }
        for (const auto& [key, target] : routes)
        {
            if (shown(key, target))
                continue;
            juce::String currentId;
            auto* processor = owner(target.slot, target.insert, currentId);
            // Compares the stored plugin id with the one now at that slot: legacy means that the
            // route has no id, unavailable that there is no processor or no current id to compare
            // with.
            enum class Identity
            {
                legacy,
                same,
                changed,
                unavailable
            } state = Identity::unavailable;
            if (processor != nullptr && currentId.isNotEmpty())
                state = target.pluginId.isEmpty()      ? Identity::legacy
                        : target.pluginId == currentId ? Identity::same
                                                       : Identity::changed;
            int index = -1;
            // A master route takes index 0 if there is any parameter at all; other routes are
            // looked up by their stored id and name.
            if (processor != nullptr)
                index = (target.slot == -1 && target.insert < 0)
                            ? (processor->getParameters().isEmpty() ? -1 : 0)
                            : ParameterList::findParameter(*processor, target.id, target.name);
            const bool found = processor != nullptr && index >= 0 && index < processor->getParameters().size();

            MappingCommand row;
            row.kind = 6;
            row.slot = target.slot;
            // When the parameter can't be found, the row keeps the index, id and name stored in
            // the route, so it can still be recognised.
            row.parameterIndex = found ? index : target.param;
            row.insert = target.insert;
            row.parameterId = target.id;
            row.parameterName = target.name;
            if (found)
            {
                auto* parameter = processor->getParameters()[index];
                row.parameterId = getHostedParameterId(parameter);
                row.parameterName = parameter->getName(32);
            }
            // This is the id of what is loaded at the slot now, which for a changed identity
            // differs from the one stored in the target.
            row.pluginId = currentId;
            showRoute(row, key, target);
            // Only a route with the same plugin and a parameter that was found gets a normal label
            // and category; the other cases are named as pending or to be revalidated.
            if (state == Identity::same && found)
            {
                row.label = processor->getName() + "  -  " + row.parameterName;
                row.category = target.insert >= 0                         ? "Plugins / Inserts"
                               : target.pluginId.startsWith("hosted:v2:") ? "Plugins externos"
                                                                          : "Outros controles";
            }
            else if (state == Identity::same)
            {
                row.label = u8("Mapa pendente (parâmetro não encontrado)  - ") + target.name;
                row.category = "Mapas pendentes";
            }
            else if (state == Identity::unavailable)
            {
                row.label = "Mapa pendente (motor indisponivel)  - " + target.name;
                row.category = "Mapas pendentes";
            }
            else
            {
                row.label = (state == Identity::changed ? "Revalidar identidade  - " : "Revalidar mapa antigo  - ")
                            + target.name;
                row.category = "Revalidar mapas";
                // Set only if the parameter was found in what is loaded now. Without a parameter
                // to attach the route to, the row is listed but not flagged.
                row.needsRevalidation = found;
            }
            out.commands.push_back(std::move(row));
        }
    }

    // Takes the first enabled input in list order and ignores further ones. Without the
    // isInputEnabled callback no device counts as enabled.
    void deviceLine()
    {
        for (const auto& d : in.devices)
            if (in.isInputEnabled && in.isInputEnabled(d.identifier))
            {
                out.deviceName = pretty(d.name);
                break;
            }
        // Follows from the name alone, so an enabled input whose displayed name is empty isn't
        // reported as connected.
        out.deviceConnected = out.deviceName.isNotEmpty();
        out.mappingCount = in.maps != nullptr ? juce::jmax(0, in.maps->countMidiMappings()) : 0;
    }
};
} // namespace

juce::String MappingCatalogue::midiInputNameForSource(MidiMapState& maps, const juce::String& sourceId)
{
    if (!sourceId.startsWithIgnoreCase("midi:"))
        return {};
    // Both sides go through the same normalisation, so ids that differ only in what it evens out
    // still match. An id that doesn't begin with "midi:" has already returned an empty name.
    const auto wanted = normaliseMidiSourceId(sourceId);
    const juce::ScopedLock sl(maps.mapDataLock);
    for (const auto& input : maps.midiInputDevices)
        if (normaliseMidiSourceId(input.identifier) == wanted)
            return input.name;
    return {};
}

// extraRows needs the routes that catalogueRows has recorded; called first, it would list mapped
// fixed rows a second time.
MappingCatalogue MappingCatalogue::build(const Sources& sources)
{
    Builder b(sources);
    b.catalogueRows();
    b.extraRows();
    b.deviceLine();
    // out is a member of a local object, which return doesn't move on its own, so std::move avoids
    // copying the whole list.
    return std::move(b.out);
}
