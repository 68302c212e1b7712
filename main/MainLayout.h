#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>

// Where everything of the main window goes, decided from the window size and a
// few facts about what is open. A pure computation: MainComponent::resized
// applies the result to its children and paint() reads the painted areas.
// Thread: any (no shared state).
namespace mainlayout
{
// The navigation buttons in the order the row and the rail name them.
enum NavButton
{
    navScenes,
    navLive, // "Mesa" in desktop mode
    navStage,
    navMidi,
    navSave, // in the row only outside desktop mode; else the header's own place
    navPad,
    navPlugins,
    navStudio,
    navLibraries,
    navAudio,
    navClear,    // "Limpar mapas"
    navMappings, // "Mapeamentos": the mapping page, offered beside the learn buttons
    navButtonCount
};

// The page area's scroll bar, as thick as the viewport draws it.
constexpr int pageScrollBarThickness = 8;

// The instrument console inside the page area's viewport: the editor's size
// (its top left at the viewport's origin) and whether the viewport shows its
// vertical scroll bar. The console fills the viewport's width and gets a
// minimum height (480 in desktop mode, 400 in other windows unless compact),
// so that its own layout decides from the real page size how many strips, the
// narrow header with "Editar som", or the short strips fit; a console taller
// than the viewport scrolls vertically and never horizontally.
struct ConsolePage
{
    int width = 0, height = 0;
    bool verticalScrollBar = false;
};
ConsolePage consolePageFor(juce::Rectangle<int> viewport, bool desktopShell, bool compact) noexcept;

struct Input
{
    int width = 0, height = 0;
    bool learnMode = false;            // the MIDI button is down or the visual learn mode is open
    bool visualLearnMode = false;      // the visual learn mode alone
    bool liveScenePanelVisible = false;
    bool pageShown = false;            // an editor is in the page area
    bool consoleShown = false;         // ... and it is the instrument engine's console
    bool singleEngine = true;          // slot 0 holds the internal engine, slots 1..3 empty
    bool padEditorShown = false;
    bool scenesPageShown = false;
    bool quickLearn = false;
};

struct Result
{
    bool desktopShell = false, railMode = false, compact = false, narrow = false, narrowCompact = false;
    bool consoleBandShown = false;
    juce::Rectangle<int> content, rail, header, bar, slotBand, pageArea, bottomDock;
    int headerHeight = 0, barHeight = 0, brandWidth = 0;

    juce::Rectangle<int> brand, deviceInfoBar, statusBlock, statusLabel, statusPill, saveButton, safetyDock;
    // The master saturator's switch ("Brevox"): a place in the header in every
    // mode, left of the engine status (the pill in rail mode), taken from the
    // device bar's share; none in learn mode, where the header keeps to learning.
    juce::Rectangle<int> brevoxButton;
    bool brevoxShown = false;
    std::array<juce::Rectangle<int>, navButtonCount> nav {};
    std::array<bool, navButtonCount> navShown {};

    // Rail painting: three section titles and the separator line.
    std::array<juce::Rectangle<int>, 3> sectionTitles {};
    juce::Rectangle<int> railSeparator;

    // Bar contents.
    juce::Rectangle<int> oledDisplay, midiLearnPanel, liveScenePanel, consoleTitle;
    juce::Rectangle<int> undoButton, redoButton, notesButton, masterBandArea, sceneStrip;
    bool undoShown = false, notesShown = false, sceneStripShown = false;
    // The main window's own scene actions, at the right end of the live panel's place.
    juce::Rectangle<int> liveSceneActions;

    // Mixer: each slot card with its name, chooser and open button.
    std::array<juce::Rectangle<int>, 4> slotCards {};
    std::array<bool, 4> slotCardShown {};
    std::array<juce::Rectangle<int>, 4> slotLabels {}, slotChoosers {}, slotOpenButtons {};
    juce::Rectangle<int> masterArea, masterLabel, masterMeter, masterSlider;

    // The console's "Fechar" at the right end of the console band (empty while
    // the band is not shown): closing the console page shows the mixer, whose
    // slot cards hold the graph slots' choosers.
    juce::Rectangle<int> consoleCloseButton;

    // Page area: the title row (empty for the console) and the viewport.
    juce::Rectangle<int> pageTitleRow, pageTitleLabel, pageCloseButton, pageDetachButton, viewport;
    // The console's size in the viewport (zero when the console is not shown).
    ConsolePage consolePage;

    // The pad window's area (the panel is centred in it until moved).
    juce::Rectangle<int> padPanelArea;
    juce::Rectangle<int> padPanelSize; // width and height only
};

Result compute(const Input& in);

// Weights of a navigation row: the buttons present, in order, and the
// widths they get in a row of `width` with `gap` pixels between them.
void layoutRow(juce::Rectangle<int> row, const NavButton* buttons, const int* weights, int count, int gap,
               std::array<juce::Rectangle<int>, navButtonCount>& out);
} // namespace mainlayout
