#include <juce_cryptography/juce_cryptography.h>
#include <gtest/gtest.h>

// The shared JUCE library links and its services run.
TEST(JuceLink, Sha256OfKnownText)
{
    // Digest of "abc" from FIPS 180-2, appendix B.1.
    juce::MemoryBlock abc("abc", 3);
    EXPECT_EQ(juce::SHA256(abc).toHexString(),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}
