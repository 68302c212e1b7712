#include "library/services/detail/FolderWalk.h"

#include "platform/OutsideText.h"

#include <dirent.h>
#include <sys/stat.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

namespace TavrelDAWServices::detail
{
namespace folderwalk_detail
{
// The canonical path of a folder (links resolved), empty when it has none.
std::string realFolder(const std::string& path)
{
    char* resolved = ::realpath(path.c_str(), nullptr);
    if (resolved == nullptr)
        return {};
    std::string out(resolved);
    ::free(resolved);
    return out;
}
} // namespace folderwalk_detail

WalkEnd walkFolder(const juce::File& root, const WalkOptions& options,
                   const std::function<bool(const WalkItem&)>& visit)
{
    std::set<std::string> entered;
    std::vector<std::pair<std::string, int>> pending; // folder, depth
    const std::string rootPath = root.getFullPathName().toStdString();
    if (options.followLinks)
        entered.insert(folderwalk_detail::realFolder(rootPath));
    pending.emplace_back(rootPath, 0);
    int items = 0;
    while (!pending.empty())
    {
        const auto [folder, depth] = pending.back();
        pending.pop_back();
        DIR* dir = ::opendir(folder.c_str());
        if (dir == nullptr)
            continue;
        std::vector<std::pair<std::string, int>> below;
        WalkEnd end = WalkEnd::Finished;
        while (const dirent* e = ::readdir(dir))
        {
            const std::string name = e->d_name;
            if (name == "." || name == "..")
                continue;
            if (++items > options.maxItems)
            {
                end = WalkEnd::Capped;
                break;
            }
            const std::string path = folder + "/" + name;
            struct stat st;
            if (::lstat(path.c_str(), &st) != 0)
                continue;
            WalkItem item;
            // A path that is not UTF-8 text has no File: the visitor sees an
            // empty one (outside every folder) and the walk does not enter it.
            const auto text = tavrel::text::fromOutsideBytes(path.data(), path.size(), path.size());
            if (text)
                item.file = juce::File(*text);
            item.isLink = S_ISLNK(st.st_mode);
            if (item.isLink && options.followLinks)
            {
                struct stat target;
                if (::stat(path.c_str(), &target) == 0)
                    st = target;
            }
            item.isFolder = S_ISDIR(st.st_mode);
            item.size = S_ISREG(st.st_mode) ? (juce::int64) st.st_size : 0;
            if (!visit(item))
            {
                end = WalkEnd::Stopped;
                break;
            }
            if (!text || !item.isFolder || (item.isLink && !options.followLinks))
                continue;
            if (depth + 1 > options.maxDepth)
            {
                end = WalkEnd::Capped;
                break;
            }
            if (options.followLinks && !entered.insert(folderwalk_detail::realFolder(path)).second)
                continue; // already entered through another path: a cycle or a second link
            below.emplace_back(path, depth + 1);
        }
        ::closedir(dir);
        if (end != WalkEnd::Finished)
            return end;
        // Keep the listing order within a folder: the first child is walked first.
        pending.insert(pending.end(), below.rbegin(), below.rend());
    }
    return WalkEnd::Finished;
}
} // namespace TavrelDAWServices::detail
