#pragma once

#include "app/StartupNotices.h"

#include <juce_data_structures/juce_data_structures.h>

// What start-up does with the settings folder before anything else opens the
// settings file: what interrupted saves left beside it is removed (logged
// only), a file the framework cannot read is kept aside (the first save would
// otherwise replace it with defaults), boot recovery runs and writes its
// flag, and a flag that cannot be written shows a settings folder that cannot
// be written. Each of these last findings is logged and gives the user a notice.
// Thread: message thread only (or the only thread, in tests).
class SettingsStartCheck
{
public:
    struct Result
    {
        bool safeMode = false;
        juce::Array<StartupNotice> notices; // in the order they are to be shown
    };

    // commandLineSafeMode is the run's safe-mode choice before recovery.
    static Result run(bool commandLineSafeMode, juce::Time now);

    // Deletes what saves cut short left beside the settings file (the
    // framework's "TavrelDAW_temp<hex>.settings"): only this program writes
    // the file, and nothing of it does yet. Returns how many went.
    static int removeInterruptedSaves();

    // Moves a settings file that exists but does not load (empty, truncated,
    // not the framework's format) to the first free name
    // "TavrelDAW.settings.unreadable-<n>" beside it (copying it when it
    // cannot be moved) and logs the copy. Returns the copy; an empty File
    // when the file is absent or reads well, or when no copy could be made
    // (then *failed is set, when given).
    static juce::File keepUnreadableSettingsFile(bool* failed = nullptr);
};
