#pragma once

#include "engine/sources/TimbreEntry.h"
#include "pads/ui/SamplePadChannelControls.h"

#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

class TimbresProcessor;

// The sampled-pads page of the pad editor: the installed pads (library pads
// and ambiences, stage-keyboard sample and synth files found on disk, and an
// entry that imports such a file), a preview of the selected pad's waveform,
// the load into one of the engine's 14 channels, and that channel's sample,
// stage-keyboard filter and amp/EQ controls.
//
// Thread contract: message thread only. The engine's channel names and
// categories are read under its sound lock; engine changes arrive through its
// change broadcaster and are handled in a later turn, guarded by a weak
// reference. Refreshes and the 12 Hz meter timer run only while `active`.
class SamplePadEditorPanel : public juce::Component,
                             public juce::ListBoxModel,
                             public juce::ChangeListener,
                             public juce::Timer
{
public:
    class Waveform;

    SamplePadEditorPanel();
    ~SamplePadEditorPanel() override;

    void setTimbresProcessor(TimbresProcessor* engine);
    TimbresProcessor* getTimbresProcessor() const noexcept { return engine; }
    // The host shows this page (and is on its sampled-pads page).
    void setActive(bool active);
    bool isActive() const noexcept { return active; }
    void selectChannel(int channel);
    int getChannel() const noexcept { return channel; }

    void refreshChannelList();
    void refreshPadList(bool keepSelection, bool rescan);
    void rebindAttachments();
    void updateControlVisibility();
    void setControlsEnabled(bool enabled);
    void selectPadEntry(int row);
    void loadSelectedPad();
    // The import row's action: a file chooser for a stage-keyboard pad file.
    void importNordPadFile();
    // What the engine is told to load of a stage-keyboard program or bundle.
    static juce::String describeNordProgram(const juce::File& file);
    // The rest of an import once a file was chosen: loads it into the channel,
    // rebuilds the rows with a rescan and selects the file's row.
    void completeNordPadImport(const juce::File& file);
    // Selects a row in the list (scrolled to, the others deselected) and opens
    // it as a pick by the user would.
    void selectNordImportEntry(int row);

    std::function<void()> onChange;

    // What tests and the host read.
    const std::vector<TimbreEntry>& getPadEntries() const noexcept { return padEntries; }
    const juce::StringArray& getPadDescriptions() const noexcept { return padDescriptions; }
    int getSelectedRow() const noexcept { return selectedRow; }
    int getPage() const noexcept { return page; }
    const juce::String& getStatusText() const noexcept { return statusText; }
    bool isStatusError() const noexcept { return statusIsError; }
    float getMeterLevel() const noexcept { return meterLevel; }
    SamplePadChannelControls& getControls() noexcept { return *controls; }
    Waveform& getWaveform() noexcept { return *waveform; }
    juce::ListBox& getList() noexcept { return list; }
    juce::ComboBox& getChannelChooser() noexcept { return channelChooser; }
    juce::TextButton& getLoadButton() noexcept { return loadButton; }
    juce::TextButton& getRefreshButton() noexcept { return refreshButton; }
    juce::TextButton& getTab(int index) noexcept { return *tabs[(size_t) juce::jlimit(0, 2, index)]; }
    juce::Rectangle<int> getMeterArea() const noexcept { return meterArea; }

    // juce::Component
    void paint(juce::Graphics& g) override;
    void resized() override;
    // juce::ListBoxModel
    int getNumRows() override;
    void paintListBoxItem(int row, juce::Graphics& g, int width, int height, bool selected) override;
    void listBoxItemDoubleClicked(int row, const juce::MouseEvent&) override;
    void selectedRowsChanged(int lastRowSelected) override;
    // juce::ChangeListener (the engine)
    void changeListenerCallback(juce::ChangeBroadcaster* source) override;
    // juce::Timer (12 Hz while active): the list follows the library, the meter the channel.
    void timerCallback() override;

private:
    void setStatus(const juce::String& text, bool error);
    void setPage(int newPage);
    void refreshAll();
    juce::String channelSoundName() const;
    juce::String rowDisplayName(int row) const;
    bool isImportRow(int row) const;
    bool loadNordRow(int row);

    TimbresProcessor* engine = nullptr;
    int channel = 0;
    int selectedRow = -1;
    std::vector<TimbreEntry> padEntries;
    juce::StringArray padDescriptions;
    std::vector<TimbreEntry> nordEntries;
    juce::StringArray nordDescriptions;
    bool nordScanned = false;
    int knownTimbreCount = -1;
    bool active = false;
    bool updatingChannels = false;
    bool selectingRow = false;
    int page = 0;
    juce::String statusText { "Selecione um pad instalado" };
    bool statusIsError = false;
    float meterLevel = 0.0f;
    std::unique_ptr<juce::FileChooser> importChooser;
    std::vector<std::pair<juce::String, juce::Rectangle<int>>> gridLabels;

    juce::ListBox list { "Pads disponíveis", this };
    juce::ComboBox channelChooser;
    juce::TextButton loadButton { "Carregar no canal" }, refreshButton { "Atualizar lista" };
    std::array<std::unique_ptr<juce::TextButton>, 3> tabs;
    std::unique_ptr<Waveform> waveform;
    std::unique_ptr<SamplePadChannelControls> controls; // its attachments go before the controls

    // Layout remembered for painting.
    juce::Rectangle<int> leftCard, middleCard, rightCard, headerArea, nameArea, meterArea, statusArea, countArea;
    bool compact = false;

    JUCE_DECLARE_WEAK_REFERENCEABLE(SamplePadEditorPanel)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(SamplePadEditorPanel)
};

// The waveform of the selected pad: a thumbnail of an ordinary audio file, or
// the envelope of a stage-keyboard sample (with its title), or a hint.
class SamplePadEditorPanel::Waveform : public juce::Component, private juce::ChangeListener
{
public:
    Waveform();
    ~Waveform() override;
    void setSource(const juce::File& file, const juce::String& description);
    void clear();
    void paint(juce::Graphics& g) override;

    bool isNordSource() const noexcept { return nordSource; }
    const juce::String& getTitle() const noexcept { return title; }
    const std::vector<std::pair<float, float>>& getEnvelope() const noexcept { return envelope; }
    bool hasThumbnailSource() const noexcept { return thumbnailSet; }

private:
    // The thumbnail finished reading part of its file.
    void changeListenerCallback(juce::ChangeBroadcaster*) override { repaint(); }

    juce::AudioFormatManager formats;
    juce::AudioThumbnailCache cache { 8 };
    juce::AudioThumbnail thumbnail { 256, formats, cache };
    juce::File file;
    juce::String description, title;
    bool nordSource = false, thumbnailSet = false, hasSourceSet = false;
    std::vector<std::pair<float, float>> envelope;
};
