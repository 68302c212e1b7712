// The stage-keyboard session, the channels' effect states and the stage organ
// keys in the saved engine state.
#include "engine/detail/ProcessingLock.h"
#include "engine/session/NordSessionState.h"

#include "engine/TimbresProcessor.h"
#include "engine/session/NordFxText.h"
#include "engine/sources/LibraryTimbreLoader.h"
#include "engine/sources/NordLayerKeys.h"
#include "engine/state/EngineStateKeeper.h"
#include "engine/stageorgan/StageOrganWord.h"
#include "engine/state/StateValues.h"
#include "library/FileAnswers.h"
#include "nord/engine/formats/NordBundleArchive.h"
#include "nord/engine/formats/NordFileKind.h"
#include "nord/engine/formats/NordNestedBundleEntry.h"
#include "nord/engine/formats/Stage4Container.h"
#include "nord/memory/NordProgramMemory.h"
#include "platform/OutsidePath.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace sv = tavrel::engine::state;
using tavreldaw::nord::NordFileKind;
using tavreldaw::nord::Stage4Program;

namespace
{
// Loops over channels run to this count, and the legacy organ functions at the end index arrays of
// 14 elements with it, so it must not exceed 14. Channels also become bits of a 32-bit mask.
constexpr int kSessionChannels = tavrel::engine::kNumChannels;
// Stands in as the program's name when its file could not be read and the saved session carries no
// name either.
constexpr const char* kFallbackName = "Nord Stage 4";

bool isSessionChannel(int c) noexcept
{
    // Also false for -1, the mark of an unbound section, so one test skips unbound slots and keeps
    // bad numbers from indexing a channel array or shifting a mask bit.
    return c >= 0 && c < kSessionChannels;
}

// The layer number is zero-based and sits between the two parts: ("pno", 1, "Lvl") gives
// "pno1Lvl". writeSession and readSession both build their keys here, so a change to the pattern
// would orphan the values in states already saved.
juce::String sessionKey(const char* section, int layer, const char* what)
{
    return juce::String(section) + juce::String(layer) + what;
}

// A program file's path as saved: relative when it lies inside the Nord
// folder, so the state follows the folder when the data folder moves.
juce::String savedSessionPath(const juce::String& path)
{
    // A path that is already relative goes out as it is; juce::File expects an absolute path, so
    // this test has to come first.
    if (!tavrel::paths::isFullPath(path))
        return path;
    const juce::File file(path);
    const auto nord = NordProgramMemory::nordFolder();
    // With a Nord folder of /data/Nord, the file /data/Nord/Live/a becomes "Live/a", while a file
    // elsewhere keeps its full path. Forward slashes make the text the same on every platform;
    // readSession turns it back into a file through resolveSavedNordPath.
    return file.isAChildOf(nord) ? file.getRelativePathFrom(nord).replaceCharacter('\\', '/') : path;
}

bool isRegularSessionFile(const juce::File& file)
{
    // The overload taking an error_code answers false on a file system error instead of throwing.
    // A folder is not a regular file and answers false too.
    std::error_code error;
    return std::filesystem::is_regular_file(file.getFullPathName().toStdString(), error);
}

// Decimal text of a 64-bit word; a signed text (older writers) reads as its
// two's complement.
std::uint64_t readOrganWord(const juce::XmlElement& e, const char* name, std::uint64_t fallback)
{
    // The fallback covers four cases: no attribute, blank text, text without leading digits, and a
    // number too large for its type. "-1" goes through the signed parser and becomes
    // 18446744073709551615, the word with all 64 bits set.
    if (!e.hasAttribute(name))
        return fallback;
    const auto text = e.getStringAttribute(name).trim().toStdString();
    if (text.empty())
        return fallback;
    char* end = nullptr;
    // The C parsers set errno on overflow but do not clear it on success, so a value left by an
    // earlier call would make a good number look out of range.
    errno = 0;
    const std::uint64_t value = text[0] == '-' ? (std::uint64_t) std::strtoll(text.c_str(), &end, 10)
                                               : (std::uint64_t) std::strtoull(text.c_str(), &end, 10);
    return end == text.c_str() || errno == ERANGE ? fallback : value;
}

// The program of a saved session's file: a bundle's chosen entry (by its
// saved path, else its first program; `subpath` then names that entry) or a
// program file read whole. Not ok when nothing could be read.
Stage4Program readSessionProgram(const juce::File& file, juce::String& subpath)
{
    using namespace tavreldaw::nord;
    if (detectNordFileKind(file) == NordFileKind::Bundle)
    {
        NordBundleArchive bundle;
        if (!bundle.open(file))
            return {};
        // A saved path decides alone: if that entry cannot be read the result is not ok, and no
        // other program of the bundle is tried in its place.
        const auto wanted = subpath.replaceCharacter('\\', '/');
        if (wanted.isNotEmpty())
        {
            // The entry itself, or one inside a bundle the file keeps.
            juce::MemoryBlock data;
            BundleEntry entry;
            if (!readBundleEntryByPath(bundle, wanted, data, entry))
                return {};
            return parseStage4Container(data.getData(), data.getSize(), entry.path);
        }
        // Without a saved path the first program or live program in the bundle's order is taken.
        // If its data cannot be read the search stops there, and the later entries are not tried.
        for (const auto& entry : bundle.entries)
        {
            if (entry.kind != NordFileKind::Program && entry.kind != NordFileKind::LiveProgram)
                continue;
            juce::MemoryBlock data;
            if (!bundle.readEntry(entry.index, data))
                return {};
            // The caller passes the record's baseSubpath by reference, so from here on the session
            // names the entry it really came from and the next save writes that path.
            subpath = entry.path;
            return parseStage4Container(data.getData(), data.getSize(), entry.path);
        }
        return {};
    }
    if (!isRegularSessionFile(file))
        return {};
    return readStage4ProgramFile(file);
}

// The channel values a section load must not change (the player's mix).
struct KeptMix
{
    // Values are in the parameters' normalized 0..1 form, as getValue returns them and
    // setValueNotifyingHost takes them. The two arrays run in parallel, and a null parameter is
    // passed over both when reading and when putting back.
    std::array<float, 4> values {};
    std::array<juce::RangedAudioParameter*, 4> params {};

    // The values are read on construction, so the object has to exist before the section load that
    // may change them.
    explicit KeptMix(const tavrel::engine::ChannelParameters& p) : params { p.vol, p.on, p.mute, p.solo }
    {
        for (size_t i = 0; i < params.size(); ++i)
            if (params[i] != nullptr)
                values[i] = params[i]->getValue();
    }
    void putBack() const
    {
        // A parameter that still holds its old value is left alone, so the host is notified just
        // of real changes.
        for (size_t i = 0; i < params.size(); ++i)
            if (params[i] != nullptr && params[i]->getValue() != values[i])
                params[i]->setValueNotifyingHost(values[i]);
    }
};
} // namespace

//==============================================================================
// NORD_SESSION

// A library sound, plug-in or SoundFont the channel's own keys named is still loading
// (its restore reference stays in force until it arrives): the session does
// not put a section over it.
bool NordSessionState::ownSoundOnItsWay(int c) const
{
    // Text at position 0 or 2 of the reference counts as a sound on its way; text at position 1
    // alone does not. The size is tested before each index because the reference may be shorter,
    // or empty.
    const auto reference = engine.channelSources().getRestoreReference(c);
    return (reference.size() > 0 && reference[0].isNotEmpty()) || (reference.size() > 2 && reference[2].isNotEmpty())
           || engine.soundFontLoads().isLoading(c);
}

// Writes nothing unless the session is active and binds at least one channel, so the absence of
// the element means no session. Besides the origin of the program it saves the values that can be
// edited on the panel; readSession lays them over the file's program, or uses them alone when the
// file is gone.
void NordSessionState::writeSession(juce::XmlElement& root) const
{
    const auto& r = engine.stageSession().record();
    if (!r.active || r.channelMask == 0)
        return;
    const auto& p = r.program;
    auto& s = *root.createNewChildElement("NORD_SESSION");
    s.setAttribute("baseLayer", juce::jlimit(0, kSessionChannels - 1, r.carrierChannel));
    s.setAttribute("primarySubGain", (double) sv::guard(r.carrierGain, 1.0f, 0.0f, 1.5f));
    s.setAttribute("name", p.name);
    s.setAttribute("activeScene", juce::jlimit(0, 1, p.activePanel));
    sv::writeBool(s, "progTranspOn", p.transposeOn != 0);
    s.setAttribute("progTranspSemi", p.transpose);
    s.setAttribute("mstClk", p.tempo);
    s.setAttribute("orgFx", encodeNordFxState(p.organ.fx));
    // fxSnapshot holds six states in section order: 0 for the organ, 1..2 for the piano layers,
    // 3..5 for the synth layers. The organ has one entry because its two layers share one effect
    // state.
    s.setAttribute("orgRawFx", encodeNordFxState(p.fxSnapshot[0]));
    for (int n = 0; n < 2; ++n)
    {
        s.setAttribute(sessionKey("pno", n, "Fx"), encodeNordFxState(p.piano.layers[(size_t) n].fx));
        s.setAttribute(sessionKey("pno", n, "RawFx"), encodeNordFxState(p.fxSnapshot[(size_t) (1 + n)]));
    }
    for (int n = 0; n < 3; ++n)
    {
        s.setAttribute(sessionKey("syn", n, "Fx"), encodeNordFxState(p.synth.layers[(size_t) n].fx));
        s.setAttribute(sessionKey("syn", n, "RawFx"), encodeNordFxState(p.fxSnapshot[(size_t) (3 + n)]));
    }
    if (r.containerPath.isNotEmpty())
        s.setAttribute("containerPath", savedSessionPath(r.containerPath));
    if (r.baseSubpath.isNotEmpty())
        s.setAttribute("baseSubpath", r.baseSubpath);
    sv::writeBool(s, "orgSecS1", p.organ.sectionOnPanelA != 0);
    sv::writeBool(s, "orgSecS2", p.organ.sectionOnPanelB != 0);
    sv::writeBool(s, "pnoSecS1", p.piano.sectionOnPanelA != 0);
    sv::writeBool(s, "pnoSecS2", p.piano.sectionOnPanelB != 0);
    sv::writeBool(s, "synSecS1", p.synth.sectionOnPanelA != 0);
    sv::writeBool(s, "synSecS2", p.synth.sectionOnPanelB != 0);
    for (int n = 0; n < 2; ++n)
    {
        const auto& l = p.organ.layers[(size_t) n];
        // sectionChannel has seven slots: organ at 0..1, piano at 2..3, synth at 4..6. An unbound
        // section is written as -1, which is also what the reader assumes for a missing key.
        s.setAttribute(sessionKey("org", n, "Ch"), r.sectionChannel[(size_t) n]);
        sv::writeBool(s, sessionKey("org", n, "S1"), l.onPanelA != 0);
        sv::writeBool(s, sessionKey("org", n, "S2"), l.onPanelB != 0);
        s.setAttribute(sessionKey("org", n, "Lvl"), l.level);
    }
    for (int n = 0; n < 2; ++n)
    {
        const auto& l = p.piano.layers[(size_t) n];
        s.setAttribute(sessionKey("pno", n, "Ch"), r.sectionChannel[(size_t) (2 + n)]);
        sv::writeBool(s, sessionKey("pno", n, "S1"), l.onPanelA != 0);
        sv::writeBool(s, sessionKey("pno", n, "S2"), l.onPanelB != 0);
        s.setAttribute(sessionKey("pno", n, "Lvl"), l.level);
        // The 32-bit id goes out as a signed integer and is cast back on reading: 0xFFFFFFFE is
        // written as -2 and returns as 4294967294.
        s.setAttribute(sessionKey("pno", n, "Hash"), (int) l.pianoId);
    }
    for (int n = 0; n < 3; ++n)
    {
        const auto& l = p.synth.layers[(size_t) n];
        s.setAttribute(sessionKey("syn", n, "Ch"), r.sectionChannel[(size_t) (4 + n)]);
        sv::writeBool(s, sessionKey("syn", n, "S1"), l.onPanelA != 0);
        sv::writeBool(s, sessionKey("syn", n, "S2"), l.onPanelB != 0);
        s.setAttribute(sessionKey("syn", n, "Lvl"), l.level);
        sv::writeBool(s, sessionKey("syn", n, "Osc"), l.oscIsAnalog != 0);
        s.setAttribute(sessionKey("syn", n, "OscBank"), l.oscKind);
        s.setAttribute(sessionKey("syn", n, "Hash"), (int) l.sampleId);
    }
}

void NordSessionState::clearSession()
{
    // A default record is inactive, has an empty mask and leaves all seven sections unbound, so
    // writeSession then saves no session.
    engine.stageSession().replaceRecord(NordSessionRecord {});
}

// Rebuilds the session in stages whose order matters. The program is read from its file or
// replaced by a blank one, the saved values are laid over it, and the record is installed with its
// channels bound. Then sections are loaded into channels that have no sound, organ channels and
// the session exchange their settings, and the record is installed again with the channels that
// remained. `rackSchema` false marks an older state without effect states per channel.
void NordSessionState::readSession(const juce::XmlElement& s, bool rackSchema)
{
    auto& session = engine.stageSession();
    // The record is built aside; the live session stays as it was until the first replaceRecord
    // below.
    NordSessionRecord r;
    r.active = true;
    r.exclusive = false;
    r.carrierChannel = sv::readIntClamped(s, "baseLayer", 0, 0, kSessionChannels - 1);
    r.carrierGain = sv::readRealGuarded(s, "primarySubGain", 1.0f, 0.0f, 1.5f);
    r.baseSubpath = s.getStringAttribute("baseSubpath");

    auto& p = r.program;
    bool unanswered = false;
    const auto container = s.getStringAttribute("containerPath");
    if (container.isNotEmpty())
    {
        const auto file = resolveSavedNordPath(container);
        // The path is kept even when the file is missing or does not answer, so a session that
        // survives the restore saves its origin again.
        r.containerPath = file.getFullPathName();
        // A file that does not answer leaves the session with its saved values
        // (a channel that named it was told so), as a file that is gone does.
        unanswered = file.existsAsFile() && !fileanswers::answersForRestore(file);
        if (file.existsAsFile() && !unanswered)
            p = readSessionProgram(file, r.baseSubpath);
        if (!p.ok)
            juce::Logger::writeToLog(
                juce::String::fromUTF8("NORD: programa da sess\xc3\xa3o n\xc3\xa3o encontrado ou ileg\xc3\xadvel: ")
                + container);
    }
    // Has to be taken before the branch below sets `ok` on a blank program. Later steps use it to
    // tell a program that came from its file from one made up of saved values.
    const bool parsed = p.ok;
    if (parsed)
    {
        if (s.hasAttribute("name"))
            p.name = s.getStringAttribute("name");
    }
    else
    {
        p = Stage4Program {};
        p.ok = true;
        p.kind = NordFileKind::Program;
        p.name = s.getStringAttribute("name", kFallbackName);
    }

    // The same pattern serves the scene, the transposition and the tempo: the saved value wins,
    // the program's own is the default, and both are held in range. A file tempo of 20 with no
    // saved "mstClk" becomes 30.
    p.activePanel = sv::readIntClamped(s, "activeScene", juce::jlimit(0, 1, p.activePanel), 0, 1);
    p.transposeOn = sv::readBool(s, "progTranspOn", p.transposeOn != 0) ? 1 : 0;
    p.transpose = sv::readIntClamped(s, "progTranspSemi", juce::jlimit(-6, 6, p.transpose), -6, 6);
    p.tempo = sv::readIntClamped(s, "mstClk", juce::jlimit(30, 285, p.tempo), 30, 285);

    bool anyFx = false;
    const auto fx = [&](const juce::String& key, NordLayerFxState& target) {
        // The decode stands on the left of the || so that it runs for every key; with the operands
        // swapped, the first success would skip all the remaining effect states.
        anyFx = decodeNordFxState(s.getStringAttribute(key), target) || anyFx;
    };
    // The stored copies are the program's own (read from its file); whether
    // they stand for its effects stays the program's to say.
    const auto& raw = fx;
    fx("orgFx", p.organ.fx);
    raw("orgRawFx", p.fxSnapshot[0]);
    for (int n = 0; n < 2; ++n)
    {
        fx(sessionKey("pno", n, "Fx"), p.piano.layers[(size_t) n].fx);
        raw(sessionKey("pno", n, "RawFx"), p.fxSnapshot[(size_t) (1 + n)]);
    }
    for (int n = 0; n < 3; ++n)
    {
        fx(sessionKey("syn", n, "Fx"), p.synth.layers[(size_t) n].fx);
        raw(sessionKey("syn", n, "RawFx"), p.fxSnapshot[(size_t) (3 + n)]);
    }

    // A missing key keeps the program's own flag, and whatever nonzero value it had is stored as
    // 1.
    const auto flag = [&s](const juce::String& key, std::uint8_t& target) {
        target = sv::readBool(s, key, target != 0) ? 1 : 0;
    };
    const auto level = [&s](const juce::String& key, std::int32_t& target) {
        target = sv::readIntClamped(s, key, juce::jlimit(0, 127, target), 0, 127);
    };
    flag("orgSecS1", p.organ.sectionOnPanelA);
    flag("orgSecS2", p.organ.sectionOnPanelB);
    flag("pnoSecS1", p.piano.sectionOnPanelA);
    flag("pnoSecS2", p.piano.sectionOnPanelB);
    flag("synSecS1", p.synth.sectionOnPanelA);
    flag("synSecS2", p.synth.sectionOnPanelB);
    for (int n = 0; n < 2; ++n)
    {
        auto& l = p.organ.layers[(size_t) n];
        // Read without a clamp on purpose of the check further down: clamping would turn a channel
        // number out of range into a different, valid channel instead of an unbound section.
        r.sectionChannel[(size_t) n] = sv::readInt(s, sessionKey("org", n, "Ch"), -1);
        flag(sessionKey("org", n, "S1"), l.onPanelA);
        flag(sessionKey("org", n, "S2"), l.onPanelB);
        level(sessionKey("org", n, "Lvl"), l.level);
    }
    for (int n = 0; n < 2; ++n)
    {
        auto& l = p.piano.layers[(size_t) n];
        r.sectionChannel[(size_t) (2 + n)] = sv::readInt(s, sessionKey("pno", n, "Ch"), -1);
        flag(sessionKey("pno", n, "S1"), l.onPanelA);
        flag(sessionKey("pno", n, "S2"), l.onPanelB);
        level(sessionKey("pno", n, "Lvl"), l.level);
        l.pianoId = (std::uint32_t) sv::readInt(s, sessionKey("pno", n, "Hash"), (int) l.pianoId);
    }
    for (int n = 0; n < 3; ++n)
    {
        auto& l = p.synth.layers[(size_t) n];
        r.sectionChannel[(size_t) (4 + n)] = sv::readInt(s, sessionKey("syn", n, "Ch"), -1);
        flag(sessionKey("syn", n, "S1"), l.onPanelA);
        flag(sessionKey("syn", n, "S2"), l.onPanelB);
        level(sessionKey("syn", n, "Lvl"), l.level);
        flag(sessionKey("syn", n, "Osc"), l.oscIsAnalog);
        l.oscKind = sv::readIntClamped(s, sessionKey("syn", n, "OscBank"), juce::jlimit(0, 5, l.oscKind), 0, 5);
        l.sampleId = (std::uint32_t) sv::readInt(s, sessionKey("syn", n, "Hash"), (int) l.sampleId);
    }
    // Skipped as soon as one effect text was decoded, whether from an "Fx" or a "RawFx" key. It
    // comes after the scene and the panel flags are set, so it works on the restored values.
    if (!anyFx)
        p.selectActivePanel();

    // Channels outside the engine name nothing; the others are bound while
    // their sections load (a section load needs the session it belongs to).
    bool outside = false;
    // -1 passes silently as unbound, while 20 or -5 becomes -1 and is reported. One message covers
    // the whole session, however many sections were affected.
    for (auto& c : r.sectionChannel)
        if (c != -1 && !isSessionChannel(c))
        {
            c = -1;
            outside = true;
        }
    if (outside)
        juce::Logger::writeToLog(juce::String::fromUTF8(
            "NORD: sess\xc3\xa3o salva com canal fora da faixa; a se\xc3\xa7\xc3\xa3o fica sem canal"));
    // Sections on channels 3 and 5 give 8 + 32 = 40. Two sections on the same channel set its bit
    // once.
    r.channelMask = 0;
    for (const auto c : r.sectionChannel)
        if (c >= 0)
            r.channelMask |= 1u << c;
    session.replaceRecord(r);
    // An empty solo mask lets any enabled section play (see NordSessionFollow); a mask left from
    // the previous session could silence the restored channels.
    session.values().sectionSoloMask.store(0, std::memory_order_relaxed);

    {
        // While the flag is set, clearing a channel during a section load neither ends the session
        // nor unbinds the channel. The braces end the scope before the organ step, and the old
        // flag value returns on every exit.
        const NordSession::RebuildScope rebuilding(session);
        for (int slot = 0; slot < 7; ++slot)
        {
            const int c = session.record().sectionChannel[(size_t) slot];
            // A channel that already has a sound, a hosted instrument or a sound on its way keeps
            // it and stays bound to its section; it just gets no section load.
            if (!isSessionChannel(c) || engine.channelSources().holdsSound(c)
                || engine.getChannelProcessor(c) != nullptr || ownSoundOnItsWay(c))
                continue;
            // Turns the slot into the (type, index) pair that placement expects: slot 3 is piano
            // 1, slot 5 is synth 1.
            const int type = slot < 2 ? NordSession::organ : slot < 4 ? NordSession::piano : NordSession::synth;
            const int index = slot < 2 ? slot : slot < 4 ? slot - 2 : slot - 4;
            const KeptMix mix(engine.channelParameters(c));
            // Sections of a program whose file did not answer are not put in
            // its place: the library they come from reads that file too.
            if (!unanswered && engine.stageSession().placement().loadNordSessionSectionIntoChannel(c, type, index))
            {
                mix.putBack();
                // The channel's own saved file was gone: the session's section now plays there.
                engine.getStateKeeper().dropKeptSource(c);
                engine.channelSources().clearLoadFailure(c);
                continue;
            }
            if (engine.getStateKeeper().hasKeptSource(c))
                continue; // its saved source is written back; the section keeps its channel
            juce::Logger::writeToLog(
                juce::String::fromUTF8("NORD: se\xc3\xa7\xc3\xa3o da sess\xc3\xa3o n\xc3\xa3o restaurada no canal ")
                + juce::String(c + 1));
            // Changes the slot alone; the record's channelMask still holds this channel's bit
            // until it is recomputed at the end.
            session.record().sectionChannel[(size_t) slot] = -1;
        }
    }

    restoreOrganSections(parsed);
    // An older state has no effects per channel, so the channels take them from the program. A
    // program that was not read from its file is left out, and so are newer states, whose channels
    // have their own "nordFx".
    if (parsed && !rackSchema)
    {
        auto& program = session.record().program;
        for (int slot = 0; slot < 7; ++slot)
        {
            const int c = session.record().sectionChannel[(size_t) slot];
            if (!isSessionChannel(c))
                continue;
            // Both organ slots point at the same state, since the organ section has one effect
            // chain for its two layers.
            const auto& fx = slot < 2   ? program.organ.fx
                             : slot < 4 ? program.piano.layers[(size_t) (slot - 2)].fx
                                        : program.synth.layers[(size_t) (slot - 4)].fx;
            engine.stageSession().setChannelFxState(c, fx, program.tempo);
        }
    }

    // Taken after the organ step, which edits the live record in place; a copy made earlier would
    // lose those edits when it is installed below. The mask is rebuilt from the slots that still
    // have a channel.
    auto rebuilt = session.record();
    rebuilt.channelMask = 0;
    for (const auto c : rebuilt.sectionChannel)
        if (isSessionChannel(c))
            rebuilt.channelMask |= 1u << c;
    // With no section left on a channel there is nothing to follow or save, so the session ends
    // instead of staying active and empty.
    if (rebuilt.channelMask == 0)
    {
        clearSession();
        return;
    }
    session.replaceRecord(rebuilt);
}

// The organ layers' channels play the session's organ: a channel restored with
// its own organ keys tells the session its drawbars and rotary; otherwise the
// parsed program's organ section sets the channel's model.
void NordSessionState::restoreOrganSections(bool programParsed)
{
    // A reference to the live record, so the drawbar and rotary values written here stay in the
    // session.
    auto& r = engine.stageSession().record();
    auto& organ = r.program.organ;
    for (int n = 0; n < 2; ++n)
    {
        const int c = r.sectionChannel[(size_t) n];
        // A bound channel may have kept some other sound of its own; unless it plays an organ, it
        // is passed over.
        if (!isSessionChannel(c) || !engine.isChannelOrgan(c))
            continue;
        auto& layer = organ.layers[(size_t) n];
        auto& stage = engine.stageOrgans().channel(c);
        if (carriesB3State(c))
        {
            // The level read from the session's own key is held across the unpack and put back, so
            // it stands whatever the packed words do to the layer.
            const int level = layer.level;
            tavrel::stageorgan::unpackIntoLayer(stage.word(), engine.stageSession().getChannelOrganMorphWord(c), layer,
                                            organ);
            layer.level = level;
            organ.rotaryDrive = stage.drive();
            organ.rotaryStopAngle = stage.stop();
            organ.organPitchStickOn = stage.pitchStick() ? 1 : 0;
            // The two sides have opposite senses: the channel stores "sustain off", the program
            // "sustain pedal on".
            layer.sustainPedalOn = stage.sustainOff() ? 0 : 1;
        }
        else if (programParsed)
        {
            stage.setSustainOff(layer.sustainPedalOn == 0);
            engine.stageSession().applyNordOrganDrawbars(c, organ, n, true);
            engine.stageSession().setChannelOrganMorphWord(c, juce::jlimit(0, 127, layer.level), layer.levelMorph.wheel,
                                            layer.levelMorph.aftertouch, layer.levelMorph.pedal);
        }
    }
}

//==============================================================================
// Per-channel effect states

void NordSessionState::writeChannelFx(int c, juce::XmlElement& layer) const
{
    // The live mirror comes first. The kept text is used just while the channel's restore
    // reference is in force, so effects of a sound that has since been replaced are not saved.
    const auto& session = engine.stageSession();
    if (session.hasChannelFxState(c))
    {
        layer.setAttribute("nordFx", encodeNordFxState(session.channelFxState(c)));
        layer.setAttribute("nordFxBpm", juce::jlimit(30, 285, session.channelFxTempo(c)));
        return;
    }
    // A restored channel whose saved sound never arrived keeps the effects it
    // was saved with, as it keeps the sound's name.
    int bpm = 120;
    const auto kept = engine.getStateKeeper().getRestoredFxText(c, bpm);
    if (kept.isNotEmpty() && engine.channelSources().isChannelRestoreInForce(c))
    {
        layer.setAttribute("nordFx", kept);
        layer.setAttribute("nordFxBpm", bpm);
    }
}

void NordSessionState::readChannelFx(int c, const juce::XmlElement* layer, bool rackSchema)
{
    if (!isSessionChannel(c))
        return;
    // Effects kept for a sound of the state being replaced are not this state's.
    engine.getTimbreLoader().captureChannelMixState(c);
    NordLayerFxState state;
    // A missing layer, a missing attribute and a text that does not decode all take the path
    // without effects below.
    if (layer != nullptr && decodeNordFxState(layer->getStringAttribute("nordFx"), state))
    {
        const int bpm = sv::readIntClamped(*layer, "nordFxBpm", 120, 30, 285);
        // The text is encoded again from the decoded state, so what writeChannelFx may later save
        // has the current form and not the one that was read.
        engine.getStateKeeper().keepRestoredFxText(c, encodeNordFxState(state), bpm);
        engine.stageSession().setChannelFxState(c, state, bpm);
        // A library sound still on its way starts with a clean effects chain when
        // it lands: the effects are kept for it and given back by that load.
        const auto timbre = layer->getStringAttribute("timbre");
        if (timbre.isNotEmpty() && engine.channelSources().isChannelRestoreInForce(c))
        {
            ChannelMixState kept;
            kept.flag = true;
            kept.fx = state;
            kept.tempo = bpm;
            kept.name = timbre;
            engine.getTimbreLoader().keepChannelMixState(c, std::move(kept));
        }
        return;
    }
    // Empties the kept text, so writeChannelFx cannot save effects from an earlier restore.
    engine.getStateKeeper().keepRestoredFxText(c, {}, 120);
    if (!rackSchema)
        return; // an older state had no effect states of its own: the channel keeps its effects
    engine.stageSession().forgetChannelFxState(c);
    // The audio callback uses the effects chain, so it is cleared under the callback lock. The
    // mirror is dropped before the lock is taken, which keeps the locked stretch short.
    const tavrel::engine::detail::ProcessingLock processing(engine.getCallbackLock());
    engine.getChannelStripBank().effectsChain(c).clearFxState();
}

//==============================================================================
// Stage organ keys

bool NordSessionState::carriesB3State(int c) const
{
    // The range test comes first because the channel number indexes the stage organs.
    return isSessionChannel(c) && engine.stageOrgans().channel(c).isActive();
}

void NordSessionState::writeNordB3State(int c, juce::XmlElement& node) const
{
    if (!carriesB3State(c))
        return;
    const auto& stage = engine.stageOrgans().channel(c);
    // Both 64-bit words are written as decimal text, since an integer attribute would hold 32
    // bits. readOrganWord is the counterpart.
    node.setAttribute("nordB3Bits", juce::String((juce::uint64) stage.word()));
    node.setAttribute("nordB3Morph", juce::String((juce::uint64) engine.stageSession().getChannelOrganMorphWord(c)));
    node.setAttribute("nordB3Drive", stage.drive());
    node.setAttribute("nordB3Stop", stage.stop());
    sv::writeBool(node, "nordB3Stick", stage.pitchStick());
    // Written in the positive sense, the reverse of the channel's flag, and turned round again on
    // reading.
    sv::writeBool(node, "nordB3Sustain", !stage.sustainOff());
}

void NordSessionState::readNordB3State(int c, const juce::XmlElement& node)
{
    // The presence of "nordB3Bits" decides alone: without it the channel's organ is left
    // untouched, even if other organ keys are there.
    if (!isSessionChannel(c) || !node.hasAttribute("nordB3Bits"))
        return;
    tavreldaw::nord::Stage4OrganSection section;
    // Layer 0 of a temporary section serves as a carrier for the values, so 0 is passed on below
    // whichever organ layer the channel plays.
    auto& layer = section.layers[0];
    const auto morph = readOrganWord(node, "nordB3Morph", 0);
    tavrel::stageorgan::unpackIntoLayer(readOrganWord(node, "nordB3Bits", 0), morph, layer, section);
    // The lowest byte is taken as the level when a bit above the lower 32 is set: 0x100000050
    // gives 80, and a byte of 200 is held at 127. Otherwise the layer keeps the level it had after
    // the unpack.
    if ((morph >> 32) != 0)
        layer.level = juce::jlimit(0, 127, (int) (morph & 0xFF));
    section.rotaryDrive = sv::readIntClamped(node, "nordB3Drive", 0, 0, 127);
    section.rotaryStopAngle = sv::readIntClamped(node, "nordB3Stop", 0, 0, 7);
    section.organPitchStickOn = sv::readBool(node, "nordB3Stick", false) ? 1 : 0;
    // A missing key reads as true, so the sustain pedal works by default.
    engine.stageOrgans().channel(c).setSustainOff(!sv::readBool(node, "nordB3Sustain", true));
    engine.stageSession().applyNordOrganDrawbars(c, section, 0, true);
    engine.stageSession().setChannelOrganMorphWord(c, layer.level, layer.levelMorph.wheel, layer.levelMorph.aftertouch,
                                    layer.levelMorph.pedal);
}

// Keeps the running organ of channels whose saved layer names the stage organ library, for a
// restore that may bring no organ keys of its own. It has to run while those organs are still
// active. A null entry means nothing was captured for that channel.
NordSessionState::LegacyOrganStates
NordSessionState::captureLegacyOrganStates(const std::array<const juce::XmlElement*, 14>& layers) const
{
    LegacyOrganStates captured;
    for (int c = 0; c < kSessionChannels; ++c)
    {
        const auto* layer = layers[(size_t) c];
        if (layer == nullptr || layer->getStringAttribute("lib") != "Nord Stage 4 Organ" || !carriesB3State(c))
            continue;
        // The snapshot has the same attributes as a saved state, so restoreLegacyOrganStates can
        // hand it to readNordB3State with no second format to maintain.
        captured[(size_t) c] = std::make_unique<juce::XmlElement>("B3");
        writeNordB3State(c, *captured[(size_t) c]);
    }
    return captured;
}

void NordSessionState::restoreLegacyOrganStates(const LegacyOrganStates& captured,
                                                const std::array<const juce::XmlElement*, 14>& layers)
{
    for (int c = 0; c < kSessionChannels; ++c)
    {
        const auto* layer = layers[(size_t) c];
        // Organ keys in the layer itself take precedence over the snapshot. A channel that does
        // not play an organ after the restore is left alone, so the snapshot cannot put an organ
        // over another sound.
        if (captured[(size_t) c] != nullptr && layer != nullptr && !layer->hasAttribute("nordB3Bits")
            && engine.isChannelOrgan(c))
            readNordB3State(c, *captured[(size_t) c]);
    }
}
