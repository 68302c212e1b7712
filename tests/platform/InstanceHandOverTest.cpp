// The hand-over from a later launch to the running copy, over a real local
// socket in a folder of the test's own.
#include "platform/InstanceHandOver.h"
#include "support/MessagePump.h"
#include "support/TestEnv.h"
#include "support/TiedChild.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <future>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace handover = tavrelplatform::InstanceHandOver;

namespace
{
// A folder only this user may enter, as the user's runtime folder is.
juce::File privateFolder(const tavreltest::TempDir& dir)
{
    const auto folder = dir / "run";
    folder.createDirectory();
    ::chmod(folder.getFullPathName().toRawUTF8(), 0700);
    return folder;
}

// Asks on another thread (the request waits for the answer, which the
// message thread gives) while this thread runs the message loop.
handover::Answer askWhilePumping(const juce::File& socket, int timeoutMs)
{
    auto answer =
        std::async(std::launch::async, [socket, timeoutMs] { return handover::requestShow(timeoutMs, socket); });
    tavreltest::pumpUntil([&] { return answer.wait_for(std::chrono::milliseconds(0)) == std::future_status::ready; },
                          timeoutMs + 5000);
    return answer.get();
}

mode_t modeOf(const juce::File& file)
{
    struct stat st = {};
    return ::lstat(file.getFullPathName().toRawUTF8(), &st) == 0 ? (st.st_mode & 0777) : 0;
}
} // namespace

// With no running copy there is no one to ask; with one, each request runs
// its callback once on the message thread and is answered.
TEST(InstanceHandOver, ARequestReachesTheRunningCopyAndIsAnswered)
{
    tavreltest::TempDir dir;
    const auto socket = privateFolder(dir).getChildFile("TavrelDAW.socket");
    EXPECT_EQ(handover::requestShow(1000, socket), handover::Answer::noInstance);

    int shown = 0;
    const auto messageThread = std::this_thread::get_id();
    bool onMessageThread = true;
    {
        handover::Listener listener(
            [&] {
                ++shown;
                onMessageThread = onMessageThread && std::this_thread::get_id() == messageThread;
            },
            socket);
        ASSERT_TRUE(listener.isListening());
        EXPECT_EQ(modeOf(socket), 0600u);

        EXPECT_EQ(askWhilePumping(socket, 5000), handover::Answer::shown);
        EXPECT_EQ(askWhilePumping(socket, 5000), handover::Answer::shown);
        EXPECT_EQ(shown, 2);
        EXPECT_TRUE(onMessageThread);
    }
    // The copy that ended took its socket with it.
    EXPECT_FALSE(socket.exists());
    EXPECT_EQ(handover::requestShow(1000, socket), handover::Answer::noInstance);
}

// A copy that crashed left its socket behind: nobody answers there, and the
// next copy takes the place over.
TEST(InstanceHandOver, ASocketLeftByACrashedCopyIsTakenOver)
{
    tavreltest::TempDir dir;
    const auto socket = privateFolder(dir).getChildFile("TavrelDAW.socket");
    {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        ASSERT_GE(fd, 0);
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, socket.getFullPathName().toRawUTF8(), sizeof(address.sun_path) - 1);
        ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
        ::close(fd); // as a crash leaves it: the file stays, nobody listens
    }
    ASSERT_TRUE(socket.exists());
    EXPECT_EQ(handover::requestShow(1000, socket), handover::Answer::noAnswer);

    int shown = 0;
    handover::Listener listener([&] { ++shown; }, socket);
    ASSERT_TRUE(listener.isListening());
    EXPECT_EQ(askWhilePumping(socket, 5000), handover::Answer::shown);
    EXPECT_EQ(shown, 1);
}

// Anything but the request word gets no answer and runs nothing; a plain
// file where the socket should be is neither removed nor used.
TEST(InstanceHandOver, OnlyTheRequestWordIsAnswered)
{
    tavreltest::TempDir dir;
    const auto folder = privateFolder(dir);
    const auto socket = folder.getChildFile("TavrelDAW.socket");
    int shown = 0;
    handover::Listener listener([&] { ++shown; }, socket);
    ASSERT_TRUE(listener.isListening());

    for (const std::string& sent : { std::string("abrir\n"), std::string("mostrar agora\n"), std::string(200, 'x') })
    {
        auto reply = std::async(std::launch::async, [&socket, sent] {
            const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
            sockaddr_un address {};
            address.sun_family = AF_UNIX;
            std::strncpy(address.sun_path, socket.getFullPathName().toRawUTF8(), sizeof(address.sun_path) - 1);
            std::string got;
            if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0)
            {
                [[maybe_unused]] const auto written = ::send(fd, sent.data(), sent.size(), MSG_NOSIGNAL);
                char bytes[64];
                for (ssize_t n; (n = ::recv(fd, bytes, sizeof(bytes), 0)) > 0;)
                    got.append(bytes, (size_t) n);
            }
            ::close(fd);
            return got;
        });
        tavreltest::pumpUntil([&] { return reply.wait_for(std::chrono::milliseconds(0)) == std::future_status::ready; },
                              5000);
        ASSERT_EQ(reply.wait_for(std::chrono::milliseconds(0)), std::future_status::ready) << sent;
        EXPECT_EQ(reply.get(), "") << sent;
    }
    EXPECT_EQ(shown, 0);

    const auto plain = folder.getChildFile("plain");
    ASSERT_TRUE(plain.replaceWithText("dados"));
    handover::Listener blocked([] {}, plain);
    EXPECT_FALSE(blocked.isListening());
    EXPECT_EQ(plain.loadFileAsString(), "dados");
}

// The socket's folder: the runtime folder when only this user may enter it,
// otherwise a folder of this user's own, made closed to others; one that is
// open to others or belongs to someone else is never used.
TEST(InstanceHandOver, TheFolderIsOnlyThisUsers)
{
    tavreltest::TempDir dir;
    const auto runtime = privateFolder(dir);
    const auto fallback = dir / "tmp";
    ASSERT_TRUE(fallback.createDirectory());
    const auto own = fallback.getChildFile("tavreldaw-" + juce::String((juce::int64)::geteuid()));

    EXPECT_EQ(handover::socketFolder(runtime.getFullPathName().toRawUTF8(), fallback), runtime);

    ::chmod(runtime.getFullPathName().toRawUTF8(), 0755);
    EXPECT_EQ(handover::socketFolder(runtime.getFullPathName().toRawUTF8(), fallback), own);
    EXPECT_EQ(modeOf(own), 0700u);
    EXPECT_EQ(handover::socketFolder(nullptr, fallback), own);
    EXPECT_EQ(handover::socketFolder("relativo", fallback), own);

    ::chmod(own.getFullPathName().toRawUTF8(), 0777); // someone opened it
    EXPECT_EQ(handover::socketFolder(nullptr, fallback), juce::File());

    // A link in its place (to a folder that would pass) is not followed.
    ASSERT_TRUE(own.deleteRecursively());
    ASSERT_EQ(::symlink(runtime.getFullPathName().toRawUTF8(), own.getFullPathName().toRawUTF8()), 0);
    ::chmod(runtime.getFullPathName().toRawUTF8(), 0700);
    EXPECT_EQ(handover::socketFolder(nullptr, fallback), juce::File());

    if (::geteuid() == 0)
    {
        // Another user's folder, even closed to others.
        ASSERT_TRUE(own.deleteFile());
        ASSERT_TRUE(own.createDirectory());
        ::chmod(own.getFullPathName().toRawUTF8(), 0700);
        ASSERT_EQ(::chown(own.getFullPathName().toRawUTF8(), 65534, 65534), 0);
        EXPECT_EQ(handover::socketFolder(nullptr, fallback), juce::File());
    }
}

// Another user cannot reach the running copy: the folder keeps them out, and
// the copy answers only its own user.
TEST(InstanceHandOver, AnotherUserIsNotAnswered)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "acting as another user needs root";
    tavreltest::TempDir dir;
    // A folder the other user may pass through, so that only the copy's own
    // check stands in the way.
    const auto folder = dir / "open";
    ASSERT_TRUE(folder.createDirectory());
    ::chmod(dir.file().getFullPathName().toRawUTF8(), 0711);
    ::chmod(folder.getFullPathName().toRawUTF8(), 0700);
    const auto socket = folder.getChildFile("TavrelDAW.socket");
    int shown = 0;
    handover::Listener listener([&] { ++shown; }, socket);
    ASSERT_TRUE(listener.isListening());
    // Let the other user through the folder and to the socket itself.
    ::chmod(folder.getFullPathName().toRawUTF8(), 0711);
    ::chmod(socket.getFullPathName().toRawUTF8(), 0666);

    const pid_t parent = ::getpid();
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0)
    {
        if (::setgid(65534) != 0 || ::setuid(65534) != 0)
            ::_exit(3);
        tavreltest::tieToParent(parent);
        // The request as a later launch sends it, without the launch's own
        // check of who listens.
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, socket.getFullPathName().toRawUTF8(), sizeof(address.sun_path) - 1);
        if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0)
            ::_exit(4);
        [[maybe_unused]] const auto written = ::send(fd, "mostrar\n", 8, MSG_NOSIGNAL);
        char bytes[16];
        const auto n = ::recv(fd, bytes, sizeof(bytes), 0);
        ::_exit(n > 0 ? 1 : 0);
    }
    int status = 0;
    tavreltest::pumpUntil([&] { return ::waitpid(child, &status, WNOHANG) == child; }, 10000);
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0) << "reached the socket, and was sent nothing back";
    EXPECT_EQ(shown, 0);

    // And a later launch of that user refuses a copy of another user.
    const pid_t launch = ::fork();
    ASSERT_GE(launch, 0);
    if (launch == 0)
    {
        if (::setgid(65534) != 0 || ::setuid(65534) != 0)
            ::_exit(3);
        tavreltest::tieToParent(parent);
        ::_exit(handover::requestShow(3000, socket) == handover::Answer::noInstance ? 0 : 1);
    }
    tavreltest::pumpUntil([&] { return ::waitpid(launch, &status, WNOHANG) == launch; }, 10000);
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(shown, 0);
}
