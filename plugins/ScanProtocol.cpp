#include "plugins/ScanProtocol.h"

#include "platform/BoundedXml.h"
#include "platform/OutsideText.h"

namespace TavrelDAWPluginScan
{
namespace
{
void writeInt(juce::MemoryOutputStream& out, int value)
{
    out.writeInt(value);
} // little-endian

void writeText(juce::MemoryOutputStream& out, const juce::String& text)
{
    out.write(text.toRawUTF8(), text.getNumBytesAsUTF8());
    out.writeByte(0);
}

// Reads fields one by one and remembers whether the block ran out.
struct BlockReader
{
    const char* data;
    size_t size;
    size_t pos = 0;

    bool readInt(int& value)
    {
        if (size - pos < 4)
            return false;
        value = (int) juce::ByteOrder::littleEndianInt(data + pos);
        pos += 4;
        return true;
    }

    bool readText(juce::String& text)
    {
        for (size_t end = pos; end < size; ++end)
            if (data[end] == 0)
            {
                {
                    // The worker's words: a reply that is not UTF-8 is not read.
                    const auto decoded = tavrel::text::fromOutsideBytes(data + pos, end - pos, end - pos);
                    if (!decoded)
                        return false;
                    text = *decoded;
                    pos = end + 1;
                    return true;
                }
            }
        return false;
    }
};
} // namespace

juce::String scanPhaseName(int phase)
{
    switch (phase)
    {
        case phaseValidation: return "validation";
        case phaseVst3Inventory: return "vst3_inventory";
        case phaseVst3ClassValidation: return "vst3_class_validation";
        case phaseEnumeration: return "enumeration";
        default: return "discovery";
    }
}

juce::MemoryBlock encodeScanRequest(const ScanRequest& request)
{
    juce::MemoryOutputStream out;
    writeInt(out, scanProtocolVersion);
    writeInt(out, request.phase);
    for (const auto* text :
         { &request.token, &request.format, &request.path, &request.description, &request.environment })
        writeText(out, *text);
    writeInt(out, request.classIndex);
    return out.getMemoryBlock();
}

juce::String decodeScanRequest(const juce::MemoryBlock& block, ScanRequest& request)
{
    request = ScanRequest();
    BlockReader in { static_cast<const char*>(block.getData()), block.getSize() };
    int protocol = 0, phase = 0;
    if (!in.readInt(protocol) || protocol != scanProtocolVersion)
        return "unsupported scanner protocol";
    if (!in.readInt(phase) || phase < phaseDiscovery || phase > phaseEnumeration)
        return "invalid scanner phase";
    request.phase = phase;
    // A block cut short keeps the fields read so far; the checks below refuse it.
    bool complete = true;
    for (auto* text : { &request.token, &request.format, &request.path, &request.description, &request.environment })
        complete = complete && in.readText(*text);
    int classIndex = -1;
    if (complete && in.readInt(classIndex))
        request.classIndex = classIndex;
    else
        complete = false;
    if (request.token.isEmpty() || request.format.isEmpty() || request.path.isEmpty() || !complete)
        return "scanner request is missing token, format or identifier";
    if (request.phase == phaseVst3ClassValidation && request.classIndex < 0)
        return "VST3 class validation is missing its class index";
    return {};
}

juce::String makeScanToken()
{
    return juce::String(juce::Time::currentTimeMillis()) + "-"
           + juce::String(juce::Random::getSystemRandom().nextInt64());
}

juce::MemoryBlock encodeReply(const juce::XmlElement& reply)
{
    const auto text = reply.toString(juce::XmlElement::TextFormat().singleLine());
    return juce::MemoryBlock(text.toRawUTF8(), text.getNumBytesAsUTF8());
}

std::unique_ptr<juce::XmlElement> decodeReply(const juce::MemoryBlock& block)
{
    const auto text = tavrel::text::fromOutsideBytes(block.getData(), block.getSize(), block.getSize());
    return text ? tavrel::xml::parse(*text) : nullptr;
}

std::unique_ptr<juce::XmlElement> startScanResult(const ScanRequest& request)
{
    auto result = std::make_unique<juce::XmlElement>("SCAN_RESULT");
    result->setAttribute("protocol", juce::String(scanProtocolVersion));
    result->setAttribute("token", request.token);
    result->setAttribute("phase", scanPhaseName(request.phase));
    result->setAttribute("format", request.format);
    result->setAttribute("path", request.path);
    if (request.classIndex >= 0)
        result->setAttribute("classIndex", juce::String(request.classIndex));
    if (auto environment = tavrel::xml::parse(request.environment);
        environment != nullptr && environment->hasTagName("ENVIRONMENT"))
        for (int i = 0; i < environment->getNumAttributes(); ++i)
            result->setAttribute(environment->getAttributeName(i), environment->getAttributeValue(i));
    return result;
}

void setScanFailure(juce::XmlElement& result, const juce::String& status, const juce::String& stage,
                    const juce::String& call, const juce::String& code, const juce::String& message)
{
    result.setAttribute("status", status);
    result.setAttribute("failureStage", stage);
    result.setAttribute("failureCall", call);
    result.setAttribute("errorCode", code);
    result.setAttribute("errorMessage", message);
}

void setScanSuccess(juce::XmlElement& result, const juce::String& status, bool withCall)
{
    result.setAttribute("status", status);
    result.setAttribute("failureStage", "none");
    if (withCall)
        result.setAttribute("failureCall", "");
    result.setAttribute("errorCode", "0");
    result.setAttribute("errorMessage", "");
}
} // namespace TavrelDAWPluginScan
