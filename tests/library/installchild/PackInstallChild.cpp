// A process that installs or activates one pack, for the kill tests: it
// writes "R" to its standard output when it is about to start, then works
// until done, so the test can kill it with SIGKILL at any moment.
//   tavrel_pack_install_child install <pack.json>
//   tavrel_pack_install_child activate <pack.json> <staging folder name>
// The data folder, the service host and the trusted authority come from the
// environment (TAVRELDAW_QA_DATA_DIR, TAVRELDAW_QA_SERVICE_HOST, TAVRELDAW_QA_CA_FILE).
#include "library/services/LibraryTransaction.h"
#include "library/services/PackInstaller.h"
#include "platform/AppSettings.h"

#include <unistd.h>

namespace
{
bool readPack(const juce::File& file, TavrelDAWServices::LibraryPack& pack)
{
    const auto v = juce::JSON::parse(file.loadFileAsString());
    if (!v.isObject())
        return false;
    pack.id = v["id"].toString();
    pack.name = v["name"].toString();
    pack.install_folder = v["install_folder"].toString();
    pack.version = (int) v["version"];
    pack.installed_bytes = (juce::int64) v["installed_bytes"];
    pack.download_bytes = (juce::int64) v["download_bytes"];
    if (const auto* parts = v["parts"].getArray())
        for (const auto& p : *parts)
            pack.parts.push_back(
                { p["download_url"].toString(), p["sha256"].toString(), (juce::int64) p["download_bytes"] });
    return true;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc < 3)
        return 2;
    TavrelDAWServices::LibraryPack pack;
    if (!readPack(juce::File(juce::String::fromUTF8(argv[2])), pack))
        return 3;
    const juce::String mode(argv[1]);
    const char ready = 'R';
    if (::write(STDOUT_FILENO, &ready, 1) != 1)
        return 4;
    if (mode == "install")
    {
        TavrelDAWServices::LibraryInstaller installer(pack, {}, {});
        return installer.installPack().wasOk() ? 0 : 1;
    }
    if (mode == "activate" && argc >= 4)
    {
        const auto libraries = getAppDataFolder().getChildFile("Libraries");
        const auto r = TavrelDAWServices::activateStaging(libraries, libraries.getChildFile(argv[3]), pack);
        return r.wasOk() ? 0 : 1;
    }
    return 2;
}
