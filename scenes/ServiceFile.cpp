#include "scenes/ServiceFile.h"
#include "platform/OutsideBytes.h"

#include "platform/AppSettings.h"
#include "platform/OutsideText.h"
#include "platform/StaleTemporaryFiles.h"
#include "scenes/AtomicFileWrite.h"
#include "scenes/SceneRecords.h"
#include "scenes/SceneXml.h"

#include <cstring>

namespace
{
// Attributes whose text the readers of the scenes and the chain turn into a
// file or folder: the engine's library root, a SoundFont bank, a pad file.
const char* const pathAttributes[] = { "root", "sfPath", "nordPadPath" };
// Saved processor states are the framework's binary XML envelope in base64;
// ours nest at most one more inside (a slot's engine state).
constexpr int maxEnvelopeNesting = 2;

bool hasDotDotComponent(const juce::String& path)
{
    for (const auto& part : juce::StringArray::fromTokens(path.replaceCharacter('\\', '/'), "/", ""))
        if (part.trim() == "..")
            return true;
    return false;
}

// A relative path is resolved inside our own folders by its reader; an absolute
// one must already lie inside one of them. ".." climbs out either way.
bool isContainedPath(const juce::String& text, const juce::Array<juce::File>& folders)
{
    const auto path = text.trim();
    if (path.isEmpty())
        return true;
    if (hasDotDotComponent(path))
        return false;
    if (!isAbsoluteSettingsPath(path))
        return true;
    const juce::File file(path);
    for (const auto& folder : folders)
        if (folder != juce::File() && (file == folder || file.isAChildOf(folder)))
            return true;
    return false;
}

// The XML inside a saved state, or none when the block is not our envelope.
// `damaged` is set for an envelope whose text does not read cleanly.
std::unique_ptr<juce::XmlElement> openEnvelope(const juce::String& base64, bool& damaged)
{
    damaged = false;
    juce::MemoryBlock block;
    if (base64.length() < 12 || !block.fromBase64Encoding(base64) || block.getSize() <= 8)
        return nullptr;
    const auto* bytes = static_cast<const char*>(block.getData());
    if (juce::ByteOrder::littleEndianInt(bytes) != 0x21324356u)
        return nullptr;
    const auto length = (juce::int64) juce::ByteOrder::littleEndianInt(bytes + 4);
    // Up to a zero byte, as the framework's reader takes the text, and
    // through the text door.
    const auto text =
        length <= 0 || length > (juce::int64) block.getSize() - 8
            ? std::nullopt
            : tavrel::text::fromOutsideBytes(bytes + 8, tavrel::text::lengthBeforeZero(bytes + 8, (std::size_t) length),
                                             (std::size_t) length);
    if (!text)
    {
        damaged = true;
        return nullptr;
    }
    auto xml = scenexml::parseWholeDocument(*text);
    damaged = xml == nullptr;
    return xml;
}

// Checks an element of the file (nesting 0) or of a state inside it: paths,
// page names, and no text between elements. Our writers put none there, and the
// framework writes an element that mixes text and children on one line (as the
// settings file keeps the chain) through a null pointer.
bool checkContents(const juce::XmlElement& e, const juce::Array<juce::File>& folders, int nesting, juce::String& reason)
{
    if (e.isTextElement())
    {
        if (nesting > 0)
            return true;
        reason = "texto solto entre os elementos";
        return false;
    }
    for (int i = 0; i < e.getNumAttributes(); ++i)
    {
        const auto& name = e.getAttributeName(i);
        const auto& value = e.getAttributeValue(i);
        for (const auto* attribute : pathAttributes)
            if (name == attribute && !isContainedPath(value, folders))
            {
                reason = "caminho fora das pastas de dados em " + name + ": " + value.substring(0, 200);
                return false;
            }
        if (e.hasTagName("ENGINE") && name == "sha256" && value.isNotEmpty() && !isScenePageName(value))
        {
            reason = "nome de pagina de cena invalido: " + value.substring(0, 80);
            return false;
        }
        if (nesting < maxEnvelopeNesting && name.endsWithIgnoreCase("state"))
        {
            bool damaged = false;
            if (const auto inner = openEnvelope(value, damaged))
            {
                if (!checkContents(*inner, folders, nesting + 1, reason))
                    return false;
            }
            else if (damaged)
            {
                reason = "estado salvo ilegivel em " + name;
                return false;
            }
        }
    }
    for (const auto* child : e.getChildIterator())
        if (!checkContents(*child, folders, nesting, reason))
            return false;
    return true;
}

// A "schema" attribute as a whole number; absent gives `absent`, anything but
// digits (with an optional sign) gives false.
bool readSchema(const juce::XmlElement& e, int absent, int& out)
{
    if (!e.hasAttribute("schema"))
    {
        out = absent;
        return true;
    }
    const auto text = e.getStringAttribute("schema").trim();
    const auto digits = text.startsWithChar('-') || text.startsWithChar('+') ? text.substring(1) : text;
    if (digits.isEmpty() || digits.length() > 9 || !digits.containsOnly("0123456789"))
        return false;
    out = text.getIntValue();
    return true;
}

// A scenes file larger than any the reader takes is no file of ours to copy:
// it is refused after the cap, not read whole.
bool copyAtomically(const juce::File& from, const juce::File& to)
{
    juce::MemoryBlock bytes;
    return tavrel::outside::readFile(from, ServiceFile::maxBytes, bytes)
           && sceneio::replaceFileAtomically(to, bytes.getData(), bytes.getSize());
}
} // namespace

juce::String ServiceFile::makeText(const juce::File& scenesFile, const juce::String& chainText, juce::Time exportedAt)
{
    juce::MemoryBlock bytes;
    if (!sceneio::readWholeFile(scenesFile, bytes, maxBytes))
        return {};
    const auto text = tavrel::text::fromOutsideBytes(bytes.getData(), bytes.getSize(), bytes.getSize());
    auto scenes = text ? scenexml::parseWholeDocument(*text) : nullptr;
    auto chain = scenexml::parseWholeDocument(chainText);
    if (scenes == nullptr || !scenes->hasTagName("LIVESCENES") || chain == nullptr || !chain->hasTagName("CHAIN"))
        return {};
    juce::XmlElement root(rootTag);
    root.setAttribute("schema", schema);
    root.setAttribute("exportedAt", exportedAt.toISO8601(true));
    root.addChildElement(scenes.release());
    root.addChildElement(chain.release());
    return root.toString();
}

juce::String ServiceFile::prepareExport(const std::function<bool()>& saveScenes, const std::function<bool()>& saveChain,
                                        const juce::File& scenesFile, const std::function<juce::String()>& storedChain)
{
    // Both writes run even when the first fails, as a save of the whole setup would.
    const bool scenesSaved = saveScenes();
    const bool chainSaved = saveChain();
    if (!scenesSaved || !chainSaved)
        return {};
    return makeText(scenesFile, storedChain());
}

bool ServiceFile::write(const juce::File& target, const juce::String& text)
{
    if (text.isEmpty())
        return false;
    // The file lives wherever the user chose, so its leftovers are found only
    // when it is written again: earlier exports to it that a crash cut short.
    const auto name = target.getFileName();
    tavrel::tempfiles::removeStale(target.getParentDirectory(), [&name](const juce::String& targetName) {
        return targetName.equalsIgnoreCase(name);
    });
    return sceneio::replaceFileAtomically(target, text);
}

bool ServiceFile::read(const juce::File& file, const juce::Array<juce::File>& dataFolders, Contents& out,
                       juce::String& reason, juce::int64 limit)
{
    out = {};
    if (!file.existsAsFile())
    {
        reason = "arquivo nao encontrado";
        return false;
    }
    if (file.getSize() > limit)
    {
        reason = "arquivo grande demais (" + juce::String(file.getSize()) + " bytes)";
        return false;
    }
    juce::MemoryBlock bytes;
    if (!sceneio::readWholeFile(file, bytes, limit))
    {
        reason = "arquivo vazio ou ilegivel";
        return false;
    }
    const auto* data = static_cast<const char*>(bytes.getData());
    auto size = bytes.getSize();
    // A byte-order mark from another editor is skipped; a zero byte would end
    // the text early and let a cut document pass for a whole one.
    if (size >= 3 && std::memcmp(data, "\xef\xbb\xbf", 3) == 0)
    {
        data += 3;
        size -= 3;
    }
    const auto text = tavrel::text::fromOutsideBytes(data, size, size);
    if (!text)
    {
        reason = "texto que nao e UTF-8";
        return false;
    }
    return parse(*text, dataFolders, out, reason);
}

bool ServiceFile::parse(const juce::String& text, const juce::Array<juce::File>& dataFolders, Contents& out,
                        juce::String& reason)
{
    out = {};
    const auto doc = scenexml::parseWholeDocument(text);
    int fileSchema = 0, scenesSchema = 0;
    if (doc == nullptr || !doc->hasTagName(rootTag))
        reason = "documento ilegivel ou de outro tipo";
    else if (!doc->hasAttribute("schema") || !readSchema(*doc, 0, fileSchema) || fileSchema != schema)
        reason = "schema do culto diferente de 1";
    else if (doc->getChildByName("LIVESCENES") == nullptr || doc->getChildByName("CHAIN") == nullptr)
        reason = "faltam as cenas ou a cadeia";
    else if (!readSchema(*doc->getChildByName("LIVESCENES"), 0, scenesSchema) || scenesSchema > maxScenesSchema)
        reason = "cenas de uma versao mais nova (schema "
                 + doc->getChildByName("LIVESCENES")->getStringAttribute("schema") + ")";
    else if (checkContents(*doc->getChildByName("LIVESCENES"), dataFolders, 0, reason)
             && checkContents(*doc->getChildByName("CHAIN"), dataFolders, 0, reason))
    {
        out.scenes = std::make_unique<juce::XmlElement>(*doc->getChildByName("LIVESCENES"));
        out.chain = std::make_unique<juce::XmlElement>(*doc->getChildByName("CHAIN"));
        return true;
    }
    return false;
}

bool ServiceFile::install(const Contents& contents, const juce::File& scenesFile, juce::PropertiesFile& settings,
                          const Log& log)
{
    if (contents.scenes == nullptr || contents.chain == nullptr)
        return false;
    const auto backup = backupFileFor(scenesFile);
    const bool hadScenes = scenesFile.existsAsFile();
    if (hadScenes && !copyAtomically(scenesFile, backup))
    {
        log("LIVE: culto nao importado; falha ao copiar " + scenesFile.getFileName() + " para " + backup.getFileName());
        return false;
    }
    const bool hadChain = settings.containsKey("chain");
    const auto previousChain = settings.getValue("chain");

    const auto folder = scenesFile.getParentDirectory();
    bool ok = (folder.isDirectory() || folder.createDirectory())
              && sceneio::replaceFileAtomically(scenesFile, contents.scenes->toString());
    if (ok)
    {
        settings.setValue("chain", contents.chain.get());
        ok = settings.save();
    }
    if (ok)
    {
        log("LIVE: culto importado; cenas e cadeia valem a partir do proximo inicio");
        return true;
    }

    // Put back what was there. Without an earlier scenes file the new one goes,
    // so a failed import never leaves half of the other service behind.
    const bool scenesBack = hadScenes ? copyAtomically(backup, scenesFile) : scenesFile.deleteFile();
    if (hadChain)
        settings.setValue("chain", previousChain);
    else
        settings.removeValue("chain");
    const bool chainBack = settings.save();
    log("LIVE: FALHA ao importar o culto; anterior restaurado"
        + juce::String(scenesBack && chainBack ? "" : " (com falha ao restaurar: verifique o arquivo de cenas)"));
    return false;
}

namespace servicetext
{
juce::String exportBoxTitle()
{
    return "Exportar culto";
}
juce::String importBoxTitle()
{
    return "Importar culto";
}
juce::String exportDialogTitle()
{
    return "Exportar culto completo";
}
juce::String importDialogTitle()
{
    return "Importar culto completo";
}
juce::String button()
{
    return "Entendi";
}
juce::String exportNotValidated()
{
    return juce::String::fromUTF8("N\xc3\xa3o foi poss\xc3\xadvel validar as cenas e a cadeia no disco. "
                                  "O arquivo compartilh\xc3\xa1vel n\xc3\xa3o foi criado.");
}
juce::String exportCancelled()
{
    return "Exportacao cancelada.";
}
juce::String exportDone()
{
    return "Culto exportado com cenas, setlist e cadeia.";
}
juce::String exportFailed()
{
    return "Falha ao gravar o arquivo do culto.";
}
juce::String importCancelled()
{
    return juce::String::fromUTF8("Importa\xc3\xa7\xc3\xa3o cancelada.");
}
juce::String importDone()
{
    return juce::String::fromUTF8("Culto importado. Reinicie o TavrelDAW para aplicar a cadeia com seguran\xc3\xa7"
                                  "a.");
}
juce::String importFailed()
{
    return juce::String::fromUTF8("Arquivo inv\xc3\xa1lido ou falha ao gravar; o culto anterior foi preservado.");
}
} // namespace servicetext
