#pragma once

#include <juce_core/juce_core.h>

// What the per-user installer needs of the operating system, in one place.
// The installer's flows are written against the services a Windows installer
// has (known folders, file moves that may meet a file held by another
// program, shell links, the per-user uninstall key, delete-at-restart,
// starting the installed program); on Linux they are:
// - known folders: the XDG base folders (XDG_DATA_HOME, XDG_CONFIG_HOME, the
//   desktop folder of user-dirs.dirs) and ~/.vst3, all read from the
//   environment of this process; a folder that cannot be known is empty;
// - moves and deletions: rename(2) and unlink(2)/rmdir(2). Linux lets a running
//   program's file be renamed and deleted, so "in use" only arises from
//   permissions; TAVRELDAW_QA_HELD_FILES (one path per line) names files that
//   act as if another program held them, so that tests running as root can
//   meet a file that cannot be replaced;
// - shell links: desktop entries (".desktop" files);
// - the uninstall key: a key file "uninstall/TavrelDAW" in XDG_CONFIG_HOME;
// - delete-at-restart: nothing schedules a per-user deletion at the next
//   start, so such a deletion is tried at once and, when it fails, reported
//   as left behind;
// - starting the installed program: a child in a session of its own.
// Thread: any (the installer has one).
namespace tavrelplatform::setup
{
// A base folder from an XDG variable: its value when it is an absolute path,
// else HOME + fallback; empty when neither is known.
juce::File xdgFolder(const char* variable, const juce::String& fallbackBelowHome);
juce::File dataHome();   // XDG_DATA_HOME (~/.local/share)
juce::File configHome(); // XDG_CONFIG_HOME (~/.config)
// The user's desktop folder (XDG_DESKTOP_DIR of user-dirs.dirs, else ~/Desktop);
// empty when it is not an existing folder (a system without a desktop).
juce::File desktopFolder();
// The per-user VST3 folder (~/.vst3); empty without HOME.
juce::File userVst3Folder();
// The running program's own file.
juce::File ownExecutable();

enum class Removal
{
    removed,
    notFound,
    failed
};

// True when the file is named in TAVRELDAW_QA_HELD_FILES.
bool isHeld(const juce::File& file);
// Creates the folder and its missing parents; true when it exists as a folder afterwards.
bool createFolders(const juce::File& folder);
// Moves a file onto a name, replacing a file of that name.
bool moveReplacing(const juce::File& from, const juce::File& to);
// Deletes a file, or an empty folder.
Removal remove(const juce::File& fileOrEmptyFolder);
// Writes the text into the file through a temporary sibling and a rename.
bool writeTextReplacing(const juce::File& file, const juce::String& text);
// Copies a file over another (through a temporary sibling), keeping it runnable.
bool copyReplacing(const juce::File& from, const juce::File& to);
// Marks a file runnable by everybody who may read it (0755).
bool makeRunnable(const juce::File& file);

// A desktop entry that starts `target` in its folder, named and described as given.
juce::String desktopEntryText(const juce::File& target, const juce::String& name, const juce::String& description);
// Quotes one argument for a desktop entry's Exec key (and escapes it as a key value).
juce::String quoteExecArgument(const juce::String& argument);
bool writeShortcut(const juce::File& link, const juce::File& target, const juce::String& description);

// The uninstall key file; empty when XDG_CONFIG_HOME is unknown.
juce::File uninstallKeyFile();
struct KeyValue
{
    juce::String name;
    juce::String text;
};
// Writes the values in order; false (nothing written) when the key cannot be made.
bool writeUninstallKey(const std::vector<KeyValue>& values);
Removal removeUninstallKey();

// Starts the program with no arguments in the given working folder, in a
// session of its own so that it outlives the installer. False when it cannot start.
bool startDetached(const juce::File& program, const juce::File& workingFolder);
} // namespace tavrelplatform::setup
