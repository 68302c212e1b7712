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
};
} // namespace tavreldaw::installer
