// tavrel-render: plays a standard MIDI file through a fresh instrument engine
// with one channel's source chosen on the command line and writes a WAV.
#include "render/OfflineRender.h"
#include "support/OfflineToolMain.h"

#include <cstdio>

int main(int argc, char** argv)
{
    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add(juce::CharPointer_UTF8(argv[i]));
    if (args.contains("--help") || args.contains("-h"))
    {
        std::printf("%s\n", RenderArguments::usage().toRawUTF8());
        return 0;
    }
    RenderArguments parsed;
    juce::String error;
    if (!RenderArguments::parse(args, parsed, error))
    {
        std::fprintf(stderr, "tavrel-render: %s\n%s\n", error.toRawUTF8(), RenderArguments::usage().toRawUTF8());
        return 2;
    }

    return tavrelbench::runOfflineTool([&] {
        OfflineRender render(parsed);
        if (render.run(error))
            return 0;
        std::fprintf(stderr, "tavrel-render: %s\n", error.toRawUTF8());
        return 1;
    });
}
