#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <functional>

class BrevoxProcessor;
class MasterProcessor;

// The header's toggles that change the running setup: the Brevox saturator
// (for this run only; every start begins bypassed), the bottom dock choice
// (kept under "bottomDock" as "notes" or "fx") and the master level.
// The audio input switch is the audio host's setInputEnabled.
// Thread: message thread only.
class HeaderToggles
{
public:
    struct Context
    {
        BrevoxProcessor* brevox;
        MasterProcessor* master;
        std::function<juce::PropertiesFile*()> settingsFile;
        // Lays the window out again after the dock choice changed; may be empty.
        std::function<void()> layout;
        // A debounced chain save (end of a master drag).
        std::function<void()> requestChainSave;
        // Offers the master level as the pending learn target while visual
        // learn is open; may be empty.
        std::function<void()> offerMasterLearnTarget;
    };

    explicit HeaderToggles(Context context);

    // Inverts the Brevox flag and bypasses the saturator accordingly; returns
    // the new flag (the button's toggle state).
    bool toggleBrevox();
    bool isBrevoxEnabled() const noexcept { return brevoxEnabled; }

    void setBottomDock(bool notes);
    // The "Notas" toggle: the opposite of the current choice.
    void toggleNotesDock() { setBottomDock(!notesDockChosen); }
    bool isNotesDockChosen() const noexcept { return notesDockChosen; }
    // Reads the stored choice (at construction of the window).
    void restoreBottomDock();

    // The master slider moved to db; returns the level applied (clamped to
    // -60..+10), or NaN when the value was not finite.
    double setMasterLevel(double db);
    void masterDragEnded();

private:
    Context ctx;
    bool brevoxEnabled = false;
    bool notesDockChosen = false;
};
