#include "platform/detail/JackClient.h"

#include "platform/JackQuitCloses.h"
#include "platform/JackShutdownGate.h"

#include <juce_core/juce_core.h>

jack_client_t* JackClient::ensure(const char* name, JackProcessCallback processCallback, void* arg,
                                  JackPortRegistrationCallback portNotice)
{
    if (client != nullptr && ! gone.load())
        return client;
    close();
    const auto now = juce::Time::getMillisecondCounter();
    if (lastFailedOpenMs != 0 && now - lastFailedOpenMs < 5000)
        return nullptr;
    if (! JackShutdownGate::mayOpenClient())
        return nullptr;
    const auto open = [this, name] { client = jack_client_open(name, JackNoStartServer, nullptr); };
#if JUCE_LINUX
    link = tavrelplatform::JackClientEviction::openedBy(open);
#else
    open();
#endif
    if (client != nullptr)
    {
        gone.store(false);
        process = processCallback;
        processArg = arg;
        if (portNotice != nullptr)
            jack_set_port_registration_callback(client, portNotice, arg);
        jack_on_shutdown(
            client,
            [](void* self) {
                const auto held = JackShutdownGate::holdCancellation();
                JackShutdownGate::noteShutdownOnThisThread();
                static_cast<JackClient*>(self)->gone.store(true);
                JackShutdownGate::releaseCancellation(held);
            },
            this);
        lastFailedOpenMs = 0;
        active = false;
        processing = false;
        return client;
    }
    lastFailedOpenMs = juce::jmax(1u, now);
    return nullptr;
}

bool JackClient::activate()
{
    if (client == nullptr || gone.load())
        return false;
    if (active && processing)
        return true;
    // Callbacks are set only on an inactive client.
    deactivate();
    jack_set_process_callback(client, process, processArg);
    active = jack_activate(client) == 0;
    processing = active;
    return active;
}

bool JackClient::activateForNotices()
{
    if (client == nullptr || gone.load())
        return false;
    if (active && ! processing)
        return true;
    deactivate();
    jack_set_process_callback(client, nullptr, nullptr);
    active = jack_activate(client) == 0;
    return active;
}

void JackClient::deactivate()
{
    if (client != nullptr && active && !gone.load())
        jack_deactivate(client);
    active = false;
    processing = false;
}

void JackClient::close()
{
    if (client == nullptr)
        return;
    // A client whose server quit is never touched again: the library frees it
    // itself when the process next opens a client (the audio device's reopen
    // may already have), and closing it after that runs on freed memory.
    // Nor is one once a call of the library's never answered: closing waits
    // on the lock that call may hold for good, and the client is let go
    // instead.
    // The quit's closes worker is the exception: it runs the closes in turn
    // after the one that did not answer, and lets none go half-closed.
    if (! gone.load() && (! JackShutdownGate::libraryStuck() || tavrelplatform::jackquitcloses::onCloserThread()))
    {
        if (active)
            jack_deactivate(client);
        // A link not told apart at the opening (another thread opened sockets
        // meanwhile) closes as before.
        if (! link.has_value() || tavrelplatform::JackClientEviction::parkNoticeThread(*link, parkWaitMs))
            jack_client_close(client);
        else
        {
            // Inactive now, so the callbacks can be taken off: nothing of the
            // owner's is called once it is gone.
            jack_set_port_registration_callback(client, nullptr, nullptr);
            jack_on_shutdown(client, nullptr, nullptr);
        }
    }
    link.reset();
    client = nullptr;
    active = false;
    processing = false;
}
