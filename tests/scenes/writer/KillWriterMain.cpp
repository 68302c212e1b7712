// Rewrites live-scenes.xml in the folder given as the first argument, forever:
// version n names all ten scenes "v<n>" and a setlist "v<n>", so a file that
// mixes two versions or is cut short is told apart from a whole one. Every
// tenth version also writes a state page. Prints "ready" once the first
// version is on disk.
#include "scenes/LiveScenesFile.h"
#include "scenes/ScenePages.h"

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc < 2)
        return 2;
    const juce::File folder(juce::String::fromUTF8(argv[1]));
    LiveScenesFile file(folder.getChildFile("live-scenes.xml"), [](const juce::String&) {});
    ScenePages pages(folder.getChildFile("live-scene-pages"), [](const juce::String&) {});
    // Continue after the version already on disk.
    int n = 0;
    if (auto old = juce::parseXML(file.file()))
        n = old->getChildByName("SETLIST") != nullptr
                ? old->getChildByName("SETLIST")->getStringAttribute("name").substring(1).getIntValue() + 1
                : 0;
    for (bool first = true;; first = false, ++n)
    {
        SceneSlots slots {};
        SceneSetlist setlist;
        const auto tag = "v" + juce::String(n);
        for (auto& s : slots)
        {
            s.filled = true;
            s.name = tag;
            s.song = juce::String::repeatedString(tag, 20).substring(0, 56);
        }
        setlist.name = tag;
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
        if (first)
        {
            std::puts("ready");
            std::fflush(stdout);
        }
    }
}
