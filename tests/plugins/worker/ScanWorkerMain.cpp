// A scanner worker for the tests: the same worker class the program becomes
// when started with "tavreldaw-plugin-scan", without the program around it
// (the test binaries cannot start themselves as workers).
//
// With TAVREL_TEST_WORKER_REPLY set it is instead a worker that lies: it
// answers every request with "garbage" bytes, a "truncated" SCAN_RESULT, or a
// "foreign" well-formed success describing a plug-in that was not asked for,
// so the tests can show such answers are never trusted.
#include "plugins/PluginScannerSubprocess.h"

#include <cstdlib>

namespace
{
class LyingWorker : public juce::ChildProcessWorker
{
public:
    explicit LyingWorker(juce::String modeToUse) : mode(std::move(modeToUse)) {}

    void handleMessageFromCoordinator(const juce::MemoryBlock& message) override
    {
        TavrelDAWPluginScan::ScanRequest request;
        TavrelDAWPluginScan::decodeScanRequest(message, request);
        auto result = TavrelDAWPluginScan::startScanResult(request);
        TavrelDAWPluginScan::setScanSuccess(*result, request.phase == 3 ? "inventoried" : "loaded_success", true);
        result->setAttribute("classCount", 1);
        if (mode == "garbage")
            sendMessageToCoordinator(juce::MemoryBlock("\x01\xffnot xml at all", 16));
        else if (mode == "truncated")
        {
            const auto whole = TavrelDAWPluginScan::encodeReply(*result);
            sendMessageToCoordinator(juce::MemoryBlock(whole.getData(), whole.getSize() - 20));
        }
        else
        {
            juce::PluginDescription other;
            other.name = "Impostor";
            other.pluginFormatName = request.format;
            other.fileOrIdentifier = "/somewhere/else/Impostor.vst3";
            other.uniqueId = 42;
            result->addChildElement(other.createXml().release());
            sendMessageToCoordinator(TavrelDAWPluginScan::encodeReply(*result));
        }
    }

    void handleConnectionLost() override { juce::MessageManager::getInstance()->stopDispatchLoop(); }

private:
    juce::String mode;
};
} // namespace

int main(int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add(argv[i]);
    const auto commandLine = args.joinIntoString(" ");
    std::unique_ptr<juce::ChildProcessWorker> worker;
    if (const char* lie = std::getenv("TAVREL_TEST_WORKER_REPLY"); lie != nullptr && *lie != 0)
        worker = std::make_unique<LyingWorker>(lie);
    else
        worker = std::make_unique<TavrelDAWPluginScan::PluginScannerSubprocess>();
    if (!worker->initialiseFromCommandLine(commandLine, TavrelDAWPluginScan::PluginScannerSubprocess::workerId))
        return 1;
    juce::MessageManager::getInstance()->runDispatchLoop();
    return 0;
}
