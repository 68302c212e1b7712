#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>

// The program runs once per machine (the framework's lock decides). A later
// launch by the same user cannot start a second copy, but it must not end in
// silence either: it asks the running copy, over a local socket in the user's
// runtime folder, to show its window, and says what happened.
//
// Only the same user can reach the socket: it lives in a folder that only
// that user may enter (the user's runtime folder, or a folder of the user's
// own under the system's temporary folder), and each side checks the other
// side's user id from the kernel before it reads anything. The request is a
// fixed word; nothing a caller sends is used beyond comparing it with that
// word.
//
// Threads: a Listener lives on the message thread and calls its callback
// there; requestShow blocks its caller (the later launch, which has nothing
// else to do) for at most the time it is given.
namespace tavrelplatform::InstanceHandOver
{
// The folder for the socket: $XDG_RUNTIME_DIR when it is an absolute folder
// of this user that no one else may enter; otherwise "tavreldaw-<uid>" under
// fallbackParent, created for this user alone (an existing one is used only
// when it is a real folder, owned by this user and closed to others). An
// invalid file when no such folder can be had.
juce::File socketFolder(const char* runtimeDir, const juce::File& fallbackParent);
// The socket of this user's running copy.
juce::File socketFile();

class Listener
{
public:
    // Starts listening (replacing a socket a copy that crashed left behind);
    // `onShowRequest` runs on the message thread for every request from this
    // user, before the answer is sent.
    explicit Listener(std::function<void()> onShowRequest, juce::File socket = socketFile());
    ~Listener();

    bool isListening() const noexcept;
    const juce::File& getSocket() const noexcept;

    struct Impl;

private:
    std::unique_ptr<Impl> impl;
};

enum class Answer
{
    shown,     // the running copy showed its window
    noAnswer,  // a socket is there, but no copy of this user answered in time
    noInstance // no running copy of this user listens
};

Answer requestShow(int timeoutMs, const juce::File& socket = socketFile());
} // namespace tavrelplatform::InstanceHandOver
