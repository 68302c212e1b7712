#include "library/ui/NordPickerSource.h"

#include "engine/TimbresProcessor.h"
#include "library/LibraryFolders.h"
#include "library/SoundCategories.h"
#include "library/SoundNames.h"

namespace
{
juce::String nordPickerKindWord(const NordSoundListEntry& s)
{
    if (s.section == 1)
        return "Camada de piano";
    if (s.section == 2)
        return "Camada de sintetizador";
    if (s.kind == 1)
        return "Piano";
    if (s.kind >= 2 && s.kind <= 4)
        return "Amostras";
    return "Programa";
}

juce::String nordPickerCategory(const NordSoundListEntry& s)
{
    const auto fromName = categoryFromKeywords(s.name);
    if (s.kind == 1 || s.section == 1)
        return fromName == "EP & TECLAS" ? fromName : juce::String("PIANOS");
    if ((s.kind >= 2 && s.kind <= 4) || s.section == 2)
        return fromName.isNotEmpty() && fromName != "PIANOS" ? fromName : juce::String("PADS");
    return fromName.isNotEmpty() ? fromName : juce::String("OUTROS");
}
} // namespace

NordPickerSource::NordPickerSource() = default;

NordPickerSource::~NordPickerSource()
{
    *alive = false;
}

void NordPickerSource::setSounds(std::vector<NordSoundListEntry> sounds)
{
    list = std::make_shared<const std::vector<NordSoundListEntry>>(std::move(sounds));
}

void NordPickerSource::refresh(juce::ThreadPool& pool, std::function<void()> changed)
{
    const int wanted = ++*generation;
    auto token = alive;
    auto current = generation;
    auto* self = this;
    pool.addJob([token, current, wanted, self, changed = std::move(changed)]() mutable {
        auto sounds = NordSoundList::scan(nordSearchFolders(), 3, 9900, 4000);
        juce::MessageManager::callAsync(
            [token, current, wanted, self, sounds = std::move(sounds), changed = std::move(changed)]() mutable {
                // Only the newest scan of a living source is taken.
                if (!*token || *current != wanted)
                    return;
                self->setSounds(std::move(sounds));
                if (changed)
                    changed();
            });
    });
}

TimbrePickerEntry NordPickerSource::entryFor(const NordSoundListEntry& s, int id)
{
    TimbrePickerEntry e;
    e.id = id;
    e.name = s.name;
    e.source = "NORD STAGE / LIBRARY";
    e.kind = juce::jmax(1, timbreArtworkKind(s.name));
    e.categoryKey = nordPickerCategory(s);
    e.subtitle = "Nord Stage 4" + juce::String::fromUTF8(" \xc2\xb7 ") + nordPickerKindWord(s)
                 + juce::String::fromUTF8(" \xc2\xb7 ") + s.container;
    e.key = "NORD|" + s.file.getFullPathName() + "|" + s.subpath;
    e.artworkKey = s.name;
    return e;
}

std::vector<TimbrePickerEntry> NordPickerSource::entries() const
{
    std::vector<TimbrePickerEntry> out;
    const auto& l = *list;
    for (size_t n = 0; n < l.size() && baseId + (int) n <= lastId; ++n)
        out.push_back(entryFor(l[n], baseId + (int) n));
    return out;
}

const NordSoundListEntry* NordPickerSource::soundFor(int id) const
{
    const auto& l = *list;
    const int n = id - baseId;
    return owns(id) && n < (int) l.size() ? &l[(size_t) n] : nullptr;
}

int NordPickerSource::currentIdFor(const TimbresProcessor& engine, int channel) const
{
    const auto path = engine.getChannelSoundPath(channel);
    if (path.isEmpty())
        return 0;
    const auto subpath = engine.getChannelNordSubpath(channel).replaceCharacter('\\', '/');
    const auto& l = *list;
    for (size_t n = 0; n < l.size(); ++n)
        if (l[n].file.getFullPathName() == path && l[n].subpath.replaceCharacter('\\', '/') == subpath)
            return baseId + (int) n;
    return 0;
}

bool NordPickerSource::load(TimbresProcessor& engine, int channel, int id) const
{
    const auto* s = soundFor(id);
    if (s == nullptr)
        return false;
    juce::String why;
    if (engine.loadSoundFileIntoChannel(channel, s->file, s->subpath, true, &why))
    {
        juce::Logger::writeToLog("NORD: canal " + juce::String(channel + 1) + " carregou "
                                 + engine.getChannelSoundName(channel));
        return true;
    }
    juce::Logger::writeToLog("NORD: " + s->file.getFileName() + (s->subpath.isNotEmpty() ? " (" + s->subpath + ")" : "")
                             + juce::String::fromUTF8(" n\xc3\xa3o carregou: ") + why);
    engine.markChannelLoadFailure(channel, s->name + ": " + why);
    engine.sendChangeMessage();
    return false;
}

bool NordPickerSource::preview(TimbresProcessor& engine, int id) const
{
    const auto* s = soundFor(id);
    if (s == nullptr)
        return false;
    engine.postSharedStateJob(s->file, s->subpath);
    return true;
}
