// A host that holds a lock of its own while it loads a preset into the
// instrument, and takes that same lock whenever the instrument tells it that
// its parameters changed (as some hosts do): the instrument must not call the
// host back inside the load, or the host waits on itself for good.
#include "support/TestEnv.h"

#include <juce_core/juce_core.h>

#include "probe/HostMemoryStream.h"
#include "pluginterfaces/base/ipluginbase.h"
#include "pluginterfaces/gui/iplugview.h"
#include "pluginterfaces/vst/ivstcomponent.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"
#include "pluginterfaces/vst/ivstmessage.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <dlfcn.h>
#include <poll.h>

#include <X11/Xlib.h>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace
{
using namespace Steinberg;

bool sameIid(const TUID a, const TUID b)
{
    return std::memcmp(a, b, sizeof(TUID)) == 0;
}

// The host's handler: every restart notice takes the host's lock, as the
// host's own code does. A notice that arrives on the thread that already
// holds that lock would wait forever; it is counted instead of waited on.
class LockingHost : public Vst::IComponentHandler
{
public:
    tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override
    {
        if (sameIid(iid, FUnknown_iid) || sameIid(iid, Vst::IComponentHandler_iid))
        {
            *obj = this;
            return kResultOk;
        }
        *obj = nullptr;
        return kNoInterface;
    }
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }
    tresult PLUGIN_API beginEdit(Vst::ParamID) override { return kResultOk; }
    tresult PLUGIN_API performEdit(Vst::ParamID, Vst::ParamValue) override { return kResultOk; }
    tresult PLUGIN_API endEdit(Vst::ParamID) override { return kResultOk; }

    tresult PLUGIN_API restartComponent(int32 flags) override
    {
        if (holder.load() == std::this_thread::get_id())
        {
            ++selfDeadlocks;
            return kResultOk;
        }
        {
            std::lock_guard<std::mutex> hostLock(lock);
            restartFlags |= flags;
        }
        arrived.notify_all();
        return kResultOk;
    }

    // Holds the host's lock across a call into the plug-in.
    template <typename Call>
    void whileLocked(Call&& call)
    {
        std::lock_guard<std::mutex> hostLock(lock);
        holder = std::this_thread::get_id();
        call();
        holder = std::thread::id();
    }

    // The watchdog: waits (bounded) for the deferred notice with these flags.
    bool waitForRestart(int32 flags, int timeoutMs)
    {
        std::unique_lock<std::mutex> hostLock(lock);
        return arrived.wait_for(hostLock, std::chrono::milliseconds(timeoutMs),
                                [&] { return (restartFlags & flags) == flags; });
    }

    std::mutex lock;
    std::condition_variable arrived;
    std::atomic<std::thread::id> holder {};
    std::atomic<int> selfDeadlocks { 0 };
    int32 restartFlags = 0; // under lock
};

// The frame a host puts the plug-in's editor in, with the host's run loop:
// the plug-in hands it the descriptors of its own event loop, and the host's
// GUI thread (the test's) serves them when they are ready, as a host's loop
// does. Attaching the editor makes that thread the plug-in's message thread.
class HostFrame : public IPlugFrame, public Linux::IRunLoop
{
public:
    tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override
    {
        if (sameIid(iid, FUnknown_iid) || sameIid(iid, IPlugFrame_iid))
        {
            *obj = static_cast<IPlugFrame*>(this);
            return kResultOk;
        }
        if (sameIid(iid, Linux::IRunLoop_iid))
        {
            *obj = static_cast<Linux::IRunLoop*>(this);
            return kResultOk;
        }
        *obj = nullptr;
        return kNoInterface;
    }
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }
    tresult PLUGIN_API resizeView(IPlugView* view, ViewRect* rect) override
    {
        return view != nullptr && rect != nullptr ? view->onSize(rect) : kInvalidArgument;
    }
    tresult PLUGIN_API registerEventHandler(Linux::IEventHandler* handler, Linux::FileDescriptor fd) override
    {
        handlers.emplace(fd, handler);
        return kResultOk;
    }
    tresult PLUGIN_API unregisterEventHandler(Linux::IEventHandler* handler) override
    {
        for (auto it = handlers.begin(); it != handlers.end();)
            it = it->second == handler ? handlers.erase(it) : std::next(it);
        return kResultOk;
    }
    tresult PLUGIN_API registerTimer(Linux::ITimerHandler*, Linux::TimerInterval) override { return kResultOk; }
    tresult PLUGIN_API unregisterTimer(Linux::ITimerHandler*) override { return kResultOk; }

    // One turn of the host's loop: waits up to `ms` for the plug-in's
    // descriptors and serves the ready ones.
    void serve(int ms)
    {
        std::vector<pollfd> fds;
        for (const auto& [fd, handler] : handlers)
            fds.push_back({ fd, POLLIN, 0 });
        if (fds.empty() || ::poll(fds.data(), fds.size(), ms) <= 0)
            return;
        for (const auto& p : fds)
            if ((p.revents & POLLIN) != 0)
                if (auto found = handlers.find(p.fd); found != handlers.end())
                    found->second->onFDIsSet(p.fd);
    }

    std::multimap<int, Linux::IEventHandler*> handlers;
};

template <typename Interface>
struct Owned
{
    Interface* p = nullptr;
    ~Owned()
    {
        if (p != nullptr)
            p->release();
    }
    Interface* operator->() const { return p; }
    void** out() { return reinterpret_cast<void**>(&p); }
};
} // namespace

void loadPresetHoldingTheHostLock(bool editorOpen)
{
    tavreltest::TempDir data;
    tavreltest::ScopedEnv dataEnv { "TAVRELDAW_QA_DATA_DIR", data.file().getFullPathName() };
    tavreltest::ScopedEnv settingsEnv { "TAVRELDAW_QA_SETTINGS_DIR", (data / "settings").getFullPathName() };
    tavreltest::ScopedEnv homeEnv { "HOME", (data / "home").getFullPathName() };

    const auto module = juce::File(TAVREL_VST3_BUNDLE).getChildFile("Contents/x86_64-linux/TavrelDAW.so");
    void* handle = dlopen(module.getFullPathName().toRawUTF8(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(handle, nullptr) << dlerror();
    auto moduleEntry = reinterpret_cast<bool (*)(void*)>(dlsym(handle, "ModuleEntry"));
    auto moduleExit = reinterpret_cast<bool (*)()>(dlsym(handle, "ModuleExit"));
    auto getFactory = reinterpret_cast<IPluginFactory* (*) ()>(dlsym(handle, "GetPluginFactory"));
    ASSERT_TRUE(moduleEntry != nullptr && moduleExit != nullptr && getFactory != nullptr);
    ASSERT_TRUE(moduleEntry(handle));
    LockingHost host;
    {
        Owned<IPluginFactory> factory { getFactory() };
        ASSERT_NE(factory.p, nullptr);
        PClassInfo componentClass;
        ASSERT_EQ(factory->getClassInfo(0, &componentClass), kResultOk);
        ASSERT_STREQ(componentClass.category, "Audio Module Class");

        Owned<Vst::IComponent> component;
        ASSERT_EQ(factory->createInstance(componentClass.cid, Vst::IComponent_iid, component.out()), kResultOk);
        ASSERT_EQ(component->initialize(nullptr), kResultOk);
        TUID controllerId;
        ASSERT_EQ(component->getControllerClassId(controllerId), kResultOk);
        Owned<Vst::IEditController> controller;
        ASSERT_EQ(factory->createInstance(controllerId, Vst::IEditController_iid, controller.out()), kResultOk);
        ASSERT_EQ(controller->initialize(nullptr), kResultOk);

        // Joined as hosts join the two halves, so the controller knows the instrument.
        Owned<Vst::IConnectionPoint> componentPoint, controllerPoint;
        ASSERT_EQ(component->queryInterface(Vst::IConnectionPoint_iid, componentPoint.out()), kResultOk);
        ASSERT_EQ(controller->queryInterface(Vst::IConnectionPoint_iid, controllerPoint.out()), kResultOk);
        componentPoint->connect(controllerPoint.p);
        controllerPoint->connect(componentPoint.p);
        ASSERT_EQ(controller->setComponentHandler(&host), kResultOk);

        // The editor opened in the host's window first (a double-click on the
        // plug-in): from then on the host's GUI thread, this one, is the
        // plug-in's message thread.
        HostFrame frame;
        Display* display = nullptr;
        Window window = 0;
        Owned<IPlugView> view;
        if (editorOpen)
        {
            display = XOpenDisplay(nullptr);
            ASSERT_NE(display, nullptr);
            window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1200, 800, 0, 0, 0);
            XMapWindow(display, window);
            XFlush(display);
            view.p = controller->createView(Vst::ViewType::kEditor);
            ASSERT_NE(view.p, nullptr);
            ASSERT_EQ(view->setFrame(&frame), kResultOk);
            ASSERT_EQ(view->attached(reinterpret_cast<void*>(window), kPlatformTypeX11EmbedWindowID), kResultOk);
            for (int i = 0; i < 20; ++i)
                frame.serve(10);
        }

        // The preset: a state the instrument saved itself.
        HostMemoryStream preset;
        ASSERT_EQ(component->getState(&preset), kResultOk);
        ASSERT_GT(preset.bytes.size(), 8u);

        // Loading it as such a host does: both halves, under the host's lock.
        // (The framework's controller answers the second call with "not
        // implemented", which hosts ignore.)
        tresult componentResult = kResultFalse;
        host.whileLocked([&] {
            preset.position = 0;
            componentResult = component->setState(&preset);
            preset.position = 0;
            controller->setComponentState(&preset);
        });
        EXPECT_EQ(componentResult, kResultOk);
        EXPECT_EQ(host.selfDeadlocks.load(), 0) << "the instrument called the host back inside the load";
        // The host still hears that the values changed, once its lock is free
        // (with the editor open, from its own loop).
        if (editorOpen)
        {
            bool told = false;
            for (int i = 0; i < 1000 && !told; ++i)
            {
                frame.serve(10);
                told = host.waitForRestart(Vst::kParamValuesChanged, 0);
            }
            EXPECT_TRUE(told);
            view->removed();
            view->setFrame(nullptr);
            XDestroyWindow(display, window);
            XCloseDisplay(display);
        }
        else
            EXPECT_TRUE(host.waitForRestart(Vst::kParamValuesChanged, 10000));

        controller->setComponentHandler(nullptr);
        componentPoint->disconnect(controllerPoint.p);
        controllerPoint->disconnect(componentPoint.p);
        controller->terminate();
        component->terminate();
    }
    moduleExit();
    dlclose(handle);
}

TEST(PluginPresetLoad, AHostHoldingItsLockAcrossTheLoadIsToldAfterwards)
{
    loadPresetHoldingTheHostLock(false);
}

// The same with the plug-in's editor open in the host's window first, which
// makes the host's GUI thread the plug-in's message thread: the load must
// still never call the host back before it returns.
TEST(PluginPresetLoad, WithTheEditorOpenAHostHoldingItsLockIsToldAfterwards)
{
    if (!tavreltest::ensureDisplay())
        GTEST_SKIP() << "no display";
    loadPresetHoldingTheHostLock(true);
}
