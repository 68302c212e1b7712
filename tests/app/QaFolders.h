#pragma once

#include "platform/AppSettings.h"
#include "support/TestEnv.h"

#include <csignal>
#include <sys/resource.h>

// Helpers of the settings and recovery tests.
namespace tavreltest
{
// Points the settings and data folders at a fresh temporary folder for one test.
class QaFolders
{
public:
    QaFolders()
        : settings("TAVRELDAW_QA_SETTINGS_DIR", dir.file().getFullPathName()),
          data("TAVRELDAW_QA_DATA_DIR", dir.file().getFullPathName())
    {
    }
    const juce::File& folder() const noexcept { return dir.file(); }
    juce::File operator/(const juce::String& name) const { return dir / name; }

private:
    TempDir dir;
    ScopedEnv settings;
    ScopedEnv data;
};

// While alive, this process cannot write a single byte to any file.
class FileSizeLimitZero
{
public:
    FileSizeLimitZero()
    {
        ::getrlimit(RLIMIT_FSIZE, &saved);
        previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit none = saved;
        none.rlim_cur = 0;
        ::setrlimit(RLIMIT_FSIZE, &none);
    }
    ~FileSizeLimitZero()
    {
        ::setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, previousHandler);
    }

private:
    rlimit saved {};
    void (*previousHandler)(int) = nullptr;
};

// Makes every name a copy of key with this stamp could take ("key.recovered-
// stamp.xml", "-2.xml" ... "-99.xml") a folder, so no copy can be written.
inline bool blockBackupNames(const juce::File& folder, const juce::String& key, const juce::String& stamp)
{
    for (int n = 1; n <= 99; ++n)
        if (! folder.getChildFile(key + ".recovered-" + stamp + (n == 1 ? juce::String() : "-" + juce::String(n)) + ".xml")
                  .createDirectory())
            return false;
    return true;
}

// Settings values through the program's own options: an XML value's "id"
// attribute (a "CHAIN" element for "chain", "DEVICESETUP" for the others),
// and plain values.
inline juce::String storedText(const juce::String& key)
{
    juce::PropertiesFile settings(settingsFileOptions());
    const auto xml = settings.getXmlValue(key);
    return xml != nullptr ? xml->getStringAttribute("id") : juce::String();
}

inline void store(const juce::String& key, const juce::String& id)
{
    juce::PropertiesFile settings(settingsFileOptions());
    juce::XmlElement xml(key == "chain" ? "CHAIN" : "DEVICESETUP");
    xml.setAttribute("id", id);
    settings.setValue(key, &xml);
}

inline void storeValue(const juce::String& key, const juce::var& value)
{
    juce::PropertiesFile settings(settingsFileOptions());
    settings.setValue(key, value);
}

inline juce::String readValue(const juce::String& key)
{
    juce::PropertiesFile settings(settingsFileOptions());
    return settings.getValue(key);
}
} // namespace tavreltest
