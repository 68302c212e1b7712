// The library's readers, each given a FIFO where its file belongs (a sound
// folder, the settings folder): each comes back at once and takes nothing
// from it. The watchdog fails a row that waits (and opens the FIFO's other
// end so the test ends).
#include "LibrarySandbox.h"

#include "library/LibraryFolders.h"
#include "library/NordTimbreList.h"
#include "library/PickerPreferences.h"
#include "library/SoundFontImport.h"
#include "library/TimbreProfile.h"
#include "support/FifoReader.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{
struct LibraryReader
{
    const char* name;
    // The FIFO's place, from the sandbox.
    std::function<juce::File(const librarytest::Sandbox&)> place;
    // True when the reader took something from the FIFO.
    std::function<bool(const juce::File& fifo)> read;
};

const LibraryReader libraryReaders[] = {
    { "StageKeyboardPackageInTheList",
      [](const librarytest::Sandbox& box) { return box.root.getChildFile("data/Libraries/Nord/x.ns4b"); },
      [](const juce::File& f) {
          NordTimbreList list;
          list.build({ f.getParentDirectory() }, { f.getParentDirectory() });
          for (const auto& entry : list.files)
              if (entry.file == f)
                  return true;
          return false;
      } },
    { "PickerPreferences",
      [](const librarytest::Sandbox& box) { return box.settings().getChildFile("timbre-picker-preferences.bin"); },
      [](const juce::File& f) {
          PickerPreferences preferences;
          preferences.load(f);
          return !preferences.favourites.isEmpty() || !preferences.recents.isEmpty();
      } },
    { "LibraryRootList",
      [](const librarytest::Sandbox& box) { return box.settings().getChildFile("library_root.txt"); },
      [](const juce::File&) { return !libraryRootFolders().isEmpty(); } },
    { "TimbreProfile",
      [](const librarytest::Sandbox& box) { return box.live.getChildFile("Flauta/tavreldaw-timbre.json"); },
      [](const juce::File& f) { return tavrel::library::readTimbreProfileFile(f.getParentDirectory()).present; } },
    { "TimbreSample", [](const librarytest::Sandbox& box) { return box.live.getChildFile("Flauta/Flauta C4.wav"); },
      [](const juce::File& f) {
          juce::AudioBuffer<float> buffer(2, 64);
          return tavrel::library::readFileIntoBuffer(f, 0, 64, buffer);
      } },
    { "SoundFontImport", [](const librarytest::Sandbox& box) { return box.root.getChildFile("fora/banco.sf2"); },
      // The import's file part, which its own thread runs (the opener hears of
      // its end later, on the message thread).
      [](const juce::File& f) {
          const auto folder = SoundFontImport::soundFontFolder();
          const auto part = SoundFontImport::bringIntoFolder(f, folder);
          return part.kind == SoundFontImport::FilePart::ready || folder.getChildFile("banco.sf2").exists()
                 || folder.getChildFile("banco.sf2.importando").exists();
      } },
};

class LibraryFifo : public ::testing::TestWithParam<LibraryReader>
{};

TEST_P(LibraryFifo, AFifoIsRefusedAtOnce)
{
    const auto& reader = GetParam();
    librarytest::Sandbox box;
    const auto fifo = reader.place(box);
    ASSERT_TRUE(tavreltest::makeFifo(fifo));
    bool gave = true;
    EXPECT_TRUE(tavreltest::returnsWithin(std::chrono::milliseconds(3000), { fifo }, [&] { gave = reader.read(fifo); }))
        << reader.name << " waited on the FIFO";
    EXPECT_FALSE(gave) << reader.name << " took something from a FIFO";
}

INSTANTIATE_TEST_SUITE_P(Readers, LibraryFifo, ::testing::ValuesIn(libraryReaders),
                         [](const ::testing::TestParamInfo<LibraryReader>& info) {
                             return std::string(info.param.name);
                         });
} // namespace
