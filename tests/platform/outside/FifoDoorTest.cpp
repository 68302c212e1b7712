#include "platform/BoundedXml.h"
#include "platform/OutsideBytes.h"
#include "platform/OutsideBytesFile.h"
#include "platform/OutsideText.h"
#include "platform/Sha256.h"
#include "platform/ZipDirectory.h"
#include "support/FifoReader.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <functional>
#include <memory>
#include <unistd.h>

// Every reader of the checked door, given a FIFO where its file belongs (no
// writer on the other end), comes back at once and refuses it; given a
// regular file with the same name, it reads it. A plain open of the FIFO
// would wait for a writer for ever: the watchdog then fails the row and
// opens the other end so the test ends.
namespace
{
struct DoorReader
{
    const char* name;
    const char* fileText; // what the regular file of the control holds
    // True when the reader gave the file's contents (or the part it reads).
    std::function<bool(const juce::File&)> read;
};

const DoorReader doorReaders[] = {
    { "readFile", "bytes",
      [](const juce::File& f) {
          juce::MemoryBlock out;
          return tavrel::outside::readFile(f, 1024, out) && out.toString() == "bytes";
      } },
    { "readTextFile", "texto",
      [](const juce::File& f) { return tavrel::text::readTextFile(f, 1024).value_or("") == "texto"; } },
    { "xml::parseFile", "<A b=\"1\"/>",
      [](const juce::File& f) {
          const auto xml = tavrel::xml::parseFile(f);
          return xml != nullptr && xml->hasTagName("A");
      } },
    { "RegularFileInput", "abc",
      [](const juce::File& f) {
          tavrel::outside::RegularFileInput in(f);
          return in.openedOk() && in.getTotalLength() == 3 && in.readEntireStreamAsString() == "abc";
      } },
    { "openRegularFile", "abc",
      [](const juce::File& f) {
          auto in = tavrel::outside::openRegularFile(f);
          return in != nullptr && in->readEntireStreamAsString() == "abc";
      } },
    { "RegularFileSource", "abc",
      [](const juce::File& f) {
          tavrel::outside::RegularFileSource source(f);
          std::unique_ptr<juce::InputStream> in(source.createInputStream());
          return in != nullptr && in->readEntireStreamAsString() == "abc";
      } },
    { "openRegularDescriptor", "abc",
      [](const juce::File& f) {
          const int fd = tavrel::outside::openRegularDescriptor(f);
          char bytes[4] {};
          const bool ok = fd >= 0 && ::read(fd, bytes, 3) == 3 && juce::String(bytes) == "abc";
          if (fd >= 0)
              ::close(fd);
          return ok;
      } },
    { "copyRegularFile", "abc",
      [](const juce::File& f) {
          const auto copy = f.getSiblingFile("copia");
          const bool ok = tavrel::outside::copyRegularFile(f, copy) && copy.loadFileAsString() == "abc";
          copy.deleteFile();
          return ok;
      } },
    { "sha256OfFile", "abc",
      [](const juce::File& f) {
          // The digest of "abc" from FIPS 180-2's first example.
          const auto digest = tavrelplatform::sha256OfFile(f);
          return digest.outcome == tavrelplatform::FileDigest::Outcome::ok
                 && digest.hex == "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";
      } },
    { "CheckedZipFile", "PK\x05\x06\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0",
      [](const juce::File& f) {
          // An empty archive: only its end record, 22 bytes.
          return tavrel::zip::CheckedZipFile(f).isOpen();
      } },
};

class FifoDoor : public ::testing::TestWithParam<DoorReader>
{};

TEST_P(FifoDoor, AFifoIsRefusedAtOnceAndAFileIsRead)
{
    const auto& reader = GetParam();
    tavreltest::TempDir dir;
    const auto path = dir / "arquivo";
    ASSERT_TRUE(tavreltest::makeFifo(path));
    bool gave = true;
    EXPECT_TRUE(tavreltest::returnsWithin(std::chrono::milliseconds(3000), { path }, [&] { gave = reader.read(path); }))
        << reader.name << " waited on the FIFO";
    EXPECT_FALSE(gave) << reader.name << " read something from a FIFO";

    // The same name as a regular file: the row is no reader that refuses everything.
    ASSERT_TRUE(path.deleteFile());
    const std::string text =
        reader.name == std::string("CheckedZipFile") ? std::string(reader.fileText, 22) : std::string(reader.fileText);
    ASSERT_TRUE(path.replaceWithData(text.data(), text.size()));
    EXPECT_TRUE(reader.read(path)) << reader.name;
}

INSTANTIATE_TEST_SUITE_P(Readers, FifoDoor, ::testing::ValuesIn(doorReaders),
                         [](const ::testing::TestParamInfo<DoorReader>& info) {
                             return juce::String(info.param.name)
                                 .retainCharacters("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789")
                                 .toStdString();
                         });

// A character device and a folder are no regular files either; a missing
// file gives nothing; a link to a regular file is followed.
TEST(FifoDoor, OnlyRegularFilesOpen)
{
    tavreltest::TempDir dir;
    EXPECT_FALSE(tavrel::outside::RegularFileInput(juce::File("/dev/zero")).openedOk());
    EXPECT_FALSE(tavrel::outside::RegularFileInput(juce::File("/dev/null")).openedOk());
    EXPECT_FALSE(tavrel::outside::RegularFileInput(dir.file()).openedOk());
    EXPECT_FALSE(tavrel::outside::RegularFileInput(dir / "nada").openedOk());
    EXPECT_FALSE(tavrel::outside::isRegularFile(juce::File("/dev/zero")));
    const auto target = dir / "alvo";
    ASSERT_TRUE(target.replaceWithText("x"));
    const auto link = dir / "atalho";
    ASSERT_TRUE(target.createSymbolicLink(link, false));
    EXPECT_TRUE(tavrel::outside::RegularFileInput(link).openedOk());
    EXPECT_TRUE(tavrel::outside::isRegularFile(link));
    // The descriptor reads blocking again, as a file's does.
    const int fd = tavrel::outside::openRegularDescriptor(link);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(::fcntl(fd, F_GETFL) & O_NONBLOCK, 0);
    ::close(fd);
}
} // namespace
