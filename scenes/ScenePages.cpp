/*
 * Stores engine states as page files named by their hash and checks that hash again whenever a
 * page is read. Writing returns the name that a scene slot then keeps; reading, the availability
 * check and orphan removal all start from that name and find the file through the same lookup. The
 * name verified last is remembered, so that a repeated availability check need not read the whole
 * file.
 */
#include "scenes/ScenePages.h"
#include "platform/OutsidePath.h"

#include "platform/StaleTemporaryFiles.h"
#include "scenes/AtomicFileWrite.h"

#include <juce_cryptography/juce_cryptography.h>

ScenePages::ScenePages(juce::File folder, Log logFn) : pagesFolder(std::move(folder)), log(std::move(logFn)) {}

juce::String ScenePages::hashOf(const juce::MemoryBlock& block)
{
    return juce::SHA256(block.getData(), block.getSize()).toHexString().toLowerCase();
}

// Lower-casing makes a name recorded in capitals lead to the same file that write() created from
// hashOf().
juce::File ScenePages::fileFor(const juce::String& name) const
{
    if (!isScenePageName(name))
        return {};
    return tavrel::paths::plainChild(pagesFolder, name.toLowerCase() + ".tavrelscene");
}

int ScenePages::removeStaleTemporaryFiles() const
{
    // The suffix ".tavrelscene" has 12 characters, so dropping 12 leaves the bare hash to be
    // checked.
    return tavrel::tempfiles::removeStale(pagesFolder, [](const juce::String& targetName) {
        return targetName.endsWith(".tavrelscene") && isScenePageName(targetName.dropLastCharacters(12));
    });
}

bool ScenePages::write(const juce::MemoryBlock& block, juce::String& nameOut)
{
    // Cleared first, so each early return leaves the caller with an empty name.
    nameOut = {};
    if (block.getSize() == 0 || (juce::int64) block.getSize() > maxPageBytes)
        return false;
    const auto name = hashOf(block);
    if (!pagesFolder.isDirectory() && !pagesFolder.createDirectory())
        return false;
    const auto file = fileFor(name);
    if (file.existsAsFile())
    {
        // An existing file counts only if its content still gives its name; a damaged one falls
        // through and is replaced with the good block.
        juce::MemoryBlock existing;
        if (sceneio::readWholeFile(file, existing, maxPageBytes) && hashOf(existing) == name)
        {
            nameOut = name;
            return true;
        }
    }
    if (!sceneio::replaceFileAtomically(file, block.getData(), block.getSize()))
    {
        log("LIVE: FALHA ao gravar pagina de cena " + file.getFullPathName());
        return false;
    }
    nameOut = name;
    return true;
}

bool ScenePages::read(const juce::String& name, juce::MemoryBlock& blockOut)
{
    blockOut.reset();
    if (!isScenePageName(name) || !sceneio::readWholeFile(fileFor(name), blockOut, maxPageBytes))
        return false;
    if (hashOf(blockOut) == name.toLowerCase())
    {
        lastVerified = name.toLowerCase();
        return true;
    }
    blockOut.reset();
    log("LIVE: pagina de cena com SHA-256 invalido " + fileFor(name).getFileName());
    return false;
}

bool ScenePages::isAvailable(const juce::String& name)
{
    // Only existence is checked here, which avoids reading and hashing up to 256 MiB again.
    if (name.isNotEmpty() && name.toLowerCase() == lastVerified)
        return fileFor(name).existsAsFile();
    juce::MemoryBlock block;
    return read(name, block);
}

// Update `slots` before calling: a page still named by one of them, in either letter case, stays.
void ScenePages::removeIfOrphan(const juce::String& name, const SceneSlots& slots)
{
    if (!isScenePageName(name))
        return;
    for (const auto& s : slots)
        if (s.engineSha256.equalsIgnoreCase(name))
            return;
    const auto file = fileFor(name);
    if (file.existsAsFile() && !file.deleteFile())
        log(juce::String::fromUTF8("LIVE: pagina orfa n\xc3\xa3o p\xc3\xb4"
                                   "de ser removida ")
            + file.getFileName());
}
