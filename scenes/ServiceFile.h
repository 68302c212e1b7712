#pragma once

#include <juce_core/juce_core.h>
#include <juce_data_structures/juce_data_structures.h>

#include <functional>
#include <memory>

// A whole service as one shareable file: the scenes file's root element and
// the stored chain, side by side under one root. Exporting builds the text
// from what is on disk; importing replaces the scenes file and the "chain"
// setting only when the file is whole, of a known schema and names no path
// outside the data folders, keeps a backup of the previous scenes file and
// puts both back when a write fails. The running program is not touched: the
// imported setup is read at the next start.
//
// A service file may come from someone else, so reading it is a border:
// size, encoding, nesting and structure are checked before anything is
// written, and a refused file changes nothing.
// Threads: message thread (the caller's); no shared state.
class ServiceFile
{
public:
    static constexpr juce::int64 maxBytes = 64 * 1024 * 1024;
    static constexpr int schema = 1;
    static constexpr int maxScenesSchema = 3;
    static constexpr const char* rootTag = "TAVRELDAW_CULT_SESSION";
    static constexpr const char* defaultFileName = "TavrelDAW-Culto.tavrelset.xml";
    static constexpr const char* filePattern = "*.tavrelset.xml";
    static constexpr const char* backupSuffix = ".before-cult-import";

    using Log = std::function<void(const juce::String&)>;

    // The service document's text (UTF-8 without byte-order mark, CR LF lines)
    // from the scenes file as it reads back from disk and the stored chain's
    // text; empty when either does not read back with its root element.
    static juce::String makeText(const juce::File& scenesFile, const juce::String& chainText,
                                 juce::Time exportedAt = juce::Time::getCurrentTime());

    // The whole export check: writes the scenes file and the chain, then builds
    // the text from what reads back; empty when a write failed or a part does
    // not read back (nothing is offered for writing then).
    static juce::String prepareExport(const std::function<bool()>& saveScenes, const std::function<bool()>& saveChain,
                                      const juce::File& scenesFile, const std::function<juce::String()>& storedChain);

    // Replaces the target atomically; false leaves any existing target as it
    // was. Temporary files that earlier writes of the same target left when a
    // crash cut them short are removed first.
    static bool write(const juce::File& target, const juce::String& text);

    struct Contents
    {
        std::unique_ptr<juce::XmlElement> scenes; // LIVESCENES
        std::unique_ptr<juce::XmlElement> chain;  // CHAIN
    };
    // Reads and checks a file; false with the reason (for the log) when it is
    // refused. An absolute path inside it must lie in one of `dataFolders`.
    static bool read(const juce::File& file, const juce::Array<juce::File>& dataFolders, Contents& out,
                     juce::String& reason, juce::int64 limit = maxBytes);
    // Same for a text already in memory (the fuzzer's entry).
    static bool parse(const juce::String& text, const juce::Array<juce::File>& dataFolders, Contents& out,
                      juce::String& reason);

    // Writes checked contents: backs up the scenes file, replaces it, sets and
    // saves the "chain" setting; on any failure puts the previous scenes file
    // and chain back. False when the import failed.
    static bool install(const Contents& contents, const juce::File& scenesFile, juce::PropertiesFile& settings,
                        const Log& log);

    static juce::File backupFileFor(const juce::File& scenesFile)
    {
        return scenesFile.getSiblingFile(scenesFile.getFileName() + backupSuffix);
    }
};

// The texts the user sees around a service file.
namespace servicetext
{
juce::String exportBoxTitle();     // "Exportar culto"
juce::String importBoxTitle();     // "Importar culto"
juce::String exportDialogTitle();  // "Exportar culto completo"
juce::String importDialogTitle();  // "Importar culto completo"
juce::String button();             // "Entendi"
juce::String exportNotValidated(); // the scenes or chain did not read back
juce::String exportCancelled();
juce::String exportDone();
juce::String exportFailed();
juce::String importCancelled();
juce::String importDone();
juce::String importFailed();
} // namespace servicetext
