#pragma once

#include "support/TestEnv.h"

#include <juce_core/juce_core.h>

#include <map>
#include <memory>
#include <vector>

// A user of our own for the installer's tests: HOME and the XDG folders in a
// temporary folder, no display (the installer then talks on the terminal),
// and installers made from the bare program with an archive appended.
namespace tavreltest::setup
{
struct RunResult
{
    int exitCode = -1;
    juce::String output; // standard output and standard error together
};

class SetupUser
{
public:
    SetupUser();
    ~SetupUser();

    juce::File home() const { return root / "home"; }
    juce::File dataHome() const { return root / "data"; }
    juce::File configHome() const { return root / "config"; }
    juce::File installFolder() const { return dataHome().getChildFile("TavrelDAW"); }
    juce::File application() const { return installFolder().getChildFile("TavrelDAW"); }
    juce::File uninstaller() const { return installFolder().getChildFile("Desinstalar TavrelDAW"); }
    juce::File bundle() const { return home().getChildFile(".vst3/TavrelDAW.vst3"); }
    juce::File module() const { return bundle().getChildFile("Contents/x86_64-linux/TavrelDAW.so"); }
    juce::File moduleDescription() const { return bundle().getChildFile("Contents/Resources/moduleinfo.json"); }
    juce::File menuEntry() const { return dataHome().getChildFile("applications/TavrelDAW.desktop"); }
    juce::File desktopEntry() const { return home().getChildFile("Desktop/TavrelDAW.desktop"); }
    juce::File uninstallKey() const { return configHome().getChildFile("uninstall/TavrelDAW"); }

    // An installer at `where` carrying these entries (name -> content),
    // compressed at this level (0: stored as they are).
    juce::File makeInstaller(const std::map<juce::String, juce::MemoryBlock>& entries,
                             const juce::String& where = "download/TavrelDAW-Setup", int compressionLevel = 9) const;
    // Runs it with these arguments and this text on its standard input.
    RunResult run(const juce::File& program, const juce::StringArray& arguments, const juce::String& input = {}) const;
    // The same in two halves: started, then waited for (its window can be used in between).
    struct Started
    {
        int pid = -1;
        juce::File input, output;
    };
    Started start(const juce::File& program, const juce::StringArray& arguments, const juce::String& input = {}) const;
    static RunResult finish(const Started& started);
    // Files named here act as if another program held them.
    void hold(const juce::Array<juce::File>& files);

    TempDir root;

private:
    std::vector<std::unique_ptr<ScopedEnv>> env;
};

juce::MemoryBlock bytes(const juce::String& text);
juce::MemoryBlock fileBytes(const juce::File& file);
// The three usual entries: application, module and description.
std::map<juce::String, juce::MemoryBlock> fullPayload(const juce::String& version);
} // namespace tavreltest::setup
