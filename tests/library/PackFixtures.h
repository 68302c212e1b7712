#pragma once

// Packs, parts and staging folders for the tests of the pack installer: ZIP
// parts written by Python's zipfile (tests/library/fixtures/make_zip.py) or
// Info-ZIP's zip, a pack record pointing at the local service, and a sandboxed
// "Libraries" folder.
#include "ServiceSandbox.h"
#include "library/services/LibraryPack.h"
#include "library/services/ResumeJournal.h"
#include "platform/Sha256.h"

#include <juce_core/juce_core.h>

#include <utility>
#include <vector>

namespace packtest
{
inline juce::File makeZipScript()
{
    return juce::File(__FILE__).getSiblingFile("fixtures").getChildFile("make_zip.py");
}

// Writes ZIPs from make_zip.py descriptions (one interpreter for all of
// them); false when the tool failed or a file is missing.
inline bool makeZips(const std::vector<std::pair<juce::File, juce::var>>& zips)
{
    juce::Array<juce::var> specs;
    for (const auto& [out, spec] : zips)
    {
        auto copy = juce::JSON::parse(juce::JSON::toString(spec, true));
        copy.getDynamicObject()->setProperty("out", out.getFullPathName());
        specs.add(copy);
    }
    juce::String output;
    if (tavreltest::runTool(
            { "python3", makeZipScript().getFullPathName(), juce::JSON::toString(juce::var(specs), true) }, &output)
        != 0)
        return false;
    for (const auto& z : zips)
        if (!z.first.existsAsFile())
            return false;
    return true;
}

inline bool makeZip(const juce::File& out, const juce::var& spec)
{
    return makeZips({ { out, spec } });
}

// A plain archive of (name, text) files by the framework's ZIP writer (no
// interpreter to start; for archives whose writer does not matter).
inline bool makePlainZip(const juce::File& out, const std::vector<std::pair<juce::String, juce::String>>& files)
{
    juce::ZipFile::Builder builder;
    for (const auto& [name, text] : files)
        builder.addEntry(new juce::MemoryInputStream(text.toRawUTF8(), text.getNumBytesAsUTF8(), true), 0, name,
                         juce::Time(2024, 0, 1, 0, 0));
    out.deleteFile();
    juce::FileOutputStream stream(out);
    return stream.openedOk() && builder.writeToStream(stream, nullptr);
}

// {"name": n, "text": t} and {"name": n, "size": s} entries.
inline juce::var textEntry(const juce::String& name, const juce::String& text, bool deflate = false)
{
    return servicetest::object({ "name", name, "text", text, "deflate", deflate });
}

inline juce::var sizedEntry(const juce::String& name, int size, bool deflate = false)
{
    return servicetest::object({ "name", name, "size", size, "deflate", deflate });
}

inline juce::var zipSpec(const juce::Array<juce::var>& entries)
{
    return servicetest::object({ "entries", juce::var(entries) });
}

inline juce::String sha256Of(const juce::File& f)
{
    return tavrelplatform::sha256OfFile(f, -1, {}).hex;
}

inline juce::File libraries()
{
    return juce::File(juce::SystemStats::getEnvironmentVariable("TAVRELDAW_QA_DATA_DIR", {})).getChildFile("Libraries");
}

// A pack of `count` parts named <id>-<i>.zip on the service's files path.
inline TavrelDAWServices::LibraryPack pack(const juce::String& id, int count, juce::int64 installedBytes,
                                           int version = 1)
{
    TavrelDAWServices::LibraryPack p;
    p.id = id;
    p.name = "Pack " + id;
    p.install_folder = id;
    p.version = version;
    p.version_name = "1." + juce::String(version);
    p.installed_bytes = installedBytes;
    for (int i = 0; i < count; ++i)
        p.parts.push_back({ servicetest::filesUrl(id + "-" + juce::String(i + 1) + ".zip"),
                            juce::String::repeatedString("a", 64), 100 });
    p.download_bytes = 100 * count;
    return p;
}

// A fresh journal of the pack with its staging folder created.
inline TavrelDAWServices::LibraryResumeJournal freshJournal(const TavrelDAWServices::LibraryPack& p,
                                                            juce::File& staging)
{
    TavrelDAWServices::LibraryResumeJournal j;
    j.id = p.id;
    j.install_folder = p.install_folder;
    j.target_version = p.version;
    j.installed_bytes = p.installed_bytes;
    j.staging_name = ".installing-" + p.id + "-1f";
    for (const auto& part : p.downloadParts())
        j.parts.push_back({ part.download_url, part.sha256, part.download_bytes });
    staging = libraries().getChildFile(j.staging_name);
    staging.createDirectory();
    return j;
}

// Relative paths of every file below folder, sorted.
inline juce::StringArray filesBelow(const juce::File& folder)
{
    juce::StringArray out;
    for (const auto& e : juce::RangedDirectoryIterator(folder, true, "*", juce::File::findFiles))
        out.add(e.getFile().getRelativePathFrom(folder));
    out.sort(false);
    return out;
}
} // namespace packtest
