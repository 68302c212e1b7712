#pragma once

// Turns the operating system's polite stop requests (SIGTERM from a logout, a
// shutdown or `kill`; SIGINT from Ctrl+C; SIGHUP from a closed terminal) into
// bytes on a pipe that the message thread watches, so the program can run its
// normal quit instead of dying where it stands.
//
// The handler only writes the signal number to the pipe (async-signal-safe,
// errno kept). A stop that the message thread never reads does not keep the
// process alive for ever: at the third unread stop the handler restores the
// default action and raises the signal again, and a single stop left unread
// for ten seconds (the message thread held by something that never answers)
// takes the default action from a small watchdog thread.
//
// Thread contract: install()/uninstall()/takePending() on the message thread;
// the handler runs on whichever thread the kernel picks.
namespace tavrelplatform
{
class StopSignals
{
public:
    // Installs the handlers for SIGTERM, SIGINT and SIGHUP (replacing any earlier
    // ones, which uninstall() puts back). Returns the pipe's read end to
    // watch for readability, or -1 when nothing could be installed. A second
    // call returns the same descriptor.
    static int install();

    // Restores the earlier actions and closes the pipe.
    static void uninstall();

    // Empties the pipe without blocking. Returns the last stop signal read
    // (SIGTERM, SIGINT or SIGHUP), or 0 when none was waiting.
    static int takePending();

    // "SIGTERM", "SIGINT", "SIGHUP", or "outro sinal" for anything else.
    static const char* name(int signal);
};
} // namespace tavrelplatform
