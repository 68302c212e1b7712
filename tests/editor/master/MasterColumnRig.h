#pragma once

#include "editor/master/MasterColumn.h"
#include "engine/TimbresProcessor.h"
#include "master/MasterProcessor.h"
#include "support/EngineHostStub.h"
#include "support/MessagePump.h"
#include "support/TestEnv.h"
#include "ui/skin/NordLookAndFeel.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

// The master column on a real engine and a real master processor, in a window
// on the test display, with the VST3 hosting context the main window links.
namespace mastertest
{
// Real VST3 effects from Debian's zam-plugins package.
inline const char* zamComp() { return "/usr/lib/vst3/ZamComp.vst3"; }
inline const char* zamVerb() { return "/usr/lib/vst3/ZamVerb.vst3"; }

struct MasterHost : tavreltest::EngineHostStub
{
    MasterProcessor* masterNode = nullptr;
    MasterProcessor* masterProcessor() override { return masterNode; }
};

// The editor's dark background with the program's skin, as the column is seen.
struct DarkWindow : juce::Component
{
    NordLookAndFeel look;
    DarkWindow() { setLookAndFeel(&look); }
    ~DarkWindow() override { setLookAndFeel(nullptr); }
    void paint(juce::Graphics& g) override { g.fillAll(juce::Colour(0xff101015)); }
};

struct Rig
{
    juce::AudioPluginFormatManager formats;
    juce::KnownPluginList known;
    juce::StringArray quarantine;
    MasterProcessor master;
    std::unique_ptr<TimbresProcessor> engine = std::make_unique<TimbresProcessor>();
    DarkWindow window;
    std::unique_ptr<MasterColumn> column;

    explicit Rig(bool withMaster = true)
    {
        formats.addFormat(new juce::VST3PluginFormat());
        auto host = std::make_shared<MasterHost>();
        host->masterNode = withMaster ? &master : nullptr;
        host->known = &known;
        host->formats = &formats;
        host->quarantine = &quarantine;
        engine->setHost(host);
    }

    ~Rig()
    {
        column.reset();
        window.removeFromDesktop();
        engine->releaseResources();
    }

    // Builds the column (after the test set up the engine) and shows it.
    MasterColumn& open(int width = 260, int height = 620)
    {
        column = std::make_unique<MasterColumn>(*engine, engine->getMasterProcessor(), engine->getHost()->knownPluginList());
        window.setBounds(0, 0, width, height);
        column->addTo(window);
        column->layoutColumn(window.getLocalBounds());
        window.addToDesktop(0);
        window.setVisible(true);
        return *column;
    }

    // Scans a bundle into the known list; the description, or none.
    std::unique_ptr<juce::PluginDescription> scan(const char* path)
    {
        juce::OwnedArray<juce::PluginDescription> found;
        known.scanAndAddFile(path, true, found, *formats.getFormat(0));
        if (found.isEmpty())
            return nullptr;
        return std::make_unique<juce::PluginDescription>(*found[0]);
    }

    // Picks the insert chooser entry showing `text`, as a user's choice does.
    bool choose(int slot, const juce::String& text)
    {
        auto& chooser = column->masterInsertChoosers[(size_t) slot];
        for (int i = 0; i < chooser.getNumItems(); ++i)
            if (chooser.getItemText(i) == text)
            {
                chooser.setSelectedId(chooser.getItemId(i), juce::sendNotificationSync);
                return true;
            }
        return false;
    }
};

// A plain description of a plug-in that need not exist.
inline juce::PluginDescription describe(const juce::String& name, const juce::String& maker, const juce::String& format,
                                        const juce::String& file, const juce::String& category = "Fx", int uid = 1)
{
    juce::PluginDescription d;
    d.name = d.descriptiveName = name;
    d.manufacturerName = maker;
    d.pluginFormatName = format;
    d.fileOrIdentifier = file;
    d.category = category;
    d.uniqueId = d.deprecatedUid = uid;
    d.numInputChannels = d.numOutputChannels = 2;
    return d;
}
} // namespace mastertest
