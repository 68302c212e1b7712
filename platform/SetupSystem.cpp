/*
 * Gives the installer its folders, file replacements, desktop entries and uninstall key on top of
 * JUCE and POSIX calls. Folder lookups read the environment afresh at each call and pass an empty
 * juce::File along when a base is unknown, and the functions that write under such a base test for
 * it first. New file contents are built in a hidden temporary sibling and then moved over the
 * target, so a failed write leaves the old file in place. Shortcuts and the uninstall key are
 * composed as text in memory before that path is taken.
 */
#include "platform/SetupSystem.h"
#include "platform/DetachedProcess.h"
#include "platform/OutsideText.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>

extern char** environ;

namespace tavrelplatform::setup
{
namespace
{
// An unset variable and one whose bytes fromOutsideBytes turns down both give an empty string, so
// callers have one case of "unknown" to handle.
juce::String environmentText(const char* name)
{
    const char* v = std::getenv(name);
    return v != nullptr ? tavrel::text::fromOutsideBytes(v, std::strlen(v), 65536).value_or(juce::String())
                        : juce::String();
}

juce::File homeFolder()
{
    const auto home = environmentText("HOME");
    return juce::File::isAbsolutePath(home) ? juce::File(home) : juce::File();
}

// ENOTDIR counts too: when a parent in the path is a plain file, nothing can exist below it.
bool isMissing(int error)
{
    return error == ENOENT || error == ENOTDIR;
}
} // namespace

juce::File xdgFolder(const char* variable, const juce::String& fallbackBelowHome)
{
    // With HOME=/home/ana, XDG_CONFIG_HOME=/cfg gives /cfg, while an unset value or "cfg" gives
    // /home/ana/.config.
    const auto value = environmentText(variable);
    // The base-directory rules ignore a relative value.
    if (juce::File::isAbsolutePath(value))
        return juce::File(value);
    const auto home = homeFolder();
    return home == juce::File() ? juce::File() : home.getChildFile(fallbackBelowHome);
}

juce::File dataHome()
{
    return xdgFolder("XDG_DATA_HOME", ".local/share");
}

juce::File configHome()
{
    return xdgFolder("XDG_CONFIG_HOME", ".config");
}

juce::File desktopFolder()
{
    const auto home = homeFolder();
    if (home == juce::File())
        return {};
    // This default stands unless a usable XDG_DESKTOP_DIR line replaces it; the loop does not stop
    // at the first match, so the last usable line wins.
    juce::File folder = home.getChildFile("Desktop");
    const auto config = configHome();
    if (config != juce::File())
    {
        juce::StringArray lines;
        lines.addLines(
            tavrel::text::readTextFile(config.getChildFile("user-dirs.dirs"), 65536).value_or(juce::String()));
        for (const auto& raw : lines)
        {
            const auto line = raw.trim();
            if (!line.startsWith("XDG_DESKTOP_DIR="))
                continue;
            const auto value = line.fromFirstOccurrenceOf("=", false, false).trim().unquoted();
            // The value is no shell text here, so a leading $HOME is replaced by hand:
            // "$HOME/Mesa" loses its first 5 characters and becomes /home/ana/Mesa when HOME is
            // /home/ana.
            const auto expanded = value.startsWith("$HOME") ? home.getFullPathName() + value.substring(5) : value;
            if (juce::File::isAbsolutePath(expanded))
                folder = juce::File(expanded);
        }
    }
    return folder.isDirectory() ? folder : juce::File();
}

juce::File userVst3Folder()
{
    const auto home = homeFolder();
    return home == juce::File() ? juce::File() : home.getChildFile(".vst3");
}

juce::File ownExecutable()
{
    return juce::File::getSpecialLocation(juce::File::currentExecutableFile);
}

bool isHeld(const juce::File& file)
{
    const auto held = juce::StringArray::fromLines(environmentText("TAVRELDAW_QA_HELD_FILES"));
    // Paths are compared as names, so a symbolic link to a listed file does not count as held.
    for (const auto& path : held)
        if (path.isNotEmpty() && juce::File::isAbsolutePath(path) && juce::File(path) == file)
            return true;
    return false;
}

bool createFolders(const juce::File& folder)
{
    if (folder == juce::File())
        return false;
    if (folder.isDirectory())
        return true;
    return folder.createDirectory().wasOk() && folder.isDirectory();
}

bool moveReplacing(const juce::File& from, const juce::File& to)
{
    // A held source blocks the move in any case, a held target only when there is a file to
    // replace.
    if (isHeld(from) || (isHeld(to) && to.exists()))
        return false;
    // rename(2) works within one filesystem only; across two it fails and the source stays where
    // it was.
    return ::rename(from.getFullPathName().toRawUTF8(), to.getFullPathName().toRawUTF8()) == 0;
}

Removal remove(const juce::File& target)
{
    const auto path = target.getFullPathName();
    struct ::stat st
    {};
    // lstat looks at a symbolic link itself, so a link is unlinked without touching what it points
    // to, and a dangling one is still found.
    if (::lstat(path.toRawUTF8(), &st) != 0)
        return isMissing(errno) ? Removal::notFound : Removal::failed;
    if (isHeld(target))
        return Removal::failed;
    // rmdir refuses a folder that still has entries, which ends as failed, so contents must be
    // removed before their folder.
    const int r = S_ISDIR(st.st_mode) ? ::rmdir(path.toRawUTF8()) : ::unlink(path.toRawUTF8());
    if (r == 0)
        return Removal::removed;
    // The target may have vanished since the lstat; that is still notFound, not a failure.
    return isMissing(errno) ? Removal::notFound : Removal::failed;
}

bool writeTextReplacing(const juce::File& file, const juce::String& text)
{
    if (isHeld(file) && file.exists())
        return false;
    juce::TemporaryFile temporary(file, juce::TemporaryFile::useHiddenFile);
    if (!temporary.getFile().replaceWithText(text, false, false, "\n"))
        return false;
    return temporary.overwriteTargetFileWithTemporary();
}

bool copyReplacing(const juce::File& from, const juce::File& to)
{
    if (from == to)
        return true;
    if (isHeld(to) && to.exists())
        return false;
    // A copy under a temporary name, renamed into place: writing into the
    // program file itself would fail while it runs (ETXTBSY).
    juce::TemporaryFile temporary(to, juce::TemporaryFile::useHiddenFile);
    // The mode is set before the rename, so the new program never stands under its final name
    // without its run permission.
    if (!from.copyFileTo(temporary.getFile()) || !makeRunnable(temporary.getFile()))
        return false;
    return temporary.overwriteTargetFileWithTemporary();
}

bool makeRunnable(const juce::File& file)
{
    return ::chmod(file.getFullPathName().toRawUTF8(), 0755) == 0;
}

juce::String quoteExecArgument(const juce::String& argument)
{
    // Inside the quotes, ", `, $ and \ take a backslash; the key value's own
    // escaping then doubles every backslash.
    juce::String quoted;
    for (auto c : argument)
    {
        if (c == '"' || c == '`' || c == '$' || c == '\\')
            quoted << '\\';
        quoted << juce::String::charToString(c);
    }
    // A literal percent sign is doubled (a single one starts a field code).
    return "\"" + quoted.replace("\\", "\\\\").replace("%", "%%") + "\"";
}

namespace
{
juce::String escapeValue(const juce::String& value)
{
    // Backslashes go first; done last, the replacement would also double those just written for
    // line breaks and tabs. A line break in a value thus becomes two characters and cannot start a
    // new key.
    return value.replace("\\", "\\\\").replace("\n", "\\n").replace("\t", "\\t").replace("\r", "\\r");
}
} // namespace

juce::String desktopEntryText(const juce::File& target, const juce::String& name, const juce::String& description)
{
    juce::String text;
    text << "[Desktop Entry]\n"
         << "Type=Application\n"
         << "Version=1.0\n"
         << "Name=" << escapeValue(name) << "\n";
    // A comment that only repeats the name says nothing (and desktops flag it).
    if (description != name)
        text << "Comment=" << escapeValue(description) << "\n";
    text << "Exec=" << quoteExecArgument(target.getFullPathName()) << "\n"
         << "Path=" << escapeValue(target.getParentDirectory().getFullPathName()) << "\n"
         << "Terminal=false\n"
         << "Categories=AudioVideo;Audio;Music;\n";
    return text;
}

bool writeShortcut(const juce::File& link, const juce::File& target, const juce::String& description)
{
    if (link == juce::File() || !createFolders(link.getParentDirectory()))
        return false;
    // The entry's name is the link's own name, as a shell link's is its file name.
    if (!writeTextReplacing(link, desktopEntryText(target, link.getFileNameWithoutExtension(), description)))
        return false;
    // Desktops start only entries marked runnable from the desktop folder.
    return makeRunnable(link);
}

juce::File uninstallKeyFile()
{
    const auto config = configHome();
    return config == juce::File() ? juce::File() : config.getChildFile("uninstall").getChildFile("TavrelDAW");
}

bool writeUninstallKey(const std::vector<KeyValue>& values)
{
    const auto key = uninstallKeyFile();
    if (key == juce::File() || !createFolders(key.getParentDirectory()))
        return false;
    juce::String text = "[TavrelDAW]\n";
    for (const auto& v : values)
        text << v.name << "=" << escapeValue(v.text) << "\n";
    return writeTextReplacing(key, text);
}

Removal removeUninstallKey()
{
    const auto key = uninstallKeyFile();
    // With no known config folder there can be no key, so this counts as notFound rather than
    // failed.
    return key == juce::File() ? Removal::notFound : remove(key);
}

bool startDetached(const juce::File& program, const juce::File& workingFolder)
{
    return startDetachedProcess(program, {}, workingFolder) > 0;
}
} // namespace tavrelplatform::setup
