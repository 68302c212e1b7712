#include "editor/strip/InstrumentChoices.h"

#include "editor/strip/StripActions.h"
#include "engine/TimbresProcessor.h"
#include "engine/sources/LibraryTimbreLoader.h"
#include "engine/sources/SoundReloads.h"

void InstrumentChoices::rebuild(const juce::File& folder, const juce::Array<juce::PluginDescription>& instruments)
{
    soundFontFiles = folder.findChildFiles(juce::File::findFiles, true, "*.sf2;*.SF2");
    soundFontFiles.sort();
    instrumentPlugins = instruments;
}

void InstrumentChoices::fill(juce::ComboBox& chooser, TimbresProcessor& engine) const
{
    const int selected = chooser.getSelectedId();
    chooser.clear(juce::dontSendNotification);
    chooser.addItem("Vazio", StripActions::emptyId);
    const auto& list = engine.getTimbreLoader().reloads().timbreList();
    for (size_t i = 0; i < list.size(); ++i)
        chooser.addItem(list[i].name, StripActions::libraryBaseId + (int) i);
    for (int i = 0; i < soundFontFiles.size(); ++i)
        chooser.addItem(soundFontFiles[i].getFileNameWithoutExtension(), StripActions::soundFontBaseId + i);
    chooser.addItem("Importar arquivo .sf2...", StripActions::soundFontImportId);
    for (int i = 0; i < instrumentPlugins.size(); ++i)
        chooser.addItem(instrumentPlugins[i].name, StripActions::pluginBaseId + i);
    if (selected != 0 && chooser.indexOfItemId(selected) >= 0)
        chooser.setSelectedId(selected, juce::dontSendNotification);
}

int InstrumentChoices::currentId(TimbresProcessor& engine, int c) const
{
    if (auto* plugin = engine.getChannelProcessor(c))
    {
        for (int i = 0; i < instrumentPlugins.size(); ++i)
            if (instrumentPlugins[i].name == plugin->getName())
                return StripActions::pluginBaseId + i;
        return 0;
    }
    juce::String name, library, fontPath;
    {
        auto& sources = engine.channelSources();
        std::lock_guard<std::mutex> lock(sources.soundLock());
        const auto& s = sources[(size_t) juce::jlimit(0, TimbresProcessor::numTimbreChannels - 1, c)];
        name = s.soundName;
        library = s.libraryName;
        if (s.soundFontEnabled)
            fontPath = s.soundFontPath;
    }
    if (name.isEmpty())
        return 0;
    if (fontPath.isNotEmpty())
    {
        for (int i = 0; i < soundFontFiles.size(); ++i)
            if (soundFontFiles[i].getFullPathName() == fontPath)
                return StripActions::soundFontBaseId + i;
        return 0;
    }
    const auto& list = engine.getTimbreLoader().reloads().timbreList();
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i].name == name && (library.isEmpty() || list[i].path == library))
            return StripActions::libraryBaseId + (int) i;
    return 0;
}
