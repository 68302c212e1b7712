#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>

// Brings a SoundFont 2 file the user chose into the program's own SoundFont folder
// (data folder / "SoundFonts"), so the sound stays when the chosen file moves or its
// disk goes away, then lists it and loads the copy into the channel that asked. The
// copy goes through "<name>.importando" and is moved into place (an older copy of
// that name is replaced); a file already inside the folder loads where it is.
//
// The chosen file may lie on a share that stops answering, and a bank may be
// hundreds of megabytes: its checks and the copy run on a thread of their own,
// and the opener's functions run on the message thread when they end.
//
// The request keeps only a weak reference to whoever asked (the picker's opener):
// once that is gone the chosen file is ignored.
// Thread: message thread.
class SoundFontImport
{
public:
    // What the opener does around an import.
    struct Owner
    {
        std::function<void()> refreshChannelStrips;                           // show the channel's real state
        std::function<void()> rebuildTimbreList;                              // list the new SoundFont
        std::function<bool(int channel, const juce::File& file)> loadIntoChannel; // false when the load failed
    };

    SoundFontImport(std::weak_ptr<Owner> owner, int channel, juce::File folder);

    static juce::File soundFontFolder();

    // The chooser's result (an empty or missing file when the user cancelled).
    void onSoundFontChosen(const juce::File& chosen) const;
    // Starts copying the file when needed; the copy is then loaded into the channel.
    void importSoundFontFile(const juce::File& file) const;

    int getChannel() const noexcept { return channel; }

    // The file part of an import, as its own thread runs it: the checks and
    // the copy into `folder` (see the class note); what it ended with and the
    // file to load. Any thread but the message thread (the file may not answer).
    struct FilePart
    {
        enum Kind
        {
            missing,    // nothing chosen, or the file is gone
            notRegular, // a pipe, a device or a socket: refused, nothing copied
            copyFailed, // logged; nothing left under the real name
            ready       // `target` is in the folder (or was already)
        } kind = missing;
        juce::File target;
    };
    static FilePart bringIntoFolder(const juce::File& file, const juce::File& folder);

private:
    std::weak_ptr<Owner> owner;
    int channel;
    juce::File folder;
};
