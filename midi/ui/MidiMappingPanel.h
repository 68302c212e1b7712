#pragma once

#include "midi/MappingCommand.h"
#include "midi/ui/MidiMappingPanelLayout.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

// One entry of the page's category list with the number of rows it holds.
struct MappingCategory
{
    juce::String name;
    int count = 0;
};

// The MIDI mapping page: the command catalogue as a searchable, filterable
// table with the connected controller, the mapping count, a detail editor
// for the selected command, a status line, and the buttons for device
// detection, on-screen learning, learning, import, export and clearing all
// maps. The page owns no maps: every user action leaves through one of its
// callbacks (each may be unset), and its owner hands it a fresh catalogue
// after every change (setCommands), so a refused change reverts on screen.
// Thread: message thread only; takes no lock.
class MidiMappingPanel : public juce::Component, private juce::Timer
{
public:
    MidiMappingPanel();
    ~MidiMappingPanel() override;

    // Callbacks the owner installs.
    std::function<void(bool)> onLearnModeChanged;
    std::function<void()> onDetectDevices, onMapOnScreen, onImport, onExport;
    std::function<void(bool confirmed)> onClearMaps;
    std::function<void(const MappingCommand&)> onCommandSelected, onCommandAction, onArmCommand, onSaveCommand;

    // Takes over a new catalogue, keeping the selection when an equal row exists.
    void setCommands(std::vector<MappingCommand> newCommands);
    void applyFilter();
    void updateDetail();
    void saveDetailEdits();

    // The status line (kinds: 0 information, 1 in progress, 2 learn prompt,
    // 3 success, 4 warning, 5 error).
    void showToast(const juce::String& text, int kind);
    // Learning switched on or off on the page; with notify the owner hears it.
    void showLearnPrompt(bool on, bool notify);
    void showLearnResult(const juce::String& targetName, int channel, int number, bool saved, bool isNote);
    // Learn mode of the main window opened or closed: learning off here
    // without a call back, the toast clock restarted, a learn prompt paused.
    void enterLearnClosedState();

    // The device line, set by the catalogue rebuild.
    void setDevice(const juce::String& name, bool connected);
    void setMappingCount(int count);

    int visibleRowCapacity() const;
    int rowAtPoint(juce::Point<int> p) const;
    juce::Rectangle<int> rowBounds(int slot) const;
    void scrollToTrackPosition(int y);

    // Read access for the owner and tests.
    const std::vector<MappingCommand>& getCommands() const noexcept { return commands; }
    const std::vector<int>& getVisibleRows() const noexcept { return visibleRows; }
    const std::array<MappingCategory, 10>& getCategories() const noexcept { return categories; }
    const mappinglayout::Areas& getAreas() const noexcept { return areas; }
    const std::vector<juce::Rectangle<int>>& getCategoryBounds() const noexcept { return categoryBounds; }
    int getSelectedRow() const noexcept { return selectedRow; }
    int getSelectedCategory() const noexcept { return selectedCategory; }
    int getScrollOffset() const noexcept { return scrollOffset; }
    bool isLearnActive() const noexcept { return learnActive; }
    bool isClearPending() const noexcept { return clearPending; }
    bool isTimerRunning() const noexcept { return juce::Timer::isTimerRunning(); }
    const juce::String& getToastText() const noexcept { return toastText; }
    int getToastKind() const noexcept { return toastKind; }
    int getMappingCount() const noexcept { return mappingCount; }
    const juce::String& getDeviceName() const noexcept { return deviceName; }
    bool isDeviceConnected() const noexcept { return deviceConnected; }

    juce::TextEditor searchBox;
    juce::TextButton detectDevicesButton, mapOnScreenButton, learnModeButton, importButton, exportButton,
        clearMapsButton, armButton, saveButton;
    juce::ComboBox typeBox, channelBox, numberBox, deviceBox, controlBox, modeBox;

    void resized() override;
    void paint(juce::Graphics& g) override;
    void mouseDown(const juce::MouseEvent& e) override;
    void mouseDrag(const juce::MouseEvent& e) override;
    void mouseUp(const juce::MouseEvent& e) override;
    void mouseMove(const juce::MouseEvent& e) override;
    void mouseExit(const juce::MouseEvent& e) override;
    void mouseWheelMove(const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;

private:
    void timerCallback() override;
    void clearClicked();
    void learnClicked();
    void selectRow(int commandIndex);
    int largestScrollOffset() const;
    void repaintToast();
    void repaintList() { repaint(areas.list); }
    static std::uint32_t now();

    // Painting (MidiMappingPanelPaint.cpp).
    void paintBackground(juce::Graphics& g);
    void paintCard(juce::Graphics& g, juce::Rectangle<float> r, float radius, bool highlighted);
    void paintHeader(juce::Graphics& g);
    void paintStatusLine(juce::Graphics& g);
    void paintDeviceCard(juce::Graphics& g);
    void paintCategories(juce::Graphics& g);
    void paintCommandTable(juce::Graphics& g);
    void paintDetail(juce::Graphics& g);
    void paintCategoryIcon(juce::Graphics& g, juce::Rectangle<float> r, int kind, bool selected);
    void paintPill(juce::Graphics& g, juce::Rectangle<int> cell, const juce::String& text, juce::Colour colour);

    std::vector<MappingCommand> commands;
    std::vector<int> visibleRows;
    std::array<MappingCategory, 10> categories;
    std::vector<juce::Rectangle<int>> categoryBounds;
    mappinglayout::Areas areas;

    juce::String deviceName;
    bool deviceConnected = false;
    juce::String toastText;
    int toastKind = 0;
    std::uint32_t toastTime = 0;
    bool learnActive = false;
    std::uint32_t learnStartTime = 0;
    bool clearPending = false;
    std::uint32_t clearDeadline = 0;
    int mappingCount = 0;
    int selectedCategory = 0;
    int selectedRow = -1;
    int hoverSlot = -1;
    int scrollOffset = 0;
    bool draggingScrollbar = false;
    // The row the detail boxes were last filled from.
    MappingCommand detailRow;
    bool detailFilled = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(MidiMappingPanel)
};
