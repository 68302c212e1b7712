#pragma once

#include <juce_core/juce_core.h>

#include <memory>

// What the installer carries: a ZIP archive appended to its own program file
// (the program runs as it is; the archive's offsets are its own, so the
// archive's start is found from its end record). Entries:
//   "TavrelDAW"        the application, byte for byte
//   "TavrelDAW.so"     the VST3 module (optional)
//   "moduleinfo.json"  the module description
// The same file copied elsewhere (the uninstaller) carries the same archive.
// Thread: the installer's one thread.
namespace tavreldaw::installer
{
enum class PayloadItem
{
    application,
    module,
    moduleDescription
};

const char* payloadEntryName(PayloadItem item);

class InstallerPayload
{
public:
    // Reads the archive at the end of the file; without one every item is missing.
    explicit InstallerPayload(const juce::File& installerFile);
    ~InstallerPayload();

    // Reads every entry of the archive whole and compares its size and CRC-32
    // with the archive's directory. An entry stored without compression is
    // copied byte for byte, so a damaged byte would otherwise be installed
    // as it is. False, with the first entry that differs (or the archive
    // itself) named, when anything does not match; true for a file with no
    // archive (there is nothing to install then).
    bool verify(juce::String& damaged) const;

    // Present and not empty.
    bool has(PayloadItem item) const;
    // Writes the item to the file (replacing it). Fails when the item is
    // missing or empty, or the file cannot be written in full; a partly
    // written file is deleted.
    bool extractTo(PayloadItem item, const juce::File& target) const;

    // Where the archive starts in the file, or -1 when the file carries none.
    static juce::int64 findArchiveStart(juce::InputStream& in);

private:
    const juce::ZipFile::ZipEntry* entry(PayloadItem item) const;
    std::unique_ptr<juce::ZipFile> zip;
    juce::File file;
    juce::int64 archiveStart = -1, archiveLength = 0;
};
} // namespace tavreldaw::installer
