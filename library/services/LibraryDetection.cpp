#include "library/services/LibraryDetection.h"
#include "platform/OutsideBytesFile.h"
#include "platform/OutsidePath.h"

#include "library/services/LibraryTransaction.h"
#include "library/services/PackDownload.h"
#include "library/services/SafeZipExtract.h"
#include "library/services/SignedPolicyEnvelope.h"
#include "library/services/StateFiles.h"
#include "library/services/detail/FolderWalk.h"
#include "platform/AppSettings.h"
#include "platform/BoundedJson.h"

namespace TavrelDAWServices
{
namespace detection_detail
{
constexpr const char* kMarkerName = ".tavreldaw-library.json";

juce::var readMarker(const juce::File& folder)
{
    const auto text = statefiles::readSmallText(tavrel::paths::plainChild(folder, kMarkerName), 65536);
    return text.isEmpty() ? juce::var() : tavrel::json::parse(text);
}

bool isAudioSampleName(const juce::String& name)
{
    return name.endsWithIgnoreCase(".flac") || name.endsWithIgnoreCase(".wav") || name.endsWithIgnoreCase(".aif")
           || name.endsWithIgnoreCase(".aiff");
}

detail::WalkOptions walkOptions(bool followLinks)
{
    detail::WalkOptions o;
    o.followLinks = followLinks;
    o.maxItems = kMaxDetectionWalkItems;
    return o;
}
} // namespace detection_detail

int readInstalledLibraryVersion(const juce::File& folder, const juce::String& expectedId)
{
    if (!folder.isDirectory() || !isSafeLibraryId(expectedId))
        return 0;
    const auto marker = detection_detail::readMarker(folder);
    if (!marker.isObject() || !marker.hasProperty("id") || marker["id"].toString() != expectedId)
        return 0;
    juce::int64 version = 0;
    if (!jsonToBoundedInt64(marker["version"], 1000000000, version) || version < 1)
        return 0;
    if (!hasLibrarySampleFiles(folder))
        return 0;
    return (int) version;
}

bool hasLibrarySampleFiles(const juce::File& folder)
{
    if (!folder.isDirectory())
        return false;
    bool found = false;
    detail::walkFolder(folder, detection_detail::walkOptions(false), [&found](const detail::WalkItem& item) {
        if (!item.isFolder && !item.isLink && item.size > 0
            && detection_detail::isAudioSampleName(item.file.getFileName()))
            found = true;
        return !found;
    });
    return found;
}

bool hasNordPianoFiles(const juce::File& folder)
{
    if (!folder.isDirectory())
        return false;
    bool found = false;
    detail::walkFolder(folder, detection_detail::walkOptions(true), [&found](const detail::WalkItem& item) {
        if (item.isFolder || item.size < 160 || !item.file.getFileName().endsWithIgnoreCase(".npno"))
            return true;
        tavrel::outside::RegularFileInput in(item.file);
        char head[4] = {};
        if (in.openedOk() && in.read(head, 4) == 4 && std::memcmp(head, "CBIN", 4) == 0)
            found = true;
        return !found;
    });
    return found;
}

bool scanNordUserFolders()
{
    const auto data = getAppDataFolder();
    if (hasNordPianoFiles(data.getChildFile("Nord")) || hasNordPianoFiles(data.getChildFile("Libraries/Nord")))
        return true;
    const auto list = data.getChildFile("Nord/nord_user_folders.txt");
    if (list.existsAsFile())
    {
        const auto text = statefiles::readSmallText(list, 1 << 20);
        for (auto line : juce::StringArray::fromLines(text))
        {
            line = line.trim();
            if (line.isEmpty() || line.startsWithChar('#') || !tavrel::paths::isFullPath(line))
                continue;
            if (hasNordPianoFiles(juce::File(line)))
                return true;
        }
    }
    if (juce::SystemStats::getEnvironmentVariable("TAVRELDAW_QA_DATA_DIR", {}).trim().isEmpty())
    {
        const auto program = juce::File::getSpecialLocation(juce::File::currentExecutableFile).getParentDirectory();
        if (hasNordPianoFiles(program.getChildFile("Nord")))
            return true;
        const auto machine =
            juce::File::getSpecialLocation(juce::File::commonApplicationDataDirectory).getChildFile("TavrelDAW/Nord");
        if (hasNordPianoFiles(machine))
            return true;
    }
    return false;
}

bool scanInstalledLibraries()
{
    recoverLibraryTransactions();
    const auto libraries = getAppDataFolder().getChildFile("Libraries");
    if (libraries.isDirectory())
    {
        for (const auto& entry : juce::RangedDirectoryIterator(libraries, false, "*", juce::File::findDirectories))
        {
            const auto folder = entry.getFile();
            if (isTemporaryLibraryFolderName(folder))
                continue;
            const auto marker = detection_detail::readMarker(folder);
            if (!marker.isObject())
                continue;
            const auto id = marker["id"].toString();
            if (!isSafeLibraryId(id))
                continue;
            if (readInstalledLibraryVersion(folder, id) > 0)
                return true;
        }
    }
    return scanNordUserFolders();
}
} // namespace TavrelDAWServices
