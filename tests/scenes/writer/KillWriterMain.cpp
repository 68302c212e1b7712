// Rewrites a file in the folder given as the first argument, forever, and
// prints "ready" once the first version is on disk. Version n names all ten
// scenes "v<n>" and a setlist "v<n>", so a file that mixes two versions or is
// cut short is told apart from a whole one.
//   <folder>          live-scenes.xml; every tenth version also a state page
//   <folder> service  the service file "culto.tavrelset.xml", exported from a
//                     scenes file and a chain that carry the same tag
#include "scenes/LiveScenesFile.h"
#include "scenes/ScenePages.h"
#include "scenes/ServiceFile.h"

#include <cstdio>

namespace
{
void taggedScenes(const juce::String& tag, SceneSlots& slots, SceneSetlist& setlist)
{
    for (auto& s : slots)
    {
        s.filled = true;
        s.name = tag;
        s.song = juce::String::repeatedString(tag, 20).substring(0, 56);
    }
    setlist.name = tag;
}

int versionOnDisk(const std::unique_ptr<juce::XmlElement>& scenes)
{
    const auto* setlist = scenes != nullptr ? scenes->getChildByName("SETLIST") : nullptr;
    return setlist != nullptr ? setlist->getStringAttribute("name").substring(1).getIntValue() + 1 : 0;
}

void ready(bool first)
{
    if (!first)
        return;
    std::puts("ready");
    std::fflush(stdout);
}

int writeScenesForever(const juce::File& folder)
{
    LiveScenesFile file(folder.getChildFile("live-scenes.xml"), [](const juce::String&) {});
    ScenePages pages(folder.getChildFile("live-scene-pages"), [](const juce::String&) {});
    // Continue after the version already on disk.
    for (int n = versionOnDisk(juce::parseXML(file.file())), first = 1;; ++n, first = 0)
    {
        SceneSlots slots {};
        SceneSetlist setlist;
        const auto tag = "v" + juce::String(n);
        taggedScenes(tag, slots, setlist);
        if (!file.save(slots, setlist, n % 10))
            return 1;
        if (n % 10 == 0)
        {
            juce::MemoryBlock page;
            for (int i = 0; i < 20000 + n % 7; ++i)
                page.append(tag.toRawUTF8(), (size_t) tag.length());
            juce::String name;
            if (!pages.write(page, name))
                return 1;
        }
        ready(first != 0);
    }
}

int writeServiceForever(const juce::File& folder)
{
    const auto target = folder.getChildFile("culto.tavrelset.xml");
    LiveScenesFile scenes(folder.getChildFile("export").getChildFile("live-scenes.xml"), [](const juce::String&) {});
    ServiceFile::Contents old;
    juce::String reason;
    ServiceFile::read(target, {}, old, reason);
    for (int n = versionOnDisk(old.scenes), first = 1;; ++n, first = 0)
    {
        SceneSlots slots {};
        SceneSetlist setlist;
        const auto tag = "v" + juce::String(n);
        taggedScenes(tag, slots, setlist);
        juce::XmlElement chain("CHAIN");
        chain.setAttribute("tag", tag);
        chain.createNewChildElement("SLOT")->setAttribute("state", juce::String::repeatedString(tag, 4000 + n % 7));
        if (!scenes.save(slots, setlist, n % 10)
            || !ServiceFile::write(target, ServiceFile::makeText(scenes.file(), chain.toString())))
            return 1;
        ready(first != 0);
    }
}
} // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
        return 2;
    const juce::File folder(juce::String::fromUTF8(argv[1]));
    if (argc > 2 && juce::String(argv[2]) == "service")
        return writeServiceForever(folder);
    return writeScenesForever(folder);
}
