// The signed policy envelope: shape, header and Base64 rules, the bounded
// whole numbers, the key table and the RSA signature check, against
// signatures made by the openssl command.
#include "library/services/SignedPolicyEnvelope.h"

#include "ServiceSandbox.h"

#include <gtest/gtest.h>

using namespace TavrelDAWServices;
namespace signing = tavreltest::signing;

TEST(SignedPolicyEnvelope, BoundedWholeNumbers)
{
    // The limit is inclusive, and a number counts by its value, so 1.0 passes as 1 while 1.5 does
    // not. Text, true and null are refused rather than converted. The last three rows go beyond 32
    // bits, where a narrower integer on the way would change the result.
    const struct
    {
        const char* json; // the value of member "v"; nullptr: absent
        juce::int64 limit;
        bool accepted;
        juce::int64 value;
    } cases[] = {
        { "1", 10, true, 1 },
        { "1.0", 10, true, 1 },
        { "0", 10, true, 0 },
        { "10", 10, true, 10 },
        { "11", 10, false, 0 },
        { "1.5", 10, false, 0 },
        { "\"1\"", 10, false, 0 },
        { "true", 10, false, 0 },
        { "-1", 10, false, 0 },
        { "null", 10, false, 0 },
        { "[1]", 10, false, 0 },
        { "{}", 10, false, 0 },
        { nullptr, 10, false, 0 },
        { "4102444800", 4102444800, true, 4102444800 },
        { "4102444801", 4102444800, false, 0 },
        { "85899345920", 85899345920, true, 85899345920 },
    };
    for (const auto& c : cases)
    {
        // The first literal is wrapped in a juce::String so that + joins text; two plain char
        // pointers could not be added.
        const auto text = c.json != nullptr ? juce::String("{\"v\": ") + c.json + "}" : juce::String("{}");
        const auto root = juce::JSON::parse(text);
        // No accepted value is negative, so a row that is accepted without writing its result
        // fails the comparison below.
        juce::int64 out = -7;
        EXPECT_EQ(jsonToBoundedInt64(root.getProperty("v", {}), c.limit, out), c.accepted) << text;
        // A refused row sets no demand on the output, so callers must look at the returned flag
        // first.
        if (c.accepted)
        {
            EXPECT_EQ(out, c.value) << text;
        }
    }
}

// The three identifiers, each with a key of the shape the table holds: 564
// Base64 characters of the 422-byte SubjectPublicKeyInfo of an RSA-3072 key,
// the public half of the build's key of that identifier.
TEST(SignedPolicyEnvelope, KeyTableHoldsThreeRsa3072Keys)
{
    const juce::StringArray ids { "tavreldaw-update-2026-01", "tavreldaw-update-2026-08", "tavreldaw-update-2026-11" };
    // The comparison covers the order as well as the names.
    EXPECT_EQ(updateKeyIds(), ids);
    for (const auto& id : ids)
    {
        const auto key = updatePublicKey(id);
        // 422 bytes make 140 groups of three and one of two, so 141 groups of four characters, or
        // 564.
        EXPECT_EQ(key.length(), 564) << id;
        juce::MemoryBlock der;
        ASSERT_TRUE(decodeBase64(key, der)) << id;
        EXPECT_EQ(der.getSize(), 422u) << id;
        // The table's form is checked in every build; the match with the private keys only where
        // those are at hand.
        if (signing::haveDevelopmentKeys())
        {
            EXPECT_EQ(signing::publicKeyBase64(signing::developmentKey(id)), key) << id;
        }
    }
    // An unknown identifier gives an empty key rather than an error. The lookup is exact: a
    // well-formed name that is not in the table and a known name in capitals both find nothing.
    EXPECT_TRUE(updatePublicKey("tavreldaw-update-2026-02").isEmpty());
    EXPECT_TRUE(updatePublicKey("TAVRELDAW-UPDATE-2026-01").isEmpty());
    EXPECT_TRUE(updatePublicKey("").isEmpty());
}

namespace
{
// The change works in place on the envelope it is given, so the caller must pass a copy of its
// own.
struct EnvelopeCase
{
    const char* name;
    std::function<void(juce::var&)> change;
    EnvelopeCheck expected;
};

// Gives 4 characters for each 3 bytes begun: 384 bytes and 382 bytes both come to 512 characters,
// the latter ending in padding.
juce::String base64Of(size_t bytes, char fill)
{
    juce::MemoryBlock b(bytes);
    b.fillWith((juce::uint8) fill);
    return signing::base64(b);
}
} // namespace

// Each row changes one member of a well-formed envelope.
TEST(SignedPolicyEnvelope, EnvelopeRulesRefuseEachBrokenMember)
{
    // The envelope has to be signed with a private key, so without the development keys there is
    // nothing to start from.
    if (!signing::haveDevelopmentKeys())
        GTEST_SKIP() << "built with the maker's keys";
    servicetest::Sandbox sandbox;
    // The rows below replace the payload without signing again and may still expect ok:
    // checkEnvelope judges form and sizes, not whether the signature matches.
    const auto good = signing::envelope("{\"a\": 1}", servicetest::kKeyId, servicetest::signingKey(), 1);
    // As long in text as a real 384-byte signature, so it passes the length rule and is caught
    // only once decoded.
    const juce::String padded = base64Of(382, 'x'); // 512 characters whose last group carries "="
    ASSERT_EQ(padded.length(), 512);
    // The header result covers what can be seen in the text, and base64 what shows up on decoding.
    // A payload of 36,864 bytes is exactly 49,152 characters, which the text rule still allows,
    // but it decodes to more than 24,576 bytes and gives base64. One more character gives header.
    // The key id row ends in the letter l instead of the digit 1.
    const std::vector<EnvelopeCase> cases = {
        { "well formed", [](juce::var&) {}, EnvelopeCheck::ok },
        { "a sixth member", [](juce::var& e) { servicetest::set(e, "extra", 1); }, EnvelopeCheck::shape },
        { "only four members", [](juce::var& e) { servicetest::drop(e, "algorithm"); }, EnvelopeCheck::shape },
        { "algorithm with blanks", [](juce::var& e) { servicetest::set(e, "algorithm", "  SHA256withRSA\t"); },
          EnvelopeCheck::ok },
        { "algorithm in lower case", [](juce::var& e) { servicetest::set(e, "algorithm", "sha256withrsa"); },
          EnvelopeCheck::header },
        { "schema 1.0", [](juce::var& e) { servicetest::set(e, "schema_version", 1.0); }, EnvelopeCheck::ok },
        { "schema 1.5", [](juce::var& e) { servicetest::set(e, "schema_version", 1.5); }, EnvelopeCheck::header },
        { "schema as text", [](juce::var& e) { servicetest::set(e, "schema_version", "1"); }, EnvelopeCheck::header },
        { "schema true", [](juce::var& e) { servicetest::set(e, "schema_version", true); }, EnvelopeCheck::header },
        { "schema -1", [](juce::var& e) { servicetest::set(e, "schema_version", -1); }, EnvelopeCheck::header },
        { "schema 2", [](juce::var& e) { servicetest::set(e, "schema_version", 2); }, EnvelopeCheck::header },
        { "key id one character off", [](juce::var& e) { servicetest::set(e, "key_id", "tavreldaw-update-2026-0l"); },
          EnvelopeCheck::header },
        { "payload empty", [](juce::var& e) { servicetest::set(e, "payload", ""); }, EnvelopeCheck::header },
        { "payload length not a multiple of 4", [](juce::var& e) { servicetest::set(e, "payload", "eyJhIjoxfQ"); },
          EnvelopeCheck::header },
        { "payload outside the alphabet", [](juce::var& e) { servicetest::set(e, "payload", "eyJh-Ijox"); },
          EnvelopeCheck::header },
        { "payload of 49,152 characters, 36,864 bytes",
          [](juce::var& e) { servicetest::set(e, "payload", base64Of(36864, 'p')); }, EnvelopeCheck::base64 },
        { "payload of 49,153 characters",
          [](juce::var& e) { servicetest::set(e, "payload", base64Of(36864, 'p') + "A"); }, EnvelopeCheck::header },
        { "payload of 24,576 bytes", [](juce::var& e) { servicetest::set(e, "payload", base64Of(24576, 'p')); },
          EnvelopeCheck::ok },
        { "payload of 24,577 bytes", [](juce::var& e) { servicetest::set(e, "payload", base64Of(24577, 'p')); },
          EnvelopeCheck::base64 },
        { "payload with = inside a group", [](juce::var& e) { servicetest::set(e, "payload", "eyJh=Ijo"); },
          EnvelopeCheck::base64 },
        { "signature of 511 characters",
          [](juce::var& e) { servicetest::set(e, "signature", e["signature"].toString().dropLastCharacters(1)); },
          EnvelopeCheck::header },
        { "signature of 512 characters decoding to 382 bytes",
          [padded](juce::var& e) { servicetest::set(e, "signature", padded); }, EnvelopeCheck::base64 },
    };
    for (const auto& c : cases)
    {
        // Copying a var would share the object behind it, and the changes of earlier rows would
        // pile up in the original. Going through JSON text gives each row an envelope of its own.
        auto copy = juce::JSON::parse(juce::JSON::toString(good));
        c.change(copy);
        SignedPolicyEnvelope envelope;
        juce::MemoryBlock payload, signature;
        EXPECT_EQ(checkEnvelope(copy, 1, envelope, payload, signature), c.expected) << c.name;
        if (c.expected == EnvelopeCheck::ok)
        {
            // 3072 bits are 384 bytes, the size of any signature by an RSA-3072 key.
            EXPECT_EQ(signature.getSize(), 384u) << c.name;
        }
    }
    // A repeated member name counts once, so the envelope has four members.
    const auto text = juce::JSON::toString(good, true);
    // The quotes are part of the search text, so only the whole member name is replaced. Five
    // members are written, two of them named key_id.
    const auto repeated = text.replace("\"algorithm\"", "\"key_id\"");
    SignedPolicyEnvelope envelope;
    juce::MemoryBlock payload, signature;
    EXPECT_EQ(checkEnvelope(juce::JSON::parse(repeated), 1, envelope, payload, signature), EnvelopeCheck::shape);
    // An array of five has the right count but is no object, so the count alone does not let it
    // through.
    EXPECT_EQ(checkEnvelope(juce::JSON::parse("[1,2,3,4,5]"), 1, envelope, payload, signature), EnvelopeCheck::shape);
}

// Signatures made by the openssl command with the build's key verify; a
// changed byte, another key, or a key that is not one fail with their texts.
TEST(SignedPolicyEnvelope, SignatureCheckAgainstOpensslSignatures)
{
    if (!signing::haveDevelopmentKeys())
        GTEST_SKIP() << "built with the maker's keys";
    servicetest::Sandbox sandbox;
    const auto payload = signing::bytesOf("{\"policy\": \"payload\", \"n\": 42}");
    const auto signature = signing::sign(servicetest::signingKey(), payload);
    // Stops here if openssl failed to sign, since the refusals below would otherwise pass for the
    // wrong reason.
    ASSERT_EQ(signature.getSize(), 384u);
    const auto key = updatePublicKey(servicetest::kKeyId);

    // Starts with old text so that the check after the call shows that success clears it.
    juce::String error = "stale";
    EXPECT_TRUE(verifyPolicySignature(payload, signature, key, error));
    EXPECT_TRUE(error.isEmpty());

    // A MemoryBlock copies its bytes, so the original payload stays intact for the later checks.
    auto altered = payload;
    // Flips the lowest bit of the sixth byte: the i of "policy" becomes an h, and the length stays
    // the same.
    static_cast<char*>(altered.getData())[5] ^= 1;
    EXPECT_FALSE(verifyPolicySignature(altered, signature, key, error));
    EXPECT_EQ(error, "Assinatura da politica de atualizacao invalida");

    // Signed by the right key but checked under the second key of the table.
    EXPECT_FALSE(verifyPolicySignature(payload, signature, updatePublicKey("tavreldaw-update-2026-08"), error));
    // The text is the same as for a changed payload, so the message does not tell a wrong key from
    // altered data.
    EXPECT_EQ(error, "Assinatura da politica de atualizacao invalida");

    // A key passes three stages, each with its own text: decoding the Base64, reading the bytes as
    // a public key, and importing that as RSA. This key fails at the first; the payload's Base64
    // below decodes well but holds JSON, so it fails at the second.
    EXPECT_FALSE(verifyPolicySignature(payload, signature, "not*base64", error));
    EXPECT_EQ(error, "Chave publica de atualizacao invalida");
    EXPECT_FALSE(verifyPolicySignature(payload, signature, signing::base64(payload), error));
    EXPECT_EQ(error, "Nao foi possivel decodificar a chave de atualizacao");

    // A well-formed public key that is not an RSA key.
    const auto ec = sandbox.root.getChildFile("ec.pem");
    ASSERT_EQ(tavreltest::runTool({ "openssl", "genpkey", "-algorithm", "EC", "-pkeyopt", "ec_paramgen_curve:P-256",
                                    "-out", ec.getFullPathName() }),
              0);
    // This key decodes and reads correctly and fails only at the third stage, because its type is
    // not RSA.
    EXPECT_FALSE(verifyPolicySignature(payload, signature, signing::publicKeyBase64(ec), error));
    EXPECT_EQ(error, "Nao foi possivel importar a chave de atualizacao");
}

TEST(SignedPolicyEnvelope, SignatureByKeyIdOnlyForTableKeys)
{
    if (!signing::haveDevelopmentKeys())
        GTEST_SKIP() << "built with the maker's keys";
    servicetest::Sandbox sandbox;
    const auto payload = signing::bytesOf("{\"k\": \"v\"}");
    const auto good = signing::base64(signing::sign(servicetest::signingKey(), payload));
    const auto payloadText = signing::base64(payload);
    // This form takes Base64 text and a key identifier and returns only yes or no, so the rows
    // below cannot tell one cause of refusal from another.
    EXPECT_TRUE(verifyPolicySignatureByKeyId(payloadText, good, servicetest::kKeyId));
    EXPECT_FALSE(verifyPolicySignatureByKeyId(payloadText, good, "tavreldaw-update-2026-08"));
    EXPECT_FALSE(verifyPolicySignatureByKeyId(payloadText, good, "tavreldaw-update-2027-01"));
    EXPECT_FALSE(verifyPolicySignatureByKeyId("", good, servicetest::kKeyId));
    // Dropping 4 characters takes away one whole group: 508 characters are still valid Base64 but
    // decode to 381 bytes, so it is the signature's size that is wrong and not its encoding.
    EXPECT_FALSE(verifyPolicySignatureByKeyId(payloadText, good.dropLastCharacters(4), servicetest::kKeyId));

    // A stranger's RSA-3072 key, made now: its signature never verifies.
    const auto stranger = sandbox.root.getChildFile("stranger.pem");
    ASSERT_TRUE(signing::makeRsaKey(stranger));
    const auto foreign = signing::base64(signing::sign(stranger, payload));
    // The foreign signature has the full length, so the refusal that follows comes from the key
    // and not from the size.
    ASSERT_EQ(foreign.length(), 512);
    EXPECT_FALSE(verifyPolicySignatureByKeyId(payloadText, foreign, servicetest::kKeyId));
}
