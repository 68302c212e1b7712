// Feeds arbitrary bytes to the engine's state reader (TIMBRES2 and the older
// TIMBRES root) and checks what a user relies on when a state comes from
// elsewhere: the engine never crashes, a block it cannot use changes nothing, a
// hostile element never takes the rest of the state with it, and whatever was
// restored saves, restores and saves again to the same bytes.
//
// The first byte chooses how the rest is used:
//   '0' (and every byte = 0 mod 3): the bytes are the saved block as they stand;
//   '1': the bytes are the XML text, wrapped in a correct envelope here;
//   '2': the bytes are the XML text of one element, appended to a known good
//        TIMBRES2 whose channels, tone profile and insert must survive it.
#include "../support/FuzzMessages.h"
#include "../support/FuzzSupport.h"

#include "engine/TimbresProcessor.h"
#include "engine/state/EngineStateReader.h"
#include "platform/BoundedXml.h"


#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstdio>

namespace
{
TimbresProcessor* engine = nullptr;
juce::XmlElement* baseline = nullptr;

void fail(const char* what)
{
    std::fprintf(stderr, "state fuzzer: %s\n", what);
    std::abort();
}

juce::MemoryBlock save()
{
    juce::MemoryBlock b;
    engine->getStateInformation(b);
    return b;
}

void restore(const void* data, size_t size)
{
    engine->setStateInformation(data, (int) juce::jmin<size_t>(size, 1u << 30));
    tavrelfuzz::pumpMessages();
}

// A state with something on several channels, one tone profile and one insert
// whose plug-in this machine does not have (kept as a pending identity).
juce::XmlElement* makeBaseline()
{
    auto* root = new juce::XmlElement("TIMBRES2");
    root->setAttribute("toneSchema", 4);
    root->setAttribute("transposeSchema", 1);
    root->setAttribute("nordB3Schema", 1);
    root->setAttribute("nordRackSchema", 1);
    root->setAttribute("gain", 0.8);
    root->setAttribute("gtransp", 2);
    root->setAttribute("rvbpreset", 8);
    auto* tone = root->createNewChildElement("TONE");
    tone->setAttribute("layer", 1);
    tone->setAttribute("timbre", "Piano");
    tone->setAttribute("lib", "LibA");
    tone->setAttribute("attack", 0.5);
    auto* insert = root->createNewChildElement("INSERT");
    insert->setAttribute("slot", 7);
    insert->setAttribute("id", "VST3-Ausente-1234-5678");
    insert->setAttribute("state", "AAEC");
    insert->setAttribute("route", "insert");
    for (int c = 0; c < 14; ++c)
    {
        auto* layer = root->createNewChildElement("LAYER");
        layer->setAttribute("index", c);
        layer->setAttribute("vol", c == 3 ? 0.25 : 1.0);
        layer->setAttribute("oct", c == 3 ? 2 : 0);
        layer->setAttribute("transp", c == 3 ? -5 : 0);
        if (c == 5)
        {
            layer->setAttribute("timbre", "Strings");
            layer->setAttribute("lib", "LibB");
        }
    }
    return root;
}

float plain(const juce::RangedAudioParameter* p) { return p->convertFrom0to1(p->getValue()); }

// What the baseline put in that no single appended element may take away.
void checkBaselineSurvived(const juce::XmlElement& hostile)
{
    // A saved session puts its sections on the channels it names, each with
    // its section's octave and transposition; only the channel's level and
    // switches are kept across that load.
    const auto& ch3 = engine->channelParameters(3);
    const bool sessionMayPlaceASection = hostile.hasTagName("NORD_SESSION");
    if (std::abs(plain(ch3.vol) - 0.25f) > 1e-4f
        || (!sessionMayPlaceASection
            && (std::abs(plain(ch3.oct) - 2.0f) > 1e-4f || std::abs(plain(ch3.transp) + 5.0f) > 1e-4f)))
        fail("channel 3 lost its parameters");
    // A TONE of its own may replace the profile's values (same sound, newer entry),
    // never remove the profile.
    ToneValues v;
    if (!engine->getToneProfiles().findStoredToneProfile(1, "Piano", "LibA", v)
        || (!hostile.hasTagName("TONE") && std::abs(v.attack - 0.5f) > 1e-4f))
        fail("the tone profile of channel 1 was lost");
    const auto pending = engine->getHostedPluginSlots().getInsertPending(7);
    if (pending.id != "VST3-Ausente-1234-5678" || pending.stateText != "AAEC")
        fail("the pending insert of slot 7 was lost");
    auto saved = save();
    auto xml = juce::AudioProcessor::getXmlFromBinary(saved.getData(), (int) saved.getSize());
    if (xml == nullptr)
        fail("the engine saved no state");
    bool strings = false;
    for (auto* layer : xml->getChildWithTagNameIterator("LAYER"))
        if (layer->getIntAttribute("index") == 5)
            strings = layer->getStringAttribute("timbre") == "Strings" && layer->getStringAttribute("lib") == "LibB";
    if (!strings)
        fail("channel 5's sound name was lost");
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    juce::MessageManager::getInstance();
    engine = new TimbresProcessor();
    // A library root read from the state must not start a scan of the disk here.
    engine->soundList().setLister([](const std::atomic<bool>&, bool) { return std::optional<std::vector<TimbreEntry>>(); });
    baseline = makeBaseline();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const int mode = data[0] % 3;
    const auto* rest = data + 1;
    const size_t n = size - 1;

    const auto start = tavrelfuzz::savedStateBlock(*baseline);
    restore(start.getData(), start.getSize());
    const auto before = save();

    if (mode == 0 || mode == 1)
    {
        juce::MemoryBlock block;
        if (mode == 0)
            block.append(rest, n);
        else
        {
            block.append("VC2!", 4);
            const auto length = juce::ByteOrder::swapIfBigEndian((juce::uint32) n);
            block.append(&length, 4);
            block.append(rest, n);
            block.append("\0", 1);
        }
        auto element = EngineStateReader::decodeEnvelope(block.getData(), (int) block.getSize());
        const bool usable = element != nullptr && (element->hasTagName("TIMBRES2") || element->hasTagName("TIMBRES"));
        restore(block.getData(), block.getSize());
        if (!usable && save() != before)
            fail("a block the reader cannot use changed the state");
    }
    else
    {
        // The element is built here, so it must be text the framework can hold.
        if (!juce::CharPointer_UTF8::isValidString((const char*) rest, (int) n))
            return 0;
        // Through the program's bounded reader: the framework's parser alone
        // would overflow the stack on deeply nested input before the engine sees it.
        auto hostile = tavrel::xml::parse(juce::String::fromUTF8((const char*) rest, (int) n));
        if (hostile == nullptr)
            return 0;
        juce::XmlElement root(*baseline);
        const auto& appended = *hostile;
        root.addChildElement(hostile.release());
        const auto block = tavrelfuzz::savedStateBlock(root);
        restore(block.getData(), block.getSize());
        checkBaselineSurvived(appended);
    }

    // Whatever was restored is a stable state: save, restore, save gives the same bytes.
    const auto first = save();
    restore(first.getData(), first.getSize());
    if (save() != first)
        fail("save, restore, save did not give the same bytes");
    return 0;
}
