#include "app/TavrelDAWApplication.h"
#include "platform/DisplayPreparation.h"

// START_JUCE_APPLICATION(TavrelDAWApplication), spelled out so that the
// display is prepared before the framework opens it: the framework reads the
// window-manager atoms once, when it first connects, and a display without a
// window manager (Xvfb) would leave them missing (no close button, BadAtom).
JUCE_CREATE_APPLICATION_DEFINE(TavrelDAWApplication)

extern "C" int main(int argc, char* argv[])
{
    tavrelplatform::prepareDisplayForWindows();
    juce::JUCEApplicationBase::createInstance = &juce_CreateApplication;
    return juce::JUCEApplicationBase::main(argc, (const char**) argv);
}
