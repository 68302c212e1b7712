#pragma once

// Fixtures of the program memory's tests: a data folder of the test's own (so
// the stage-keyboard folder is a temporary folder), program files written by
// the tests' own writer (nord/engine/Stage4TestWriter.h, checksums from zlib),
// and packages made by the framework's ZIP writer or by Info-ZIP's zip.
#include "nord/engine/Stage4TestWriter.h"
#include "nord/engine/formats/Stage4Container.h"
#include "support/TestEnv.h"

#include <juce_core/juce_core.h>

#include <csignal>
#include <cstdint>
#include <memory>
#include <vector>

#include <sys/resource.h>

namespace memorytest
{
// TAVRELDAW_QA_DATA_DIR names a fresh temporary folder for the object's life.
struct DataFolder
{
    tavreltest::TempDir dir;
    tavreltest::ScopedEnv env { "TAVRELDAW_QA_DATA_DIR", dir.file().getFullPathName() };

    juce::File nord() const { return dir.file().getChildFile("Nord"); }
    juce::File outside(const juce::String& path) const { return dir.file().getChildFile("fora").getChildFile(path); }
};

inline std::vector<std::uint8_t> programBytes(int bank, int position, const char* tag = "ns4p", unsigned seed = 0)
{
    nordtest::ProgramFile f;
    f.tag = tag;
    f.wordA = (std::uint16_t) bank;
    f.wordB = (std::uint16_t) position;
    if (seed != 0)
        f.noise(seed);
    return f.bytes();
}

inline juce::File writeFile(const juce::File& file, const std::vector<std::uint8_t>& bytes)
{
    file.getParentDirectory().createDirectory();
    file.replaceWithData(bytes.data(), bytes.size());
    return file;
}

inline juce::File writeProgram(const juce::File& file, int bank, int position, const char* tag = "ns4p")
{
    return writeFile(file, programBytes(bank, position, tag));
}

inline juce::MemoryBlock block(const std::vector<std::uint8_t>& bytes)
{
    return { bytes.data(), bytes.size() };
}

struct PackageEntry
{
    juce::String path;
    juce::MemoryBlock data;
    int level = 0; // 0 stored, 9 deflated
};

// A ZIP package written by the framework's own ZIP writer.
inline juce::File writePackage(const juce::File& file, const std::vector<PackageEntry>& entries)
{
    juce::ZipFile::Builder builder;
    for (const auto& e : entries)
        builder.addEntry(new juce::MemoryInputStream(e.data, true), e.level, e.path, juce::Time::getCurrentTime());
    file.getParentDirectory().createDirectory();
    file.deleteFile();
    juce::FileOutputStream out(file);
    builder.writeToStream(out, nullptr);
    return file;
}

inline juce::String textOf(const juce::File& f)
{
    return f.loadFileAsString();
}

// Runs a program of this machine and gives its standard output (empty when it
// did not start); exitCode is its exit code.
inline juce::String run(const juce::StringArray& command, int* exitCode = nullptr)
{
    juce::ChildProcess child;
    if (!child.start(command, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
        return {};
    const auto text = child.readAllProcessOutput();
    child.waitForProcessToFinish(30000);
    if (exitCode != nullptr)
        *exitCode = (int) child.getExitCode();
    return text;
}
// Organ A on in panel A with its 16' drawbar out; the header's bank and position.
inline std::vector<std::uint8_t> organProgram(int bank, int position, const char* tag = "ns4p")
{
    nordtest::ProgramFile f;
    f.tag = tag;
    f.wordA = (std::uint16_t) bank;
    f.wordB = (std::uint16_t) position;
    f.set(0, 276, 1, 1).set(1, 2, 1, 1).set(1, 6, 7, 100).set(2, 0, 4, 5).set(3, 0, 4, 8);
    return f.bytes();
}

inline tavreldaw::nord::Stage4Program parse(const std::vector<std::uint8_t>& bytes, const juce::String& name)
{
    return tavreldaw::nord::parseStage4Container(bytes.data(), bytes.size(), name);
}

inline std::vector<std::uint8_t> bytesOf(const juce::File& f)
{
    juce::MemoryBlock b;
    f.loadFileAsData(b);
    const auto* p = static_cast<const std::uint8_t*>(b.getData());
    return { p, p + b.getSize() };
}

// The CRC-32 a program file stores (little-endian at byte 24).
inline std::uint32_t storedCrc(const std::vector<std::uint8_t>& b)
{
    return (std::uint32_t)(b[24] | (b[25] << 8) | (b[26] << 16) | ((std::uint32_t) b[27] << 24));
}

// A full disk, as the process sees one: writes that would make a file larger
// than `bytes` fail (RLIMIT_FSIZE, its signal ignored) while the object lives.
class FileSizeLimit
{
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        ::getrlimit(RLIMIT_FSIZE, &previous);
        previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = previous;
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &previous);
        std::signal(SIGXFSZ, previousHandler);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit previous {};
    void (*previousHandler)(int) = SIG_DFL;
};
} // namespace memorytest
