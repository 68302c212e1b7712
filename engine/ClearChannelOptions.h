#pragma once

// What a clear of an engine channel leaves in place; by default it keeps nothing.
struct ClearChannelOptions
{
    bool keepRestoreReference = false; // the texts a restored state named for the channel
    bool keepOrgan = false;            // the internal organ the channel wants
    bool keepSoundFont = false;        // the channel's SoundFont bank and its path
    bool keepNord = false;             // the stage-keyboard layer, its path and effects program

    // Clears everything except the restore reference (a reload that may not find the sound).
    static ClearChannelOptions keepingRestoreReference() noexcept
    {
        ClearChannelOptions options;
        options.keepRestoreReference = true;
        return options;
    }
};
