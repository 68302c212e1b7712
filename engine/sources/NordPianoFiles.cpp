#include "engine/sources/NordPianoFiles.h"
#include "platform/OutsideBytesFile.h"

#include "nord/engine/formats/NordFileKind.h"
#include "nord/engine/formats/NpnoInfo.h"

#include <algorithm>

namespace
{
namespace nord = tavreldaw::nord;

juce::Array<juce::File> sortedByPath(juce::Array<juce::File> files)
{
    std::sort(files.begin(), files.end(),
              [](const juce::File& a, const juce::File& b) { return a.getFullPathName() < b.getFullPathName(); });
    return files;
}

// Depth first, the folder's own files before its sub-folders, so that the
// order (which decides ties of the score) does not follow the disk's listing.
void collectPianoFiles(const juce::File& folder, int depth, juce::Array<juce::File>& out)
{
    for (const auto& f : sortedByPath(folder.findChildFiles(juce::File::findFiles, false, "*.npno;*.NPNO")))
    {
        if (out.size() >= NordPianoFiles::kMaximumFiles)
            return;
        if (tavrel::outside::isRegularFile(f))
            out.addIfNotAlreadyThere(f);
    }
    if (depth <= 0)
        return;
    for (const auto& sub : sortedByPath(folder.findChildFiles(juce::File::findDirectories, false)))
    {
        if (out.size() >= NordPianoFiles::kMaximumFiles)
            return;
        if (!sub.isHidden() && !sub.getFileName().startsWithChar('.'))
            collectPianoFiles(sub, depth - 1, out);
    }
}
} // namespace

namespace NordPianoFiles
{
std::vector<PianoFileCandidate> list(const juce::Array<juce::File>& folders)
{
    juce::Array<juce::File> files;
    for (const auto& folder : folders)
        if (folder.isDirectory())
            collectPianoFiles(folder, kSearchDepth, files);

    std::vector<PianoFileCandidate> out;
    out.reserve((size_t) files.size());
    for (const auto& f : files)
    {
        // A file whose header cannot be read still competes under its file name;
        // the loader says why it refuses it if it is chosen.
        const auto info = nord::readNpnoInfoFromFile(f);
        PianoFileCandidate c;
        c.file = f;
        c.name = info.valid && info.name.isNotEmpty() ? info.name : nord::stripNordFileExtension(f.getFileName());
        c.type = info.valid ? (int) info.modelType : 0;
        c.size = info.valid ? juce::jlimit(0, 4, (int) info.sizeIndex) : 0;
        out.push_back(std::move(c));
    }
    return out;
}
} // namespace NordPianoFiles
