// Feeds arbitrary names to the rules that judge a downloaded archive's entry
// names and a catalog's install folders, and checks the one property every
// extraction relies on: a name the rule accepts lands inside the folder it is
// expanded into (never the folder itself, its parent, the home folder or an
// absolute path).
//
// Names reach the rules as text (the ZIP library turns stored names into
// UTF-8 first), so the bytes are a name only when they are valid UTF-8.
#include "../support/FuzzSupport.h"

#include "library/services/SafeZipExtract.h"
#include "library/services/TimbreCatalog.h"
#include "library/services/TimbreInstaller.h"
#include "platform/AppSettings.h"
#include "platform/OutsidePath.h"

using namespace TavrelDAWServices;
using namespace TavrelDAWTimbreCatalog;

namespace
{
constexpr const char* kName = "zip entry name fuzzer";

void fail(const char* what, const juce::String& name)
{
    std::fprintf(stderr, "%s: %s: \"%s\" (%d UTF-8 bytes)\n", kName, what, name.toRawUTF8(),
                 (int) name.getNumBytesAsUTF8());
    std::abort();
}

juce::File staging;

// What the timbre extraction does with an accepted entry: the file keeps only
// its bare name, in the staging folder.
juce::String timbreBareName(const juce::String& path)
{
    const auto p = path.replaceCharacter('\\', '/');
    return p.fromLastOccurrenceOf("/", false, false);
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    staging = tavrelfuzz::makeRunFolder("entry-name-fuzz").getChildFile("data/Libraries/.installing-coral-7f3a9c");
    staging.createDirectory();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const auto name = tavrelfuzz::textOf(data, size);
    if (!name)
        return 0;

    if (isSafeZipEntryPath(*name))
    {
        const auto target = zipEntryTarget(staging, *name);
        if (!liesInsideFolder(target, staging))
            fail("a pack entry name the rule accepts lands outside the staging folder", *name);
    }

    if (isSafeTimbreZipEntryPath(*name))
    {
        const auto bare = timbreBareName(*name);
        if (bare.isNotEmpty() && tavrel::paths::plainChild(staging, bare).getParentDirectory() != staging)
            fail("a timbre entry name the rule accepts lands outside the staging folder", *name);
    }

    if (isSafeInstallRelative(*name))
    {
        TimbreCatalogEntry entry;
        entry.library_id = "tavrel-live";
        entry.install_relative = *name;
        const auto library = tavrel::paths::plainChild(getAppDataFolder().getChildFile("Libraries"), entry.library_id);
        if (!liesInsideFolder(timbreInstallFolder(entry), library))
            fail("a catalog install folder the rule accepts lies outside its library's folder", *name);
    }
    return 0;
}
