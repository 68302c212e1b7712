// tavrel-render: plays a standard MIDI file through a fresh instrument engine
// with one channel's source chosen on the command line and writes a WAV.
#include "render/OfflineRender.h"

#include <juce_events/juce_events.h>

#include <cstdio>
#include <cstdlib>

namespace
{
// The engine's log lines (its worker pool's "NORD_MULTI" line and the like) go
// to standard error: standard output is left to what a script reads.
class StandardErrorLogger final : public juce::Logger
{
    void logMessage(const juce::String& message) override { std::fprintf(stderr, "%s\n", message.toRawUTF8()); }
};
} // namespace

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

    // A fresh engine: settings and data folders of its own for this run, never the user's.
    juce::TemporaryFile scratch;
    const auto home = scratch.getFile();
    home.createDirectory();
    for (const char* name : { "TAVRELDAW_QA_SETTINGS_DIR", "TAVRELDAW_QA_DATA_DIR" })
        ::setenv(name, home.getChildFile(name).getFullPathName().toRawUTF8(), 1);
    if (const char* d = std::getenv("DISPLAY"); d == nullptr || *d == 0)
        ::setenv("DISPLAY", ":65000", 1); // stay headless: no window is ever made

    int result = 0;
    StandardErrorLogger logger;
    juce::Logger::setCurrentLogger(&logger);
    {
        juce::ScopedJuceInitialiser_GUI framework;
        OfflineRender render(parsed);
        if (!render.run(error))
        {
            std::fprintf(stderr, "tavrel-render: %s\n", error.toRawUTF8());
            result = 1;
        }
    }
    juce::Logger::setCurrentLogger(nullptr);
    home.deleteRecursively();
    return result;
}
