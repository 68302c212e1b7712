#include "library/services/LibraryTransaction.h"
#include "platform/OutsidePath.h"

#include "library/services/LibraryDetection.h"
#include "library/services/PackDownload.h"
#include "library/services/PackExtraction.h"
#include "library/services/ResumeJournal.h"
#include "library/services/SafeZipExtract.h"
#include "library/services/SignedPolicyEnvelope.h"
#include "library/services/StateFiles.h"
#include "platform/AppSettings.h"
#include "platform/BoundedJson.h"
#include "platform/LogLine.h"
#include "platform/StaleTemporaryFiles.h"

#include <cstdio>

namespace TavrelDAWServices
{
namespace transaction_detail
{
std::mutex seamLock;
std::function<bool(const char*)> stepSeam;

// True when the test seam asks the activation to stop at this step.
bool stopsAt(const char* step)
{
    std::lock_guard<std::mutex> hold(seamLock);
    return stepSeam && stepSeam(step);
}

bool isValidFolderName(const juce::String& name, const juce::String& prefix)
{
    return name.startsWith(prefix) && name.length() <= 180 && !name.containsChar('/') && !name.containsChar('\\');
}

bool isPhase(const juce::String& phase)
{
    return phase == "prepared" || phase == "backed_up" || phase == "activated";
}

// A rename inside the "Libraries" folder. The destination may only be taken
// by a file or an empty folder, which is removed first.
bool moveFolder(const juce::File& from, const juce::File& to)
{
    if (!from.exists())
        return false;
    if (to.isSymbolicLink())
        return false;
    if (to.existsAsFile() && !to.deleteFile())
        return false;
    if (to.isDirectory())
    {
        if (juce::RangedDirectoryIterator(to, false, "*", juce::File::findFilesAndDirectories)
            != juce::RangedDirectoryIterator())
            return false;
        if (!to.deleteFile())
            return false;
    }
    return std::rename(from.getFullPathName().toRawUTF8(), to.getFullPathName().toRawUTF8()) == 0;
}

juce::Result interrupted()
{
    return juce::Result::fail("Ativacao interrompida");
}
} // namespace transaction_detail

std::mutex& libraryJournalLock()
{
    static std::mutex lock;
    return lock;
}

void setActivationStepSeam(std::function<bool(const char*)> seam)
{
    std::lock_guard<std::mutex> hold(transaction_detail::seamLock);
    transaction_detail::stepSeam = std::move(seam);
}

bool LibraryTransaction::isValid() const
{
    return isSafeLibraryId(id) && isSafeLibraryId(install_folder) && target_version >= 1 && target_version <= 1000000000
           && transaction_detail::isValidFolderName(staging_name, ".installing-" + id + "-")
           && transaction_detail::isValidFolderName(backup_name, ".backup-" + id + "-");
}

juce::File libraryTransactionFile(const juce::File& libraries, const juce::String& id)
{
    return tavrel::paths::plainChild(libraries, ".transaction-" + id + ".json");
}

bool writeLibraryTransaction(const juce::File& libraries, const LibraryTransaction& t, const juce::String& phase)
{
    if (!t.isValid() || !transaction_detail::isPhase(phase))
        return false;
    auto* o = new juce::DynamicObject();
    o->setProperty("schema_version", 1);
    o->setProperty("id", t.id);
    o->setProperty("install_folder", t.install_folder);
    o->setProperty("target_version", t.target_version);
    o->setProperty("previous_was_valid", t.previous_was_valid);
    o->setProperty("staging_name", t.staging_name);
    o->setProperty("backup_name", t.backup_name);
    o->setProperty("phase", phase);
    return statefiles::replaceTextDurably(libraryTransactionFile(libraries, t.id),
                                          juce::JSON::toString(juce::var(o), true));
}

bool readLibraryTransaction(const juce::File& file, LibraryTransaction& out)
{
    const auto text = statefiles::readSmallText(file, 65536);
    if (text.isEmpty())
        return false;
    const auto root = tavrel::json::parse(text);
    if (!root.isObject())
        return false;
    juce::int64 schema = 0, version = 0;
    if (!jsonToBoundedInt64(root["schema_version"], 1000000000, schema) || schema != 1
        || !root["previous_was_valid"].isBool() || !jsonToBoundedInt64(root["target_version"], 1000000000, version))
        return false;
    LibraryTransaction t;
    t.id = root["id"].toString().trim();
    t.install_folder = root["install_folder"].toString().trim();
    t.staging_name = root["staging_name"].toString().trim();
    t.backup_name = root["backup_name"].toString().trim();
    t.phase = root["phase"].toString().trim();
    t.target_version = (int) version;
    t.previous_was_valid = (bool) root["previous_was_valid"];
    if (!t.isValid() || !transaction_detail::isPhase(t.phase) || file.getFileName() != ".transaction-" + t.id + ".json")
        return false;
    out = t;
    return true;
}

bool writeLibraryMarker(const juce::File& folder, const LibraryPack& pack, juce::int64 installedBytes, int fileCount)
{
    auto* o = new juce::DynamicObject();
    o->setProperty("schema_version", 1);
    o->setProperty("id", pack.id);
    o->setProperty("name", pack.name);
    o->setProperty("version", pack.version);
    o->setProperty("version_name", pack.version_name);
    o->setProperty("installed_bytes", installedBytes);
    o->setProperty("file_count", fileCount);
    o->setProperty("installed_at_ms", juce::Time::currentTimeMillis());
    return statefiles::replaceTextDurably(tavrel::paths::plainChild(folder, kLibraryMarkerName),
                                          juce::JSON::toString(juce::var(o), true));
}

bool finishLibraryTransaction(const juce::File& libraries, const juce::File& staging, const juce::File& backup,
                              const LibraryTransaction& t, const juce::File& transactionFile)
{
    const bool stagingGone = removeTemporaryLibraryFolder(libraries, staging);
    const bool backupGone = removeTemporaryLibraryFolder(libraries, backup);
    if (!stagingGone || !backupGone)
        return false;
    const auto journal = tavrel::paths::plainChild(libraries, ".install-resume-" + t.id + ".json");
    if (journal.existsAsFile() && !journal.deleteFile())
        return false;
    return !transactionFile.existsAsFile() || transactionFile.deleteFile();
}

juce::Result activateStaging(const juce::File& libraries, const juce::File& staging, const LibraryPack& pack)
{
    using transaction_detail::moveFolder;
    using transaction_detail::stopsAt;
    std::lock_guard<std::mutex> hold(libraryJournalLock());
    const auto T = tavrel::paths::plainChild(libraries, pack.install_folder);
    const auto& S = staging;
    const auto B = tavrel::paths::plainChild(libraries, ".backup-" + pack.id + "-" + newLibraryToken());
    const auto X = libraryTransactionFile(libraries, pack.id);
    const auto version = [&pack](const juce::File& f) { return readInstalledLibraryVersion(f, pack.id); };

    if (X.exists() && !recoverLibraryTransaction(libraries, X))
        return juce::Result::fail("Existe uma instalacao anterior que nao pode ser recuperada");

    LibraryTransaction t;
    t.id = pack.id;
    t.install_folder = pack.install_folder;
    t.target_version = pack.version;
    t.staging_name = S.getFileName();
    t.backup_name = B.getFileName();
    t.previous_was_valid = version(T) > 0;
    if (!writeLibraryTransaction(libraries, t, "prepared"))
        return juce::Result::fail("Nao foi possivel registrar a transacao da biblioteca");
    if (stopsAt("prepared"))
        return transaction_detail::interrupted();

    if (T.exists())
    {
        const auto restore = [&] { return T.exists() || (B.exists() && moveFolder(B, T)); };
        const bool moved = moveFolder(T, B);
        if (stopsAt("moved-to-backup"))
            return transaction_detail::interrupted();
        if (!moved || !B.exists() || (t.previous_was_valid && version(B) <= 0))
            return juce::Result::fail(restore() ? "Nao foi possivel preservar a biblioteca anterior"
                                                : "Falha critica ao restaurar a biblioteca anterior");
        if (!writeLibraryTransaction(libraries, t, "backed_up"))
            return juce::Result::fail(restore() ? "Nao foi possivel confirmar o backup da biblioteca"
                                                : "Falha critica ao confirmar e restaurar o backup");
        if (stopsAt("backed_up"))
            return transaction_detail::interrupted();
    }

    const bool holds = moveFolder(S, T) && version(T) >= pack.version;
    if (stopsAt("moved-to-install"))
        return transaction_detail::interrupted();
    if (holds)
    {
        if (!writeLibraryTransaction(libraries, t, "activated"))
            return juce::Result::fail("Biblioteca ativada, mas a transacao nao foi finalizada");
        if (stopsAt("activated"))
            return transaction_detail::interrupted();
        bool clean = true;
        if (B.exists())
        {
            clean = removeTemporaryLibraryFolder(libraries, B);
            if (stopsAt("backup-removed"))
                return transaction_detail::interrupted();
            if (clean && X.existsAsFile())
                clean = X.deleteFile();
        }
        else if (X.existsAsFile())
            clean = X.deleteFile();
        if (!clean)
            tavrel::logging::logLine("BIBLIOTECA: ativada; limpeza transacional ficara para o proximo inicio");
        return juce::Result::ok();
    }

    bool allMoved = true;
    if (T.exists() && !S.exists())
        allMoved = moveFolder(T, S) && allMoved;
    if (B.exists() && !T.exists())
        allMoved = moveFolder(B, T) && allMoved;
    return juce::Result::fail(allMoved ? "Nao foi possivel ativar a biblioteca"
                                       : "Falha ao ativar e restaurar a biblioteca anterior");
}

bool recoverLibraryTransaction(const juce::File& libraries, const juce::File& file)
{
    using tavrel::logging::logLine;
    using transaction_detail::moveFolder;
    LibraryTransaction t;
    if (!readLibraryTransaction(file, t))
        return false;
    const auto T = tavrel::paths::plainChild(libraries, t.install_folder);
    const auto S = tavrel::paths::plainChild(libraries, t.staging_name);
    const auto B = tavrel::paths::plainChild(libraries, t.backup_name);
    const int V = t.target_version;
    const bool P = t.previous_was_valid;
    const auto version = [&t](const juce::File& f) { return readInstalledLibraryVersion(f, t.id); };
    const auto usable = [&] { return B.exists() && (!P || version(B) >= 1); };
    const auto finish = [&] { return finishLibraryTransaction(libraries, S, B, t, file); };

    const int vT = version(T);
    if (vT >= V)
        return finish();

    if (version(S) < V)
    {
        if (!usable())
            return (vT >= 1 || (!P && !B.exists())) ? finish() : false;
        bool movedAside = false;
        if (T.exists())
        {
            if (S.exists() && !removeTemporaryLibraryFolder(libraries, S))
                return false;
            if (!moveFolder(T, S))
                return false;
            movedAside = true;
        }
        if (moveFolder(B, T))
            return (!P || version(T) > 0) ? finish() : false;
        if (movedAside && !T.exists() && !moveFolder(S, T))
            logLine("BIBLIOTECA: falha ao devolver destino durante recuperacao");
        return false;
    }

    // The staging folder holds the new version: roll forward.
    if (T.exists())
    {
        if (B.exists() || !moveFolder(T, B))
            return false;
        if (!usable() || !writeLibraryTransaction(libraries, t, "backed_up"))
        {
            if (!T.exists() && (!B.exists() || !moveFolder(B, T)))
                logLine("BIBLIOTECA: falha ao restaurar backup durante recuperacao");
            return false;
        }
    }
    else if (B.exists())
    {
        if (!usable() || !writeLibraryTransaction(libraries, t, "backed_up"))
            return false;
    }
    else if (P)
        return false;

    if (!moveFolder(S, T))
    {
        if (!T.exists() && (!B.exists() || !usable() || !moveFolder(B, T)))
            logLine("BIBLIOTECA: biblioteca anterior permaneceu somente no backup");
        return false;
    }
    if (version(T) < V)
    {
        bool undone = false;
        if (!S.exists() && moveFolder(T, S))
            undone = usable() ? moveFolder(B, T) : !P;
        if (!undone)
            logLine("BIBLIOTECA: ativacao invalida preservada para diagnostico");
        return false;
    }
    if (!writeLibraryTransaction(libraries, t, "activated"))
        return false;
    return finish();
}

bool recoverLibraryTransactions()
{
    std::lock_guard<std::mutex> hold(libraryJournalLock());
    const auto libraries = getAppDataFolder().getChildFile("Libraries");
    if (!libraries.isDirectory())
        return true;
    // A process stopped while it replaced a transaction file leaves the
    // temporary sibling (".transaction-<id>_temp<hex>.json"), which the file
    // pattern matches but which is no transaction: left alone it would make
    // every later recovery, and so every install, fail for good. Only holders
    // of this lock write transaction files, so none is being written now.
    // (The target names it answers carry no leading dot.)
    const auto isTransactionName = [](const juce::String& name) {
        return name.startsWith("transaction-") && name.endsWith(".json");
    };
    tavrel::tempfiles::removeStale(libraries, isTransactionName);
    bool all = true;
    for (const auto& e : juce::RangedDirectoryIterator(libraries, false, ".transaction-*.json", juce::File::findFiles))
        if (tavrel::tempfiles::targetOfTemporaryName(e.getFile().getFileName()).isEmpty())
            all = recoverLibraryTransaction(libraries, e.getFile()) && all;
    return all;
}
} // namespace TavrelDAWServices
