// Feeds arbitrary bytes to the reader of service files. A file it accepts
// must hold a scenes element of a known schema and a chain element, name no
// path outside the allowed folder, install into a settings folder, be read by
// the scenes file's own reader, and export again to a file that it accepts.
#include "scenes/LiveScenesFile.h"
#include "scenes/ServiceFile.h"

#include <cstdio>
#include <cstdlib>

namespace
{
void fail(const char* what)
{
    std::fprintf(stderr, "service file fuzzer: %s\n", what);
    std::abort();
}

// The run's scratch folder in the system's temporary folder; it goes when the
// run ends (a run that crashes leaves it with what the crash wrote).
struct ScratchFolder
{
    ScratchFolder() { dir.createDirectory(); }
    ~ScratchFolder() { dir.deleteRecursively(); }
    const juce::File dir = juce::File::createTempFile("service-fuzz");
};

const juce::File& folder()
{
    static const ScratchFolder scratch;
    return scratch.dir;
}

const juce::Array<juce::File>& allowed()
{
    static const juce::Array<juce::File> folders { folder().getChildFile("dados") };
    return folders;
}

juce::PropertiesFile& settings()
{
    static juce::PropertiesFile file = [] {
        juce::PropertiesFile::Options o;
        o.applicationName = "TavrelDAW";
        o.filenameSuffix = ".settings";
        return juce::PropertiesFile(folder().getChildFile("TavrelDAW.settings"), o);
    }();
    return file;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const auto input = folder().getChildFile("entrada.tavrelset.xml");
    input.replaceWithData(data, size);
    ServiceFile::Contents contents;
    juce::String reason;
    if (!ServiceFile::read(input, allowed(), contents, reason))
    {
        if (reason.isEmpty() || contents.scenes != nullptr || contents.chain != nullptr)
            fail("a refused file without a reason or with contents");
        return 0;
    }
    if (contents.scenes == nullptr || !contents.scenes->hasTagName("LIVESCENES") || contents.chain == nullptr
        || !contents.chain->hasTagName("CHAIN"))
        fail("accepted without its two parts");
    if (contents.scenes->getIntAttribute("schema", 0) > ServiceFile::maxScenesSchema)
        fail("accepted scenes of a newer schema");

    const auto scenesFile = folder().getChildFile("live-scenes.xml");
    if (!ServiceFile::install(contents, scenesFile, settings(), [](const juce::String&) {}))
        fail("accepted contents could not be installed");
    LiveScenesFile reader(scenesFile, [](const juce::String&) {});
    reader.load(nullptr);
    for (const auto& copy : folder().findChildFiles(juce::File::findFiles, false, "live-scenes.xml.corrupt-*"))
        copy.deleteFile();

    // What was imported exports again, and that export reads back.
    const auto text = ServiceFile::makeText(scenesFile, settings().getValue("chain"));
    if (text.isEmpty())
        fail("imported contents did not export again");
    ServiceFile::Contents again;
    if (!ServiceFile::parse(text, allowed(), again, reason))
        fail("an export of imported contents was refused");
    if (!again.chain->isEquivalentTo(contents.chain.get(), false))
        fail("the chain changed on its way through the settings file");
    return 0;
}
