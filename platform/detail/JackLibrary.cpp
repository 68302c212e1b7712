// JACK's client library, opened when the program first talks to a JACK server
// rather than when the program (or the VST3 instrument) is loaded: a machine
// without JACK still starts the program and still loads the instrument, and
// simply has no JACK MIDI ports. The JACK calls the platform layer makes are
// defined here under their own names and forward to the library's, found in
// the library itself (never in the process's global scope, so an executable
// that also links the library directly reaches the same functions).
// Without the library each call fails as the library's own would without a
// server (no client, no ports, an error code).
// Thread: the table is filled once, at the first call (opening a client, on
// the message thread); after that the calls only read it, so the JACK process
// callback's calls take no lock and allocate nothing.
#include <jack/jack.h>
#include <jack/midiport.h>

#include <dlfcn.h>

namespace
{
struct JackFunctions
{
    jack_client_t* (*clientOpen)(const char*, jack_options_t, jack_status_t*, ...) = nullptr;
    int (*clientClose)(jack_client_t*) = nullptr;
    int (*activate)(jack_client_t*) = nullptr;
    int (*deactivate)(jack_client_t*) = nullptr;
    void (*onShutdown)(jack_client_t*, JackShutdownCallback, void*) = nullptr;
    int (*setProcessCallback)(jack_client_t*, JackProcessCallback, void*) = nullptr;
    int (*setPortRegistrationCallback)(jack_client_t*, JackPortRegistrationCallback, void*) = nullptr;
    jack_port_t* (*portRegister)(jack_client_t*, const char*, const char*, unsigned long, unsigned long) = nullptr;
    int (*portUnregister)(jack_client_t*, jack_port_t*) = nullptr;
    void* (*portGetBuffer)(jack_port_t*, jack_nframes_t) = nullptr;
    const char* (*portName)(const jack_port_t*) = nullptr;
    int (*portConnectedTo)(const jack_port_t*, const char*) = nullptr;
    int (*connect)(jack_client_t*, const char*, const char*) = nullptr;
    int (*portDisconnect)(jack_client_t*, jack_port_t*) = nullptr;
    const char** (*getPorts)(jack_client_t*, const char*, const char*, unsigned long) = nullptr;
    jack_port_t* (*portByName)(jack_client_t*, const char*) = nullptr;
    const char** (*portGetConnections)(const jack_port_t*) = nullptr;
    const char** (*portGetAllConnections)(const jack_client_t*, const jack_port_t*) = nullptr;
    int (*portFlags)(const jack_port_t*) = nullptr;
    void (*free)(void*) = nullptr;
    uint32_t (*midiGetEventCount)(void*) = nullptr;
    int (*midiEventGet)(jack_midi_event_t*, void*, uint32_t) = nullptr;
    void (*midiClearBuffer)(void*) = nullptr;
    size_t (*midiMaxEventSize)(void*) = nullptr;
    int (*midiEventWrite)(void*, jack_nframes_t, const jack_midi_data_t*, size_t) = nullptr;
};

template <typename Function>
void find(void* library, const char* name, Function& into)
{
    into = reinterpret_cast<Function>(dlsym(library, name));
}

const JackFunctions& jackFunctions()
{
    static const JackFunctions table = [] {
        JackFunctions t;
        // Kept open for the life of the process, as clients may run until exit.
        void* library = dlopen("libjack.so.0", RTLD_NOW | RTLD_LOCAL);
        if (library == nullptr)
            return t;
        find(library, "jack_client_open", t.clientOpen);
        find(library, "jack_client_close", t.clientClose);
        find(library, "jack_activate", t.activate);
        find(library, "jack_deactivate", t.deactivate);
        find(library, "jack_on_shutdown", t.onShutdown);
        find(library, "jack_set_process_callback", t.setProcessCallback);
        find(library, "jack_set_port_registration_callback", t.setPortRegistrationCallback);
        find(library, "jack_port_register", t.portRegister);
        find(library, "jack_port_unregister", t.portUnregister);
        find(library, "jack_port_get_buffer", t.portGetBuffer);
        find(library, "jack_port_name", t.portName);
        find(library, "jack_port_connected_to", t.portConnectedTo);
        find(library, "jack_connect", t.connect);
        find(library, "jack_port_disconnect", t.portDisconnect);
        find(library, "jack_get_ports", t.getPorts);
        find(library, "jack_port_by_name", t.portByName);
        find(library, "jack_port_get_connections", t.portGetConnections);
        find(library, "jack_port_get_all_connections", t.portGetAllConnections);
        find(library, "jack_port_flags", t.portFlags);
        find(library, "jack_free", t.free);
        find(library, "jack_midi_get_event_count", t.midiGetEventCount);
        find(library, "jack_midi_event_get", t.midiEventGet);
        find(library, "jack_midi_clear_buffer", t.midiClearBuffer);
        find(library, "jack_midi_max_event_size", t.midiMaxEventSize);
        find(library, "jack_midi_event_write", t.midiEventWrite);
        return t;
    }();
    return table;
}

constexpr int failed = -1;
} // namespace

extern "C"
{
// Only the three fixed arguments are passed on: the platform layer never
// names a server or an internal client.
jack_client_t* jack_client_open(const char* clientName, jack_options_t options, jack_status_t* status, ...)
{
    if (auto f = jackFunctions().clientOpen)
        return f(clientName, options, status);
    if (status != nullptr)
        *status = static_cast<jack_status_t>(JackFailure | JackServerFailed);
    return nullptr;
}

int jack_client_close(jack_client_t* client)
{
    auto f = jackFunctions().clientClose;
    return f != nullptr ? f(client) : failed;
}

int jack_activate(jack_client_t* client)
{
    auto f = jackFunctions().activate;
    return f != nullptr ? f(client) : failed;
}

int jack_deactivate(jack_client_t* client)
{
    auto f = jackFunctions().deactivate;
    return f != nullptr ? f(client) : failed;
}

void jack_on_shutdown(jack_client_t* client, JackShutdownCallback callback, void* arg)
{
    if (auto f = jackFunctions().onShutdown)
        f(client, callback, arg);
}

int jack_set_process_callback(jack_client_t* client, JackProcessCallback callback, void* arg)
{
    auto f = jackFunctions().setProcessCallback;
    return f != nullptr ? f(client, callback, arg) : failed;
}

int jack_set_port_registration_callback(jack_client_t* client, JackPortRegistrationCallback callback, void* arg)
{
    auto f = jackFunctions().setPortRegistrationCallback;
    return f != nullptr ? f(client, callback, arg) : failed;
}

jack_port_t* jack_port_register(jack_client_t* client, const char* name, const char* type, unsigned long flags,
                                unsigned long bufferSize)
{
    auto f = jackFunctions().portRegister;
    return f != nullptr ? f(client, name, type, flags, bufferSize) : nullptr;
}

int jack_port_unregister(jack_client_t* client, jack_port_t* port)
{
    auto f = jackFunctions().portUnregister;
    return f != nullptr ? f(client, port) : failed;
}

void* jack_port_get_buffer(jack_port_t* port, jack_nframes_t frames)
{
    auto f = jackFunctions().portGetBuffer;
    return f != nullptr ? f(port, frames) : nullptr;
}

const char* jack_port_name(const jack_port_t* port)
{
    auto f = jackFunctions().portName;
    return f != nullptr ? f(port) : "";
}

int jack_port_connected_to(const jack_port_t* port, const char* name)
{
    auto f = jackFunctions().portConnectedTo;
    return f != nullptr ? f(port, name) : 0;
}

int jack_connect(jack_client_t* client, const char* source, const char* destination)
{
    auto f = jackFunctions().connect;
    return f != nullptr ? f(client, source, destination) : failed;
}

int jack_port_disconnect(jack_client_t* client, jack_port_t* port)
{
    auto f = jackFunctions().portDisconnect;
    return f != nullptr ? f(client, port) : failed;
}

const char** jack_get_ports(jack_client_t* client, const char* namePattern, const char* typePattern,
                            unsigned long flags)
{
    auto f = jackFunctions().getPorts;
    return f != nullptr ? f(client, namePattern, typePattern, flags) : nullptr;
}

jack_port_t* jack_port_by_name(jack_client_t* client, const char* name)
{
    auto f = jackFunctions().portByName;
    return f != nullptr ? f(client, name) : nullptr;
}

const char** jack_port_get_connections(const jack_port_t* port)
{
    auto f = jackFunctions().portGetConnections;
    return f != nullptr ? f(port) : nullptr;
}

const char** jack_port_get_all_connections(const jack_client_t* client, const jack_port_t* port)
{
    auto f = jackFunctions().portGetAllConnections;
    return f != nullptr ? f(client, port) : nullptr;
}

int jack_port_flags(const jack_port_t* port)
{
    auto f = jackFunctions().portFlags;
    return f != nullptr ? f(port) : 0;
}

void jack_free(void* pointer)
{
    if (auto f = jackFunctions().free)
        f(pointer);
}

uint32_t jack_midi_get_event_count(void* buffer)
{
    auto f = jackFunctions().midiGetEventCount;
    return f != nullptr ? f(buffer) : 0;
}

int jack_midi_event_get(jack_midi_event_t* event, void* buffer, uint32_t index)
{
    auto f = jackFunctions().midiEventGet;
    return f != nullptr ? f(event, buffer, index) : failed;
}

void jack_midi_clear_buffer(void* buffer)
{
    if (auto f = jackFunctions().midiClearBuffer)
        f(buffer);
}

size_t jack_midi_max_event_size(void* buffer)
{
    auto f = jackFunctions().midiMaxEventSize;
    return f != nullptr ? f(buffer) : 0;
}

int jack_midi_event_write(void* buffer, jack_nframes_t time, const jack_midi_data_t* data, size_t size)
{
    auto f = jackFunctions().midiEventWrite;
    return f != nullptr ? f(buffer, time, data, size) : failed;
}
}
