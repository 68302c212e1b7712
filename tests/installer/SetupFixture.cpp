/*
 * Makes installers by appending a ZIP archive to a copy of the bare setup program, and runs them
 * as child processes whose input and output are files in the test's temporary folder. Running is
 * starting followed by finishing: the first half hands over the process id and the two files, the
 * second reaps the child, reads its output and deletes both files. The environment is changed in
 * the test's own process and kept as a stack, whose newest entry is in force.
 */
#include "installer/SetupFixture.h"

#include "support/TiedChild.h"

#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

namespace tavreltest::setup
{
juce::MemoryBlock bytes(const juce::String& text)
{
    return juce::MemoryBlock(text.toRawUTF8(), text.getNumBytesAsUTF8());
}

// A file that is missing or cannot be read gives an empty block, so a comparison means something
// only when the expected content is not empty.
juce::MemoryBlock fileBytes(const juce::File& file)
{
    juce::MemoryBlock block;
    file.loadFileAsData(block);
    return block;
}

std::map<juce::String, juce::MemoryBlock> fullPayload(const juce::String& version)
{
    // An application of a few KiB, so that its size in KiB is not zero.
    juce::String app = "#!/bin/sh\n# TavrelDAW " + version + "\n";
    // The filler is one long shell comment, so the script still does nothing when run. For version
    // "1" the file has 5,025 bytes, 4 whole KiB.
    app += juce::String::repeatedString("#", 5000) + "\n";
    return { { "TavrelDAW", bytes(app) },
             { "TavrelDAW.so", bytes("module " + version) },
             { "moduleinfo.json", bytes("{ \"Name\": \"TavrelDAW\", \"Version\": \"" + version + "\" }") } };
}

SetupUser::SetupUser()
{
    // The data and config folders are not created here, so an install starts without them.
    home().createDirectory();
    home().getChildFile("Desktop").createDirectory();
    const std::pair<const char*, juce::String> values[] = {
        { "HOME", home().getFullPathName() },
        { "XDG_DATA_HOME", dataHome().getFullPathName() },
        { "XDG_CONFIG_HOME", configHome().getFullPathName() },
        { "DISPLAY", "" },
        { "WAYLAND_DISPLAY", "" },
        { "TAVRELDAW_QA_HELD_FILES", "" },
    };
    for (const auto& [name, value] : values)
        env.push_back(std::make_unique<ScopedEnv>(name, value));
}

// The standard does not fix the order in which a vector destroys its elements. After two holds of
// the same variable, the wrong order would leave the first hold's value behind.
SetupUser::~SetupUser()
{
    // The environment comes back in the reverse order it was changed.
    while (!env.empty())
        env.pop_back();
}

// The new list replaces the earlier one as a whole; an empty array gives an empty value and so
// lifts the hold. Earlier values stay beneath it until the destructor.
void SetupUser::hold(const juce::Array<juce::File>& files)
{
    juce::StringArray paths;
    for (const auto& f : files)
        paths.add(f.getFullPathName());
    env.push_back(std::make_unique<ScopedEnv>("TAVRELDAW_QA_HELD_FILES", paths.joinIntoString("\n")));
}

juce::File SetupUser::makeInstaller(const std::map<juce::String, juce::MemoryBlock>& entries,
                                    const juce::String& where, int compressionLevel) const
{
    const auto target = root / where;
    target.getParentDirectory().createDirectory();
    // The copy replaces any file already at the target, so an archive from an earlier call is not
    // carried along.
    juce::File(TAVREL_SETUP_BARE).copyFileTo(target);
    // With no entries the result is the bare program, without even an empty archive.
    if (!entries.empty())
    {
        juce::ZipFile::Builder builder;
        for (const auto& [name, content] : entries)
            builder.addEntry(new juce::MemoryInputStream(content, true), compressionLevel, name,
                             juce::Time::getCurrentTime());
        // The stream closes with this block, before the caller can run the file: Linux refuses to
        // execute a file that is still open for writing.
        juce::FileOutputStream out(target); // opens at the end: the archive is appended
        builder.writeToStream(out, nullptr);
    }
    ::chmod(target.getFullPathName().toRawUTF8(), 0755);
    return target;
}

RunResult SetupUser::run(const juce::File& program, const juce::StringArray& arguments, const juce::String& input) const
{
    return finish(start(program, arguments, input));
}

SetupUser::Started SetupUser::start(const juce::File& program, const juce::StringArray& arguments,
                                    const juce::String& input) const
{
    Started started;
    // A random name keeps the files of two runs of the same user apart while both are going.
    started.input = root / ("run-input-" + juce::String(juce::Random::getSystemRandom().nextInt64()));
    started.output = started.input.withFileExtension(".out");
    started.input.replaceWithText(input);

    std::vector<std::string> args { program.getFullPathName().toStdString() };
    for (const auto& a : arguments)
        args.push_back(a.toStdString());
    // Descriptor 2 is copied from 1 after 1 is opened, so both share one file position and neither
    // overwrites the other's text. Input comes from a file, so a program that asks for more than
    // the given text meets its end and does not wait.
    const pid_t pid = spawnTied(args, ChildActions()
                                          .open(0, started.input.getFullPathName().toStdString(), O_RDONLY)
                                          .open(1, started.output.getFullPathName().toStdString(),
                                                O_WRONLY | O_CREAT | O_TRUNC, 0644)
                                          .dup2(1, 2));
    if (pid > 0)
        started.pid = pid;
    return started;
}

// To be called once for each start, since it reaps the child and deletes the files. A program that
// could not be started gives exit code -1.
RunResult SetupUser::finish(const Started& started)
{
    RunResult result;
    if (started.pid > 0)
    {
        int status = 0;
        // Its flows never wait long; one that hangs is ended (by its own id) and fails the test.
        for (int waited = 0;; waited += 10)
        {
            if (::waitpid(started.pid, &status, WNOHANG) == started.pid)
                break;
            if (waited > 60000)
            {
                ::kill(started.pid, SIGKILL);
                ::waitpid(started.pid, &status, 0);
                break;
            }
            ::usleep(10000);
        }
        // A child ended by a signal, the SIGKILL above included, has no exit code and gives -1.
        result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    result.output = started.output.loadFileAsString();
    started.input.deleteFile();
    started.output.deleteFile();
    return result;
}
} // namespace tavreltest::setup
