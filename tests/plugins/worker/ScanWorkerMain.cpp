// A scanner worker for the tests: the same worker class the program becomes
// when started with "tavreldaw-plugin-scan", without the program around it
// (the test binaries cannot start themselves as workers).
#include "plugins/PluginScannerSubprocess.h"

int main(int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add(argv[i]);
    TavrelDAWPluginScan::PluginScannerSubprocess worker;
    if (!worker.initialiseFromCommandLine(args.joinIntoString(" "),
                                          TavrelDAWPluginScan::PluginScannerSubprocess::workerId))
        return 1;
    juce::MessageManager::getInstance()->runDispatchLoop();
    return 0;
}
