#pragma once

// A private home, data folder and temporary folder for the tests of the
// library services and the updater, the local HTTPS service they talk to, and
// the signed documents that service publishes.
#include "library/services/ServiceEndpoints.h"
#include "support/LocalHttpsService.h"
#include "support/PolicySigning.h"
#include "support/TestEnv.h"

#include <juce_core/juce_core.h>

#include <ctime>
#include <memory>

namespace servicetest
{
constexpr const char* kKeyId = "tavreldaw-update-2026-01";

struct Sandbox
{
    tavreltest::TempDir temp;
    juce::File root = temp.file();
    tavreltest::ScopedEnv home { "HOME", root.getChildFile("home").getFullPathName() };
    tavreltest::ScopedEnv data { "TAVRELDAW_QA_DATA_DIR", root.getChildFile("data").getFullPathName() };
    tavreltest::ScopedEnv tmp { "TMPDIR", root.getChildFile("tmp").getFullPathName() };

    Sandbox()
    {
        root.getChildFile("home").createDirectory();
        root.getChildFile("data").createDirectory();
        root.getChildFile("tmp").createDirectory();
    }
    juce::File services() const { return root.getChildFile("data/Services"); }
    juce::File desktopState() const { return root.getChildFile("home/.config/TavrelDAW/update-state.json"); }
};

// The sandbox with the local service running and the program pointed at it.
struct ServiceSandbox : Sandbox
{
    tavreltest::LocalHttpsService service { root.getChildFile("service") };
    tavreltest::ScopedEnv ca { "TAVRELDAW_QA_CA_FILE", service.caFile().getFullPathName() };
    tavreltest::ScopedEnv serviceHost { "TAVRELDAW_QA_SERVICE_HOST", service.authority() };
    tavreltest::ScopedEnv updateHost { "TAVRELDAW_QA_UPDATE_HOST", service.authority() };
};

inline juce::File signingKey()
{
    return tavreltest::signing::developmentKey(kKeyId);
}

inline juce::int64 nowSeconds()
{
    return juce::Time::currentTimeMillis() / 1000;
}

// An object from "name", value pairs, in order.
inline juce::var object(std::initializer_list<juce::var> namesAndValues)
{
    return tavreltest::LocalHttpsService::options(namesAndValues);
}

// Objects are shared: a member reached through const access is changed in place.
inline void set(const juce::var& o, const char* name, const juce::var& value)
{
    o.getDynamicObject()->setProperty(name, value);
}

inline void drop(const juce::var& o, const char* name)
{
    o.getDynamicObject()->removeProperty(name);
}

// A file address of the library files on the service host.
inline juce::String filesUrl(const juce::String& name)
{
    return "https://" + TavrelDAWServices::endpoints::serviceHost() + "/api/v1/library/files/" + name;
}

inline juce::String json(const juce::var& v)
{
    return juce::JSON::toString(v, true);
}

// A well-formed mobile update policy (schema 2, "normal" mode) issued a minute
// before `now` and valid for `lifetimeSeconds`, naming this catalog digest.
inline juce::var mobilePolicyPayload(juce::int64 now, int serial, const juce::String& catalogDigest,
                                     juce::int64 lifetimeSeconds, const juce::String& updateMessage)
{
    return object({ "schema_version",
                    2,
                    "policy_serial",
                    serial,
                    "revokes_policy_serial",
                    0,
                    "latest_version_code",
                    10670,
                    "minimum_version_code",
                    10600,
                    "issued_at",
                    now - 60,
                    "expires_at",
                    now + lifetimeSeconds,
                    "latest_version_name",
                    "1.6.70",
                    "update_message",
                    updateMessage,
                    "play_store_url",
                    TavrelDAWServices::endpoints::storePageUrl(),
                    "mode",
                    "normal",
                    "catalog_sha256",
                    catalogDigest,
                    "package_id",
                    TavrelDAWServices::endpoints::androidPackageId() });
}

// The HTTP date of a Unix time ("Tue, 14 Nov 2023 22:13:20 GMT"), by the C library.
inline juce::String httpDate(juce::int64 unixSeconds)
{
    const std::time_t t = (std::time_t) unixSeconds;
    std::tm utc {};
    ::gmtime_r(&t, &utc);
    char text[64] = {};
    std::strftime(text, sizeof(text), "%a, %d %b %Y %H:%M:%S GMT", &utc);
    return text;
}
} // namespace servicetest

namespace servicetest
{
// Keeps the log lines written while it exists.
class LogLines : public juce::Logger
{
public:
    LogLines() : previous(juce::Logger::getCurrentLogger()) { juce::Logger::setCurrentLogger(this); }
    ~LogLines() override { juce::Logger::setCurrentLogger(previous); }
    void logMessage(const juce::String& message) override
    {
        const juce::ScopedLock sl(lock);
        lines.add(message);
    }
    juce::StringArray get() const
    {
        const juce::ScopedLock sl(lock);
        return lines;
    }
    juce::String find(const juce::String& fragment) const
    {
        for (const auto& l : get())
            if (l.contains(fragment))
                return l;
        return {};
    }

private:
    juce::Logger* previous;
    juce::CriticalSection lock;
    juce::StringArray lines;
};
} // namespace servicetest
