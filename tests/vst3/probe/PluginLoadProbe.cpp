// A minimal VST3 host of our own, linked with nothing but the C and C++
// runtimes and the dynamic loader: it loads the module named on its command
// line, creates the instrument and its controller, and runs a state through
// them, as a host does when it opens a session. It first says whether JACK's
// library can be found ("jack: present" or "jack: absent"), then prints
// "loaded" and exits with 0 on success, or a line naming the failed step.
#include "HostMemoryStream.h"
#include "pluginterfaces/base/ipluginbase.h"
#include "pluginterfaces/vst/ivstcomponent.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"

#include <cstdio>
#include <cstring>
#include <dlfcn.h>
#include <vector>

namespace
{
using namespace Steinberg;

int failed(const char* step)
{
    std::printf("failed: %s\n", step);
    return 1;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
        return failed("usage: PluginLoadProbe MODULE.so");
    // Whether JACK's client library can be found here at all.
    if (void* jack = dlopen("libjack.so.0", RTLD_LAZY | RTLD_LOCAL))
    {
        std::printf("jack: present\n");
        dlclose(jack);
    }
    else
        std::printf("jack: absent\n");
    void* handle = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr)
    {
        std::printf("dlopen: %s\n", dlerror());
        return failed("dlopen");
    }
    auto moduleEntry = reinterpret_cast<bool (*)(void*)>(dlsym(handle, "ModuleEntry"));
    auto moduleExit = reinterpret_cast<bool (*)()>(dlsym(handle, "ModuleExit"));
    auto getFactory = reinterpret_cast<IPluginFactory* (*) ()>(dlsym(handle, "GetPluginFactory"));
    if (moduleEntry == nullptr || moduleExit == nullptr || getFactory == nullptr || !moduleEntry(handle))
        return failed("module entry");
    int result = 0;
    if (auto* factory = getFactory())
    {
        PClassInfo info;
        Vst::IComponent* component = nullptr;
        Vst::IEditController* controller = nullptr;
        TUID controllerId;
        HostMemoryStream state;
        if (factory->countClasses() != 2 || factory->getClassInfo(0, &info) != kResultOk)
            result = failed("classes");
        else if (factory->createInstance(info.cid, Vst::IComponent_iid, reinterpret_cast<void**>(&component))
                     != kResultOk
                 || component->initialize(nullptr) != kResultOk)
            result = failed("instrument");
        else if (component->getControllerClassId(controllerId) != kResultOk
                 || factory->createInstance(controllerId, Vst::IEditController_iid,
                                            reinterpret_cast<void**>(&controller))
                        != kResultOk
                 || controller->initialize(nullptr) != kResultOk)
            result = failed("controller");
        else if (component->getState(&state) != kResultOk || state.bytes.size() < 8)
            result = failed("save state");
        else
        {
            state.position = 0;
            if (component->setState(&state) != kResultOk)
                result = failed("restore state");
            // The controller's answer is not a verdict (the framework's says
            // "not implemented"); hosts call it and go on.
            state.position = 0;
            controller->setComponentState(&state);
        }
        if (controller != nullptr)
        {
            controller->terminate();
            controller->release();
        }
        if (component != nullptr)
        {
            component->terminate();
            component->release();
        }
        factory->release();
    }
    else
        result = failed("factory");
    moduleExit();
    dlclose(handle);
    if (result == 0)
        std::printf("loaded\n");
    return result;
}
