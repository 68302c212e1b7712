#pragma once

#include "ui/skin/ScrollMotionWatch.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

// What the dock shows of one insert: an empty name is a free slot.
struct InsertSlotInfo
{
    juce::String name;
    bool bypassed = false;
    bool loading = false;
};

// The category code of an effect for the browser's buttons: 1 EQ, 2 Dinâmica,
// 3 Reverb, 4 Delay, 5 Modulação, 0 none of them. Keywords are read from the
// category and the name together.
int effectCategoryOf(const juce::PluginDescription& description);

// The strip of the selected channel's four insert effects: one card per insert
// (power, name, more menu), a dashed add card on the first free one, and the
// effect browser that fills it by a tap or a drop. It stores nothing of the
// engine: every paint and every 8 Hz tick asks its owner's callbacks again, so
// changes made elsewhere show within a tick.
// Thread: message thread.
class ChannelFxDock : public juce::Component, public juce::DragAndDropTarget, private juce::Timer
{
public:
    class Browser;

    ChannelFxDock();
    ~ChannelFxDock() override;

    std::function<int()> currentChannel;
    std::function<juce::String(int)> channelName;
    std::function<InsertSlotInfo(int, int)> slotInfo;
    std::function<juce::Array<juce::PluginDescription>()> availableEffects;
    std::function<void(int, int, const juce::PluginDescription&)> loadEffect;
    std::function<void(int, int)> removeEffect, openEffect, toggleEffectBypass;
    std::function<bool()> isLearnMode;
    std::function<void(int, int, juce::Rectangle<int>)> learnEffectBypass;

    // Copies the ten callbacks of another dock (a sheet's dock follows the main one).
    void copyCallbacksFrom(const ChannelFxDock& other);
    void setSheetMode(bool on);
    bool isSheetMode() const noexcept { return sheetMode; }
    // The main window's narrow layout; the dock draws the same either way.
    void setRailMode(bool) {}

    void toggleBrowser();
    void insertEffect(const juce::String& identifier, int slot);
    void updateLayout();
    juce::String stateSignature() const;
    // The occupied card under the point, else the first free slot (-1 none).
    int dropSlotAt(juce::Point<int> position) const;
    void positionBrowser();

    int channel() const { return currentChannel ? juce::jlimit(-1, 13, currentChannel()) : -1; }
    InsertSlotInfo infoFor(int slot) const;
    int firstFreeSlot() const noexcept { return firstFree; }
    juce::Rectangle<int> slotBounds(int slot) const { return slotRects[(size_t) juce::jlimit(0, 3, slot)]; }
    Browser* getBrowser() const noexcept { return browser.get(); }
    bool isBrowserVisible() const;
    // (zone, slot): 0 none, 1 power button, 2 card, 3 more button, 4 add card.
    std::pair<int, int> hitTestZone(juce::Point<int> p) const;

    void paint(juce::Graphics& g) override;
    void resized() override;
    void moved() override;
    void visibilityChanged() override;
    void mouseMove(const juce::MouseEvent& e) override;
    void mouseExit(const juce::MouseEvent& e) override;
    void mouseUp(const juce::MouseEvent& e) override;

    bool isInterestedInDragSource(const SourceDetails& details) override;
    void itemDragEnter(const SourceDetails& details) override;
    void itemDragMove(const SourceDetails& details) override;
    void itemDragExit(const SourceDetails& details) override;
    void itemDropped(const SourceDetails& details) override;

private:
    void timerCallback() override;
    int powerSize() const;
    void afterAction();
    void showSlotMenu(int ch, int slot, juce::Rectangle<int> moreArea);
    void paintCard(juce::Graphics& g, int slot, const InsertSlotInfo& info, int s);

    juce::Rectangle<int> labelRect;
    std::array<juce::Rectangle<int>, 4> slotRects;
    int firstFree = -1;
    int hoverZone = 0, hoverSlot = -1, dropTarget = -1;
    bool sheetMode = false;
    std::unique_ptr<Browser> browser;
    juce::String signature;

    JUCE_DECLARE_WEAK_REFERENCEABLE(ChannelFxDock)
    JUCE_DECLARE_NON_COPYABLE(ChannelFxDock)
};

// The pop-up list of effect plug-ins for the dock's channel: search, six
// category buttons, one row per effect with "Adicionar" and (outside the sheet)
// a drag handle.
class ChannelFxDock::Browser : public juce::Component, public juce::ListBoxModel
{
public:
    class Row;

    explicit Browser(ChannelFxDock& owner);
    ~Browser() override;

    void refreshList();
    void chooseRow(int row);
    const juce::Array<juce::PluginDescription>& getEntries() const noexcept { return entries; }
    void selectCategory(int code);
    juce::TextEditor& getSearchField() noexcept { return search; }
    juce::ListBox& getList() noexcept { return list; }
    juce::Button& categoryButton(int code) { return *categories[(size_t) juce::jlimit(0, 5, code)]; }
    ChannelFxDock& getDock() noexcept { return dock; }

    int getNumRows() override { return entries.size(); }
    void paintListBoxItem(int, juce::Graphics&, int, int, bool) override {}
    juce::Component* refreshComponentForRow(int row, bool selected, juce::Component* existing) override;

    bool keyPressed(const juce::KeyPress& key) override;
    void resized() override;
    void paint(juce::Graphics& g) override;
    void paintOverChildren(juce::Graphics& g) override;

private:
    ChannelFxDock& dock;
    juce::TextEditor search;
    std::array<std::unique_ptr<juce::TextButton>, 6> categories;
    int selectedCategory = 0;
    juce::ListBox list;
    tavreldaw::ScrollMotionWatch scrollWatch;
    juce::TextButton closeButton { "Fechar" };
    juce::Array<juce::PluginDescription> entries;
    juce::Rectangle<int> header, footer;
};

class ChannelFxDock::Browser::Row : public juce::Component
{
public:
    explicit Row(Browser& owner);
    void setRow(int r);
    int getRow() const noexcept { return row; }
    bool isTouchScrollInProgress() const;

    void resized() override;
    void paint(juce::Graphics& g) override;
    void mouseDown(const juce::MouseEvent& e) override;
    void mouseDrag(const juce::MouseEvent& e) override;
    void mouseUp(const juce::MouseEvent& e) override;
    void mouseEnter(const juce::MouseEvent&) override { repaint(); }
    void mouseExit(const juce::MouseEvent&) override { repaint(); }

private:
    Browser& browser;
    int row = -1;
    bool dragArmed = false;
    juce::TextButton add { "Adicionar" };
};

// The dock full-size over the main window, for touch screens, with "Concluir".
class ChannelFxSheet : public juce::Component
{
public:
    explicit ChannelFxSheet(const ChannelFxDock& owner);

    std::function<void()> onDismiss;
    ChannelFxDock& getDock() noexcept { return dock; }
    juce::Button& getDoneButton() noexcept { return done; }

    void resized() override;
    void paint(juce::Graphics& g) override;
    void mouseUp(const juce::MouseEvent& e) override;
    bool keyPressed(const juce::KeyPress& key) override;

private:
    ChannelFxDock dock;
    juce::TextButton done { "Concluir" };
    juce::Rectangle<int> panel, headerArea, hintArea;
};
