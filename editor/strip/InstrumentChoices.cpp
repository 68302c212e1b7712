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

bool InstrumentChoices::timbreListChanged(TimbresProcessor& engine) const
{
    const auto& list = engine.getTimbreLoader().reloads().timbreList();
    return list.data() != listSeen || list.size() != listSizeSeen;
}

void InstrumentChoices::fill(juce::ComboBox& chooser, TimbresProcessor& engine)
{
    const int selected = chooser.getSelectedId();
    chooser.clear(juce::dontSendNotification);
    chooser.addItem("Vazio", StripActions::emptyId);
    const auto& list = engine.getTimbreLoader().reloads().timbreList();
    listSeen = list.data();
    listSizeSeen = list.size();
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

int InstrumentChoices::pluginId(TimbresProcessor& engine, int c) const
{
    auto* plugin = engine.getChannelProcessor(c);
    if (plugin == nullptr)
        return 0;
    for (int i = 0; i < instrumentPlugins.size(); ++i)
        if (instrumentPlugins[i].name == plugin->getName())
            return StripActions::pluginBaseId + i;
    return 0;
}
