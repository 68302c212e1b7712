#pragma once

// Fixtures of the program memory's tests: a data folder of the test's own (so
// the stage-keyboard folder is a temporary folder), program files written by
// the tests' own writer (nord/engine/Stage4TestWriter.h, checksums from zlib),
// and packages made by the framework's ZIP writer or by Info-ZIP's zip.
#include "nord/engine/Stage4TestWriter.h"
#include "nord/engine/formats/NordLibraryResolver.h"
#include "nord/engine/formats/Stage4Container.h"
#include "nord/memory/NordBackupPlan.h"
#include "support/TestEnv.h"

#include <juce_core/juce_core.h>

#include <csignal>
#include <cstdint>
#include <memory>
#include <string>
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

// The backup plan of one program stored inside `package` (the package listed
// as the memory's only one).
inline bool planOneProgram(const juce::File& package, const juce::String& entryPath, NordBackupPlan& plan,
                           juce::String& message)
{
    NordProgramEntry program;
    program.file = package;
    program.entryPath = entryPath;
    program.name = juce::File(entryPath).getFileNameWithoutExtension();
    tavreldaw::nord::NordLibraryResolver resolver;
    return buildNordBackupPlan({ program }, { package }, resolver, plan, message);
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
const char* const kPython = "/usr/bin/python3";

// Info-ZIP and Python, the archive tools the backup tests check against.
inline bool toolsPresent()
{
    return juce::File("/usr/bin/zip").existsAsFile() && juce::File("/usr/bin/unzip").existsAsFile()
           && juce::File("/usr/bin/zipinfo").existsAsFile() && juce::File(kPython).existsAsFile();
}

// Runs a Python program (given as text) with arguments; its output, or "" when it failed.
inline juce::String python(const juce::File& scratch, const juce::String& program, const juce::StringArray& args,
                           int* exitCode = nullptr)
{
    const auto script = scratch.getChildFile("script.py");
    script.replaceWithText(program);
    juce::StringArray command { kPython, script.getFullPathName() };
    command.addArray(args);
    return run(command, exitCode);
}

// Writes one archive of each kind into the folder argv[1] ("<kind>.zip"): a
// plain one, a long comment, a backslash name, and the hostile kinds.
const char* const kHostileArchives = R"(
import os, sys, zipfile
zipfile.ZipFile(os.path.join(sys.argv[1], 'empty.zip'), 'w').close()
kinds = ['plain', 'comment', 'backslash', 'dotdot', 'absolute', 'drive', 'symlink', 'twice']
for kind in kinds:
    z = zipfile.ZipFile(os.path.join(sys.argv[1], kind + '.zip'), 'w')
    def add(name, data=b'dados', system=0, attr=0):
        i = zipfile.ZipInfo(name)
        i.create_system = system
        i.external_attr = attr
        z.writestr(i, data)
    add('Piano/Grand/bom.npno')
    if kind == 'dotdot':   add('Piano/../../fora.npno')
    if kind == 'absolute': add('/etc/fora.npno')
    if kind == 'drive':    add('C:/fora.npno')
    if kind == 'symlink':  add('Piano/link.npno', b'/etc/passwd', 3, (0o120777 << 16))
    if kind == 'twice':    add('Piano/Grand/BOM.npno')
    if kind == 'comment':  z.comment = b'c' * 65535
    if kind == 'backslash': add('Program\\Bank A\\hino.ns4p')
    z.close()
)";

// Every occurrence of `from` in the file becomes `to` (of the same length).
inline void replaceAll(const juce::File& file, const std::string& from, const std::string& to)
{
    juce::MemoryBlock bytes;
    file.loadFileAsData(bytes);
    std::string s(static_cast<const char*>(bytes.getData()), bytes.getSize());
    for (auto at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
        s.replace(at, from.size(), to);
    file.replaceWithData(s.data(), s.size());
}

inline std::vector<std::uint8_t> organProgram(int bank, int position, const char* tag = "ns4p");

// Writes "<kind>.ns4b" into `folder` for every kind, each a backup written by
// Python's zipfile of one organ program, one piano and meta.xml, plus the
// kind's own entry: "bom" and "comprimido" (deflated) are sound; "dotdot",
// "absoluto", "unidade" (a name that leaves the folder), "link", "repetido"
// (a name again in other case), "nomeruim" (bytes 61 A9 AF BE), "crc" (the
// piano's data changed after its CRC), "zip64" (the end record's mark),
// "controle" (a name with a control byte), "linha" (a name with a line feed)
// and "longo" (a name of 5,000 characters) are not. `scratch` holds the script.
inline void writeBackupKinds(const juce::File& folder, const juce::File& scratch)
{
    folder.createDirectory();
    const auto program = scratch.getChildFile("programa.bin");
    const auto bytes = organProgram(0, 0);
    program.replaceWithData(bytes.data(), bytes.size());
    python(scratch, R"(
import os, sys, zipfile
out, program = sys.argv[1], open(sys.argv[2], 'rb').read()
for kind in ['bom', 'comprimido', 'dotdot', 'absoluto', 'unidade', 'link', 'repetido', 'nomeruim', 'crc', 'zip64',
             'controle', 'linha', 'longo']:
    z = zipfile.ZipFile(os.path.join(out, kind + '.ns4b'), 'w')
    def add(name, data, system=0, attr=0, deflate=False):
        i = zipfile.ZipInfo(name)
        i.create_system = system
        i.external_attr = attr
        i.compress_type = zipfile.ZIP_DEFLATED if deflate else zipfile.ZIP_STORED
        z.writestr(i, data)
    add('Program/Bank A/Um.ns4p', program, deflate=(kind == 'comprimido'))
    add('Piano/Grand/Piano.npno', b'dados do piano ' * 20, deflate=(kind == 'comprimido'))
    if kind == 'dotdot':   add('Piano/../../fora.npno', b'x')
    if kind == 'absoluto': add('/tmp/fora.npno', b'x')
    if kind == 'unidade':  add('C:/fora.npno', b'x')
    if kind == 'link':     add('Piano/link.npno', b'/etc/passwd', 3, (0o120777 << 16))
    if kind == 'repetido': add('Piano/Grand/PIANO.npno', b'x')
    if kind == 'nomeruim': add('Piano/aXYZ.npno', b'x')
    if kind == 'controle': add('Piano/a\x01b.npno', b'x')
    if kind == 'linha':    add('Piano/a\nb.npno', b'x')
    if kind == 'longo':    add('Piano/' + 'a' * 4990 + '.npno', b'x')
    add('meta.xml', b'<backup file_version="1"/>')
    z.close()
)",
           { folder.getFullPathName(), program.getFullPathName() });
    replaceAll(folder.getChildFile("nomeruim.ns4b"), "aXYZ", "a\xa9\xaf\xbe");
    replaceAll(folder.getChildFile("crc.ns4b"), "dados do piano ", "Dados do piano ");
    const auto zip64 = folder.getChildFile("zip64.ns4b");
    juce::MemoryBlock end;
    zip64.loadFileAsData(end);
    if (end.getSize() >= 22)
    {
        end[end.getSize() - 22 + 10] = (char) 0xFF;
        end[end.getSize() - 22 + 11] = (char) 0xFF;
        zip64.replaceWithData(end.getData(), end.getSize());
    }
}

// Organ A on in panel A with its 16' drawbar out; the header's bank and position.
inline std::vector<std::uint8_t> organProgram(int bank, int position, const char* tag)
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
