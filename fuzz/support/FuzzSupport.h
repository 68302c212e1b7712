#pragma once

// What the harnesses of the program's readers share: the failure line the
// bounded runs look for, outside bytes turned into text the way the program
// turns them, and a private folder tree for readers that touch the disk.
#include "platform/OutsidePath.h"
#include <juce_core/juce_core.h>

#include "platform/OutsideText.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

namespace tavrelfuzz
{
// Ends the run with "<fuzzer>: <what>" (the bounded runs fail on that line)
// and the fuzzer's crash report, so the input is kept.
[[noreturn]] inline void fail(const char* fuzzer, const char* what)
{
    std::fprintf(stderr, "%s: %s\n", fuzzer, what);
    std::abort();
}

// The text of outside bytes as every reader of the program receives it,
// through the program's own door: well-formed UTF-8 is taken as it is;
// anything else never reaches a reader.
inline std::optional<juce::String> textOf(const void* data, size_t size)
{
    return tavrel::text::fromOutsideBytes(data, size, size);
}

// The block a processor's saved state travels in between a host and the
// program (the framework's binary envelope around the element's text). The
// text is written with line breaks: the framework's one-line writer fails on
// some mixed content (text followed by a nested element), which a hostile
// element may hold; the readers take either form.
inline juce::MemoryBlock savedStateBlock(const juce::XmlElement& x)
{
    const auto text = x.toString(juce::XmlElement::TextFormat().withoutHeader());
    juce::MemoryBlock b;
    juce::MemoryOutputStream out(b, false);
    out.writeInt(0x21324356);
    out.writeInt((int) text.getNumBytesAsUTF8());
    out.write(text.toRawUTF8(), text.getNumBytesAsUTF8());
    out.writeByte(0);
    out.flush();
    return b;
}

namespace detail
{
inline std::string& runFolderPath()
{
    static std::string path;
    return path;
}

inline void removeRunFolder()
{
    std::error_code ignored;
    std::filesystem::remove_all(runFolderPath(), ignored);
}
} // namespace detail

// A folder of the run's own in the temporary folder, removed when the run
// ends, with the program's home, settings, data and temporary folders inside
// it: no reader ever sees the user's files, and no address override of the
// environment applies. Call once, from LLVMFuzzerInitialize, before anything
// reads a folder. (Readers flush what they write to the device: a long run
// goes faster with TMPDIR on a memory-backed folder.)
inline juce::File makeRunFolder(const char* name)
{
    // A random suffix, never the framework's "name (2)": libFuzzer runs its
    // merge and fork steps through the shell, which a parenthesis in the
    // temporary folder's path (left by a run that crashed) breaks.
    const auto run = tavrel::paths::plainChild(
        juce::File::getSpecialLocation(juce::File::tempDirectory),
        juce::String("tavrel-") + name + "-" + juce::String::toHexString(juce::Random::getSystemRandom().nextInt64()));
    for (const char* sub : { "home/.config", "settings", "data", "tmp", "work" })
        tavrel::paths::plainChild(run, sub).createDirectory();
    detail::runFolderPath() = run.getFullPathName().toStdString();
    std::atexit(detail::removeRunFolder);
    setenv("HOME", run.getChildFile("home").getFullPathName().toRawUTF8(), 1);
    setenv("XDG_CONFIG_HOME", run.getChildFile("home/.config").getFullPathName().toRawUTF8(), 1);
    setenv("TAVRELDAW_QA_SETTINGS_DIR", run.getChildFile("settings").getFullPathName().toRawUTF8(), 1);
    setenv("TAVRELDAW_QA_DATA_DIR", run.getChildFile("data").getFullPathName().toRawUTF8(), 1);
    setenv("TMPDIR", run.getChildFile("tmp").getFullPathName().toRawUTF8(), 1);
    for (const char* variable : { "TAVRELDAW_QA_SERVICE_HOST", "TAVRELDAW_QA_UPDATE_HOST", "TAVRELDAW_QA_CA_FILE" })
        unsetenv(variable);
    return run;
}

// Every file and folder below folder (symbolic links listed, never followed).
inline juce::Array<juce::File> everythingBelow(const juce::File& folder)
{
    juce::Array<juce::File> found;
    std::error_code error;
    for (std::filesystem::recursive_directory_iterator it(folder.getFullPathName().toStdString(), error), end;
         !error && it != end; it.increment(error))
        found.add(juce::File(juce::String(it->path().string())));
    return found;
}

// Empties a folder the run reuses for every input.
inline void emptyFolder(const juce::File& folder)
{
    std::error_code ignored;
    for (std::filesystem::directory_iterator it(folder.getFullPathName().toStdString(), ignored), end;
         !ignored && it != end; it.increment(ignored))
        std::filesystem::remove_all(it->path(), ignored);
}
} // namespace tavrelfuzz
