// The studio's media libraries (FFmpeg's) are opened when the studio first
// needs them: the program and this test binary name none of them to the
// dynamic loader, so a system without them still starts and only recording
// and export are refused, with a text that says what is missing.
#include "platform/MediaEncoding.h"
#include "studio/Mp4Export.h"
#include "studio/Mp4VideoWriter.h"
#include "studio/Recorder.h"
#include "support/SharedLibraries.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace
{
const char* const mediaLibraries[] = { "libavutil.so.57", "libswscale.so.6", "libavcodec.so.59", "libavformat.so.59" };
const char* const childRole = "TAVREL_TEST_MEDIA_LIBRARIES_HIDDEN";
const char* const refusalStart = "O sistema precisa das bibliotecas do FFmpeg para gravar MP4. Instale-as pelo "
                                 "gerenciador de pacotes (falta: ";

bool mapsAnyMediaLibrary()
{
    const auto maps = juce::File("/proc/self/maps").loadFileAsString();
    for (const auto* prefix : { "libavutil", "libavcodec", "libavformat", "libswscale" })
        if (maps.contains(prefix))
            return true;
    return false;
}
} // namespace

TEST(MediaLibraries, NeitherTheProgramNorTheStudioTestsNameThem)
{
    const juce::File binaries[] = { juce::File(TAVRELDAW_BINARY),
                                    juce::File::getSpecialLocation(juce::File::currentExecutableFile) };
    for (const auto& binary : binaries)
    {
        const auto needed = tavreltest::neededLibraries(binary);
        ASSERT_TRUE(needed.contains("libc.so.6")) << binary.getFullPathName() << ": " << needed.joinIntoString(" ");
        for (const auto& library : needed)
            for (const auto* prefix : { "libavutil", "libavcodec", "libavformat", "libswscale", "libswresample" })
                EXPECT_FALSE(library.startsWith(prefix)) << binary.getFullPathName() << " names " << library;
    }
}

// On this machine every entry point is found, and the refusal is empty.
TEST(MediaLibraries, AreCompleteHere)
{
    EXPECT_TRUE(tavrelstudio::mp4RecordingUnavailableStatus().isEmpty());
    for (const auto* name : mediaLibraries)
        ASSERT_TRUE(tavreltest::sharedLibraryFile(name).existsAsFile()) << name << " is not installed here";
    EXPECT_TRUE(tavrelstudio::isMp4RecordingAvailable());
    EXPECT_EQ(tavrel::media::describeUnavailableEncoding(), juce::String());
}

// This test binary again, in a mount namespace of its own where the four
// library files read as empty (the dynamic loader refuses them, as on a system
// without them): it starts, recording, the writer and the export are refused
// with the text naming the first missing library, and nothing crashes.
TEST(MediaLibraries, WithoutThemOnlyRecordingIsRefused)
{
    if (const char* folder = std::getenv(childRole); folder != nullptr && *folder != 0)
    {
        const juce::File dir(folder);
        const juce::String refusal = juce::String(refusalStart) + "libavutil.so.57).";
        EXPECT_FALSE(mapsAnyMediaLibrary());
        EXPECT_FALSE(tavrelstudio::isMp4RecordingAvailable());
        EXPECT_EQ(tavrel::media::describeUnavailableEncoding(), refusal);
        // The studio's status names the missing library after its notice.
        EXPECT_EQ(tavrelstudio::mp4RecordingUnavailableStatus(),
                  "A gravacao MP4 nao esta disponivel neste sistema. Confira os componentes de midia do sistema. "
                      + refusal);

        auto writer = tavrelstudio::Mp4VideoWriter::create();
        ASSERT_NE(writer, nullptr);
        const auto opened = writer->open(dir.getChildFile("video.mov"), 1280, 720);
        EXPECT_EQ(opened.getErrorMessage(), refusal);
        juce::Image frame(juce::Image::ARGB, 1280, 720, true);
        EXPECT_EQ(writer->writeFrame(frame, 0.0).getErrorMessage(), refusal);
        EXPECT_EQ(writer->finish(1.0).getErrorMessage(), refusal);
        writer.reset();
        EXPECT_FALSE(dir.getChildFile("video.mov").exists());

        const auto exported =
            tavrelstudio::exportMp4WithAudio(dir.getChildFile("video.mov"), {}, dir.getChildFile("final.mp4"), 1.0);
        EXPECT_EQ(exported.getErrorMessage(), refusal);
        EXPECT_FALSE(dir.getChildFile("final.mp4").exists());

        // The recorder refuses to start (no message of its own: the studio
        // panel shows recording as unavailable) and makes no work folder.
        auto visual = tavrelstudio::makeVisualState();
        auto program = tavrelstudio::makeAudioTap();
        program->deviceStarting(48000.0);
        tavrelstudio::Recorder recorder(visual, program, nullptr);
        EXPECT_FALSE(recorder.start(dir.getChildFile("take.mp4"), true, false, 1.0f, 0.0f));
        EXPECT_EQ(dir.getNumberOfChildFiles(juce::File::findFilesAndDirectories), 0);
        EXPECT_FALSE(mapsAnyMediaLibrary());
        return;
    }

    juce::StringArray files;
    for (const auto* name : mediaLibraries)
    {
        const auto file = tavreltest::sharedLibraryFile(name);
        ASSERT_TRUE(file.existsAsFile()) << name << " is not installed here";
        files.add(file.getFullPathName());
    }
    auto command = tavreltest::withFilesHidden(files);
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    command.add(juce::File::getSpecialLocation(juce::File::currentExecutableFile).getFullPathName());
    command.add(juce::String("--gtest_filter=") + info->test_suite_name() + "." + info->name());

    tavreltest::TempDir dir;
    tavreltest::ScopedEnv role(childRole, dir.file().getFullPathName());
    juce::ChildProcess child;
    ASSERT_TRUE(child.start(command));
    const auto output = child.readAllProcessOutput();
    ASSERT_TRUE(child.waitForProcessToFinish(120000)) << output;
    EXPECT_EQ(child.getExitCode(), 0u) << output;
    EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output;
}
