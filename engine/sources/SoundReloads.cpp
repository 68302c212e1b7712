/*
 * Places sounds on channels by name or as first-run defaults, and holds requests back until a
 * timbre list has been installed. A name is first tried as a piano substitution, then looked up in
 * the list; with no list yet it is parked for its channel. installTimbreList stores the list,
 * replays the parked names and then runs the self-test, starter and safe piano loads, in that
 * order. Starter and safe piano requests are flags that are consumed when acted on. Their send and
 * compressor values are written at once and kept for applyPendingStarterSends, which writes them
 * again after the install.
 */
#include "engine/sources/SoundReloads.h"
#include "engine/ChannelCount.h"

#include "engine/AudioSelfTest.h"
#include "engine/sources/LibraryTimbreLoader.h"
#include "library/SoundNames.h"

namespace
{
using tavrel::engine::isValidChannel;

// Case-sensitive substring test, so callers pass lower-case text and lower-case words. A short
// word such as "dx" also matches inside a longer one.
bool nameContainsAny(const juce::String& text, std::initializer_list<const char*> words)
{
    for (auto* w : words)
        if (text.contains(w))
            return true;
    return false;
}
} // namespace

SoundReloads::SoundReloads(SoundReloadsEngine& e)
    : selfTestModeText(juce::SystemStats::getEnvironmentVariable("TAVRELDAW_SELFTEST", {})), engine(e)
{
}

int SoundReloads::scorePianoCandidate(const juce::String& wantedName, const PianoFileCandidate& c)
{
    const auto w = timbreDisplayName(wantedName).toLowerCase().trim();
    const auto f = c.name.toLowerCase();
    // The size tier adds 0 to 48 points, less than the gaps between the name and type bonuses of
    // one group, so it mainly decides between otherwise equal files.
    int score = 12 * juce::jlimit(0, 4, c.size);
    // No wanted name means the default piano: the first row found in the file name decides,
    // otherwise the type code does. A "white grand" of size 3 scores 36 + 1000 = 1036, an unlisted
    // type 5 of that size 636.
    if (w.isEmpty())
    {
        struct Row { const char* text; int bonus; };
        for (auto r : { Row { "white grand", 1000 }, Row { "royal grand", 950 }, Row { "studio grand 2", 910 },
                        Row { "soft grand", 880 }, Row { "velvet grand", 850 }, Row { "silver grand", 820 } })
            if (f.contains(r.text))
                return score + r.bonus;
        return score + (c.type == 5 ? 600 : c.type == 6 ? 400 : 0);
    }
    // Name bonuses add up with the type bonus below. Wanted "studio grand" against "studio grand
    // 2" of type 5 and size 2 gives 24 + 1400 + 1200 + 650 + 180 = 3454.
    if (f == w)
        score += 2000;
    else if (f.contains(w) || w.contains(f))
        score += 1400;
    if (nameContainsAny(w, { "felt", "intimate" }) && f.contains("felt")) score += 1200;
    for (auto* word : { "pearl", "amber", "black upright", "imperial", "studio grand", "mks" })
        if (w.contains(word) && f.contains(word))
            score += 1200;
    if (nameContainsAny(w, { "80s", "mk80" }) && f.contains("mk80")) score += 1200;

    // Only the first matching branch counts, so the order of the tests matters. The type 5 branch
    // at the end is reached only when the wanted name holds none of the instrument words above it.
    if (w.contains("upright"))
        score += c.type == 6 ? 700 : 0;
    else if (nameContainsAny(w, { "wurli", "200a" }))
        score += c.type == 3 ? 800 : 0;
    else if (w.contains("clav"))
        score += c.type == 4 ? 800 : 0;
    else if (w.contains("harpsi"))
        score += c.type == 7 ? 800 : 0;
    else if (nameContainsAny(w, { "cp80", "cp-80", "cp70", "electric grand" }))
        score += c.type == 1 ? 850 : 0;
    else if (nameContainsAny(w, { "dx", "fm", "digi", "chorus" }))
        score += (c.type == 14 || c.type == 15) ? 750 : 0;
    else if (nameContainsAny(w, { "rhodes", "tines", "dyno", "mk i", "mk ii", "mk v" }) || w.startsWith("ep"))
    {
        if (c.type == 2)
        {
            score += 750;
            if (nameContainsAny(f, { "nefertiti", "amped tines" }))
                score += 120;
        }
    }
    else if (c.type == 5)
    {
        score += 650;
        if (f.contains("white grand")) score += 220;
        else if (f.contains("royal grand")) score += 190;
        else if (f.contains("studio grand 2")) score += 180;
    }
    return score;
}

juce::File SoundReloads::findNordPianoFileForName(const juce::String& wantedName, const std::vector<PianoFileCandidate>& candidates)
{
    juce::File best;
    int bestScore = 0;
    bool any = false;
    for (auto& c : candidates)
    {
        const int s = scorePianoCandidate(wantedName, c);
        // The first candidate is taken whatever its score, because there is no minimum: a
        // non-empty list gives a result even when no name matches. The strict comparison keeps the
        // earlier file on a tie.
        if (!any || s > bestScore)
        {
            best = c.file;
            bestScore = s;
            any = true;
        }
    }
    return best;
}

// Returns true only when a piano file was found and its load reported success. On false the
// callers go on to the library list, so a refusal here is not an error.
bool SoundReloads::pianoSubstitution(int channel, const juce::String& name)
{
    if (pianoSubstitutionBlocked || name.startsWith("__") || !isPianoLikeTimbre(name, {}))
        return false;
    if (listPianoFiles == nullptr || loadPianoFile == nullptr)
        return false;
    const auto file = findNordPianoFileForName(name, listPianoFiles());
    return file.existsAsFile() && loadPianoFile(channel, file, false);
}

void SoundReloads::scheduleChannelReload(int channel, const juce::String& name, const juce::String& pack)
{
    if (name.isEmpty() || !isValidChannel(channel))
        return;
    // Cleared before anything is tried, so that a mark seen afterwards belongs to this request and
    // not to an earlier one.
    engine.clearChannelLoadFailure(channel);
    if (pianoSubstitution(channel, name))
        return;
    if (listInstalled)
    {
        loadChannelSoundByName(channel, name, pack);
        return;
    }
    // One slot per channel: parking another name before the list arrives replaces this one.
    parkedName[(size_t) channel] = name;
    parkedPack[(size_t) channel] = pack;
}

void SoundReloads::loadChannelSoundByName(int channel, const juce::String& name, const juce::String& pack)
{
    if (name.isEmpty() || !isValidChannel(channel))
        return;
    if (pianoSubstitution(channel, name))
        return;
    // A saved setup names a sound's library by the location the engine stored with
    // the sound (the entry's path); other callers name its pack. Either matches.
    for (auto& e : list)
        if (e.name == name && (pack.isEmpty() || e.pack == pack || e.path == pack))
        {
            // The first match in list order wins. Defaults are not requested here, whereas the
            // starter sounds pass true.
            engine.startTimbreLoadWorker(channel, e, false);
            return;
        }
    // Nothing of that name: the channel is emptied (its tone record kept), loses its
    // hosted instrument too, and remembers the name for the user. A restored setup's
    // texts stay in force, so that the next save writes the name back as it was read.
    const auto reference = engine.getChannelRestoreReference(channel);
    engine.clearChannel(channel, ClearChannelOptions::keepingRestoreReference());
    if (engine.getChannelProcessor(channel) != nullptr)
        engine.clearChannelInstrumentPlugin(channel);
    // The texts were read before the clearing calls and are put back after them, so the order of
    // these steps must stay.
    engine.keepChannelRestoreReference(channel, reference);
    missingName[(size_t) channel] = name;
    missingPack[(size_t) channel] = pack;
    juce::Logger::writeToLog("BIBLIOTECA: timbre nao encontrado canal=" + juce::String(channel + 1) + " timbre=\"" + name
                             + "\" lib=\"" + pack + "\"");
    engine.markChannelLoadFailure(channel, name);
}

void SoundReloads::applyPendingChannelSounds()
{
    for (int c = 0; c < tavrel::engine::kNumChannels; ++c)
    {
        // The slots are emptied before the load, so a parked name is replayed once and not again
        // when a later list is installed.
        const auto name = std::exchange(parkedName[(size_t) c], {});
        const auto pack = std::exchange(parkedPack[(size_t) c], {});
        if (name.isNotEmpty())
            loadChannelSoundByName(c, name, pack);
    }
}

void SoundReloads::clearParkedSound(int channel)
{
    if (!isValidChannel(channel))
        return;
    parkedName[(size_t) channel].clear();
    parkedPack[(size_t) channel].clear();
}

void SoundReloads::installTimbreList(std::vector<TimbreEntry> newList)
{
    // Scans already under way are outdated first, so their answers cannot replace the list being
    // installed. The list and its flag are set before the loads below, which search the list.
    // Parked names go before the starter sounds, because those stay away when a channel is in use.
    engine.supersedeSoundListScans();
    pianoSubstitutionBlocked = false;
    list = std::move(newList);
    listInstalled = true;
    applyPendingChannelSounds();
    loadSelfTestSounds();
    loadStarterSounds();
    loadSafePiano();
    engine.broadcastChange();
}

juce::File SoundReloads::defaultPianoFile() const
{
    if (listPianoFiles == nullptr)
        return {};
    return findNordPianoFileForName({}, listPianoFiles());
}

void SoundReloads::loadSelfTestSounds()
{
    SelfTestSoundLoads::Hooks hooks;
    hooks.channelHasName = [this](int c) { return engine.getChannelSoundName(c).isNotEmpty(); };
    hooks.defaultPianoFile = [this] { return defaultPianoFile(); };
    // The self-test loads its piano as user initiated, but its timbres without defaults.
    hooks.loadPiano = [this](int c, const juce::File& f) { return loadPianoFile != nullptr && loadPianoFile(c, f, true); };
    hooks.loadTimbre = [this](int c, const TimbreEntry& e) { engine.startTimbreLoadWorker(c, e, false); };
    SelfTestSoundLoads::run(SelfTestSoundLoads::readMode(selfTestModeText), list, hooks);
}

void SoundReloads::requestStarterSounds()
{
    // The flag stays set until a list is installed; with a list already present the sounds start
    // at once.
    starterSounds = true;
    if (listInstalled)
        loadStarterSounds();
}

// A name, a hosted instrument or a bound layer is enough on its own, since a channel can sound
// without having a library timbre.
bool SoundReloads::channelInUse(int channel) const
{
    return engine.getChannelSoundName(channel).isNotEmpty() || engine.getChannelProcessor(channel) != nullptr
           || engine.hasNordLayerBound(channel);
}

// Two passes: the first entry of the category whose name contains the text, else the first of the
// category. The pointer leads into the list and is valid only until another list is installed.
const TimbreEntry* SoundReloads::firstOf(const juce::String& category, const juce::String& nameContains) const
{
    for (auto& e : list)
        if (e.category == category && e.name.containsIgnoreCase(nameContains))
            return &e;
    for (auto& e : list)
        if (e.category == category)
            return &e;
    return nullptr;
}

bool SoundReloads::loadPianoOnFirstChannel()
{
    if (loadPianoFile != nullptr)
        if (const auto f = defaultPianoFile(); f.existsAsFile() && loadPianoFile(0, f, true))
            return true;
    if (const auto* e = firstOf("PIANOS", "Studio Grand"))
    {
        engine.startTimbreLoadWorker(0, *e, true);
        // True means that the load was started, not that it has finished.
        return true;
    }
    return false;
}

// The send (and compressor) now, and again once the channel's sound has been
// installed with its defaults (which reset them).
void SoundReloads::setPendingSend(int channel, float send, float comp)
{
    auto& p = engine.channelParameters(channel);
    if (p.rvb != nullptr)
        *p.rvb = send;
    // A compressor value of 0 means "leave it alone", while a send of 0 is written above like any
    // other.
    if (comp > 0.0f && p.comp != nullptr)
        *p.comp = comp;
    pendingSend[(size_t) channel] = send;
    pendingComp[(size_t) channel] = comp;
    // With a send of 0 nothing is written again after the install, not even a compressor value.
    hasPendingSend[(size_t) channel] = send > 0.0f;
}

void SoundReloads::loadStarterSounds()
{
    if (!starterSounds)
        return;
    // Consumed before the channels are checked: if one is in use, the request is dropped and a
    // later list does not bring it back.
    starterSounds = false;
    for (int c = 0; c < tavrel::engine::kNumChannels; ++c)
        if (channelInUse(c))
            return;

    auto start = [this](int channel, const TimbreEntry* e) {
        if (e == nullptr)
            return false;
        engine.startTimbreLoadWorker(channel, *e, true);
        return true;
    };
    const bool piano = loadPianoOnFirstChannel();
    const bool pad = start(1, firstOf("PADS", "Airy"));
    const bool strings = start(2, firstOf("STRINGS", "String"));

    auto& g = engine.globalParameters();
    if (g.rvbpreset != nullptr) *g.rvbpreset = 1;
    if (g.rvbreturn != nullptr) *g.rvbreturn = 0.72f;
    // A slot that found no sound gets send 0, so only channels with a starter sound feed the
    // reverb and have values pending.
    setPendingSend(0, piano ? 0.2f : 0.0f, 0.0f);
    setPendingSend(1, pad ? 0.45f : 0.0f, pad ? 0.12f : 0.0f);
    setPendingSend(2, strings ? 0.28f : 0.0f, 0.0f);
}

void SoundReloads::requestSafePiano()
{
    safePiano = true;
    if (listInstalled)
        loadSafePiano();
}

void SoundReloads::loadSafePiano()
{
    if (!safePiano)
        return;
    // Runs after the starter sounds when a list is installed, so with both requested these reverb
    // values are the ones that remain.
    safePiano = false;
    if (!loadPianoOnFirstChannel())
        return; // nothing installed to play: the engine keeps its defaults
    auto& g = engine.globalParameters();
    if (g.rvbpreset != nullptr)
        *g.rvbpreset = 0; // "Bloom"
    if (g.rvbreturn != nullptr)
        *g.rvbreturn = 0.42f;
    setPendingSend(0, 0.06f, 0.0f);
}

void SoundReloads::applyPendingStarterSends(int channel)
{
    if (!isValidChannel(channel) || !hasPendingSend[(size_t) channel])
        return;
    // One-shot: a sound installed on this channel later keeps the sends that its own install gave
    // it.
    hasPendingSend[(size_t) channel] = false;
    auto& p = engine.channelParameters(channel);
    if (p.rvb != nullptr) *p.rvb = pendingSend[(size_t) channel];
    if (pendingComp[(size_t) channel] > 0.0f && p.comp != nullptr) *p.comp = pendingComp[(size_t) channel];
}

// An invalid channel reads as an empty string here and in the getters below, the same as a channel
// with nothing recorded.
juce::String SoundReloads::getParkedName(int channel) const { return isValidChannel(channel) ? parkedName[(size_t) channel] : juce::String(); }
juce::String SoundReloads::getParkedPack(int channel) const { return isValidChannel(channel) ? parkedPack[(size_t) channel] : juce::String(); }
juce::String SoundReloads::getMissingName(int channel) const { return isValidChannel(channel) ? missingName[(size_t) channel] : juce::String(); }
juce::String SoundReloads::getMissingPack(int channel) const { return isValidChannel(channel) ? missingPack[(size_t) channel] : juce::String(); }
