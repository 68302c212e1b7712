// Policy v3: the signed payload's rules, the anti-replay decisions and their
// state file (also across a kill -9 during its write), the live fetch with
// its cache fallback against the local HTTPS service, and the text rules.
#include "library/services/UpdatePolicy.h"

#include "ServiceSandbox.h"
#include "library/services/ServiceEndpoints.h"
#include "library/services/StateFiles.h"
#include "support/TiedChild.h"

#include <juce_cryptography/juce_cryptography.h>
#include <gtest/gtest.h>

#include <csignal>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace TavrelDAWServices;
using servicetest::object;
using servicetest::set;
using tavreltest::LocalHttpsService;
namespace signing = tavreltest::signing;

namespace
{
// 64 lower-case hex digits, all of them letters, so the table's row in capitals really differs and
// shows that the digest is stored in lower case.
const juce::String catalogDigest = juce::String::repeatedString("ab", 32);
// AntiReplayDecisions spells this number out in the state text it expects, as 1800000000 and
// 1800003600, so the two must change together.
constexpr juce::int64 T = 1800000000; // the trusted time of the table below

// Builds a policy that passes all the rules as it stands. Tests then alter single fields, so a
// refusal can be put down to the altered field.
juce::var payloadV3(juce::int64 now, int serial = 1)
{
    return servicetest::mobilePolicyPayload(now, serial, catalogDigest, 30 * 86400, "Nova versao com pads");
}

// Signs whatever the payload holds at the time of the call. Altered payloads therefore carry a
// good signature, and the rule under test refuses them, not the signature check.
juce::String policyText(const juce::var& payload)
{
    return signing::envelopeText(servicetest::json(payload), servicetest::kKeyId, servicetest::signingKey(), 2);
}

// The time given here becomes the policy's trustedTime, so it also sets the clock that
// acceptUpdatePolicy later compares with the stored state.
AndroidUpdatePolicy verified(const juce::var& payload, juce::int64 trusted)
{
    juce::String error;
    auto p = verifySignedUpdatePolicy(policyText(payload), error, 32768, trusted);
    EXPECT_TRUE(p.valid) << error;
    return p;
}

// Hashes the UTF-8 bytes of the payload text with JUCE directly, so the digest reported by the
// verifier is checked against a second calculation.
juce::String independentSha(const juce::String& text)
{
    return juce::SHA256(text.toRawUTF8(), text.getNumBytesAsUTF8()).toHexString().toLowerCase();
}
} // namespace

TEST(UpdatePolicy, TextRules)
{
    // A version name has 1 to 48 characters; dots, hyphens, underscores and plus signs pass, while
    // blanks and accented letters do not.
    EXPECT_TRUE(isSafeVersionName("1.6.70-beta_2+x"));
    EXPECT_TRUE(isSafeVersionName(juce::String::repeatedString("a", 48)));
    EXPECT_FALSE(isSafeVersionName(juce::String::repeatedString("a", 49)));
    EXPECT_FALSE(isSafeVersionName(""));
    EXPECT_FALSE(isSafeVersionName("1.6 70"));
    EXPECT_FALSE(isSafeVersionName(juce::String::fromUTF8("1.6.7\xc3\xa9")));

    // Unlike a version name, catalog text may be empty and may hold accents; its limit is 640
    // characters.
    EXPECT_TRUE(isSafeCatalogText(""));
    EXPECT_TRUE(isSafeCatalogText(juce::String::repeatedString("a", 640)));
    EXPECT_FALSE(isSafeCatalogText(juce::String::repeatedString("a", 641)));
    EXPECT_TRUE(isSafeCatalogText(juce::String::fromUTF8("Atualização com órgão")));
    // Control characters, tab and line feed included, are refused, and so are invisible ones:
    // zero-width characters, direction marks and the byte order mark. They sit between two
    // letters, so trimming the ends could not hide them.
    for (juce::juce_wchar c :
         { 0x01, 0x09, 0x0a, 0x1f, 0x7f, 0x061c, 0x200b, 0x200f, 0x202a, 0x202e, 0x2060, 0x206f, 0xfeff })
        EXPECT_FALSE(isSafeCatalogText("a" + juce::String::charToString(c) + "b")) << (int) c;
    // U+2070 is the first character after the refused block that ends at U+206F.
    EXPECT_TRUE(isSafeCatalogText("a" + juce::String::charToString(0x2070) + "b"));

    // The host comes from the endpoints, so these checks follow whichever service the build is set
    // up for.
    const auto base = "https://" + endpoints::serviceHost() + "/app/android/TavrelDAW-";
    EXPECT_TRUE(isSignedApkUrl(base + "1.6.70-signed.apk"));
    EXPECT_FALSE(isSignedApkUrl(base + "1.6.70-signed.apk?x=1"));
    EXPECT_FALSE(isSignedApkUrl(base + "1.6.70#-signed.apk"));
    EXPECT_FALSE(isSignedApkUrl(base + "-signed.apk"));
    // The version part of the link has the same 1 to 48 character limit as a version name.
    EXPECT_TRUE(isSignedApkUrl(base + juce::String::repeatedString("9", 48) + "-signed.apk"));
    EXPECT_FALSE(isSignedApkUrl(base + juce::String::repeatedString("9", 49) + "-signed.apk"));
    EXPECT_FALSE(isSignedApkUrl(base.replace("https://", "http://") + "1.6.70-signed.apk"));
    EXPECT_FALSE(isSignedApkUrl("https://other.example/app/android/TavrelDAW-1.6.70-signed.apk"));
}

namespace
{
struct PayloadCase
{
    const char* name;
    // Edits a fresh valid payload before it is signed.
    std::function<void(juce::var&)> change;
    const char* error; // nullptr: accepted
};
} // namespace

// Each row breaks (or tests the edge of) one rule of the payload table,
// judged against the trusted time T.
TEST(UpdatePolicy, PayloadRulesTable)
{
    // The test signs its own policies with the development key, so it can only run in a build that
    // accepts that key.
    if (!signing::haveDevelopmentKeys())
        GTEST_SKIP() << "built with the maker's keys";
    servicetest::Sandbox sandbox;
    // The messages separate the stages. A wrong member count fails as payload JSON, a number of
    // the wrong type or beyond the limit fails as numbers, and a well-formed value that breaks a
    // rule fails here. Serial "1" as text is therefore a numbers error, while serial 0 is a
    // rejected field.
    const char* rejected = "Campos do payload assinado rejeitados";
    const char* numbers = "Numeros do payload assinado invalidos";
    const auto apk = "https://" + endpoints::serviceHost() + "/app/android/TavrelDAW-1.6.70-signed.apk";
    // The edges are exact. The payload must have 13 members, so 12 and 14 both fail. The issue
    // time may be at most 86400 seconds ahead of T, the expiry must be later than T, and the
    // lifetime may be at most 15552000 seconds, which is 180 days. A minimum of 10600 makes a
    // latest code of 10599 one too low.
    const std::vector<PayloadCase> cases = {
        { "valid", [](juce::var&) {}, nullptr },
        { "twelve members", [](juce::var& p) { servicetest::drop(p, "package_id"); },
          "Payload JSON assinado invalido" },
        { "fourteen members", [](juce::var& p) { set(p, "extra", 1); }, "Payload JSON assinado invalido" },
        { "serial as text", [](juce::var& p) { set(p, "policy_serial", "1"); }, numbers },
        { "expiry after 2100", [](juce::var& p) { set(p, "expires_at", (juce::int64) 4102444801); }, numbers },
        { "schema 3", [](juce::var& p) { set(p, "schema_version", 3); }, rejected },
        { "serial 0", [](juce::var& p) { set(p, "policy_serial", 0); }, rejected },
        { "normal that revokes", [](juce::var& p) { set(p, "revokes_policy_serial", 1); }, rejected },
        { "rollback revoking nothing", [](juce::var& p) { set(p, "mode", "rollback"); }, rejected },
        { "rollback revoking its own serial",
          [](juce::var& p) { set(p, "mode", "rollback"), set(p, "revokes_policy_serial", 1); }, rejected },
        { "rollback revoking an older serial",
          [](juce::var& p) {
              set(p, "mode", "rollback"), set(p, "policy_serial", 3), set(p, "revokes_policy_serial", 2);
          },
          nullptr },
        { "mode Normal", [](juce::var& p) { set(p, "mode", "Normal"); }, rejected },
        { "latest below minimum", [](juce::var& p) { set(p, "latest_version_code", 10599); }, rejected },
        { "minimum 0", [](juce::var& p) { set(p, "minimum_version_code", 0); }, rejected },
        { "issued one day after T", [](juce::var& p) { set(p, "issued_at", T + 86400); }, nullptr },
        { "issued one day and a second after T", [](juce::var& p) { set(p, "issued_at", T + 86401); }, rejected },
        { "expires at T", [](juce::var& p) { set(p, "expires_at", T); }, rejected },
        { "valid for exactly 180 days",
          [](juce::var& p) { set(p, "issued_at", T - 100), set(p, "expires_at", T - 100 + 15552000); }, nullptr },
        { "valid for 180 days and a second",
          [](juce::var& p) { set(p, "issued_at", T - 100), set(p, "expires_at", T - 99 + 15552000); }, rejected },
        { "version name of 49 characters",
          [](juce::var& p) { set(p, "latest_version_name", juce::String::repeatedString("1", 49)); }, rejected },
        { "message with a line break", [](juce::var& p) { set(p, "update_message", "linha\nquebrada"); }, rejected },
        { "message with a zero-width space",
          [](juce::var& p) {
              set(p, "update_message",
                  juce::String::fromUTF8("a\xe2\x80\x8b"
                                         "b"));
          },
          rejected },
        { "signed APK link", [apk](juce::var& p) { set(p, "play_store_url", apk); }, nullptr },
        { "APK link with a query", [apk](juce::var& p) { set(p, "play_store_url", apk + "?x"); }, rejected },
        { "catalog digest in capitals", [](juce::var& p) { set(p, "catalog_sha256", catalogDigest.toUpperCase()); },
          nullptr },
        { "catalog digest of 63 characters",
          [](juce::var& p) { set(p, "catalog_sha256", catalogDigest.dropLastCharacters(1)); }, rejected },
        { "another package", [](juce::var& p) { set(p, "package_id", "com.example.other"); }, rejected },
    };
    for (const auto& c : cases)
    {
        // Built anew for each row, because a change edits the object in place and would otherwise
        // carry over into the next row.
        auto payload = payloadV3(T);
        c.change(payload);
        juce::String error;
        const auto p = verifySignedUpdatePolicy(policyText(payload), error, 32768, T);
        if (c.error == nullptr)
        {
            EXPECT_TRUE(p.valid && p.signatureVerified) << c.name << ": " << error;
            EXPECT_TRUE(error.isEmpty()) << c.name;
            EXPECT_EQ(p.trustedTime, T) << c.name;
            EXPECT_EQ(p.catalogSha256, catalogDigest) << c.name;
            // The digest covers the payload text that was signed, not the envelope around it.
            EXPECT_EQ(p.payloadSha256, independentSha(servicetest::json(payload))) << c.name;
        }
        else
        {
            EXPECT_FALSE(p.valid) << c.name;
            EXPECT_EQ(error, c.error) << c.name;
            // A refused policy comes back with default fields, so a caller cannot pick up values
            // from a payload that failed.
            EXPECT_EQ(p.latestVersionCode, TAVRELDAW_VERSION_CODE) << c.name; // the defaults
        }
    }
}

// The document around the payload: size, JSON, envelope, Base64 and signature.
TEST(UpdatePolicy, DocumentRulesTable)
{
    if (!signing::haveDevelopmentKeys())
        GTEST_SKIP() << "built with the maker's keys";
    servicetest::Sandbox sandbox;
    const auto good =
        signing::envelope(servicetest::json(payloadV3(T)), servicetest::kKeyId, servicetest::signingKey(), 2);
    // A correctly signed policy with serial 9. Its payload is put under the signature of the first
    // one to make the tampered case.
    const auto other =
        signing::envelope(servicetest::json(payloadV3(T, 9)), servicetest::kKeyId, servicetest::signingKey(), 2);
    // The envelope made with this key still names the accepted key id, so it passes the id check
    // and fails only on the signature.
    const auto stranger = sandbox.root.getChildFile("stranger.pem");
    ASSERT_TRUE(signing::makeRsaKey(stranger));
    // Going through text gives a separate object. Copying a juce::var that holds an object copies
    // only the reference, and the edits would then reach the good envelope too.
    auto tampered = juce::JSON::parse(juce::JSON::toString(good));
    set(tampered, "payload", other["payload"]);
    auto envelopeSchema1 = juce::JSON::parse(juce::JSON::toString(good));
    set(envelopeSchema1, "schema_version", 1);
    auto sixMembers = juce::JSON::parse(juce::JSON::toString(good));
    set(sixMembers, "note", "x");
    // Eight characters make whole Base64 groups, so the length is not what fails. The text gets
    // past the envelope check and is refused at decoding, with a message of its own.
    auto longPayload = juce::JSON::parse(juce::JSON::toString(good));
    set(longPayload, "payload", "eyJh=Ijo"); // "=" as the first character of a group
    // The oversized case only adds blanks after a good document. It would still parse, so the size
    // limit alone refuses it.
    const struct
    {
        const char* name;
        juce::String text;
        const char* error;
    } cases[] = {
        { "empty", "", "Politica vazia ou grande demais" },
        { "over the limit", juce::JSON::toString(good) + juce::String::repeatedString(" ", 32768),
          "Politica vazia ou grande demais" },
        { "envelope schema 1", juce::JSON::toString(envelopeSchema1),
          "Algoritmo, chave ou Base64 da politica rejeitados" },
        { "six members", juce::JSON::toString(sixMembers), "Envelope assinado invalido" },
        { "payload that does not decode", juce::JSON::toString(longPayload), "Payload Base64 invalido" },
        { "payload swapped after signing", juce::JSON::toString(tampered),
          "Assinatura criptografica da politica invalida" },
        { "signed with a stranger's key",
          signing::envelopeText(servicetest::json(payloadV3(T)), servicetest::kKeyId, stranger, 2),
          "Assinatura criptografica da politica invalida" },
    };
    for (const auto& c : cases)
    {
        juce::String error;
        EXPECT_FALSE(verifySignedUpdatePolicy(c.text, error, 32768, T).valid) << c.name;
        EXPECT_EQ(error, c.error) << c.name;
    }
    juce::String error;
    EXPECT_FALSE(verifySignedUpdatePolicy("{ nao", error, 32768, T).valid);
    // The parser's own message follows the prefix, so only the prefix is compared.
    EXPECT_TRUE(error.startsWith("JSON invalido: ")) << error;
    // A limit of 0 refuses even a good document; it does not mean unlimited.
    EXPECT_FALSE(verifySignedUpdatePolicy(juce::JSON::toString(good), error, 0, T).valid);
    EXPECT_EQ(error, "Politica vazia ou grande demais");
}

// The anti-replay decisions in the order a service's history would bring them.
TEST(UpdatePolicy, AntiReplayDecisions)
{
    if (!signing::haveDevelopmentKeys())
        GTEST_SKIP() << "built with the maker's keys";
    servicetest::Sandbox sandbox;
    const auto stateFile = updatePolicyStateFile();
    // Returns one text for each decision, "aceita" or the refusal. The policy is taken by value
    // because acceptUpdatePolicy may change it: on refusal its valid flag must be false too.
    const auto accept = [](AndroidUpdatePolicy p, bool live) {
        juce::String error;
        const bool ok = p.acceptUpdatePolicy(live, error);
        EXPECT_EQ(ok, p.valid);
        return ok ? juce::String("aceita") : error;
    };

    EXPECT_EQ(accept(verified(payloadV3(T, 5), T), false), "Primeira politica precisa ser normal e recebida ao vivo");
    auto rollbackFirst = payloadV3(T, 5);
    set(rollbackFirst, "mode", "rollback");
    set(rollbackFirst, "revokes_policy_serial", 4);
    EXPECT_EQ(accept(verified(rollbackFirst, T), true), "Primeira politica precisa ser normal e recebida ao vivo");
    // Neither refusal may create a state, or the next policy would no longer count as the first.
    EXPECT_FALSE(stateFile.exists());

    EXPECT_EQ(accept(verified(payloadV3(T, 5), T), true), "aceita");
    const auto line = stateFile.loadFileAsString();
    EXPECT_FALSE(line.containsAnyOf("\r\n")) << line;
    // Compared as text, so the order of the members and the blanks after colons and commas are
    // part of what is checked.
    EXPECT_TRUE(line.startsWith("{\"schema_version\": 2, \"policy_serial\": 5, \"minimum_version_code\": 10600, "
                                "\"trusted_time_epoch\": 1800000000, \"payload_sha256\": \""))
        << line;
    {
        // The state is read with the lock held, and the block ends so that the lock is released
        // before the next accept.
        std::lock_guard<std::mutex> g(updatePolicyStateLock());
        const auto state = readUpdatePolicyState();
        EXPECT_TRUE(state.valid);
        EXPECT_EQ(state.policySerial, 5);
        EXPECT_EQ(state.catalogSha256, catalogDigest);
    }

    // The same policy an hour later moves the trusted time on.
    EXPECT_EQ(accept(verified(payloadV3(T, 5), T + 3600), true), "aceita");
    EXPECT_TRUE(stateFile.loadFileAsString().contains("\"trusted_time_epoch\": 1800003600"));
    // From the cache, the same policy is confirmed without a write.
    EXPECT_EQ(accept(verified(payloadV3(T, 5), T + 3600), false), "aceita");

    // A serial stands for one exact payload. The number matches the stored 5 but the digest does
    // not, so even a correctly signed policy is refused.
    auto otherMessage = payloadV3(T, 5);
    set(otherMessage, "update_message", "Outra mensagem");
    EXPECT_EQ(accept(verified(otherMessage, T + 3600), true), "Serial reutilizado com payload diferente");
    EXPECT_EQ(accept(verified(payloadV3(T, 4), T + 3600), true), "Replay de uma politica antiga rejeitado");
    // T + 3000 is earlier than the stored T + 3600. The clock may not run back, even for the
    // policy that is already accepted.
    EXPECT_EQ(accept(verified(payloadV3(T, 5), T + 3000), true),
              "Relogio HTTPS regrediu em relacao ao estado confiavel");

    // Serial 6 is newer, but its minimum of 10500 is below the stored 10600, and a normal policy
    // may only keep or raise the floor.
    auto lowerFloor = payloadV3(T, 6);
    set(lowerFloor, "minimum_version_code", 10500);
    EXPECT_EQ(accept(verified(lowerFloor, T + 3600), true), "Reducao de piso exige politica rollback explicita");
    // The cache can confirm the stored serial but never move it on; only a live answer does that.
    EXPECT_EQ(accept(verified(payloadV3(T, 6), T + 3600), false), "Cache tentou avancar o contador anti-replay");

    // Neither attempt with serial 6 was stored, so the state still holds 5. A rollback has to name
    // exactly that serial, and 4 does not match.
    auto wrongRollback = payloadV3(T, 7);
    set(wrongRollback, "mode", "rollback");
    set(wrongRollback, "revokes_policy_serial", 4);
    set(wrongRollback, "minimum_version_code", 10500);
    EXPECT_EQ(accept(verified(wrongRollback, T + 3600), true), "Rollback nao revoga exatamente o estado atual");
    // Both names refer to the same object, so the next edit changes wrongRollback as well. That
    // does no harm here, since it has already been judged and is not used again.
    auto rollback = wrongRollback;
    set(rollback, "revokes_policy_serial", 5);
    EXPECT_EQ(accept(verified(rollback, T + 3600), true), "aceita");
    EXPECT_TRUE(stateFile.loadFileAsString().contains("\"policy_serial\": 7, \"minimum_version_code\": 10500"));

    // No temporary file is left beside the state.
    EXPECT_EQ(statefiles::servicesFolder().findChildFiles(juce::File::findFiles, false).size(), 1);

    // A damaged state file: a cached policy cannot get past it; a live normal one replaces it.
    stateFile.replaceWithText("{\"schema_version\": 2");
    // Serial 8 is above the stored 7 and the time is later, so the damaged file is the only cause
    // of this refusal.
    EXPECT_EQ(accept(verified(payloadV3(T, 8), T + 7200), false), "Estado anti-replay da politica esta corrompido");
    EXPECT_EQ(accept(verified(payloadV3(T, 8), T + 7200), true), "aceita");

    // A policy whose signature was never verified is refused even when it is marked as live.
    AndroidUpdatePolicy unverified;
    EXPECT_EQ(accept(unverified, true), "Politica sem assinatura verificada");
}

TEST(UpdatePolicy, StateReadingAndWriteFailure)
{
    if (!signing::haveDevelopmentKeys())
        GTEST_SKIP() << "built with the maker's keys";
    servicetest::Sandbox sandbox;
    const auto file = updatePolicyStateFile();
    // The cases write the state file themselves, so its folder has to exist first.
    file.getParentDirectory().createDirectory();
    const auto sha = juce::String::repeatedString("0f", 32);
    const auto read = [] {
        std::lock_guard<std::mutex> g(updatePolicyStateLock());
        return readUpdatePolicyState();
    };
    // Schema 1 has five members and no catalog digest; schema 2 needs the sixth. Digests in
    // capitals are accepted, and 1500000000, a moment in 2017, falls before the earliest time
    // allowed. The long case is a valid state followed by blanks, so only its size can refuse it.
    const struct
    {
        const char* name;
        juce::String text;
        bool valid;
    } cases[] = {
        { "schema 1, five members",
          "{\"schema_version\":1,\"policy_serial\":3,\"minimum_version_code\":1,\"trusted_time_epoch\":1700000000,"
          "\"payload_sha256\":\""
              + sha + "\"}",
          true },
        { "schema 2, six members",
          "{\"schema_version\":2,\"policy_serial\":3,\"minimum_version_code\":1,\"trusted_time_epoch\":1700000000,"
          "\"payload_sha256\":\""
              + sha + "\",\"catalog_sha256\":\"" + sha.toUpperCase() + "\"}",
          true },
        { "schema 2 without catalog",
          "{\"schema_version\":2,\"policy_serial\":3,\"minimum_version_code\":1,\"trusted_time_epoch\":1700000000,"
          "\"payload_sha256\":\""
              + sha + "\"}",
          false },
        { "trusted time before 2020",
          "{\"schema_version\":1,\"policy_serial\":3,\"minimum_version_code\":1,\"trusted_time_epoch\":1500000000,"
          "\"payload_sha256\":\""
              + sha + "\"}",
          false },
        { "serial 0",
          "{\"schema_version\":1,\"policy_serial\":0,\"minimum_version_code\":1,\"trusted_time_epoch\":1700000000,"
          "\"payload_sha256\":\""
              + sha + "\"}",
          false },
        { "over 4096 bytes",
          "{\"schema_version\":1,\"policy_serial\":3,\"minimum_version_code\":1,\"trusted_time_epoch\":1700000000,"
          "\"payload_sha256\":\""
              + sha + "\"}" + juce::String::repeatedString(" ", 4096),
          false },
        { "empty", "", false },
    };
    for (const auto& c : cases)
    {
        file.replaceWithText(c.text);
        EXPECT_EQ(read().valid, c.valid) << c.name;
    }

    // The "Services" folder cannot be made (a file stands in its place).
    file.getParentDirectory().deleteRecursively();
    // A plain file in the folder's place makes the write fail without relying on permissions,
    // which would not stop a test run as root.
    file.getParentDirectory().replaceWithText("not a folder");
    juce::String error;
    auto p = verified(payloadV3(T, 1), T);
    // No state exists and the policy is live and normal, so only the write can fail. Acceptance
    // has to fail with it: without a stored serial, an older policy could be accepted later.
    EXPECT_FALSE(p.acceptUpdatePolicy(true, error));
    EXPECT_EQ(error, "Nao foi possivel persistir o contador anti-replay");
    EXPECT_FALSE(writeUpdatePolicyState(verified(payloadV3(T, 1), T)));
}

// The state file is replaced whole: a process killed (SIGKILL) at any moment
// of its writes leaves a state that reads as valid, old or new.
TEST(UpdatePolicy, StateSurvivesKillDuringWrite)
{
    // The policies here are filled in by hand and not signed, so this test also runs in builds
    // without the development keys.
    servicetest::Sandbox sandbox;
    // Time and digest are derived from the serial, so a state mixed from two writes would give
    // itself away: serial 7 belongs with T + 7.
    const auto make = [](int serial) {
        AndroidUpdatePolicy p;
        p.valid = p.signatureVerified = true;
        p.policySerial = serial;
        p.minimumVersionCode = 10600;
        p.trustedTime = T + serial;
        p.payloadSha256 = juce::SHA256(juce::String(serial).toRawUTF8(), juce::String(serial).getNumBytesAsUTF8())
                              .toHexString()
                              .toLowerCase();
        p.catalogSha256 = catalogDigest;
        return p;
    };
    // Gives the first round a valid state to find, even if its child is killed before writing
    // anything.
    ASSERT_TRUE(writeUpdatePolicyState(make(1)));
    // The fixed seed repeats the same series of delays on each run, though the point of a write
    // that the kill hits still varies.
    juce::Random random(1234);
    int lastSerial = 1;
    // Twelve kills at least; on a loaded machine (or under a sanitizer) a
    // child may be killed before its first write ends, so the rounds go on
    // until one has.
    for (int round = 0; round < 12 || (lastSerial <= 1 && round < 400); ++round)
    {
        // Read before the fork, because in the child getpid would return the child's own number.
        const pid_t parent = ::getpid();
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0)
        {
            tavreltest::tieToParent(parent); // it writes until it is killed
            // The loop has no exit, so the child can never run on into the checks meant for the
            // parent.
            for (int serial = lastSerial + 1;; ++serial)
                writeUpdatePolicyState(make(serial));
        }
        // Waits 5 to 44 ms, so that the kills land at different points of the child's writes.
        std::this_thread::sleep_for(std::chrono::milliseconds(5 + random.nextInt(40)));
        ::kill(child, SIGKILL);
        int status = 0;
        // The child has to be gone before the state is read, otherwise it could still be replacing
        // the file. The next check confirms that it died by a signal and did not end by itself.
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status));
        std::lock_guard<std::mutex> g(updatePolicyStateLock());
        const auto state = readUpdatePolicyState();
        ASSERT_TRUE(state.valid) << "round " << round << ": " << updatePolicyStateFile().loadFileAsString();
        // The child starts one above the last serial seen, so the state may stay where it was or
        // move up, but never go back.
        EXPECT_GE(state.policySerial, lastSerial);
        EXPECT_EQ(state.trustedTimeEpoch, T + state.policySerial);
        lastSerial = state.policySerial;
    }
    // At least one child must have finished a write; otherwise the rounds would only have reread
    // the first state.
    EXPECT_GT(lastSerial, 1);
}

// The live fetch against the local service: accepted live with its cache
// pair, the retry address, refusals by status and by a missing Date, the
// cache fallback, and a replay served later.
TEST(UpdatePolicy, FetchLiveRetryAndCacheFallback)
{
    if (!signing::haveDevelopmentKeys())
        GTEST_SKIP() << "built with the maker's keys";
    servicetest::ServiceSandbox s;
    ASSERT_TRUE(s.service.isRunning());
    const juce::String path = "/app/android/update-policy-v3.json";
    // The real time is needed here, because the fetch takes its time from the Date header of the
    // answer. The check on trustedTime allows five seconds for the request.
    const auto now = servicetest::nowSeconds();
    const auto first = policyText(payloadV3(now, 5));
    s.service.serveText(path, first);

    auto check = fetchUpdatePolicy(5000, nullptr);
    EXPECT_TRUE(check.updateLive) << check.updateError;
    // The status tells how the fetch ended. In this test 0 is an accepted answer, 1 a failure in
    // transport, 2 a refused HTTP status and 3 a 200 answer without a Date.
    EXPECT_EQ(check.updateStatus, 0);
    EXPECT_EQ(check.updatePolicy.policySerial, 5);
    EXPECT_NEAR((double) check.updatePolicy.trustedTime, (double) now, 5.0);
    // The cache keeps the signed text exactly as served, so it can go through the same
    // verification when it is used later.
    EXPECT_EQ(s.services().getChildFile("android-update-policy-cache.json").loadFileAsString(), first);
    EXPECT_TRUE(s.services().getChildFile("android-update-policy-state.json").existsAsFile());
    // One request only: the retry address is not asked after a success.
    EXPECT_EQ(s.service.requestPaths(), juce::StringArray { path });

    // No Date header on either address: refused; the cache confirms the state's policy.
    s.service.clearRequests();
    s.service.serveText(path, first, LocalHttpsService::options({ "date", "omit" }));
    check = fetchUpdatePolicy(5000, nullptr);
    EXPECT_FALSE(check.updateLive);
    EXPECT_TRUE(check.updateFromCache);
    EXPECT_EQ(check.updatePolicy.policySerial, 5);
    EXPECT_EQ(check.updateStatus, 3);
    // The error names the last address tried, so a failure of both addresses is reported with the
    // retry's result.
    EXPECT_EQ(check.updateError,
              s.service.url(path) + "?retry=1 / HTTP 200: Resposta HTTPS sem cabecalho Date confiavel");
    EXPECT_EQ(s.service.requestPaths(), (juce::StringArray { path, path + "?retry=1" }));

    // A replay of an older serial is refused by the same rules live.
    s.service.serveText(path, policyText(payloadV3(now, 4)));
    // The answer is correctly signed and in date. It is refused only because the stored state
    // already holds serial 5.
    check = fetchUpdatePolicy(5000, nullptr);
    EXPECT_FALSE(check.updateLive);
    EXPECT_EQ(check.updateError, s.service.url(path) + "?retry=1 / HTTP 200: Replay de uma politica antiga rejeitado");

    // Statuses: a redirect and a 404 on the retry.
    s.service.route(path, LocalHttpsService::options({ "status", 302, "location", s.service.url("/x") }));
    // A route of its own gives the retry a different answer, so the expected 404 shows that the
    // second result replaces the 302 of the first.
    s.service.route(path + "?retry=1", LocalHttpsService::options({ "status", 404 }));
    check = fetchUpdatePolicy(5000, nullptr);
    EXPECT_EQ(check.updateStatus, 2);
    EXPECT_EQ(check.updateError, s.service.url(path) + "?retry=1 / HTTP 404: Resposta HTTP sem sucesso");
    // With its own route gone, the retry address is answered by the route of the plain path again,
    // so both requests now get the redirect.
    s.service.forget(path + "?retry=1");
    s.service.route(path, LocalHttpsService::options({ "status", 302, "location", s.service.url("/x") }));
    check = fetchUpdatePolicy(5000, nullptr);
    EXPECT_EQ(check.updateError, s.service.url(path) + "?retry=1 / HTTP 302: Redirecionamento HTTPS recusado");

    // An oversized answer fails in transport; the status stays at 1.
    s.service.serveText(path, juce::String::repeatedString("x", 40000));
    // 40000 characters exceed the 32768 limit. The answer is dropped before its status counts, so
    // the error carries no HTTP number.
    check = fetchUpdatePolicy(5000, nullptr);
    EXPECT_EQ(check.updateStatus, 1);
    EXPECT_EQ(check.updateError, s.service.url(path) + "?retry=1: Resposta excedeu tamanho ou prazo");
    EXPECT_TRUE(check.updateFromCache);

    // A cache stamped eight days ago is not consulted.
    s.services()
        .getChildFile("android-update-policy-cache.time")
        .replaceWithText(juce::String(juce::Time::currentTimeMillis() - 8LL * 86400000));
    // The service still sends the oversized answer and the cache is too old, so neither source
    // yields a policy. The result keeps serial 0, which no verified policy can have.
    check = fetchUpdatePolicy(5000, nullptr);
    EXPECT_FALSE(check.updateFromCache);
    EXPECT_EQ(check.updatePolicy.policySerial, 0);
}
