/*
 * Turns a stage-keyboard file, or bytes taken out of a bundle, into something a channel can play.
 * Control narrows by kind: a path or memory block is classified, bundles are walked entry by
 * entry, and what remains ends in loadPianoBank, loadSampleBank or loadProgram. The bank paths
 * build a layer and give it to bindNordLayerToChannel, which swaps it in while processing is
 * suspended; programs go to NordProgramPlacement, after which this code works out which layers
 * found no channel. Failures return false with a Portuguese text in the caller's optional string.
 * The library resolver is shared by all paths, and the load entry points nest, counted so that
 * held keys wait for the outermost one.
 */
#include "engine/session/NordSoundFileLoader.h"

#include "engine/TimbresProcessor.h"
#include "engine/detail/ProcessingSuspension.h"
#include "engine/session/NordProgramPlacement.h"
#include "engine/sources/ChannelSoundDefaults.h"
#include "engine/sources/LibraryTimbreLoader.h"
#include "engine/sources/NordOfflineRender.h"
#include "engine/sources/SoundReloads.h"
#include "nord/engine/NordNpnoPianoBank.h"
#include "nord/engine/NordNsmpSampleBank.h"
#include "nord/engine/formats/NordBundleArchive.h"
#include "nord/engine/formats/NordFileKind.h"
#include "nord/engine/formats/NordLibraryResolver.h"
#include "nord/engine/formats/NordNestedBundleEntry.h"
#include "nord/engine/formats/Stage4Container.h"
#include "nord/engine/layer/NordLayerInstance.h"
#include "nord/engine/layer/NordProgramVoices.h"
#include "nord/engine/layer/NordSynthSetLayerVoices.h"
#include "nord/memory/NordProgramMemory.h"
#include "platform/OutsideBytes.h"

#include <utility>

using tavreldaw::nord::NordFileKind;

namespace
{
namespace nord = tavreldaw::nord;

// The texts spell accented letters as UTF-8 byte escapes, which juce::String's plain char
// constructor does not decode. Some literals are cut in two right after an escape because a hex
// escape takes in all hex digits that follow: the "de" after \xb4 would otherwise be read as part
// of the byte.
juce::String loaderText(const char* utf8)
{
    return juce::String::fromUTF8(utf8);
}

// Returns false in every case, so a caller can set its text and refuse in a single return
// statement. The pointer may be null, and the text is then dropped.
bool loaderRefuse(juce::String* problem, const juce::String& text)
{
    if (problem != nullptr)
        *problem = text;
    return false;
}

// A range test on the enum's declaration order: the sample kinds have to stay next to each other
// between Sample and Sample4, and a kind inserted among them counts as a sample too.
bool loaderIsSampleKind(NordFileKind k)
{
    return k >= NordFileKind::Sample && k <= NordFileKind::Sample4;
}

bool loaderIsProgramKind(NordFileKind k)
{
    return k == NordFileKind::Program || k == NordFileKind::LiveProgram;
}

// The kinds the bundle walk tries when no entry is named: programs first, then
// pianos, samples, single-section programs and nested bundles.
bool loaderTriedInSecondPass(NordFileKind k)
{
    // Both ranges lean on the declaration order of NordFileKind, so reordering the enum changes
    // what an unnamed bundle load tries. Bundle is tested separately by equality.
    return (k >= NordFileKind::Piano && k <= NordFileKind::Sample4)
           || (k >= NordFileKind::SynthPreset && k <= NordFileKind::OrganPreset) || k == NordFileKind::Bundle;
}

// A bank can be marked as loaded and still hold no zones or no strokes; such a bank has nothing to
// sound, so it is refused like a null one. Callers may therefore pass the pointer unchecked.
bool loaderPianoPlayable(const nord::NpnoBank* bank)
{
    return bank != nullptr && bank->loaded && !bank->zones.empty() && !bank->strokes.empty();
}

bool loaderSamplesUsable(const nord::NsmpBank* bank)
{
    return bank != nullptr && bank->loaded && !bank->samples.empty();
}

// Model type 16 is filed with the electric pianos even when isElectricModel() says no. The text
// ends up as the channel's category, which bindNordLayerToChannel records before it applies the
// category profile.
juce::String loaderPianoCategory(const nord::NpnoBank& bank)
{
    return bank.isElectricModel() || bank.modelType == 16 ? "EP & TECLAS" : "PIANOS";
}

// The piano voices' settings a bank loaded on its own starts with.
NordPianoVoiceParameters loaderBankPianoDefaults()
{
    // Fields not assigned here keep the defaults of the struct. These values serve banks that
    // arrive without a program; a program's layers are set up by its placement instead.
    NordPianoVoiceParameters p;
    p.pianoType = 0;
    p.clavEqMode = 0;
    p.clavModel = 0;
    p.touch = 1;
    p.dynComp = 0;
    p.voicing = 0;
    p.unison = 0;
    p.softRelease = false;
    p.stringRes = true;
    p.stringResLevel = 0.45f;
    p.pedalNoise = true;
    p.pedalEnabled = true;
    p.pitchBendEnabled = true;
    p.octaveShift = 0;
    p.level = 1.0f;
    return p;
}

// A stored name made of blanks counts as no name. The fallback is the source file's name, so a
// nameless bank taken out of a bundle is shown under the bundle's file name, not under the
// entry's.
juce::String loaderBankName(const juce::String& stored, const juce::String& fallback)
{
    return stored.trim().isNotEmpty() ? stored.trim() : nord::stripNordFileExtension(nord::nordPathFileName(fallback));
}

// The layer's on switch in the program's selected panel.
template <typename Layer>
bool loaderLayerOn(const nord::Stage4Program& p, const Layer& l)
{
    // Panel B is read when activePanel is exactly 1; any other value reads panel A.
    return (p.activePanel == 1 ? l.onPanelB : l.onPanelA) != 0;
}

// An entry read whole: exactly the size its directory declares, within the cap
// (an archive whose lengths run past its data gives less and is refused).
bool loaderReadWholeEntry(const nord::NordBundleArchive& archive, const nord::BundleEntry& e, juce::MemoryBlock& out)
{
    // The declared size is tested before the read, so an entry that announces more than the cap is
    // turned away without being unpacked. Zero-length entries fail as well, which spares the
    // callers a test for empty data.
    return e.size > 0 && e.size <= NordSoundFileLoader::kMaxBundleEntryBytes && archive.readEntry(e.index, out)
           && (juce::int64) out.getSize() == e.size;
}

// A name for a piano the library lacks: the factory catalogue's, else its identifier.
juce::String loaderMissingPianoName(const nord::NordLibraryResolver& resolver, const nord::Stage4PianoLayer& l)
{
    // The catalogue is asked by identifier and type and can know a piano that is not installed.
    // Without a catalogue name, an identifier of 0xab12 gives "Piano AB12"; only the digits are
    // put in upper case.
    const auto info = resolver.getEntryInfo(l.pianoId, l.pianoType);
    if (info.valid && info.name.isNotEmpty())
        return info.name;
    return "Piano " + juce::String::toHexString((juce::int64) l.pianoId).toUpperCase();
}
} // namespace

// Wraps the bank in a voice source that keeps it alive through shared ownership and builds a layer
// with the neutral piano settings. Returns null for a bank that cannot sound, so callers have to
// test the result before binding it.
std::unique_ptr<tavreldaw::nord::NordLayerInstance> makeNordPianoBankLayer(std::shared_ptr<const nord::NpnoBank> bank,
                                                                           double sampleRate, int blockSize,
                                                                           const juce::String& name,
                                                                           const juce::String& label)
{
    // The bank is examined before std::move hands it on below; afterwards the parameter would be
    // empty.
    if (!loaderPianoPlayable(bank.get()))
        return {};
    return nord::NordLayerInstance::createPiano(std::make_shared<nord::NordNpnoPianoBank>(std::move(bank)),
                                                loaderBankPianoDefaults(), sampleRate, blockSize, name, label);
}

// The sample counterpart of the piano factory: null for a bank without samples, otherwise a synth
// layer whose voices read the bank. The settings a file stores for itself are not applied here;
// loadSampleBank does that when the load calls for it.
std::unique_ptr<tavreldaw::nord::NordLayerInstance> makeNordSampleBankLayer(std::shared_ptr<const nord::NsmpBank> bank,
                                                                            double sampleRate, int blockSize,
                                                                            const juce::String& name,
                                                                            const juce::String& label)
{
    if (!loaderSamplesUsable(bank.get()))
        return {};
    NordSynthVoiceParameters voices;
    voices.oscillatorKind = 0; // play the attached sample file
    NordLayerSettings settings;
    // The oscillator kind is held both by the voices and by the layer's settings. Both are set to
    // 0 so that the two agree that the sample file is what sounds.
    settings.oscillatorKind = 0;
    return nord::NordLayerInstance::createSynth(
        std::make_unique<NordSynthSetLayerVoices>(voices, std::make_shared<nord::NordNsmpSampleBank>(std::move(bank))),
        settings, true, sampleRate, blockSize, name, label);
}

NordSoundFileLoader::NordSoundFileLoader(TimbresProcessor& e) : engine(e) {}

NordSoundFileLoader::RenderSettings NordSoundFileLoader::renderSettings() const
{
    // The rate the engine was prepared with (a host may call prepare without
    // telling the processor's own rate first).
    RenderSettings r;
    const bool prepared = engine.isPrepared() && engine.getEngineSampleRate() > 0.0;
    r.sampleRate = prepared ? engine.getEngineSampleRate() : 48000.0;
    // An engine that is not prepared gives 48000 Hz and the processor's own block size. The size
    // is raised to at least 256 in both cases: a host block of 64 gives 256, while 512 stays 512.
    r.blockSize = juce::jmax(256, prepared ? engine.getEngineBlockSize() : engine.getBlockSize());
    return r;
}

// Cuts a saved subpath at its first '#': "Sets\One.x#SYNTH=2" gives the entry path "Sets/One.x"
// and the selector "SYNTH=2". Without a '#' the whole text is the path and the selector is empty.
// Backslashes are turned round in the path part only.
NordSoundFileLoader::Subpath NordSoundFileLoader::splitSubpath(const juce::String& subpath)
{
    Subpath s;
    const int hash = subpath.indexOfChar('#');
    s.entryPath = (hash < 0 ? subpath : subpath.substring(0, hash)).replaceCharacter('\\', '/');
    s.selector = hash < 0 ? juce::String() : subpath.substring(hash + 1);
    return s;
}

// Accepts relative paths that stay below their starting point. "/a", "C:a" and "a/../b" are
// refused, while "a..b/c" passes because a part has to be exactly ".." to count. An empty path
// passes too, so callers that need a name must test for it themselves.
bool NordSoundFileLoader::isSafeEntryPath(const juce::String& path)
{
    const auto p = path.replaceCharacter('\\', '/');
    if (p.startsWithChar('/') || (p.length() >= 2 && p[1] == ':'))
        return false;
    // Parts are trimmed before the comparison, so ".." padded with blanks is refused like the bare
    // form.
    for (const auto& part : juce::StringArray::fromTokens(p, "/", ""))
        if (part.trim() == "..")
            return false;
    return true;
}

// Tells three cases apart: no selector leaves the default, which loadProgram reads as section 0
// and a whole program; a readable one gives section 1 for piano or 2 for synth with its layer;
// anything else gives section -1. "PIANO=1" becomes section 1, layer 1, while "piano=1", "SYNTH="
// and "SYNTH=1x" all become -1.
NordSoundFileLoader::Selector NordSoundFileLoader::parseSelector(const juce::String& selector)
{
    Selector s;
    const auto text = selector.trim();
    if (text.isEmpty())
        return s;
    // Marked unreadable first, so the early return below reports a bad selector instead of quietly
    // loading the whole program.
    s.section = -1;
    const int section = text.startsWith("PIANO=") ? 1 : text.startsWith("SYNTH=") ? 2 : 0;
    const auto number = text.fromFirstOccurrenceOf("=", false, false).trim();
    // Digits only, so a sign cannot get through, and at most three of them, so the conversion
    // cannot overflow. Whether the layer exists is not decided here: "PIANO=7" parses and is
    // refused by loadProgram.
    if (section == 0 || number.isEmpty() || !number.containsOnly("0123456789") || number.length() > 3)
        return s;
    s.section = section;
    s.layer = number.getIntValue();
    return s;
}

// Makes the file known to the library resolver before it is loaded, because a program names its
// pianos and samples by identifier and they are looked up there.
void NordSoundFileLoader::registerWithLibrary(const juce::File& file)
{
    const auto root = findNordLibraryRoot(file);
    if (!engine.nordLibrary().isInitialised())
    {
        // The first stage-keyboard file of the run brings the whole library in
        // (the file's root with it), so the file itself needs no entry of its own.
        engine.nordLibrary().ensureNordFirmwareWaves(root);
        return;
    }
    const auto resolver = engine.nordLibrary().getNordLibraryResolver();
    nord::scanNordLibraryFiles(*resolver, file);
    // Files in the program memory folder are registered alone. For a file from elsewhere its
    // library root and surroundings are taken in as well, so that a program can find sounds stored
    // near it.
    if (!file.isAChildOf(NordProgramMemory::nordFolder()))
    {
        nord::scanNordLibrary(*resolver, root, 3);
        engine.nordLibrary().registerFilesAround(file);
    }
}

// Entry point for a file on disk. It checks the channel and the file, registers the file with the
// library, then branches on the detected kind; what is not a piano, sample or bundle is read whole
// and classified again from its bytes by loadNordDataIntoChannel. On refusal the reason goes to
// `problem`, if given.
bool NordSoundFileLoader::loadSoundFileIntoChannel(int channel, const juce::File& file, const juce::String& subpath, bool userInitiated,
                                   juce::String* problem)
{
    // Keys held during the load start once the layers' channels are set up.
    const HeldKeysAfterSetup heldKeys(*this);
    if (!tavrel::engine::isValidChannel(channel))
        return loaderRefuse(problem, loaderText("Canal inv\xc3\xa1lido: ") + juce::String(channel + 1));
    if (!file.existsAsFile())
        return loaderRefuse(problem, loaderText("Arquivo n\xc3\xa3o encontrado: ") + file.getFullPathName());

    // The host hears of a person's choice whatever became of it.
    struct NotifyHost
    {
        TimbresProcessor& engine;
        bool user;
        ~NotifyHost()
        {
            // Runs on every return below this declaration, refusals included; an invalid channel
            // or an absent file has returned before it and notifies nobody. Locals are destroyed
            // in reverse order, so the host is told before heldKeys lets the waiting keys start.
            if (user)
                engine.updateHostDisplay(juce::AudioProcessor::ChangeDetails().withNonParameterStateChanged(true));
        }
    } notify { engine, userInitiated };

    registerWithLibrary(file);
    const auto resolver = engine.nordLibrary().getNordLibraryResolver();
    const auto kind = nord::detectNordFileKind(file);
    const auto name = file.getFileName();
    if (kind == NordFileKind::Piano)
    {
        // Banks with a path of their own are opened through the resolver rather than read into
        // memory here, so the program size cap further down does not concern them.
        auto bank = resolver->loadPianoBankByPath(file);
        if (bank == nullptr)
            return loaderRefuse(problem, loaderText("Arquivo de piano ileg\xc3\xadvel: ") + name);
        return loadPianoBank(channel, std::move(bank), file, {}, userInitiated, problem);
    }
    if (loaderIsSampleKind(kind))
    {
        auto bank = resolver->loadSampleBankByPath(file);
        if (bank == nullptr)
            return loaderRefuse(problem, loaderText("Arquivo de amostras ileg\xc3\xadvel: ") + name);
        // The true stands for `fromDisk`; its one effect is that the library label carries the
        // bank's format version.
        return loadSampleBank(channel, std::move(bank), file, {}, true, userInitiated, problem);
    }
    if (kind == NordFileKind::Bundle)
        return loadBundleFile(channel, file, subpath, userInitiated, problem);
    // Pianos, samples and bundles have returned above, so the cap meets just the files about to be
    // parsed as programs. Testing the size first avoids reading a huge file merely to refuse it.
    if (file.getSize() > kMaxProgramFileBytes)
        return loaderRefuse(problem, loaderText("Arquivo grande demais para um programa do Nord: ") + name);
    juce::MemoryBlock bytes;
    // The read keeps to the size as well: the file may have grown since.
    if (!tavrel::outside::readFile(file, kMaxProgramFileBytes, bytes) || bytes.getSize() == 0)
        return loaderRefuse(problem, loaderText("N\xc3\xa3o foi poss\xc3\xadvel ler o arquivo ") + name);
    // The subpath goes along for plain files too: it can hold a bare selector such as "#SYNTH=2",
    // which loads one layer of the program.
    return loadNordDataIntoChannel(channel, bytes.getData(), bytes.getSize(), name, file, subpath, userInitiated, problem);
}

// With a subpath, that entry alone is tried and its failure is the answer. Without one, entries
// are tried in turn until one loads, so a damaged entry does not keep the rest of the bundle from
// being used.
bool NordSoundFileLoader::loadBundleFile(int channel, const juce::File& file, const juce::String& subpath,
                                         bool userInitiated, juce::String* problem)
{
    nord::NordBundleArchive archive;
    if (!archive.open(file))
        return loaderRefuse(problem, loaderText("Pacote do Nord danificado ou incompleto: ") + file.getFileName());
    // registerWithLibrary returns before scanning the file itself when it has just brought the
    // library in, so the bundle is scanned here to cover that case too.
    nord::scanNordLibraryFiles(*engine.nordLibrary().getNordLibraryResolver(), file);

    if (subpath.isNotEmpty())
    {
        // The selector is cut off for the search only. The loaders below get the full subpath, so
        // "Set/One.x#PIANO=1" finds the entry "Set/One.x" and still reaches loadProgram with its
        // layer choice.
        const auto wanted = splitSubpath(subpath).entryPath;
        if (!isSafeEntryPath(wanted))
            return loaderRefuse(problem, loaderText("Caminho de entrada inv\xc3\xa1lido no pacote: ") + wanted);
        // Both sides are compared with forward slashes, and upper and lower case count as
        // different. A direct entry takes precedence over a path leading into a nested bundle.
        for (const auto& e : archive.entries)
            if (e.path.replaceCharacter('\\', '/') == wanted)
                return loadBundleEntry(channel, archive, e, file, subpath, userInitiated, problem);
        // An entry of a bundle kept inside this one, named through the nested bundle's path.
        nord::NestedBundleEntry nested;
        if (nord::findNestedBundleEntry(archive, wanted, nested))
            return loadNestedBundleEntry(channel, nested, file, subpath, userInitiated, problem);
        return loaderRefuse(problem,
                            "O pacote " + file.getFileName() + loaderText(" n\xc3\xa3o tem a entrada ") + wanted);
    }

    juce::String firstProblem;
    // Two passes over the same directory, so a program is preferred over the pianos and samples it
    // was packed with, wherever it stands in the archive. Within a pass the archive's order
    // decides.
    for (const int pass : { 1, 2 })
        for (const auto& e : archive.entries)
        {
            if ((pass == 1 ? !loaderIsProgramKind(e.kind) : !loaderTriedInSecondPass(e.kind))
                || !isSafeEntryPath(e.path))
                continue;
            juce::MemoryBlock data;
            if (!loaderReadWholeEntry(archive, e, data))
                continue;
            juce::String why;
            // A nested bundle is given this file as its container, so the entry it picks is
            // recorded with a path that starts from here. An ordinary entry uses its own path both
            // as its name and as the subpath to reload it by.
            const bool ok =
                e.kind == NordFileKind::Bundle
                    ? loadNordBundleDataIntoChannel(channel, data.getData(), data.getSize(), e.path, userInitiated, &why,
                                                    file)
                    : loadNordDataIntoChannel(channel, data.getData(), data.getSize(), e.path, file, e.path, userInitiated, &why);
            if (ok)
                return true;
            // The first reason is kept, not the last. Entries skipped for their kind, their path
            // or a failed read leave none, and if no loader gave a reason the general text below
            // is used.
            if (firstProblem.isEmpty())
                firstProblem = why;
        }
    return loaderRefuse(problem, firstProblem.isNotEmpty() ? firstProblem
                                                           : loaderText("Nada no pacote ") + file.getFileName()
                                                                 + loaderText(" p\xc3\xb4"
                                                                              "de ser carregado"));
}

// Loads one entry that was asked for by name, so an entry that cannot be read whole is reported
// instead of being skipped as in the unnamed walk.
bool NordSoundFileLoader::loadBundleEntry(int channel, const nord::NordBundleArchive& archive,
                                          const nord::BundleEntry& entry, const juce::File& bundleFile,
                                          const juce::String& subpath, bool userInitiated, juce::String* problem)
{
    if (!isSafeEntryPath(entry.path))
        return loaderRefuse(problem, loaderText("Caminho de entrada inv\xc3\xa1lido no pacote: ") + entry.path);
    juce::MemoryBlock data;
    if (!loaderReadWholeEntry(archive, entry, data))
        return loaderRefuse(problem, loaderText("N\xc3\xa3o foi poss\xc3\xadvel ler a entrada ") + entry.path
                                         + " do pacote " + bundleFile.getFileName());
    if (entry.kind == NordFileKind::Bundle)
        return loadNordBundleDataIntoChannel(channel, data.getData(), data.getSize(), entry.path, userInitiated, problem,
                                             bundleFile);
    // The caller's subpath is preferred because it can carry a layer selector. The entry's own
    // path stands in when there is none, so the channel still records which entry it plays.
    return loadNordDataIntoChannel(channel, data.getData(), data.getSize(), entry.path, bundleFile,
                    subpath.isNotEmpty() ? subpath : entry.path, userInitiated, problem);
}

bool NordSoundFileLoader::loadNestedBundleEntry(int channel, const nord::NestedBundleEntry& nested,
                                                const juce::File& bundleFile, const juce::String& subpath,
                                                bool userInitiated, juce::String* problem)
{
    // `opened` holds the bundles opened on the way down, and its last one contains the entry. The
    // list must not be empty: back() on an empty one is undefined.
    const auto& holder = *nested.opened.back();
    const auto& entry = nested.entry;
    const auto where = splitSubpath(subpath).entryPath;
    if (!isSafeEntryPath(entry.path))
        return loaderRefuse(problem, loaderText("Caminho de entrada inv\xc3\xa1lido no pacote: ") + where);
    juce::MemoryBlock data;
    if (!loaderReadWholeEntry(holder, entry, data))
        return loaderRefuse(problem, loaderText("N\xc3\xa3o foi poss\xc3\xadvel ler a entrada ") + where
                                         + " do pacote " + bundleFile.getFileName());
    // The nested bundles' pianos and samples stay findable for the program they carry.
    for (const auto& archive : nested.opened)
        engine.nordLibrary().getNordLibraryResolver()->addMemoryBundle(archive);
    // The full route is passed as the name here, because the nested loader joins the entry it
    // picks onto that name and the result has to lead down from the outer file. The ordinary entry
    // below can use its short path, as its subpath already carries the route.
    if (entry.kind == NordFileKind::Bundle)
        return loadNordBundleDataIntoChannel(channel, data.getData(), data.getSize(), where, userInitiated, problem,
                                             bundleFile);
    return loadNordDataIntoChannel(channel, data.getData(), data.getSize(), entry.path, bundleFile, subpath,
                                   userInitiated, problem);
}

// Loads the first usable entry of a bundle held in memory. Unlike loadBundleFile it makes one pass
// in archive order, so programs get no preference. `container` is the file on disk around the
// bundle; a default File means there is none.
bool NordSoundFileLoader::loadNordBundleDataIntoChannel(int channel, const void* data, std::size_t size, const juce::String& name,
                                           bool userInitiated, juce::String* problem, const juce::File& container)
{
    // Keys held during the load start once the layers' channels are set up.
    const HeldKeysAfterSetup heldKeys(*this);
    if (!tavrel::engine::isValidChannel(channel))
        return loaderRefuse(problem, loaderText("Canal inv\xc3\xa1lido: ") + juce::String(channel + 1));
    if (data == nullptr || size < 16)
        return loaderRefuse(problem, loaderText("Pacote interno vazio ou truncado: ") + name);
    // The name decides whether this is a bundle. Other data is passed on with neither source nor
    // subpath, so the channel then records an empty path for it.
    if (nord::detectNordFileKindByName(nord::nordPathFileName(name)) != NordFileKind::Bundle)
        return loadNordDataIntoChannel(channel, data, size, name, {}, {}, userInitiated, problem);
    // Held by shared pointer because the resolver is given the archive too and may need it after
    // this call returns, when a program's layers look up their sounds.
    auto archive = std::make_shared<nord::NordBundleArchive>();
    if (!archive->openFromMemory(data, size, nord::nordPathFileName(name)))
        return loaderRefuse(problem, loaderText("Pacote interno danificado ou incompleto: ") + name);
    // Its pianos and samples stay findable for the programs that name them.
    engine.nordLibrary().getNordLibraryResolver()->addMemoryBundle(archive);
    juce::String firstProblem;
    for (const auto& e : archive->entries)
    {
        // Another range on the enum's order. Kinds outside it and entries with refused paths are
        // passed over without leaving a reason.
        if (e.kind < NordFileKind::Piano || e.kind > NordFileKind::OrganPreset || !isSafeEntryPath(e.path))
            continue;
        juce::MemoryBlock bytes;
        if (!loaderReadWholeEntry(*archive, e, bytes))
            continue;
        // Kept in a bundle file, the entry is named from that file through the
        // nested bundle's path, so a reload or a restart finds it again.
        const auto subpath = container == juce::File() ? e.path : nord::joinNestedEntryPath(name, e.path);
        juce::String why;
        if (loadNordDataIntoChannel(channel, bytes.getData(), bytes.getSize(), e.path, container, subpath, userInitiated,
                                    &why))
            return true;
        if (firstProblem.isEmpty())
            firstProblem = why;
    }
    return loaderRefuse(problem, firstProblem.isNotEmpty() ? firstProblem
                                                           : loaderText("Nada no pacote interno ") + name
                                                                 + loaderText(" p\xc3\xb4"
                                                                              "de ser carregado"));
}

// Where bytes from files and bundle entries are finally told apart. `name` serves for the
// extension, the bank's file name and the messages; `source` and `subpath` are what the channel
// records for a later reload, so the two need not match.
bool NordSoundFileLoader::loadNordDataIntoChannel(int channel, const void* data, std::size_t size, const juce::String& name,
                                   const juce::File& source, const juce::String& subpath, bool userInitiated,
                                   juce::String* problem)
{
    // Keys held during the load start once the layers' channels are set up.
    const HeldKeysAfterSetup heldKeys(*this);
    if (!tavrel::engine::isValidChannel(channel))
        return loaderRefuse(problem, loaderText("Canal inv\xc3\xa1lido: ") + juce::String(channel + 1));
    const auto fileName = nord::nordPathFileName(name.replaceCharacter('\\', '/'));
    if (data == nullptr || size == 0)
        return loaderRefuse(problem, loaderText("Arquivo vazio: ") + fileName);
    const int dot = fileName.lastIndexOfChar('.');
    // The extension keeps its dot and is put in lower case: "Grand.ABC" gives ".abc", and a name
    // without a dot gives an empty text. The classifier receives it together with the data.
    const auto extension = dot < 0 ? juce::String() : fileName.substring(dot).toLowerCase();
    const auto kind = nord::classifyNordFileData(data, size, extension);
    if (kind == NordFileKind::Piano)
    {
        // A bank read from bytes is created here for this load alone, not fetched through the
        // resolver as on the path for files on disk.
        auto bank = std::make_shared<nord::NpnoBank>();
        if (!bank->loadFromMemory(data, size, fileName))
            return loaderRefuse(problem, loaderText("Arquivo de piano ileg\xc3\xadvel: ") + fileName);
        return loadPianoBank(channel, std::move(bank), source, subpath, userInitiated, problem);
    }
    if (loaderIsSampleKind(kind))
    {
        auto bank = std::make_shared<nord::NsmpBank>();
        if (!bank->loadFromMemory(data, size, fileName))
            return loaderRefuse(problem, loaderText("Arquivo de amostras ileg\xc3\xadvel: ") + fileName);
        return loadSampleBank(channel, std::move(bank), source, subpath, false, userInitiated, problem);
    }
    // Tested after the piano and sample branches so that banks, which can be far larger than a
    // program, do not fall under the cap.
    if ((juce::int64) size > kMaxProgramFileBytes)
        return loaderRefuse(problem, loaderText("Arquivo grande demais para um programa do Nord: ") + fileName);
    // Data of any remaining kind, unrecognised kinds included, is offered to the program parser,
    // and its `ok` flag decides. That is why the refusal text names programs, pianos and samples
    // alike.
    const auto program = nord::parseStage4Container(data, size, fileName);
    if (!program.ok)
        return loaderRefuse(
            problem, loaderText("Arquivo n\xc3\xa3o reconhecido como programa, piano ou amostra do Nord: ") + fileName);
    return loadProgram(channel, program, source, subpath, userInitiated, problem);
}

bool NordSoundFileLoader::loadPianoBank(int channel, std::shared_ptr<const nord::NpnoBank> bank,
                                        const juce::File& source, const juce::String& subpath, bool userInitiated,
                                        juce::String* problem)
{
    // The name is worked out before the bank is checked, with a null bank allowed for, because the
    // refusal text below needs it.
    const auto display = loaderBankName(bank != nullptr ? bank->name : juce::String(), source.getFileName());
    if (!loaderPianoPlayable(bank.get()))
        return loaderRefuse(problem,
                            loaderText("O piano ") + display + loaderText(" n\xc3\xa3o tem amostras toc\xc3\xa1veis"));
    const auto category = loaderPianoCategory(*bank);
    const auto rs = renderSettings();
    auto layer = makeNordPianoBankLayer(bank, rs.sampleRate, rs.blockSize, display, subpath);
    if (layer == nullptr)
        return loaderRefuse(problem,
                            loaderText("O piano ") + display + loaderText(" n\xc3\xa3o tem amostras toc\xc3\xa1veis"));
    return bindNordLayerToChannel(channel, std::move(layer), source.getFullPathName(), subpath, display,
                                         "Nord Piano Library", category, userInitiated);
}

// Builds the layer, gives it the file's stored play settings where they apply, binds it, and
// finally copies the filter to the channel. That order matters: binding moves the layer away and,
// for a person's choice, resets the channel's filter.
bool NordSoundFileLoader::loadSampleBank(int channel, std::shared_ptr<const nord::NsmpBank> bank,
                                         const juce::File& source, const juce::String& subpath, bool fromDisk,
                                         bool userInitiated, juce::String* problem)
{
    const auto display = loaderBankName(bank != nullptr ? bank->name : juce::String(), source.getFileName());
    if (!loaderSamplesUsable(bank.get()))
        return loaderRefuse(problem,
                            loaderText("O arquivo de amostras ") + display + loaderText(" n\xc3\xa3o tem amostras"));
    const auto rs = renderSettings();
    const juce::String label =
        fromDisk ? "Nord Sample Library v" + juce::String(bank->formatMajor) : juce::String("Nord Sample Library");
    // The bank is passed as a copy of the shared pointer and not moved, since its stored style is
    // still read below.
    auto layer = makeNordSampleBankLayer(bank, rs.sampleRate, rs.blockSize, display, subpath);
    if (layer == nullptr)
        return loaderRefuse(problem,
                            loaderText("O arquivo de amostras ") + display + loaderText(" n\xc3\xa3o tem amostras"));
    // The file plays as it was made to, when the player chose it and when a
    // layer the player chose comes back with the saved session.
    const auto stored = nord::nsmpPlaySettings(bank->style);
    // In any other load that no person started, the layer keeps the plain settings from
    // makeNordSampleBankLayer.
    if (userInitiated || isRestoringSampleLibrary())
        layer->applySampleBankSettings(stored);
    // Copied out now because `layer` is empty once it has been moved into the binding.
    const auto filter = layer->getSettings().filter;
    if (!bindNordLayerToChannel(channel, std::move(layer), source.getFullPathName(), subpath, display, label, "PADS",
                                userInitiated))
        return false;
    // Has to follow the binding, which puts a person's channel filter back to its defaults;
    // written earlier, these values would be lost. Files without stored settings leave those
    // defaults in place.
    if (userInitiated && stored.present)
    {
        // The channel's filter shows and plays what the file's settings left
        // on the layer; a restore keeps the channel's saved filter.
        const TimbresProcessor::InternalChange internal(engine);
        const auto& p = engine.channelParameters(channel);
        tavrel::engine::setParameterValue(p.nFilterOn, filter.on != 0 ? 1.0f : 0.0f);
        // The type is held to 0..5, so a stored 7 shows as 5. The cutoff is written as the layer
        // holds it.
        tavrel::engine::setParameterValue(p.nFilterType, (float) juce::jlimit(0, 5, (int) filter.type));
        tavrel::engine::setParameterValue(p.nFilterCut, filter.cutoff);
    }
    return true;
}

// Finds a reason after a placement has failed, by repeating the lookups that could have gone
// wrong. Sections are 0 organ, 1 piano and 2 synth, and the index is clamped to the layers that
// exist. A piano is either unknown to the library or known but without playable samples.
juce::String NordSoundFileLoader::layerProblem(const nord::Stage4Program& p, int section, int index) const
{
    const auto resolver = engine.nordLibrary().getNordLibraryResolver();
    if (section == 1 && resolver != nullptr)
    {
        const auto& l = p.piano.layers[(size_t) juce::jlimit(0, 1, index)];
        if (!resolver->findPianoEntry(l.pianoId, l.pianoType))
            return loaderText("Piano n\xc3\xa3o encontrado na biblioteca: ") + loaderMissingPianoName(*resolver, l);
        return loaderText("O piano ") + resolver->getPianoDisplayName(l.pianoId, l.pianoType)
               + loaderText(" n\xc3\xa3o tem amostras toc\xc3\xa1veis");
    }
    if (section == 2 && resolver != nullptr)
    {
        const auto& l = p.synth.layers[(size_t) juce::jlimit(0, 2, index)];
        // Oscillator kind 0 plays a sample from the library, so an absent or unreadable file can
        // be the cause. Other kinds name no file and get the general text.
        if (l.oscKind == 0)
        {
            juce::String why;
            // The bank is loaded only to learn the reason and is let go again. If it does load,
            // the sample was not the cause and the general text below is used.
            if (nord::loadProgramSampleBank(*resolver, l.sampleId, (int) l.sampleNumber, &why) == nullptr)
                return why.isNotEmpty() ? why
                                        : loaderText("Amostra n\xc3\xa3o encontrada na biblioteca: ")
                                              + resolver->getSampleDisplayName(l.sampleId, l.sampleNumber);
        }
        return loaderText("A camada de sintetizador do programa ") + p.name
               + loaderText(" n\xc3\xa3o p\xc3\xb4"
                            "de ser carregada");
    }
    return loaderText("O \xc3\xb3rg\xc3\xa3o do programa ") + p.name
           + loaderText(" n\xc3\xa3o p\xc3\xb4"
                        "de ser carregado");
}

// Places a program, or the one layer its selector names, and explains what did not work. A single
// layer succeeds or fails as a whole; a full program counts as loaded once the placement succeeds,
// and sounds it lacks are noted on the channel instead of failing the load.
bool NordSoundFileLoader::loadProgram(int channel, const nord::Stage4Program& stored, const juce::File& source,
                                      const juce::String& subpath, bool userInitiated, juce::String* problem)
{
    // The layer selector is checked here, so a wrong one says so; placing the
    // layers is the engine's program placement.
    const auto parts = splitSubpath(subpath);
    const auto selector = parseSelector(parts.selector);
    if (selector.section < 0)
        return loaderRefuse(problem, loaderText("Sele\xc3\xa7\xc3\xa3o de camada inv\xc3\xa1lida: #") + parts.selector);
    // Piano layers are 0 and 1, synth layers 0 to 2, so "#PIANO=2" is refused here while
    // "#SYNTH=2" goes through. Refusing before the placement leaves the channel as it was.
    if (selector.section == 1 && (selector.layer < 0 || selector.layer > 1))
        return loaderRefuse(problem, "O programa " + stored.name + loaderText(" n\xc3\xa3o tem a camada de piano ")
                                         + juce::String(selector.layer) + " (0 ou 1)");
    if (selector.section == 2 && (selector.layer < 0 || selector.layer > 2))
        return loaderRefuse(problem, "O programa " + stored.name
                                         + loaderText(" n\xc3\xa3o tem a camada de sintetizador ")
                                         + juce::String(selector.layer) + " (0, 1 ou 2)");

    NordProgramPlacement placement(engine, engine.stageSession());
    // Placed first, explained afterwards: the code below reads the session record this call leaves
    // behind.
    const bool placed = placement.loadProgram(channel, stored, source, subpath, userInitiated);

    // The single layer the file or the selector names.
    auto p = stored;
    // -1 stands for a whole program. For organ and piano presets, layer 1 is named when it alone
    // is on, otherwise layer 0. `p` is a copy because the search further down may switch its
    // panel: with nothing active it tries panel 1, and if that is empty too it settles on 0.
    int single = -1, singleIndex = 0;
    if (selector.section != 0)
        single = selector.section, singleIndex = selector.layer;
    else if (p.kind == NordFileKind::OrganPreset)
        single = 0, singleIndex = !loaderLayerOn(p, p.organ.layers[0]) && loaderLayerOn(p, p.organ.layers[1]) ? 1 : 0;
    else if (p.kind == NordFileKind::PianoPreset)
        single = 1, singleIndex = !loaderLayerOn(p, p.piano.layers[0]) && loaderLayerOn(p, p.piano.layers[1]) ? 1 : 0;
    else if (p.kind == NordFileKind::SynthPreset)
    {
        single = 2;
        // Counts down so that the lowest layer that is on wins: with layers 1 and 2 on, the index
        // ends at 1. With none on it stays 0.
        for (int i = 2; i >= 0; --i)
            if (loaderLayerOn(p, p.synth.layers[(size_t) i]))
                singleIndex = i;
    }
    // The reason is worked out only when the placement failed, as the right side of || is
    // otherwise not evaluated. That matters because layerProblem may load a sample bank.
    if (single >= 0)
        return placed || loaderRefuse(problem, layerProblem(p, single, singleIndex));

    // A whole program: the layers that are on but found no channel name what
    // they lack, as the panel the placement played shows them.
    if (loaderIsProgramKind(p.kind))
        for (const int panel : { 1, 0 })
            if (!p.isOrganLayerActive(0) && !p.isOrganLayerActive(1) && !p.isPianoLayerActive(0)
                && !p.isPianoLayerActive(1) && !p.isSynthLayerActive(0) && !p.isSynthLayerActive(1)
                && !p.isSynthLayerActive(2))
                p.activePanel = panel;
    const auto resolver = engine.nordLibrary().getNordLibraryResolver();
    const auto& record = engine.stageSession().record();
    juce::StringArray missing, problems;
    // Sections 2 and 3 are piano layers 0 and 1, sections 4 to 6 synth layers 0 to 2: s = 3 gives
    // piano 1 and s = 5 gives synth 1. The loop leaves out sections 0 and 1, since it looks for
    // pianos and samples absent from the library.
    for (int s = 2; s < 7; ++s)
    {
        const bool piano = s < 4;
        const int index = piano ? s - 2 : s - 4;
        const bool active = piano ? p.isPianoLayerActive(index) : p.isSynthLayerActive(index);
        // The record is consulted only if this placement worked, since otherwise its channels need
        // not belong to this program. After a failed placement every active layer is examined.
        if (!active || (placed && record.sectionChannel[(size_t) s] >= 0))
            continue;
        if (piano
            && !resolver->findPianoEntry(p.piano.layers[(size_t) index].pianoId,
                                         p.piano.layers[(size_t) index].pianoType))
            missing.add(loaderMissingPianoName(*resolver, p.piano.layers[(size_t) index]));
        // Only layers that play a sample can lack one. The load is tried again for its reason, and
        // the sample is listed just when that fails; a layer left without a channel for another
        // cause is not reported as lacking a sound.
        if (!piano && p.synth.layers[(size_t) index].oscKind == 0)
        {
            const auto& l = p.synth.layers[(size_t) index];
            juce::String why;
            if (nord::loadProgramSampleBank(*resolver, l.sampleId, (int) l.sampleNumber, &why) == nullptr)
            {
                missing.add(resolver->getSampleDisplayName(l.sampleId, l.sampleNumber));
                problems.add(why);
            }
        }
    }
    if (!placed)
    {
        auto why = "Nenhuma camada do programa " + p.name
                   + loaderText(" p\xc3\xb4"
                                "de tocar");
        for (const auto& line : problems)
            why << ": " << line;
        return loaderRefuse(problem, why);
    }
    // Partial success: the call still returns true, and the channel the program was loaded on is
    // marked with the names of the sounds that were not found, separated by commas.
    if (!missing.isEmpty())
        engine.channelSources().markLoadFailure(channel, missing.joinIntoString(", "));
    return true;
}

//==============================================================================
// Binding a finished layer to a channel

NordSoundFileLoader::HeldKeysAfterSetup::HeldKeysAfterSetup(NordSoundFileLoader& l) noexcept : loader(l)
{
    // The entry points call one another, so scopes nest: a program file opens one in
    // loadSoundFileIntoChannel and a second in loadNordDataIntoChannel. Counting them makes the
    // outermost alone release the keys.
    ++loader.heldKeyScopes;
}

NordSoundFileLoader::HeldKeysAfterSetup::~HeldKeysAfterSetup()
{
    if (--loader.heldKeyScopes > 0)
        return;
    // Takes the mask and empties it in one step, so the next load starts without leftovers. Each
    // channel is one bit: channel 3 is the value 8.
    const auto channels = std::exchange(loader.heldKeysAfter, 0u);
    for (int c = 0; c < tavrel::engine::kNumChannels; ++c)
        if ((channels & (1u << c)) != 0)
            loader.engine.getChannelStripBank().renderState(c).heldKeysWaiting.store(true);
}

// Within a load the channel is only noted down, because a program may still be setting up other
// layers; outside one its flag is raised at once. The channel must be valid, as it is used as a
// shift count; both callers here check it first.
void NordSoundFileLoader::startHeldKeysOn(int channel) noexcept
{
    if (heldKeyScopes > 0)
        heldKeysAfter |= 1u << channel;
    else
        engine.getChannelStripBank().renderState(channel).heldKeysWaiting.store(true);
}

// Puts a layer with its effects into a channel, or empties the slot when `layer` is null. Unlike
// bindNordLayerToChannel it leaves the session, the channel's parameters and its recorded sound
// names alone.
bool NordSoundFileLoader::setNordLayer(int channel, std::shared_ptr<nord::NordLayerInstance> layer,
                                       const NordLayerFxState& fx, int tempo)
{
    if (!tavrel::engine::isValidChannel(channel))
        return false;
    // Noted before the layer is moved into the slot, after which the pointer can no longer tell.
    const bool plays = layer != nullptr;
    // Keys pressed while the channel played nothing start on the layer; a layer
    // replacing a playing sound ends its notes.
    const bool keysWaiting = plays && !engine.channelPlaysKeys(channel);
    auto& sources = engine.channelSources();
    // The replaced layer goes after processing runs again (its voices are
    // freed here, not while the audio thread waits for the lock).
    auto replaced = *engine.nordLayers().layerSlot(channel);
    {
        tavrel::engine::detail::ProcessingSuspension suspended(engine);
        engine.nordLayers().set(channel, std::move(layer));
        sources[(size_t) channel].nordEnabled = plays;
        // Without a layer the channel still counts as holding a sound if an organ is wanted there
        // or a SoundFont is enabled.
        sources.setHoldsSound(channel, plays || sources[(size_t) channel].organWanted
                                           || sources[(size_t) channel].soundFontEnabled);
        if (keysWaiting)
            startHeldKeysOn(channel);
    }
    // The effects follow the layer: a new one brings its state, with the tempo held to 30..300 so
    // that 20 becomes 30, and removing the layer clears the chain.
    auto& chain = engine.getChannelStripBank().effectsChain(channel);
    if (plays)
        chain.setFxState(fx, (double) juce::jlimit(30, 300, tempo));
    else
        chain.clearFxState();
    return true;
}

// Records where the channel's sound came from and how it is shown. An empty category becomes
// "PIANOS".
void NordSoundFileLoader::setChannelNordSource(int channel, const juce::String& sourcePath, const juce::String& subpath,
                                               const juce::String& displayName, const juce::String& libraryLabel,
                                               const juce::String& category)
{
    if (!tavrel::engine::isValidChannel(channel))
        return;
    {
        auto& sources = engine.channelSources();
        // The texts are replaced together under the sound lock, so another holder of the lock does
        // not meet the new path beside the old name. The scope ends before the reload bookkeeping
        // and the change message, which run without the lock.
        std::lock_guard<std::mutex> sound(sources.soundLock());
        auto& src = sources[(size_t) channel];
        src.categoryText = category.isNotEmpty() ? category : juce::String("PIANOS");
        src.nordPath = sourcePath;
        src.nordSubpath = subpath;
        src.soundName = displayName;
        src.libraryName = libraryLabel;
    }
    engine.getTimbreLoader().reloads().clearParkedSound(channel);
    engine.sendChangeMessage();
}

// Makes a finished layer the channel's only sound: it ends the session, removes a hosted
// instrument and the other sources, swaps the layer in, records its source and then adjusts the
// strip. Whether keys are waiting is read before the removal, because a cleared channel would look
// silent even if it had just been playing. It returns false for an invalid channel or a null
// layer, before anything has changed.
bool NordSoundFileLoader::bindNordLayerToChannel(int c, std::unique_ptr<nord::NordLayerInstance> layer,
                                                 const juce::String& sourcePath, const juce::String& subpath,
                                                 const juce::String& displayName, const juce::String& libraryLabel,
                                                 const juce::String& category, bool userInitiated)
{
    // The layer is the binding's in every case: refused, it goes with this frame.
    if (!tavrel::engine::isValidChannel(c) || layer == nullptr)
        return false;
    const auto ci = (size_t) c;
    auto& sources = engine.channelSources();
    // Another sound for a session channel ends the session (a program load
    // that is rebuilding the session keeps it).
    engine.stageSession().resetNordSessionForChannel(c);
    engine.nordLayers().setKeyboardHold(c, false);
    // Keys pressed while the channel played nothing (a restore silences it
    // first) start on the layer; a layer replacing a playing sound ends its notes.
    const bool keysWaiting = !engine.channelPlaysKeys(c);

    // A hosted instrument leaves first (its windows close, its load still in
    // flight drops itself); otherwise a plug-in load started for the channel
    // sees the new generation and discards itself all the same.
    // A restored plug-in still on its way no longer stands for the channel in
    // a save either: named there, it would come back after the layer.
    if (engine.getChannelProcessor(c) != nullptr)
        engine.getHostedPluginSlots().clearChannelInstrumentPlugin(c);
    else
    {
        // The channels' instrument slots are numbered after the insert slots, so channel 2 is slot
        // numInsertSlots + 2.
        engine.getHostedPluginSlots().advanceGeneration(TimbresProcessor::numInsertSlots + c);
        engine.getHostedPluginSlots().clearChannelPending(c);
    }

    // Sample set, SoundFont and organ go; the layer slot is replaced below.
    ClearChannelOptions keepLayer;
    // Keeps the old layer in its slot through the clear. It is taken out in the swap below, where
    // `replaced` holds it until processing has resumed.
    keepLayer.keepNord = true;
    engine.channelLifecycle().clearChannel(c, keepLayer);

    std::shared_ptr<nord::NordLayerInstance> shared(std::move(layer));
    // The replaced layer is released on this thread once processing runs
    // again: freeing its voices must not keep the audio thread waiting.
    auto replaced = *engine.nordLayers().layerSlot(c);
    {
        // The state lock is taken before processing is suspended, and the two end in reverse
        // order: audio runs again first, then the lock is released.
        std::lock_guard<std::mutex> state(engine.getStateLock());
        tavrel::engine::detail::ProcessingSuspension suspended(engine);
        // A bank brings no effects; a program's layer sets its own after this.
        engine.stageSession().clearChannelFxState(c);
        engine.nordLayers().set(c, std::move(shared));
        // The flag and the slot change within the same suspension, so a block cannot find the flag
        // set without its layer.
        sources[ci].nordEnabled = true;
        engine.getChannelStripBank().renderState(c).nordMarker = -1;
        // Those of them still down start on it in the next block.
        if (keysWaiting)
            startHeldKeysOn(c);
    }
    replaced.reset();
    sources.markHoldsSound(c);
    setChannelNordSource(c, sourcePath, subpath, displayName, libraryLabel, category);

    // Skipped for a restore or any other load not started by a person, which leaves the channel's
    // filter, EQ, on, mute and solo as they are.
    if (userInitiated)
    {
        // A person's choice starts from an audible, neutral strip.
        const TimbresProcessor::InternalChange internal(engine);
        engine.getStateKeeper().setToneProfileRevision(c, 0);
        const auto& p = engine.channelParameters(c);
        ChannelSoundDefaults::resetChannelFilterParams(p);
        for (auto* q : { p.lcut, p.hcut, p.eqLow, p.eqMid, p.eqHigh })
            tavrel::engine::setParameterValue(q, 0.0f);
        tavrel::engine::setParameterValue(p.aeq, 0.0f);
        tavrel::engine::setParameterValue(p.on, 1.0f);
        tavrel::engine::setParameterValue(p.mute, 0.0f);
        tavrel::engine::setParameterValue(p.solo, 0.0f);
    }
    // Comes after the category has been recorded and after the reset above, so the reset cannot
    // undo what the profile sets.
    engine.channelLifecycle().applyChannelCategoryProfile(c);
    engine.channelLifecycle().setChannelEqImmediate(c);
    sources.forgetRestoreReference(c);
    engine.sendChangeMessage();
    return true;
}

// Renders a sound for listening without binding it to a channel. The file, the subpath and the
// resolver pointer are captured by value because the job runs on another thread after this call
// has returned, and the shared pointer keeps the resolver alive until then.
void NordSoundFileLoader::postSharedStateJob(const juce::File& file, const juce::String& subpath)
{
    // The preview's job thread renders it; a newer post cancels this one
    // through the job's generation, and the audition checks, cleans and
    // normalises the result before the player takes it.
    engine.getTimbreAudition().post([file, subpath, resolver = engine.nordLibrary().getNordLibraryResolver()](
                                        juce::AudioBuffer<float>& buffer, double& rate,
                                        const std::function<bool()>& cancelled) {
        return renderNordSoundFile(file, subpath, resolver, buffer, rate, cancelled);
    });
}
