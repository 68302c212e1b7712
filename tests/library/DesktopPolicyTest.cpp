// The desktop update policy: the signed payload's rules, the stored highest
// serial, the installer address rule, the update state file, and the fetch's
// decisions against the local HTTPS service.
#include "library/services/DesktopPolicy.h"

#include "ServiceSandbox.h"
#include "library/services/ServiceEndpoints.h"

#include <gtest/gtest.h>

using namespace TavrelDAWDesktopUpdate;
using servicetest::object;
using servicetest::set;
using tavreltest::LocalHttpsService;
namespace signing = tavreltest::signing;

namespace
{
// 64 lowercase hexadecimal digits, the full length of a SHA-256. Its first twelve, 5e5e5e5e5e5e,
// appear in the message about an installer that was already started.
const juce::String installerSha = juce::String::repeatedString("5e", 32);

// A payload that passes the rules as it stands: issued a minute ago, expiring in a day, latest
// version above the minimum. Tests change single members, so a refusal can be put down to that
// change.
juce::var desktopPayload(juce::int64 now, int serial = 1)
{
    // Built from the authority at the time of the call, so a sandbox or host override has to be in
    // place before the payload is made.
    const auto url =
        "https://" + TavrelDAWServices::endpoints::updateAuthority() + "/downloads/TavrelDAW-Setup-1.6.70.exe";
    // The list alternates names and values. Seventeen members in all, fourteen of them before the
    // three extra ones at the end.
    return object({ "schema_version", 1, "product_id", TavrelDAWServices::endpoints::productId(), "policy_serial",
                    serial, "revokes_policy_serial", 0, "mode", "normal", "latest_version_code", 10670,
                    "latest_version_name", "1.6.70", "minimum_version_code", 10600, "issued_at", now - 60, "expires_at",
                    now + 86400, "update_message", "Correcoes para o culto", "windows_installer_url", url,
                    "windows_installer_sha256", installerSha, "windows_installer_bytes", 4096,
                    // Read by nobody here; the payload carries seventeen members.
                    "channel", "estavel", "released", "2026-01-10", "notes", "https://tavreldaw.com.br/notas" });
}

// The schema here belongs to the signed envelope around the payload; the payload has a
// schema_version of its own inside.
juce::String signedText(const juce::var& payload, int schema = 1)
{
    return signing::envelopeText(servicetest::json(payload), servicetest::kKeyId, servicetest::signingKey(), schema);
}

// Separates two outcomes of a bad value: with an error the whole policy is refused, while
// installer = false means that the policy stands and just its installer fields are dropped.
struct DesktopCase
{
    const char* name;
    std::function<void(juce::var&)> change;
    const char* error;     // nullptr: accepted
    bool installer = true; // when accepted: the installer fields were taken
};
} // namespace

TEST(DesktopPolicy, PayloadRulesTable)
{
    // The rows have to be signed with the development key; without it the valid ones could not be
    // accepted.
    if (!signing::haveDevelopmentKeys())
        GTEST_SKIP() << "built with the maker's keys";
    // Two messages cover most refusals: one for numbers of the wrong type or out of range, one for
    // values that contradict each other or the product.
    const char* incoherent = "Valores da politica incoerentes";
    const char* numbers = "Campos numericos da politica rejeitados";
    // Several rows sit right at a limit. The installer may have up to 1 GiB, 1,073,741,824 bytes,
    // and the row gives one more; a message of 640 characters passes and 641 fails; latest 10599
    // is one below the minimum of 10600; an expiry equal to the issue time is already too early.
    // The size must be a number even when there is no installer address. Revoking and rollback go
    // together: a normal policy that revokes is refused, and so is a rollback that revokes
    // nothing.
    const std::vector<DesktopCase> cases = {
        { "valid", [](juce::var&) {}, nullptr },
        { "fourteen members",
          [](juce::var& p) {
              servicetest::drop(p, "channel"), servicetest::drop(p, "released"), servicetest::drop(p, "notes");
          },
          "Payload com conjunto de campos inesperado" },
        { "eighteen members", [](juce::var& p) { set(p, "more", 1); }, "Payload com conjunto de campos inesperado" },
        { "serial as text", [](juce::var& p) { set(p, "policy_serial", "3"); }, numbers },
        { "installer size as text without installer",
          [](juce::var& p) { set(p, "windows_installer_url", ""), set(p, "windows_installer_bytes", "0"); }, numbers },
        { "installer over 1 GiB", [](juce::var& p) { set(p, "windows_installer_bytes", (juce::int64) 1073741825); },
          numbers },
        { "schema 2", [](juce::var& p) { set(p, "schema_version", 2); }, incoherent },
        { "another product", [](juce::var& p) { set(p, "product_id", "br.com.outro"); }, incoherent },
        { "serial 0", [](juce::var& p) { set(p, "policy_serial", 0); }, incoherent },
        { "latest below minimum", [](juce::var& p) { set(p, "latest_version_code", 10599); }, incoherent },
        { "expiry at issue", [](juce::var& p) { set(p, "expires_at", p["issued_at"]); }, incoherent },
        { "version name with a blank", [](juce::var& p) { set(p, "latest_version_name", "1.6 70"); }, incoherent },
        { "message with a line break", [](juce::var& p) { set(p, "update_message", "a\nb"); }, incoherent },
        { "message with a tab", [](juce::var& p) { set(p, "update_message", "a\tb"); }, incoherent },
        { "message of 641 characters",
          [](juce::var& p) { set(p, "update_message", juce::String::repeatedString("m", 641)); }, incoherent },
        { "message of 640 characters",
          [](juce::var& p) { set(p, "update_message", juce::String::repeatedString("m", 640)); }, nullptr },
        { "normal revoking", [](juce::var& p) { set(p, "revokes_policy_serial", 1); }, incoherent },
        { "rollback revoking nothing", [](juce::var& p) { set(p, "mode", "rollback"); }, incoherent },
        { "rollback revoking", [](juce::var& p) { set(p, "mode", "rollback"), set(p, "revokes_policy_serial", 1); },
          nullptr },
        { "mode beta", [](juce::var& p) { set(p, "mode", "beta"); }, incoherent },
        { "installer over plain HTTP",
          [](juce::var& p) {
              set(p, "windows_installer_url", p["windows_installer_url"].toString().replace("https:", "http:"));
          },
          nullptr, false },
        { "installer on a host that merely ends with the domain",
          [](juce::var& p) { set(p, "windows_installer_url", "https://eviltavreldaw.com.br/x.exe"); }, nullptr, false },
        { "installer address with a user name",
          [](juce::var& p) { set(p, "windows_installer_url", "https://user@tavreldaw.com.br/x.exe"); }, nullptr,
          false },
        { "installer digest in capitals",
          [](juce::var& p) { set(p, "windows_installer_sha256", installerSha.toUpperCase()); }, nullptr, true },
        { "installer digest of 63 characters",
          [](juce::var& p) { set(p, "windows_installer_sha256", installerSha.dropLastCharacters(1)); }, nullptr,
          false },
        { "installer size 0", [](juce::var& p) { set(p, "windows_installer_bytes", 0); }, nullptr, false },
    };
    for (const auto& c : cases)
    {
        // Accepting a policy stores its serial, so a shared state would let one row decide the
        // next.
        servicetest::Sandbox sandbox; // a fresh update state for each row
        // Made after the sandbox, because the installer address depends on the host in force.
        auto payload = desktopPayload(servicetest::nowSeconds());
        c.change(payload);
        DesktopUpdatePolicy policy;
        juce::String error;
        const bool ok = parseSignedPolicy(signedText(payload), policy, error);
        if (c.error == nullptr)
        {
            // The return value and the valid flag are checked together, so that they cannot come
            // to disagree.
            EXPECT_TRUE(ok && policy.valid) << c.name << ": " << error;
            EXPECT_EQ(policy.hasInstaller(), c.installer) << c.name;
            if (c.installer)
            {
                // The row with the digest in capitals passes here too: the digest is kept in
                // lowercase whatever its case in the payload.
                EXPECT_EQ(policy.installerSha256, installerSha) << c.name;
            }
            else
            {
                // The installer is taken whole or not at all: one bad address, digest or size
                // clears all three fields.
                EXPECT_TRUE(policy.installerUrl.isEmpty() && policy.installerSha256.isEmpty()
                            && policy.installerBytes == 0)
                    << c.name;
            }
        }
        else
        {
            EXPECT_FALSE(ok || policy.valid) << c.name;
            EXPECT_EQ(error, c.error) << c.name;
        }
    }
}

// Each text is broken at one layer, from the outside in: size, JSON, envelope shape, envelope
// values, Base64, signature, payload JSON. The error tells at which layer the reading stopped, so
// moving a check to another place changes these messages.
TEST(DesktopPolicy, DocumentRules)
{
    if (!signing::haveDevelopmentKeys())
        GTEST_SKIP() << "built with the maker's keys";
    servicetest::Sandbox sandbox;
    const auto good = signing::envelope(servicetest::json(desktopPayload(servicetest::nowSeconds())),
                                        servicetest::kKeyId, servicetest::signingKey(), 1);
    // A well-formed RSA key that is not the one the key id stands for. The envelope keeps the
    // known id, so the signature is the first thing to fail.
    const auto stranger = sandbox.root.getChildFile("stranger.pem");
    ASSERT_TRUE(signing::makeRsaKey(stranger));
    // Copied by way of text, because a juce::var holding an object shares it: changing a plain
    // copy would change the good envelope as well. The padding sign in the middle of the new
    // payload keeps it from decoding.
    auto badBase64 = juce::JSON::parse(juce::JSON::toString(good));
    set(badBase64, "payload", "eyJh=Ijo");
    // These bytes are signed with the right key, so the signature holds and the failure comes from
    // the payload not being JSON.
    auto notJson = juce::JSON::parse(juce::JSON::toString(good));
    set(notJson, "payload", signing::base64(signing::bytesOf("nao e json")));
    set(notJson, "signature",
        signing::base64(signing::sign(servicetest::signingKey(), signing::bytesOf("nao e json"))));
    // The text of 32,769 blanks is one byte over the limit, so its size is refused before it is
    // looked at as JSON. The array is valid JSON, but no object.
    const struct
    {
        const char* name;
        juce::String text;
        const char* error;
    } cases[] = {
        { "empty", "", "Politica vazia ou grande demais" },
        { "over 32,768 bytes", juce::String::repeatedString(" ", 32769), "Politica vazia ou grande demais" },
        { "not JSON", "{ x", "JSON da politica invalido" },
        { "an array", "[1, 2, 3, 4, 5]", "Envelope assinado invalido" },
        { "envelope schema 2", signedText(desktopPayload(servicetest::nowSeconds()), 2),
          "Algoritmo, chave ou Base64 da politica rejeitados" },
        { "payload that does not decode", juce::JSON::toString(badBase64), "Base64 da politica invalido" },
        { "stranger's key",
          signing::envelopeText(servicetest::json(desktopPayload(servicetest::nowSeconds())), servicetest::kKeyId,
                                stranger, 1),
          "Assinatura da politica de atualizacao invalida" },
        { "payload not JSON", juce::JSON::toString(notJson), "Payload assinado nao e JSON valido" },
    };
    for (const auto& c : cases)
    {
        DesktopUpdatePolicy policy;
        juce::String error;
        EXPECT_FALSE(parseSignedPolicy(c.text, policy, error)) << c.name;
        EXPECT_EQ(error, c.error) << c.name;
    }
}

// The highest serial only grows: an equal serial passes, a lower one is
// refused naming both serials, a higher one is stored with the installer
// digest kept.
TEST(DesktopPolicy, HighestSerial)
{
    if (!signing::haveDevelopmentKeys())
        GTEST_SKIP() << "built with the maker's keys";
    servicetest::Sandbox sandbox;
    DesktopUpdateState state;
    // The serial is put in the state file before the parsing, which compares the policy's serial
    // with the stored one.
    state.highestPolicySerial = 5;
    state.lastInstalledSha256 = installerSha;
    ASSERT_TRUE(writeUpdateState(state));
    const auto now = servicetest::nowSeconds();
    DesktopUpdatePolicy policy;
    juce::String error;
    // An equal serial has to pass: the same policy is fetched again until a newer one is
    // published.
    EXPECT_TRUE(parseSignedPolicy(signedText(desktopPayload(now, 5)), policy, error)) << error;
    EXPECT_FALSE(parseSignedPolicy(signedText(desktopPayload(now, 4)), policy, error));
    EXPECT_EQ(error, "Politica mais antiga que a ultima aceita (serial 4 < 5)");
    EXPECT_TRUE(parseSignedPolicy(signedText(desktopPayload(now, 7)), policy, error)) << error;
    // Read back from the file: parsing alone, without a fetch, stored serial 7, and it rewrote the
    // state without losing the digest.
    const auto stored = readUpdateState();
    EXPECT_EQ(stored.highestPolicySerial, 7);
    EXPECT_EQ(stored.lastInstalledSha256, installerSha);
}

TEST(DesktopPolicy, InstallerAddressRule)
{
    servicetest::Sandbox sandbox;
    // An empty override brings the real domain back into force. The assertion after it guards the
    // table, whose rows mean nothing under another domain.
    tavreltest::ScopedEnv domain("TAVRELDAW_QA_UPDATE_HOST", "");
    ASSERT_EQ(TavrelDAWServices::endpoints::updateDomain(), "tavreldaw.com.br");
    const struct
    {
        juce::String url;
        bool allowed;
    } cases[] = {
        { "https://tavreldaw.com.br/TavrelDAW-Setup.exe", true },
        { "https://downloads.tavreldaw.com.br/a/b.exe", true },
        { "https://DOWNLOADS.TavrelDAW.com.br/a.exe", true },
        { "https://tavreldaw.com.br:8443/a.exe", true },
        { "https://eviltavreldaw.com.br/a.exe", false },
        { "https://tavreldaw.com.br.evil.example/a.exe", false },
        { "http://tavreldaw.com.br/a.exe", false },
        { "HTTPS://tavreldaw.com.br/a.exe", false },
        { "https://user@tavreldaw.com.br/a.exe", false },
        { "https://tavreldaw.com.br\\@evil.example/a.exe", false },
        { "https://tavreldaw.com.br?x=@evil.example/a.exe", false },
        { "https:///tavreldaw.com.br/a.exe", false },
        { "https://tavreldaw.com.br/" + juce::String::repeatedString("a", 487), true }, // 512 characters
        { "https://tavreldaw.com.br/" + juce::String::repeatedString("a", 488), false },
        { "https://tavreldaw_com.br/a.exe", false },
    };
    for (const auto& c : cases)
        EXPECT_EQ(isAllowedInstallerUrl(c.url), c.allowed) << c.url;
}

TEST(DesktopPolicy, UpdateStateFile)
{
    servicetest::Sandbox sandbox;
    const auto file = updateStateFile();
    EXPECT_EQ(file, sandbox.desktopState());
    // No file has been written yet: a missing state reads as the defaults, with serial 0.
    EXPECT_EQ(readUpdateState().highestPolicySerial, 0);

    DesktopUpdateState state;
    state.highestPolicySerial = 12;
    ASSERT_TRUE(writeUpdateState(state));
    auto text = file.loadFileAsString();
    // An empty digest is left out of the file rather than written as an empty text.
    EXPECT_FALSE(text.contains("last_installed_sha256"));
    state.lastInstalledSha256 = installerSha;
    ASSERT_TRUE(writeUpdateState(state));
    text = file.loadFileAsString();
    EXPECT_TRUE(text.contains("\r\n"));
    // With the CRLF pairs taken away no line feed may remain, so no line ends in a bare one.
    EXPECT_FALSE(text.replace("\r\n", "").contains("\n"));
    EXPECT_LT(text.indexOf("highest_policy_serial"), text.indexOf("last_installed_sha256"));
    const auto back = readUpdateState();
    EXPECT_EQ(back.highestPolicySerial, 12);
    EXPECT_EQ(back.lastInstalledSha256, installerSha);

    // A bad member keeps its default and leaves the other one.
    file.replaceWithText("{\"highest_policy_serial\": -3, \"last_installed_sha256\": \" " + installerSha.toUpperCase()
                         + " \"}");
    // The negative serial falls back to 0.
    EXPECT_EQ(readUpdateState().highestPolicySerial, 0);
    // The digest is written with a blank on each side and in capitals; reading trims it and lowers
    // its case before judging it.
    EXPECT_EQ(readUpdateState().lastInstalledSha256, installerSha);
    file.replaceWithText("{\"highest_policy_serial\": 9, \"last_installed_sha256\": \"xyz\"}");
    EXPECT_EQ(readUpdateState().highestPolicySerial, 9);
    // The text is no digest, so the field stays empty while serial 9 beside it is kept.
    EXPECT_TRUE(readUpdateState().lastInstalledSha256.isEmpty());
    file.replaceWithText("[9]");
    // Valid JSON that is not an object counts as no state at all.
    EXPECT_EQ(readUpdateState().highestPolicySerial, 0);

    // A folder that cannot be written: the failure is reported in the log.
    file.getParentDirectory().deleteRecursively();
    // A plain file takes the folder's name, so the folder cannot be made again. This fails for
    // root too, whom permission bits would not stop.
    file.getParentDirectory().replaceWithText("not a folder");
    servicetest::LogLines log;
    EXPECT_FALSE(writeUpdateState(state));
    EXPECT_TRUE(log.find("[update] nao foi possivel gravar o estado de atualizacao").isNotEmpty());
}

namespace
{
// The error is compared for accepted policies too, since a decision can come with a remark.
// alreadyStarted says whether the state holds the digest of this very installer.
struct DecisionCase
{
    const char* name;
    int latest, minimum;
    bool installer, alreadyStarted;
    int decision;
    const char* error;
};
} // namespace

// The decisions from the local service's policy.
TEST(DesktopPolicy, FetchDecisions)
{
    if (!signing::haveDevelopmentKeys())
        GTEST_SKIP() << "built with the maker's keys";
    servicetest::ServiceSandbox s;
    ASSERT_TRUE(s.service.isRunning());
    const juce::String path = "/app/desktop/update-policy-v1.json";
    // The running build is 10668. A latest version above it gives an update, and a minimum above
    // it makes that update required, as 10690 does. A required update also needs an installer that
    // has not been started before; without one the decision drops to optional and the error says
    // why.
    const DecisionCase cases[] = {
        { "latest is this build", 10668, 10668, true, false, upToDate, "" },
        { "newer, this build meets the minimum", 10669, 10668, true, false, optionalUpdate, "" },
        { "below the minimum with an installer", 10700, 10690, true, false, requiredUpdate, "" },
        { "below the minimum, installer already started", 10700, 10690, true, true, optionalUpdate,
          "Instalador 5e5e5e5e5e5e ja foi executado e a versao continua abaixo do minimo" },
        { "below the minimum without installer", 10700, 10690, false, false, optionalUpdate,
          "Abaixo do minimo, mas sem instalador publicado" },
    };
    // The state lives on from row to row, so each policy gets a higher serial than the last; a
    // lower one would be refused before any decision.
    int serial = 1;
    for (const auto& c : cases)
    {
        // Read, changed and written back, so that the highest serial from the earlier rows is
        // kept.
        DesktopUpdateState state = readUpdateState();
        state.lastInstalledSha256 = c.alreadyStarted ? installerSha : juce::String();
        writeUpdateState(state);
        auto payload = desktopPayload(servicetest::nowSeconds(), serial++);
        set(payload, "latest_version_code", c.latest);
        set(payload, "minimum_version_code", c.minimum);
        // An empty address drops the installer and leaves the policy valid, as in the rules table.
        if (!c.installer)
            set(payload, "windows_installer_url", "");
        s.service.serveText(path, signedText(payload));
        DesktopUpdatePolicy policy;
        juce::String error;
        // A collector for each row, so that a line logged by an earlier row cannot match.
        servicetest::LogLines log;
        // The error can hold text although an update was found: the decision, not the error, tells
        // success from failure.
        EXPECT_EQ(fetchPolicy(policy, error), c.decision) << c.name << ": " << error;
        EXPECT_EQ(error, c.error) << c.name;
        if (c.alreadyStarted)
        {
            // The remark also goes to the log, word for word behind its "[update] " mark.
            EXPECT_EQ(log.find("[update] "), "[update] " + juce::String(c.error));
        }
    }
}

TEST(DesktopPolicy, FetchFailuresDateAndRedirects)
{
    if (!signing::haveDevelopmentKeys())
        GTEST_SKIP() << "built with the maker's keys";
    servicetest::ServiceSandbox s;
    ASSERT_TRUE(s.service.isRunning());
    const juce::String path = "/app/desktop/update-policy-v1.json";
    DesktopUpdatePolicy policy;
    juce::String error;

    s.service.route(path, LocalHttpsService::options({ "status", 404 }));
    EXPECT_EQ(fetchPolicy(policy, error), noPolicy);
    EXPECT_EQ(error, "Servidor de atualizacao respondeu 404");
    s.service.serveText(path, "");
    EXPECT_EQ(fetchPolicy(policy, error), noPolicy);
    EXPECT_EQ(error, "Resposta vazia ou grande demais");
    // One byte over the limit for a policy document. The fetch refuses the body with a message of
    // its own, not the parser's.
    s.service.serveText(path, juce::String::repeatedString("x", 32769));
    EXPECT_EQ(fetchPolicy(policy, error), noPolicy);
    EXPECT_EQ(error, "Resposta vazia ou grande demais");

    // Expired by the server's clock: the stored serial still rises.
    auto expired = desktopPayload(servicetest::nowSeconds(), 40);
    set(expired, "issued_at", servicetest::nowSeconds() - 7200);
    set(expired, "expires_at", servicetest::nowSeconds() - 3600);
    s.service.serveText(path, signedText(expired));
    EXPECT_EQ(fetchPolicy(policy, error), noPolicy);
    EXPECT_TRUE(error.startsWith("Politica vencida em ")) << error;
    // Time counts in milliseconds, hence the factor of 1000; the two flags ask for the date
    // without the time of day.
    EXPECT_EQ(error,
              "Politica vencida em " + juce::Time((servicetest::nowSeconds() - 3600) * 1000).toString(true, false));
    // Signature and serial are dealt with before the expiry, so a refused policy still raised the
    // stored serial. The policies further down therefore carry 41 and 42.
    EXPECT_EQ(readUpdateState().highestPolicySerial, 40);

    // A Date of exactly 1,700,000,000 s is ignored (the local clock says the
    // policy has expired); one second later it is the time the policy is judged by.
    auto old = desktopPayload(1700000000, 41);
    set(old, "issued_at", 1699990000);
    set(old, "expires_at", 1700000100);
    set(old, "latest_version_code", 10668);
    set(old, "minimum_version_code", 1);
    // This Date is exactly 1,700,000,000 s, inside the policy's span of 1,699,990,000 to
    // 1,700,000,100. The fetch still fails, which shows that the header was not used.
    s.service.serveText(path, signedText(old), LocalHttpsService::options({ "date", "Tue, 14 Nov 2023 22:13:20 GMT" }));
    EXPECT_EQ(fetchPolicy(policy, error), noPolicy) << error;
    s.service.serveText(path, signedText(old), LocalHttpsService::options({ "date", "Tue, 14 Nov 2023 22:13:21 GMT" }));
    // The same policy with the same serial, 41, passes once the header counts: 1,700,000,001 lies
    // 99 s before the expiry.
    EXPECT_EQ(fetchPolicy(policy, error), upToDate) << error;

    // Redirects: two hops on the update domain are followed, a third is not;
    // one to another host is never followed.
    auto current = desktopPayload(servicetest::nowSeconds(), 42);
    set(current, "latest_version_code", 10668);
    s.service.serveText("/real.json", signedText(current));
    // The first hop names a full address and the second just a path, so both forms of Location are
    // followed.
    s.service.route(path, LocalHttpsService::options({ "status", 302, "location", s.service.url("/hop1") }));
    s.service.route("/hop1", LocalHttpsService::options({ "status", 301, "location", "/real.json" }));
    // Forgets the earlier fetches, so that the list below holds the requests of this one alone.
    s.service.clearRequests();
    EXPECT_EQ(fetchPolicy(policy, error), upToDate) << error;
    EXPECT_EQ(s.service.requestPaths(), (juce::StringArray { path, "/hop1", "/real.json" }));
    // One hop more: /hop1 now leads to /hop2, whose own redirect would be the third.
    s.service.route("/hop1", LocalHttpsService::options({ "status", 301, "location", "/hop2" }));
    s.service.route("/hop2", LocalHttpsService::options({ "status", 302, "location", "/real.json" }));
    EXPECT_EQ(fetchPolicy(policy, error), noPolicy);
    // The redirect that is not followed is reported as the server's answer, here the 302 of /hop2.
    EXPECT_EQ(error, "Servidor de atualizacao respondeu 302");
    // The port is the service's own, so a redirect that was followed would show up in its list of
    // requests. It is the host that differs.
    s.service.route(
        path, LocalHttpsService::options(
                  { "status", 302, "location", "https://127.0.0.1:" + juce::String(s.service.port()) + "/real.json" }));
    s.service.clearRequests();
    EXPECT_EQ(fetchPolicy(policy, error), noPolicy);
    EXPECT_EQ(error, "Servidor de atualizacao respondeu 302");
    // The original request is the only one: the refusal comes before the other address is asked.
    EXPECT_EQ(s.service.requestPaths(), juce::StringArray { path });
}

// With nothing listening the fetch gives up without an answer.
TEST(DesktopPolicy, NoServiceNoPolicy)
{
    servicetest::Sandbox sandbox;
    tavreltest::ClosedPort refusing;
    ASSERT_GT(refusing.port(), 0);
    tavreltest::ScopedEnv host("TAVRELDAW_QA_UPDATE_HOST", refusing.authority());
    DesktopUpdatePolicy policy;
    juce::String error;
    const auto started = juce::Time::getMillisecondCounterHiRes();
    // No budget is given, so the default of 8,000 ms applies.
    EXPECT_EQ(fetchPolicy(policy, error), noPolicy);
    EXPECT_EQ(error, "Sem resposta do servidor de atualizacao");
    // The budget plus a second of slack, which any repeated attempts and their pauses have to fit
    // into.
    EXPECT_LT(juce::Time::getMillisecondCounterHiRes() - started, 9000.0);
}

// A service that takes the connection and never answers (a network that
// swallows the answers): the one attempt ends with the budget, and the pause
// before a further attempt finds no time left, so no second one is made. The
// gate's own budget is 8 s; a shorter one shows the same here.
TEST(DesktopPolicy, SilentServiceEndsWithTheBudget)
{
    servicetest::Sandbox sandbox;
    tavreltest::SilentPort silent;
    ASSERT_GT(silent.port(), 0);
    tavreltest::ScopedEnv host("TAVRELDAW_QA_UPDATE_HOST", silent.authority());
    DesktopUpdatePolicy policy;
    juce::String error;
    const auto started = juce::Time::getMillisecondCounterHiRes();
    EXPECT_EQ(fetchPolicy(policy, error, 1000), noPolicy);
    const auto took = juce::Time::getMillisecondCounterHiRes() - started;
    // The same message as for a refused connection: the caller is not told which of the two
    // happened.
    EXPECT_EQ(error, "Sem resposta do servidor de atualizacao");
    // Together the bounds allow from 1,300 to under 1,850 ms: the budget, a pause of 300 to 350
    // ms, and 500 ms of slack for a slow machine.
    EXPECT_GE(took, 1000.0 + 300.0); // the budget, then the pause
    EXPECT_LT(took, 1000.0 + 350.0 + 500.0);
    // The count shows directly that no second attempt was made, which the time alone would only
    // suggest.
    EXPECT_EQ(silent.takeConnections(), 1);
    // Ties the default to the 8 s named above, so that changing it shows up here.
    EXPECT_EQ(kPolicyFetchBudgetMs, 8000);
}

// A service that answers at once but sends the policy a byte at a time, each
// well within the stall time: the fetch still ends at its budget, whatever the
// server does, so the start it holds up opens on time. The budget covers the
// body too; the policy that does arrive at full speed is read as before.
TEST(DesktopPolicy, ATricklingServiceEndsWithTheBudget)
{
    servicetest::ServiceSandbox s;
    ASSERT_TRUE(s.service.isRunning());
    const juce::String path = "/app/desktop/update-policy-v1.json";
    auto current = desktopPayload(servicetest::nowSeconds(), 7);
    set(current, "latest_version_code", 10668);
    // Kept because the same text is served twice, first slowly and then at full speed.
    const auto text = signedText(current);
    // About 1,200 bytes at 10 a second: two minutes for the whole body.
    s.service.serveText(path, text, LocalHttpsService::options({ "chunk", 1, "chunk_delay_ms", 100 }));
    DesktopUpdatePolicy policy;
    juce::String error;
    const auto started = juce::Time::getMillisecondCounterHiRes();
    // At one byte every 100 ms about 15 bytes arrive in 1,500 ms, so the body is cut off near its
    // beginning.
    EXPECT_EQ(fetchPolicy(policy, error, 1500), noPolicy);
    const auto took = juce::Time::getMillisecondCounterHiRes() - started;
    // The middle of the message holds the number of bytes that arrived. It varies from run to run,
    // so the two ends are compared and the number is not.
    EXPECT_TRUE(error.startsWith("Politica nao chegou dentro do prazo (")) << error;
    EXPECT_TRUE(error.endsWith(" bytes em 1500 ms)")) << error;
    // A little below the budget, to leave room for the difference between two clocks; the upper
    // bound gives a second of slack.
    EXPECT_GE(took, 1400.0);
    EXPECT_LT(took, 1500.0 + 1000.0);
    // More than 1,000 characters at 100 ms each need over 100 s, so the early end cannot come from
    // a body that was complete.
    EXPECT_GT(text.length(), 1000);

    s.service.serveText(path, text);
    // The same text under the same budget is accepted, so the failure above was due to the speed
    // and not to the policy.
    EXPECT_EQ(fetchPolicy(policy, error, 1500), upToDate) << error;
}
