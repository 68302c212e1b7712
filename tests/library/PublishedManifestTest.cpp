// The published manifest: its digest pinned by the signed policy, both forms
// of its app fields, the pack records and their rules, and the fetch with its
// cache, against the local HTTPS service.
#include "library/services/PublishedManifest.h"

#include "ServiceSandbox.h"
#include "library/services/ServiceEndpoints.h"
#include "library/services/StartupCheck.h"

#include <juce_cryptography/juce_cryptography.h>
#include <gtest/gtest.h>

using namespace TavrelDAWServices;
using servicetest::object;
using servicetest::set;
namespace signing = tavreltest::signing;
using servicetest::filesUrl;

namespace
{
juce::String shaOf(const juce::String& text)
{
    return juce::SHA256(text.toRawUTF8(), text.getNumBytesAsUTF8()).toHexString().toLowerCase();
}

juce::var part(const juce::String& name, juce::int64 bytes)
{
    return object(
        { "download_url", filesUrl(name), "sha256", juce::String::repeatedString("C", 64), "download_bytes", bytes });
}

juce::var packObject(const juce::String& id, int parts = 2)
{
    juce::Array<juce::var> list;
    for (int i = 0; i < parts; ++i)
        list.add(part(id + "-" + juce::String(i) + ".zip", 100));
    return object({ "id",
                    id,
                    "name",
                    "Pack " + id,
                    "description",
                    "Sons para o culto",
                    "version",
                    2,
                    "version_name",
                    "2.0",
                    "install_folder",
                    id,
                    "download_bytes",
                    parts * 100,
                    "installed_bytes",
                    900,
                    "parts",
                    list,
                    "included",
                    true,
                    "featured",
                    false,
                    "price_label",
                    "Incluso",
                    "purchase_url",
                    "https://loja.example/" + id });
}

juce::var formA(juce::Array<juce::var> packs)
{
    return object({ "schema_version", 1, "latest_version_code", 10670, "minimum_version_code", 10600,
                    "latest_version_name", "1.6.70", "update_message", "Novidades", "play_store_url",
                    endpoints::storePageUrl(), "package_id", endpoints::androidPackageId(), "libraries", packs });
}

juce::var formB(bool longForm)
{
    const auto apkUrl = "https://" + endpoints::serviceHost() + "/app/android/TavrelDAW-1.6.70-signed.apk";
    auto m = object({ "schema_version", 1, "version_code", 10670, "minimum_version_code", 10600, "package_id",
                      endpoints::androidPackageId(), "version_name", "1.6.70", "source_commit",
                      juce::String::repeatedString("0123456789", 4), "apk",
                      object({ "url", apkUrl, "sha256", juce::String::repeatedString("1", 64),
                               "signing_certificate_sha256", juce::String::repeatedString("2", 64), "bytes", 123456 }),
                      "libraries", juce::Array<juce::var> { packObject("strings") } });
    if (longForm)
    {
        set(m, "latest_version_code", 10670);
        set(m, "latest_version_name", "1.6.70");
        set(m, "update_message", "Novidades");
        set(m, "play_store_url", apkUrl);
    }
    return m;
}

PublishedManifest parse(const juce::var& document, juce::String& error)
{
    const auto text = juce::JSON::toString(document);
    return parseManifest(text, error, shaOf(text));
}

struct ManifestCase
{
    const char* name;
    std::function<void(juce::var&)> change;
    juce::String error; // empty: accepted
};
} // namespace

TEST(PublishedManifest, DigestPinAndLineEnds)
{
    // The framework writes CR LF line ends; the signed text has LF.
    const auto text = juce::JSON::toString(formA({ packObject("strings") })).replace("\r\n", "\n");
    ASSERT_TRUE(text.contains("\n"));
    const auto windows = juce::String::charToString(0xfeff) + text.replace("\n", "\r\n");
    juce::String error;
    // Signed over the normalised text, and over the exact bytes received.
    EXPECT_TRUE(parseManifest(windows, error, shaOf(text)).valid) << error;
    EXPECT_TRUE(parseManifest(windows, error, shaOf(windows)).valid) << error;

    auto digest = shaOf(text);
    digest = digest.substring(0, 10) + (digest[10] == 'a' ? "b" : "a") + digest.substring(11);
    EXPECT_FALSE(parseManifest(text, error, digest).valid);
    EXPECT_EQ(error, "Manifesto nao corresponde ao SHA-256 assinado");
    EXPECT_FALSE(parseManifest(text, error, shaOf(text).toUpperCase()).valid);
    EXPECT_EQ(error, "Manifesto nao corresponde ao SHA-256 assinado");
    EXPECT_FALSE(parseManifest("", error, shaOf("")).valid);
    EXPECT_EQ(error, "Manifesto vazio ou grande demais");
    const auto notJson = juce::String("{ libraries");
    EXPECT_FALSE(parseManifest(notJson, error, shaOf(notJson)).valid);
    EXPECT_TRUE(error.startsWith("JSON invalido: ")) << error;
    EXPECT_FALSE(parseManifest("[1]", error, shaOf("[1]")).valid);
    EXPECT_EQ(error, "Raiz do manifesto precisa ser um objeto");
}

// Each row changes one thing of a valid form A manifest with two packs.
TEST(PublishedManifest, RulesTable)
{
    const std::vector<ManifestCase> cases = {
        { "valid", [](juce::var&) {}, {} },
        { "libraries absent", [](juce::var& m) { servicetest::drop(m, "libraries"); }, {} },
        { "libraries not an array", [](juce::var& m) { set(m, "libraries", "x"); },
          "Campo libraries precisa ser um array" },
        { "schema as text", [](juce::var& m) { set(m, "schema_version", "1"); }, "Campos de versao invalidos" },
        { "another package", [](juce::var& m) { set(m, "package_id", "x.y"); },
          "Campos de versao, pacote, texto ou URL rejeitados" },
        { "same install folder", [](juce::var& m) { set(m["libraries"][1], "install_folder", "strings"); },
          "ID ou pasta duplicada no catalogo: pads" },
        { "same id", [](juce::var& m) { set(m["libraries"][1], "id", "strings"); },
          "ID ou pasta duplicada no catalogo: strings" },
        { "128 parts", [](juce::var& m) { m["libraries"].getArray()->set(1, packObject("pads", 128)); }, {} },
        { "129 parts", [](juce::var& m) { m["libraries"].getArray()->set(1, packObject("pads", 129)); },
          "Lista de partes invalida na biblioteca pads" },
        { "no parts in the list", [](juce::var& m) { set(m["libraries"][1], "parts", juce::Array<juce::var>()); },
          "Lista de partes invalida na biblioteca pads" },
        { "a part that is no object", [](juce::var& m) { m["libraries"][1]["parts"].getArray()->set(0, 5); },
          "Parte nao-objeto na biblioteca pads" },
        { "a repeated part address",
          [](juce::var& m) { set(m["libraries"][1]["parts"][1], "download_url", filesUrl("pads-0.zip")); },
          "Parte invalida ou duplicada na biblioteca pads" },
        { "parts one byte short", [](juce::var& m) { set(m["libraries"][1], "download_bytes", 201); },
          "Soma das partes diverge na biblioteca pads" },
        { "version 0", [](juce::var& m) { set(m["libraries"][1], "version", 0); },
          "Versao ou tamanhos invalidos na biblioteca pads" },
        { "name of 81 characters",
          [](juce::var& m) { set(m["libraries"][1], "name", juce::String::repeatedString("n", 81)); },
          "Metadados rejeitados na biblioteca pads" },
        { "unsafe id", [](juce::var& m) { set(m["libraries"][1], "id", "a/b"); },
          "Metadados rejeitados na biblioteca a/b" },
        { "nothing to download, nothing installed",
          [](juce::var& m) {
              auto& p = m["libraries"][1];
              servicetest::drop(p, "parts");
              set(p, "download_bytes", 0);
              set(p, "installed_bytes", 0);
          },
          {} },
        { "nothing to download but an installed size",
          [](juce::var& m) {
              auto& p = m["libraries"][1];
              servicetest::drop(p, "parts");
              set(p, "download_bytes", 0);
          },
          "Biblioteca sem download declarou tamanho instalado" },
        { "one file with a bad digest",
          [](juce::var& m) {
              auto& p = m["libraries"][1];
              servicetest::drop(p, "parts");
              set(p, "download_url", filesUrl("pads.zip"));
              set(p, "sha256", "abc");
          },
          "Download ou tamanho instalado invalido na biblioteca pads" },
    };
    for (const auto& c : cases)
    {
        auto m = formA({ packObject("strings"), packObject("pads") });
        c.change(m);
        juce::String error;
        const auto result = parse(m, error);
        if (c.error.isEmpty())
        {
            EXPECT_TRUE(result.valid) << c.name << ": " << error;
        }
        else
        {
            EXPECT_FALSE(result.valid) << c.name;
            EXPECT_EQ(error, c.error) << c.name;
        }
    }
}

TEST(PublishedManifest, PackRecordAndPurchaseLink)
{
    auto m = formA({ packObject("strings"), packObject("pads") });
    set(m["libraries"][0], "download_url", filesUrl("ignored.zip"));
    set(m["libraries"][0], "sha256", juce::String::repeatedString("d", 64));
    set(m["libraries"][0], "purchase_url", "HTTPS://loja.example/strings");
    set(m["libraries"][1], "purchase_url", "HTTPS://loja.example/pads");
    set(m["libraries"][1], "included", false);
    set(m["libraries"][1], "featured", 1);
    juce::String error;
    const auto manifest = parse(m, error);
    ASSERT_TRUE(manifest.valid) << error;
    EXPECT_EQ(manifest.latestVersionCode, 10670);
    EXPECT_EQ(manifest.latestVersionName, "1.6.70");
    ASSERT_EQ(manifest.libraries.size(), 2u);
    const auto& strings = manifest.libraries[0];
    EXPECT_EQ(strings.id, "strings");
    EXPECT_EQ(strings.version, 2);
    EXPECT_EQ(strings.version_name, "2.0");
    EXPECT_EQ(strings.parts.size(), 2u);
    EXPECT_EQ(strings.parts[0].sha256, juce::String::repeatedString("c", 64)); // lower-cased
    EXPECT_TRUE(strings.download_url.isEmpty());
    EXPECT_TRUE(strings.sha256.isEmpty());
    EXPECT_TRUE(strings.hasValidDownload());
    EXPECT_EQ(strings.purchase_url, "HTTPS://loja.example/strings");
    const auto& pads = manifest.libraries[1];
    EXPECT_TRUE(pads.purchase_url.isEmpty()); // not included
    EXPECT_TRUE(pads.featured);
    EXPECT_FALSE(pads.included);
}

TEST(PublishedManifest, FormB)
{
    juce::String error;
    auto shortForm = parse(formB(false), error);
    EXPECT_TRUE(shortForm.valid) << error;
    EXPECT_EQ(shortForm.latestVersionCode, 10670);
    EXPECT_TRUE(shortForm.updateMessage.isEmpty());
    EXPECT_TRUE(shortForm.storeLink.endsWith("TavrelDAW-1.6.70-signed.apk"));
    auto longForm = parse(formB(true), error);
    EXPECT_TRUE(longForm.valid) << error;
    EXPECT_EQ(longForm.updateMessage, "Novidades");

    auto eleven = formB(true);
    servicetest::drop(eleven, "update_message");
    EXPECT_FALSE(parse(eleven, error).valid);
    EXPECT_EQ(error, "Campos do manifesto publicado invalidos");
    auto mismatch = formB(true);
    set(mismatch, "latest_version_name", "1.6.71");
    EXPECT_FALSE(parse(mismatch, error).valid);
    EXPECT_EQ(error, "Metadados do manifesto publicado rejeitados");
    auto shortCommit = formB(false);
    set(shortCommit, "source_commit", "abc");
    EXPECT_FALSE(parse(shortCommit, error).valid);
    EXPECT_EQ(error, "Metadados do manifesto publicado rejeitados");
}

// Through the policy it pins, from the local service: blocked without a
// trusted digest (no request made), accepted live and cached, refused on a
// digest mismatch, and then taken from its cache.
TEST(PublishedManifest, FetchUnderThePolicyDigest)
{
    if (!signing::haveDevelopmentKeys())
        GTEST_SKIP() << "built with the maker's keys";
    servicetest::ServiceSandbox s;
    ASSERT_TRUE(s.service.isRunning());
    const juce::String policyPath = "/app/android/update-policy-v3.json", manifestPath = "/app/android/manifest.json";
    const auto manifestText = juce::JSON::toString(formA({ packObject("strings") }));
    const auto now = servicetest::nowSeconds();
    const auto policyFor = [now](const juce::String& digest, int serial) {
        return signing::envelopeText(
            servicetest::json(servicetest::mobilePolicyPayload(now, serial, digest, 86400, "")), servicetest::kKeyId,
            servicetest::signingKey(), 2);
    };

    {
        servicetest::LogLines log;
        const auto blocked = fetchPublishedManifest(3000, nullptr);
        EXPECT_EQ(blocked.updateStatus, 2);
        EXPECT_EQ(blocked.catalogStatus, 2);
        EXPECT_EQ(blocked.catalogError, "Catalogo bloqueado: politica assinada sem SHA-256 confiavel");
        EXPECT_FALSE(s.service.requestPaths().contains(manifestPath));
        EXPECT_TRUE(log.find("TavrelDAW distribution check").isEmpty());
    }

    s.service.serveText(policyPath, policyFor(shaOf(manifestText), 1));
    s.service.serveText(manifestPath, manifestText);
    {
        servicetest::LogLines log;
        const auto live = fetchPublishedManifest(7000, nullptr);
        EXPECT_TRUE(live.updateLive) << live.updateError;
        EXPECT_TRUE(live.catalogLive) << live.catalogError;
        EXPECT_EQ(live.catalogStatus, 0);
        ASSERT_TRUE(live.manifest.valid);
        EXPECT_EQ(live.manifest.libraries.size(), 1u);
        EXPECT_EQ(s.services().getChildFile("android-manifest-cache.json").loadFileAsString(), manifestText);
        EXPECT_TRUE(log.find("TavrelDAW distribution check").isEmpty());
    }

    // A new policy pins another digest: the live manifest and its cached copy no longer match.
    s.service.serveText(policyPath, policyFor(juce::String::repeatedString("e", 64), 2));
    {
        servicetest::LogLines log;
        const auto refused = fetchPublishedManifest(7000, nullptr);
        EXPECT_FALSE(refused.catalogLive);
        EXPECT_FALSE(refused.catalogFromCache);
        EXPECT_EQ(refused.catalogStatus, 3);
        EXPECT_EQ(refused.catalogError,
                  s.service.url(manifestPath) + "?retry=1 / HTTP 200: Manifesto nao corresponde ao SHA-256 assinado");
        EXPECT_EQ(log.find("TavrelDAW distribution check: "),
                  "TavrelDAW distribution check: update= catalog=" + refused.catalogError
                      + " update_http=1 catalog_http=0");
    }

    // The service now fails the manifest, and policy 3 pins the old digest
    // again: the six-day-old cached copy is used.
    s.service.serveText(policyPath, policyFor(shaOf(manifestText), 3));
    s.service.route(manifestPath, tavreltest::LocalHttpsService::options({ "status", 500 }));
    s.services()
        .getChildFile("android-manifest-cache.time")
        .replaceWithText(juce::String(juce::Time::currentTimeMillis() - 6LL * 86400000));
    const auto cached = fetchPublishedManifest(7000, nullptr);
    EXPECT_TRUE(cached.catalogFromCache);
    EXPECT_FALSE(cached.catalogLive);
    EXPECT_EQ(cached.catalogStatus, 2);
    EXPECT_TRUE(cached.manifest.valid);
}
