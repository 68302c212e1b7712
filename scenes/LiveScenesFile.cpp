/*
 * Turns the scene slots, the setlist and the active index into one XML document on disk, and back.
 * load sets the suspended flag that save tests first, so load belongs before the first save;
 * without it, save would replace whatever file is there. A second flag, set from outside, blocks
 * save for the rest of the run and is not cleared by load. Refused and failed writes come back as
 * false with a log line. The log function is called without a test, so it must not be empty.
 */
#include "scenes/LiveScenesFile.h"
#include "platform/OutsideBytes.h"

#include "platform/OutsideText.h"
#include "platform/StaleTemporaryFiles.h"
#include "scenes/AtomicFileWrite.h"
#include "scenes/SceneXml.h"
#include "scenes/ServiceFile.h"

LiveScenesFile::LiveScenesFile(juce::File file, Log logFn) : target(std::move(file)), log(std::move(logFn)) {}

bool LiveScenesFile::save(const SceneSlots& slots, const SceneSetlist& setlist, int active)
{
    if (suspended)
    {
        log("LIVE: gravacao ignorada, o arquivo de cenas em disco e de uma versao mais nova ou esta ilegivel");
        return false;
    }
    if (heldUntilRestart)
    {
        log("LIVE: gravacao ignorada, as cenas de um culto importado esperam o proximo inicio");
        return false;
    }
    const auto xml = makeLiveScenesXml(slots, setlist, active);
    const auto folder = target.getParentDirectory();
    // A missing parent folder is created first; if that fails, the write is not tried and the same
    // failure is reported.
    if ((!folder.isDirectory() && !folder.createDirectory())
        || !sceneio::replaceFileAtomically(target, xml->toString()))
    {
        log("LIVE: FALHA ao gravar " + target.getFullPathName());
        return false;
    }
    return true;
}

int LiveScenesFile::removeStaleTemporaryFiles() const
{
    const auto name = target.getFileName();
    // Matching on the start of the name also takes in the ".corrupt-" copies, whose names begin
    // with this file's name.
    return tavrel::tempfiles::removeStale(target.getParentDirectory(), [&name](const juce::String& targetName) {
        return targetName.startsWithIgnoreCase(name);
    });
}

void LiveScenesFile::quarantineCopy(const juce::File& file, const juce::String& label, const Log& log)
{
    if (!file.existsAsFile())
        return;
    // The millisecond counter separates copies made within the same second.
    const auto stamp = juce::Time::getCurrentTime().formatted("%Y%m%d-%H%M%S") + "-"
                       + juce::String(juce::Time::getMillisecondCounter());
    const auto copy = file.getSiblingFile(file.getFileName() + ".corrupt-" + stamp);
    // Through the door with the reader's own cap: a damaged file of any size
    // costs at most that much memory, and one larger is left where it is.
    juce::MemoryBlock bytes;
    if (file.getSize() > 0 && tavrel::outside::readFile(file, ServiceFile::maxBytes, bytes) && bytes.getSize() > 0
        && sceneio::replaceFileAtomically(copy, bytes.getData(), bytes.getSize()))
        log(label + ": arquivo ILEGIVEL; copia em " + copy.getFileName());
    else
        log(label + ": arquivo ILEGIVEL e sem copia nova (o backup anterior foi preservado)");
}

LiveScenesFile::Loaded LiveScenesFile::load(std::unique_ptr<juce::XmlElement> settingsScenes)
{
    Loaded out;
    bool unreadable = false;
    std::unique_ptr<juce::XmlElement> doc;
    if (target.existsAsFile())
    {
        // A parse error, a text cut short, an oversized file or one that is
        // not UTF-8 counts as unreadable.
        if (const auto text = tavrel::text::readTextFile(target, (std::size_t) ServiceFile::maxBytes))
            doc = scenexml::parseWholeDocument(*text);
        if (doc == nullptr || !doc->hasTagName("LIVESCENES"))
        {
            // Well-formed XML with another root element must not pass as scenes, and an empty doc
            // lets the settings be tried next.
            doc.reset();
            unreadable = true;
            quarantineCopy(target, "LIVE (cenas)", log);
        }
    }
    // This also serves an unreadable file: with scenes from the settings, loading goes on and
    // writing is not blocked.
    if (doc == nullptr && settingsScenes != nullptr && settingsScenes->hasTagName("LIVESCENES"))
    {
        doc = std::move(settingsScenes);
        out.fromSettings = true;
    }
    if (doc == nullptr)
    {
        // A file that simply does not exist leaves saving allowed, so a first run can create it.
        if (unreadable)
        {
            suspended = true;
            log("LIVE: arquivo de cenas ILEGIVEL; gravacao bloqueada para preservar o original");
        }
        return out;
    }

    out.found = true;
    const int schema = doc->hasAttribute("schema") ? doc->getIntAttribute("schema", 1) : 1;
    if (schema >= 4)
    {
        suspended = true;
        // Cleared so that the caller is not told to write scenes that were never read.
        out.fromSettings = false;
        log("LIVE: arquivo de cenas e de uma versao mais nova (schema " + doc->getStringAttribute("schema")
            + "); leitura e gravacao suspensas");
        return out;
    }
    suspended = false;
    // An active value of 12 becomes 9 here, and the check at the end turns it into -1 if slot 9 is
    // empty.
    out.active = juce::jlimit(-1, kSceneSlots - 1, doc->getIntAttribute("active", -1));
    const bool legacy = schema < scenexml::currentSchema;
    for (auto* e : doc->getChildWithTagNameIterator("SCENE"))
        if (const int i = scenexml::sceneIndexOf(*e); i >= 0)
            readSceneXml(*e, out.slots[(size_t) i], legacy);
    readSetlistXml(*doc, out.setlist);

    // Limited to older schemas, so an octave of -2 stored under the current one is kept.
    if (legacy)
        for (auto& slot : out.slots)
            for (auto& ch : slot.channels)
                if (ch.oct == -2
                    && (ch.timbre.equalsIgnoreCase("PAD LP") || ch.timbre.equalsIgnoreCase("Tavrel Pad")
                        || ch.timbre.equalsIgnoreCase("Pad Continuo")))
                {
                    ch.oct = 0;
                    out.octaveMigrated = true;
                }
    if (out.active >= 0 && !out.slots[(size_t) out.active].filled)
        out.active = -1;
    return out;
}
