// The catalog of single timbres: how its file is read, which entries can be
// downloaded, the install folder, and the request against the local service
// with its retry, size cap and cache.
#include "library/services/TimbreCatalog.h"
#include "library/LibraryFolders.h"

#include "ServiceSandbox.h"
#include "library/services/ServiceEndpoints.h"
#include "support/MessagePump.h"

#include <gtest/gtest.h>

using namespace TavrelDAWTimbreCatalog;
using servicetest::object;

namespace timbrecatalogtest
{
// Checks a catalog of downloadable sounds from its JSON text to the folder an entry installs into,
// and the request that fetches it. Most tests start from one well-formed entry and change a single
// field, so a refusal can be traced to that field. Each test opens its own sandbox before calling
// the code, and expected install paths are built from that sandbox's root. The last two tests run
// against a local service: one calls the fetch directly, the other launches it in the background
// and must pump messages to receive the result.
juce::String timbreUrl(const juce::String& name)
{
    return "https://" + TavrelDAWServices::endpoints::serviceHost() + "/app/android/timbres/" + name;
}

// Two characters repeated 32 times give the 64 hex digits of a SHA-256. Only its form matters,
// since no test here downloads the file it would belong to.
const juce::String kDigest = juce::String::repeatedString("ab", 32);

// Fills the fields that the download check and the install folder depend on with values that pass.
// A new condition in the check needs a passing value here too, or cases that expect true will
// fail.
TimbreCatalogEntry validEntry()
{
    TimbreCatalogEntry e;
    e.id = "piano-suave";
    e.name = "Piano Suave";
    e.library_id = "tavrel-live";
    e.install_relative = "Imported";
    e.download_url = timbreUrl("piano-suave.zip");
    e.sha256 = kDigest;
    e.download_bytes = 1000;
    return e;
}

// Builds an entry delivered in slices: the single address is cleared and the size is the sum of
// the slices, as the check demands. slicedEntry(2, 10) has part01 and part02 and a size of 20.
TimbreCatalogEntry slicedEntry(int count, juce::int64 each)
{
    auto e = validEntry();
    e.download_url = {};
    e.download_bytes = 0;
    for (int i = 1; i <= count; ++i)
    {
        e.parts.push_back({ timbreUrl("piano.zip.part" + juce::String(i).paddedLeft('0', 2)), kDigest, each });
        e.download_bytes += each;
    }
    return e;
}
} // namespace timbrecatalogtest
using namespace timbrecatalogtest;

TEST(TimbreCatalog, ParsesEntriesDefaultsAndDropsNamelessOnes)
{
    servicetest::Sandbox s;
    // Five elements go in and three come out: the one with a blank name and the bare string are
    // dropped, and the others keep their order, which the indexes below rely on. The padded ids
    // and the upper-case digest check that values are normalised while reading.
    const auto text = juce::JSON::toString(
        object({ "library_id", "  tavrel-live ", "library_name", "Tavrel Live", "instruments",
                 juce::Array<juce::var> {
                     object({ "id",
                              " piano-suave ",
                              "name",
                              "Piano Suave",
                              "raw_label",
                              "Piano",
                              "category",
                              "PIANOS",
                              "download_url",
                              timbreUrl("piano-suave.zip"),
                              "sha256",
                              kDigest.toUpperCase(),
                              "file_count",
                              12,
                              "download_bytes",
                              1000,
                              "installed_bytes",
                              85899345921LL,
                              "included",
                              true }),
                     object({ "id", "sem-nome", "name", "  " }), "not an object",
                     object({ "id", "cordas", "name", "Cordas", "ready", true, "sha256", juce::String("12"),
                              "installed_bytes", 85899345920LL, "library_id", "", "install_relative", "" }),
                     object({ "id", "coro", "name", "Coro", "installed_bytes", -1, "parts",
                              juce::Array<juce::var> { object({ "download_url", timbreUrl("coro.zip.part01"), "sha256",
                                                                kDigest, "download_bytes", 10 }),
                                                       1 } }) } }));
    const auto c = parseTimbreCatalog(text);
    ASSERT_TRUE(c.ok);
    EXPECT_EQ(c.library_id, "tavrel-live");
    EXPECT_EQ(c.library_name, "Tavrel Live");
    ASSERT_EQ(c.instruments.size(), 3u);
    const auto& piano = c.instruments[0];
    EXPECT_EQ(piano.id, "piano-suave");
    EXPECT_EQ(piano.sha256, kDigest); // lower-cased
    EXPECT_EQ(piano.file_count, 12);
    // 85899345921 is one byte above 80 GiB. Such a size is set to 0 instead of being cut to the
    // limit, and the entry is kept; exactly 80 GiB passes in the next entry, and -1 in the third
    // also becomes 0.
    EXPECT_EQ(piano.installed_bytes, 0);
    EXPECT_TRUE(piano.ready); // computed: the download fields are well formed
    const auto& strings = c.instruments[1];
    EXPECT_TRUE(strings.ready); // published as ready: kept without the check
    // ready and hasValidDownload can disagree: this entry has no address and a two-digit digest.
    EXPECT_FALSE(strings.hasValidDownload());
    EXPECT_EQ(strings.installed_bytes, 85899345920LL);
    // An empty library_id falls back to the catalog's own id, already trimmed, and an empty
    // install_relative to "Imported".
    EXPECT_EQ(strings.library_id, "tavrel-live");
    EXPECT_EQ(strings.install_relative, "Imported");
    const auto& choir = c.instruments[2];
    EXPECT_EQ(choir.installed_bytes, 0);
    // The bare number in the parts list is skipped without losing the entry.
    ASSERT_EQ(choir.parts.size(), 1u);
    EXPECT_FALSE(choir.ready); // the slices add up to 10, the entry says 0

    // The third text is valid JSON, but its only entry has no name. With nothing left to list, the
    // whole catalog is refused with the same message as unreadable text.
    for (const auto* bad : { "", "[]", "{\"instruments\":[{\"id\":\"x\"}]}", "not json" })
    {
        const auto refused = parseTimbreCatalog(bad);
        EXPECT_FALSE(refused.ok) << bad;
        EXPECT_EQ(refused.error, "Catalogo de timbres vazio ou invalido") << bad;
    }
}

TEST(TimbreCatalog, DownloadRules)
{
    servicetest::Sandbox s;
    struct Case
    {
        const char* what;
        std::function<void(TimbreCatalogEntry&)> change;
        bool valid;
    };
    // Limits are tested on both sides. The total size must stay below 8 GiB, so 8589934591 passes
    // and 8589934592 fails, whereas the limits of 64 slices and 520 MiB per slice include the
    // limit itself.
    const Case cases[] = {
        { "valid", [](TimbreCatalogEntry&) {}, true },
        { "63-digit digest", [](TimbreCatalogEntry& e) { e.sha256 = e.sha256.substring(1); }, false },
        { "no size", [](TimbreCatalogEntry& e) { e.download_bytes = 0; }, false },
        { "8 GiB - 1", [](TimbreCatalogEntry& e) { e.download_bytes = 8589934591LL; }, true },
        { "8 GiB", [](TimbreCatalogEntry& e) { e.download_bytes = 8589934592LL; }, false },
        { "unsafe id", [](TimbreCatalogEntry& e) { e.id = "../piano"; }, false },
        { "nested folder", [](TimbreCatalogEntry& e) { e.install_relative = "Pianos\\Suaves"; }, true },
        { "empty segment", [](TimbreCatalogEntry& e) { e.install_relative = "Pianos//Suaves"; }, false },
        { "trailing slash", [](TimbreCatalogEntry& e) { e.install_relative = "Pianos/"; }, false },
        { "leading slash", [](TimbreCatalogEntry& e) { e.install_relative = "/Pianos"; }, false },
        { "drive colon", [](TimbreCatalogEntry& e) { e.install_relative = "C:Pianos"; }, false },
        { "dot-dot", [](TimbreCatalogEntry& e) { e.install_relative = "Pianos/../.."; }, false },
        { "query", [](TimbreCatalogEntry& e) { e.download_url += "?x=1"; }, false },
        { "upper-case scheme", [](TimbreCatalogEntry& e) { e.download_url = e.download_url.replace("https", "HTTPS"); },
          false },
        { "www host",
          [](TimbreCatalogEntry& e) { e.download_url = e.download_url.replace("https://", "https://www."); }, true },
        { "other folder", [](TimbreCatalogEntry& e) { e.download_url = e.download_url.replace("timbres", "packs"); },
          false },
        { "64 slices", [](TimbreCatalogEntry& e) { e = slicedEntry(64, 10); }, true },
        { "65 slices", [](TimbreCatalogEntry& e) { e = slicedEntry(65, 10); }, false },
        { "slice of 520 MiB", [](TimbreCatalogEntry& e) { e = slicedEntry(1, 545259520LL); }, true },
        { "slice of 520 MiB + 1", [](TimbreCatalogEntry& e) { e = slicedEntry(1, 545259521LL); }, false },
        { "slices short of the size",
          [](TimbreCatalogEntry& e) {
              // Two slices of 10 make 20, one byte less than the size declared next.
              e = slicedEntry(2, 10);
              e.download_bytes = 21;
          },
          false },
    };
    for (const auto& c : cases)
    {
        // A fresh entry for each case keeps one change from leaking into the next.
        auto e = validEntry();
        c.change(e);
        EXPECT_EQ(e.hasValidDownload(), c.valid) << c.what;
    }

    // Slice numbers take exactly two digits and end at 64, so "part7" fails where "PART07" passes.
    // The file extension ignores case, unlike the scheme in the table above, and a name is needed
    // before ".zip".
    const std::pair<const char*, bool> names[] = {
        { "a.zip.part64", true }, { "A.ZIP.PART07", true }, { "a.zip.part65", false }, { "a.zip.part7", false },
        { ".zip.part01", false }, { "a.ZIP", true },        { "a b.zip", false },      { "a/b.zip", false },
    };
    for (const auto& [name, ok] : names)
        EXPECT_EQ(isValidTimbreDownloadUrl(timbreUrl(name)), ok) << name;
    EXPECT_FALSE(isSafeInstallRelative(juce::String::repeatedString("a", 321)));
    EXPECT_TRUE(isSafeInstallRelative(juce::String::repeatedString("a", 320)));
}

TEST(TimbreCatalog, InstallFolderUnderTheDataFolder)
{
    servicetest::Sandbox s;
    auto e = validEntry();
    EXPECT_EQ(timbreInstallFolder(e), s.root.getChildFile("data/Libraries/tavrel-live/Imported"));
    // An empty id means the main library, and the backslash separates folders, giving
    // Pianos/Suaves rather than one folder with a backslash in its name. Neither folder exists
    // yet; the path is worked out all the same.
    e.library_id = {};
    e.install_relative = "Pianos\\Suaves";
    EXPECT_EQ(timbreInstallFolder(e), s.root.getChildFile("data/Libraries/tavrel-live/Pianos/Suaves"));
}

// The main library's timbres go into the folder the library scan lists as
// "Tavrel Live": whichever of its three data-folder names exists first.
// Another library's timbres keep their own folder.
TEST(TimbreCatalog, MainLibraryTimbresGoWhereTheLibraryIsListed)
{
    struct Case
    {
        std::vector<const char*> present;
        const char* library;
        const char* expected;
    };
    // The order inside present has no effect: "Library" wins although "tavrel-live" is listed
    // before it. "TavrelLive" also comes ahead of "tavrel-live", which is used when neither of the
    // others exists.
    const Case cases[] = {
        { {}, "tavrel-live", "data/Libraries/tavrel-live/Imported" },
        { { "Library" }, "tavrel-live", "data/Libraries/Library/Imported" },
        { { "tavrel-live", "Library" }, "tavrel-live", "data/Libraries/Library/Imported" },
        { { "TavrelLive", "tavrel-live" }, "tavrel-live", "data/Libraries/TavrelLive/Imported" },
        { { "tavrel-live" }, "tavrel-live", "data/Libraries/tavrel-live/Imported" },
        { { "Library" }, "coral", "data/Libraries/coral/Imported" },
    };
    for (const auto& c : cases)
    {
        // The sandbox belongs to the loop body because folders on disk decide the result. A
        // "Library" folder left by the second case would also win in the fourth, where
        // "TavrelLive" is expected.
        servicetest::Sandbox s;
        for (auto* name : c.present)
            ASSERT_TRUE(s.root.getChildFile("data/Libraries").getChildFile(name).createDirectory());
        auto e = validEntry();
        e.library_id = c.library;
        const auto folder = timbreInstallFolder(e);
        EXPECT_EQ(folder, s.root.getChildFile(c.expected)) << c.expected;
        // Two kinds of case are left out: with no folder present there is nothing to list, and
        // another library is not the one listed under this name.
        if (juce::String(c.library) == "tavrel-live" && !c.present.empty())
        {
            // What the library scan lists holds the install folder.
            const auto roots = scanLibraryRoots();
            ASSERT_FALSE(roots.empty());
            EXPECT_EQ(roots.front().name, "Tavrel Live");
            EXPECT_TRUE(folder.isAChildOf(roots.front().folder)) << roots.front().folder.getFullPathName();
        }
    }
}

// A folder name the catalog may hold that begins with "~" is a folder of the
// library like any other, never the home folder it names to the framework.
TEST(TimbreCatalog, InstallFolderWithATildeStaysInTheLibrary)
{
    servicetest::Sandbox s;
    // The expected path is joined as plain text on purpose. On POSIX systems, JUCE's getChildFile
    // treats a leading "~" as an absolute path, so using it here would produce the home folder.
    const auto library = s.root.getFullPathName() + "/data/Libraries/tavrel-live/";
    for (const char* relative : { "~", "~/Pianos", "Pianos/~", "a/~b/c", "~root/x" })
    {
        // Confirms that the name passes the rule, so the comparison below is about how the path is
        // built and not about a refusal.
        ASSERT_TRUE(isSafeInstallRelative(relative)) << relative;
        auto e = validEntry();
        e.install_relative = relative;
        EXPECT_EQ(timbreInstallFolder(e).getFullPathName(), library + relative) << relative;
    }
}

// A library id names one folder of the libraries: "~", "~root" and
// "a/../.." would name the home folder, another user's or the data folder's
// parent. The catalog's reader leaves such an entry out, and an entry made
// in code with one has no install folder at all, so nothing asks whether it
// is installed somewhere outside.
TEST(TimbreCatalog, LibraryIdsThatLeaveTheLibrariesAreRefused)
{
    servicetest::Sandbox s;
    for (const char* id : { "~", "~root", "a/../..", "..", "a/b" })
    {
        // The second entry is valid, so the test can tell one dropped entry from a catalog refused
        // as empty.
        const auto text = juce::JSON::toString(object(
            { "instruments",
              juce::Array<juce::var> { object({ "id", "fora", "name", "Fora", "library_id", id }),
                                       object({ "id", "dentro", "name", "Dentro", "library_id", "tavrel-live" }) } }));
        const auto c = parseTimbreCatalog(text);
        ASSERT_EQ(c.instruments.size(), 1u) << id;
        EXPECT_EQ(c.instruments[0].id, "dentro") << id;

        // This half skips the reader and sets the id directly, so the folder function has to
        // refuse it by itself. A default juce::File stands for "no folder".
        auto e = validEntry();
        e.library_id = id;
        EXPECT_EQ(timbreInstallFolder(e), juce::File()) << id;
    }
    // An entry made in code is held to the install folder's rule as well.
    for (const char* relative : { "a/../..", "../x" })
    {
        auto e = validEntry();
        e.install_relative = relative;
        EXPECT_EQ(timbreInstallFolder(e), juce::File()) << relative;
    }
}

// The request against the local service: ok and cached with CR LF line ends;
// the first address failing with a status, the retry answering; a body over
// 2 MiB refused; a redirect not followed.
TEST(TimbreCatalog, FetchRetriesCapsAndCaches)
{
    servicetest::ServiceSandbox s;
    ASSERT_TRUE(s.service.isRunning());
    const juce::String path = "/app/android/timbres/timbre-catalog-v1.json";
    // The line break inside the body is there for the cache check below; JSON ignores it.
    const auto body =
        juce::String("{\"library_id\":\"tavrel-live\",\n\"instruments\":[{\"id\":\"coro\",\"name\":\"Coro\"}]}");
    // The plain address fails and only the one with "?retry=1" answers, so a good result proves
    // that the second request was made.
    s.service.route(path, tavreltest::LocalHttpsService::options({ "status", 503 }));
    s.service.serveText(path + "?retry=1", body);
    {
        servicetest::LogLines log;
        const auto state = std::make_shared<RemoteFetch>();
        const auto c = fetchTimbreCatalog(state);
        ASSERT_TRUE(c.ok) << c.error;
        EXPECT_EQ(c.instruments.size(), 1u);
        EXPECT_EQ(log.find("TIMBRE-CATALOG http=503"), "TIMBRE-CATALOG http=503 url=" + timbreCatalogUrl());
        EXPECT_FALSE(log.find("TIMBRE-CATALOG ok n=1").isEmpty());
        juce::MemoryBlock cached;
        ASSERT_TRUE(timbreCatalogCacheFile().loadFileAsData(cached));
        // The cached copy is not byte for byte what the service sent: its single "\n" is stored as
        // "\r\n", making it one byte longer.
        EXPECT_EQ(cached.toString(), body.replace("\n", "\r\n"));
        juce::StringArray asked;
        asked.add(path);
        asked.add(path + "?retry=1");
        // Comparing the whole list fixes the order as well as the count: one try, one retry,
        // nothing more.
        EXPECT_EQ(s.service.requestPaths(), asked);
    }

    // With the retry route gone, a refused first answer cannot be rescued by the second address.
    s.service.forget(path + "?retry=1");
    // Blanks after the JSON leave it valid while bringing the body to exactly kCatalogByteLimit;
    // the second pair adds one more and must fail. The body is ASCII, so its length in characters
    // is also its length in bytes.
    const auto fill = juce::String::repeatedString(" ", kCatalogByteLimit - body.length());
    for (const auto& [extra, accepted] : { std::pair<juce::String, bool> { fill, true }, { fill + " ", false } })
    {
        s.service.serveText(path, body + extra);
        const auto c = fetchTimbreCatalog(std::make_shared<RemoteFetch>());
        EXPECT_EQ(c.ok, accepted) << (body + extra).length();
        if (!accepted)
        {
            // An oversized answer gives the same message as a lost connection, so the text does
            // not tell the two apart.
            EXPECT_EQ(c.error, "Sem conexao com o catalogo de timbres");
        }
    }

    s.service.route(path, tavreltest::LocalHttpsService::options({ "status", 301, "location", s.service.url("/x") }));
    // The target holds a valid catalog, so following the redirect would turn the result into a
    // success.
    s.service.serveText("/x", body);
    s.service.clearRequests();
    EXPECT_FALSE(fetchTimbreCatalog(std::make_shared<RemoteFetch>()).ok);
    EXPECT_FALSE(s.service.requestPaths().contains("/x"));

    // A cancelled state asks nothing.
    const auto cancelled = std::make_shared<RemoteFetch>();
    cancelled->cancelled = true;
    // The redirect test has left requests in the record, which would make the isEmpty check fail.
    s.service.clearRequests();
    EXPECT_FALSE(fetchTimbreCatalog(cancelled).ok);
    EXPECT_TRUE(s.service.requestPaths().isEmpty());
}

// The owner's background request: the result arrives on the message thread;
// a request stuck on a silent host stops at the owner's cancel well inside
// the 2 s the owner waits, and its result is not delivered.
TEST(TimbreCatalog, BackgroundRequestDeliversAndCancels)
{
    servicetest::ServiceSandbox s;
    ASSERT_TRUE(s.service.isRunning());
    s.service.serveText("/app/android/timbres/timbre-catalog-v1.json",
                        "{\"instruments\":[{\"id\":\"coro\",\"name\":\"Coro\"}]}");
    auto alive = std::make_shared<std::atomic<bool>>(true);
    // The callbacks hold their own reference to this list, so a late delivery still has somewhere
    // to write.
    auto got = std::make_shared<std::vector<TimbreCatalog>>();
    auto state = std::make_shared<RemoteFetch>();
    ASSERT_TRUE(launchTimbreCatalogFetch(alive, state, [got](TimbreCatalog c) { got->push_back(std::move(c)); }));
    // The callback runs on the message thread, which is this one, so it can only arrive while
    // messages are pumped.
    ASSERT_TRUE(tavreltest::pumpUntil([&] { return !got->empty(); }, 15000));
    EXPECT_TRUE(got->front().ok);
    EXPECT_TRUE(state->cancelAndWait(2000)); // already done

    tavreltest::SilentPort silent;
    tavreltest::ScopedEnv host { "TAVRELDAW_QA_SERVICE_HOST", silent.authority() };
    // Removes the first result, which would otherwise be mistaken for a delivery by the cancelled
    // request.
    got->clear();
    auto stuck = std::make_shared<RemoteFetch>();
    ASSERT_TRUE(launchTimbreCatalogFetch(alive, stuck, [got](TimbreCatalog c) { got->push_back(std::move(c)); }));
    // Waits until the request has really connected. A cancel before that would only repeat the
    // case of a fetch that never starts.
    ASSERT_TRUE(tavreltest::pumpUntil([&] { return silent.takeConnections() > 0; }, 5000));
    // The owner is marked gone before the cancel, as in a real shutdown, so the final check covers
    // both conditions together.
    alive->store(false);
    const double before = juce::Time::getMillisecondCounterHiRes();
    EXPECT_TRUE(stuck->cancelAndWait(2000));
    EXPECT_LT(juce::Time::getMillisecondCounterHiRes() - before, 1000.0);
    // Gives a wrongly queued result time to run; without pumping, the list would be empty whatever
    // the code did.
    tavreltest::pumpFor(100);
    EXPECT_TRUE(got->empty());
}
