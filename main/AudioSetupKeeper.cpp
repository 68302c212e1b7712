#include "main/AudioSetupKeeper.h"
#include "main/HeldDeviceManager.h"
#include "platform/BoundedXml.h"
#include "platform/JackShutdownGate.h"
#include "platform/LogLine.h"

#include <cmath>
#include <limits>

namespace
{
constexpr double minimumGoodRate = 44099.5;

using tavrel::logging::logLine;

juce::String quoted(const juce::String& text)
{
    return "\"" + text + "\"";
}

// Sample rates in user texts and log lines: whole numbers without ".0".
juce::String rateText(double rate)
{
    if (rate == std::floor(rate) && std::abs(rate) < 1.0e9)
        return juce::String((juce::int64) rate);
    return juce::String(rate);
}
} // namespace

const juce::StringArray& preferredAudioDeviceTypes()
{
#if JUCE_WINDOWS
    static const juce::StringArray types { "ASIO", "Windows Audio (Low Latency Mode)" };
#else
    static const juce::StringArray types { "JACK", "ALSA" };
#endif
    return types;
}

AudioSetupKeeper::AudioSetupKeeper(juce::AudioDeviceManager& dm, juce::PropertiesFile& s, std::atomic<bool>& input)
    : deviceManager(dm), settings(s), inputEnabled(input)
{
    // Whatever deletes a device (the audio page, a reconnect, the first-run
    // tuning) waits for the driver thread that closed it, as the restart does.
    if (auto* held = dynamic_cast<HeldDeviceManager*>(&deviceManager))
        held->setDeletionWait([this] {
            const bool mayGo = waitWhile([this] { return ! jackShutdown.mayRelease(); }, closedDeviceWaitMs);
            if (mayGo)
                jackShutdown.released();
            return mayGo;
        });
}

AudioSetupKeeper::~AudioSetupKeeper()
{
    if (auto* held = dynamic_cast<HeldDeviceManager*>(&deviceManager))
        held->setDeletionWait(nullptr);
}

bool AudioSetupKeeper::deviceIsOpen() const
{
    auto* device = deviceManager.getCurrentAudioDevice();
    return device != nullptr && device->isOpen();
}

bool AudioSetupKeeper::closedDeviceHeld() const
{
    auto* device = deviceManager.getCurrentAudioDevice();
    return device != nullptr && ! device->isOpen() && ! jackShutdown.mayRelease();
}

bool AudioSetupKeeper::isDeviceRunning() const
{
    auto* device = deviceManager.getCurrentAudioDevice();
    return device != nullptr && device->isOpen() && device->isPlaying();
}

juce::StringArray AudioSetupKeeper::scanOutputNames(juce::AudioIODeviceType& type)
{
    // A type keeps the list of its last scan: without a new one a JACK server
    // that quit still lists its ports, and one that came back is not seen.
    return deviceTypeHasOutputDevices(type) ? type.getDeviceNames(false) : juce::StringArray();
}

std::unique_ptr<juce::XmlElement> AudioSetupKeeper::runningSetupXml(juce::AudioDeviceManager& dm)
{
    if (auto xml = dm.createStateXml())
        return xml;
    // The device manager keeps state XML only for setups chosen explicitly; a
    // device opened by default at start has none, so the same form is built
    // from the open device (the manager's own attribute names and rules).
    auto* device = dm.getCurrentAudioDevice();
    if (device == nullptr)
        return nullptr;
    const auto setup = dm.getAudioDeviceSetup();
    auto xml = std::make_unique<juce::XmlElement>("DEVICESETUP");
    xml->setAttribute("deviceType", dm.getCurrentAudioDeviceType());
    xml->setAttribute("audioOutputDeviceName", setup.outputDeviceName);
    xml->setAttribute("audioInputDeviceName", setup.inputDeviceName);
    xml->setAttribute("audioDeviceRate", device->getCurrentSampleRate());
    if (device->getDefaultBufferSize() != device->getCurrentBufferSizeSamples())
        xml->setAttribute("audioDeviceBufferSize", device->getCurrentBufferSizeSamples());
    if (! setup.useDefaultInputChannels)
        xml->setAttribute("audioDeviceInChans", setup.inputChannels.toString(2));
    if (! setup.useDefaultOutputChannels)
        xml->setAttribute("audioDeviceOutChans", setup.outputChannels.toString(2));
    return xml;
}

std::unique_ptr<juce::XmlElement> AudioSetupKeeper::stateForStorage() const
{
    auto state = runningSetupXml(deviceManager);
    // A saved setup never reopens the input by itself.
    if (state != nullptr && ! inputEnabled.load())
        state->setAttribute("audioDeviceInChans", "0");
    return state;
}

void AudioSetupKeeper::saveAudioSetup()
{
    auto* device = deviceManager.getCurrentAudioDevice();
    if (device == nullptr || ! device->isOpen() || ! device->isPlaying())
        return;

    if (const auto state = stateForStorage())
    {
        const auto stored = tavrel::xml::parseValue(settings, "audioSetup");
        const auto storedText = stored != nullptr ? stored->toString() : juce::String();
        if (state->toString() != storedText)
        {
            settings.setValue("audioSetupPending", 1);
            promotionTicks = 0;
        }
        settings.setValue("audioSetup", state.get());
    }
    settings.setValue("bufferSize", device->getCurrentBufferSizeSamples());
    settings.setValue("sampleRate", device->getCurrentSampleRate());
    settings.saveIfNeeded();
}

void AudioSetupKeeper::promoteAudioSetupToGood()
{
    if (deviceManager.getCurrentAudioDevice() == nullptr)
        return;
    if (const auto state = stateForStorage())
        settings.setValue("audioSetupGood", state.get());
    settings.setValue("audioSetupPending", juce::String());
    // Only a setup that reached the disk is the last good one: boot recovery
    // reads the file, not this object.
    if (settings.saveIfNeeded())
        logLine("AUDIO_GOOD: setup de audio atual promovido a ultima configuracao boa");
    else
        logLine("AUDIO_GOOD failed: configuracao boa nao gravada file=" + quoted(settings.getFile().getFullPathName()));
}

void AudioSetupKeeper::housekeepingTick()
{
    if (promotionTicks < 0)
        return;
    const auto before = promotionTicks;
    if (promotionTicks < std::numeric_limits<int>::max())
        ++promotionTicks;
    if (before == 24 && deviceIsOpen())
        promoteAudioSetupToGood();
    watchDevice();
}

bool AudioSetupKeeper::closeStalledDevice()
{
    auto* device = deviceManager.getCurrentAudioDevice();
    const auto now = juce::Time::getMillisecondCounterHiRes();
    if (device != watchedDevice)
    {
        watchedDevice = device;
        watchedSinceMs = now;
    }
    if (! hooks.lastCallbackMs || audioPageOpen || device == nullptr || device->getTypeName() != "JACK")
        return false;
    const auto silentMs = now - juce::jmax(hooks.lastCallbackMs(), watchedSinceMs);
    if (silentMs < stalledDeviceMs || (hooks.callbackInProgress && hooks.callbackInProgress()))
        return false;
    logLine("AUDIO_STALLED device=" + quoted(device->getName()) + " silent_ms=" + juce::String((juce::int64) silentMs));
    lastRunningDevice = device->getName();
    deviceManager.closeAudioDevice();
    return true;
}

void AudioSetupKeeper::watchDevice()
{
    // A device the program gave up itself (its callback stuck in a plug-in)
    // is no sign of a server that quits: its server still answers, and the
    // rescue makes its connections again on the next client.
    bool givenUp = false;
    if (auto* held = dynamic_cast<HeldDeviceManager*>(&deviceManager))
    {
        held->releaseKeptDevices();
        const int abandoned = held->getAbandonedDeviceCount();
        givenUp = abandoned > abandonedSeen;
        abandonedSeen = abandoned;
    }
    const bool stalled = isDeviceRunning() && closeStalledDevice();
    if (isDeviceRunning())
    {
        auto* device = deviceManager.getCurrentAudioDevice();
        if (deviceLost)
        {
            const auto lostFor = (juce::int64) (juce::Time::getMillisecondCounterHiRes() - lostAtMs);
            logLine("AUDIO_BACK device=" + quoted(device->getName()) + " type=" + quoted(device->getTypeName())
                + " after_ms=" + juce::String(lostFor));
            if (hooks.showNotice)
                hooks.showNotice(juce::String::fromUTF8("Áudio de volta: ") + device->getName());
            if (hooks.deviceStateChanged)
                hooks.deviceStateChanged(true);
            lastDeviceListKey.clear(); // a later loss tries the same list again
        }
        deviceLost = false;
        lastRunningDevice = device->getName();
        return;
    }

    watchedDevice = nullptr; // a device opened from here on is watched afresh
    if (! deviceLost)
    {
        deviceLost = true;
        lostAtMs = juce::Time::getMillisecondCounterHiRes();
        lostTicks = 0;
        if (lastRunningDevice.isNotEmpty())
        {
            logLine("AUDIO_LOST device=" + quoted(lastRunningDevice) + " type=" + quoted(deviceManager.getCurrentAudioDeviceType()));
            // A JACK server that quits may still be closing: no probe client on
            // it. (A stalled device's server may well be running on.)
            if (deviceManager.getCurrentAudioDeviceType() == "JACK" && ! stalled && ! givenUp)
                JackShutdownGate::noteServerClosing();
            if (hooks.showNotice)
                hooks.showNotice(juce::String::fromUTF8("Sem áudio: a interface ") + lastRunningDevice
                                 + juce::String::fromUTF8(" parou. Tentando reconectar…"));
        }
        else
        {
            logLine("AUDIO_LOST device=\"\" reason=no_device_at_start");
            if (hooks.showAlert)
                hooks.showAlert(juce::String::fromUTF8("Sem áudio"),
                                juce::String::fromUTF8("Nenhuma interface de áudio abriu. O TavrelDAW continua procurando e "
                                                       "volta a tocar sozinho assim que uma interface aparecer."));
        }
        if (hooks.deviceStateChanged)
            hooks.deviceStateChanged(false);
    }

    // The audio page owns the device while it is open.
    if (audioPageOpen)
        return;
    // A list that failed to open is tried again now and then: a server that
    // has just come back may refuse its first clients.
    if (++lostTicks % retryEveryTicks == 0)
        lastDeviceListKey.clear();
    autoReconnect();
    // Another driver type is taken only when none ran in this run (a server
    // started after the program); a type that ran keeps being waited for.
    if (! isDeviceRunning() && currentTypeListsNoOutputs && lastRunningDevice.isEmpty())
        switchToPreferredTypeWithOutputs();
}

bool AudioSetupKeeper::switchToPreferredTypeWithOutputs()
{
    if (closedDeviceHeld() || ! jackShutdown.mayScan())
        return false;
    for (const auto& wanted : preferredAudioDeviceTypes())
        for (auto* type : deviceManager.getAvailableDeviceTypes())
            if (type != nullptr && type->getTypeName() == wanted && wanted != deviceManager.getCurrentAudioDeviceType()
                && deviceTypeHasOutputDevices(*type))
            {
                // The device opens once, with the input policy already in its
                // setup, as a device opened at start does. Switching the type
                // alone would open it with the type's default inputs and the
                // policy would close and reopen it a moment later; a JACK
                // client that reopens drops every connection other clients
                // made to its ports in between (a patchbay, a recorder). The
                // manager chooses type and setup in one open only when it is
                // initialised from a setup element, as at start.
                const auto outputs = type->getDeviceNames(false);
                const auto index = type->getDefaultDeviceIndex(false);
                const auto output = juce::isPositiveAndBelow(index, outputs.size()) ? outputs[index] : outputs[0];
                const bool input = inputEnabled.load();
                juce::XmlElement setup("DEVICESETUP");
                setup.setAttribute("deviceType", wanted);
                setup.setAttribute("audioOutputDeviceName", output);
                if (input)
                    setup.setAttribute("audioInputDeviceName", defaultInputName(*type, output));
                setup.setAttribute("audioDeviceInChans", input ? "11" : "0");
                deviceManager.closeAudioDevice();
                deviceManager.initialise(input ? 2 : 0, 2, &setup, false);
                const bool opened = isDeviceRunning();
                logLine("AUDIO_AUTORECONNECT type=" + quoted(wanted) + (opened ? juce::String(" ok") : " error=" + quoted("nenhuma saida abriu")));
                if (opened)
                    audioErrorText.clear();
                return opened;
            }
    return false;
}

juce::String AudioSetupKeeper::defaultInputName(juce::AudioIODeviceType& type, const juce::String& outputName)
{
    const auto inputs = type.getDeviceNames(true);
    const auto defaultIndex = type.getDefaultDeviceIndex(true);
    if (inputs.contains(outputName))
        return outputName;
    if (juce::isPositiveAndBelow(defaultIndex, inputs.size()))
        return inputs[defaultIndex];
    return inputs.isEmpty() ? juce::String() : inputs[0];
}

bool AudioSetupKeeper::setAudioInputEnabled(bool enable)
{
    if (! enable)
        inputEnabled.store(false);

    auto setup = deviceManager.getAudioDeviceSetup();
    setup.useDefaultInputChannels = false;

    if (enable)
    {
        if (setup.inputDeviceName.isEmpty())
            if (auto* type = deviceManager.getCurrentDeviceTypeObject())
                setup.inputDeviceName = defaultInputName(*type, setup.outputDeviceName);

        auto* device = deviceManager.getCurrentAudioDevice();
        int count = device != nullptr ? device->getInputChannelNames().size() : 0;
        if (count < 1)
        {
            if (setup.inputDeviceName.isEmpty())
            {
                logLine("AUDIO_INPUT enable_failed reason=no_input_channels");
                return false;
            }
            count = 2;
        }

        juce::BigInteger channels;
        for (int i = 0; i < count; ++i)
            if (setup.inputChannels[i])
                channels.setBit(i);
        if (channels.isZero())
            channels.setRange(0, juce::jmin(count, 2), true);
        setup.inputChannels = channels;
    }
    else
    {
        setup.inputChannels.clear();
    }

    const auto error = deviceManager.setAudioDeviceSetup(setup, true);
    auto line = "AUDIO_INPUT enabled=" + juce::String(enable ? 1 : 0) + " active_channels="
                + juce::String(deviceManager.getAudioDeviceSetup().inputChannels.countNumberOfSetBits());
    if (error.isNotEmpty())
        line << " error=" << quoted(error);
    logLine(line);
    return error.isEmpty();
}

bool AudioSetupKeeper::syncAudioInputState()
{
    if (deviceManager.getCurrentAudioDevice() == nullptr)
        return true;

    auto setup = deviceManager.getAudioDeviceSetup();
    if (inputEnabled.load())
    {
        const bool explicitInputs = ! setup.useDefaultInputChannels && setup.inputChannels.countNumberOfSetBits() > 0;
        if (! explicitInputs && ! setAudioInputEnabled(true))
            return false;
        return true;
    }

    const bool alreadyOff = ! setup.useDefaultInputChannels && setup.inputChannels.isZero();
    if (! alreadyOff && ! setAudioInputEnabled(false))
        return false;

    setup = deviceManager.getAudioDeviceSetup();
    auto* device = deviceManager.getCurrentAudioDevice();
    return ! setup.useDefaultInputChannels && setup.inputChannels.isZero()
           && (device == nullptr || device->getActiveInputChannels().isZero());
}

bool AudioSetupKeeper::waitUntilClosedDeviceMayGo(double timeoutMs)
{
    return waitWhile([this] { return closedDeviceHeld(); }, timeoutMs);
}

bool AudioSetupKeeper::waitWhile(const std::function<bool()>& held, double timeoutMs)
{
    const auto start = juce::Time::getMillisecondCounterHiRes();
    while (held())
    {
        if (juce::Time::getMillisecondCounterHiRes() - start >= timeoutMs)
            return false;
        juce::Thread::sleep(2);
    }
    return true;
}

void AudioSetupKeeper::restartAudio()
{
    // A server that quit may still be delivering its second shutdown call to
    // the device the restart deletes: the restart waits for it, and when it
    // does not end in time nothing is deleted and the restart fails.
    if (waitUntilClosedDeviceMayGo())
    {
        syncAudioInputState();

        const auto setup = deviceManager.getAudioDeviceSetup();
        if (setup.outputDeviceName.isNotEmpty() || setup.inputDeviceName.isNotEmpty())
        {
            rememberedDeviceSetup = setup;
            deviceManager.closeAudioDevice();
            deviceManager.restartLastAudioDevice();
        }
        else
        {
            deviceManager.closeAudioDevice();
            deviceManager.setAudioDeviceSetup(rememberedDeviceSetup, false);
        }
        jackShutdown.released();

        syncAudioInputState();
    }

    auto* device = deviceManager.getCurrentAudioDevice();
    if (device != nullptr && device->isOpen() && device->isPlaying())
    {
        audioErrorText.clear();
        logLine("AUDIO_RESTART ready: " + device->getName());
    }
    else
    {
        audioErrorText = juce::String::fromUTF8("A interface não foi reaberta. Confira a conexão e a saída escolhida.");
        logLine("AUDIO_RESTART failed: " + audioErrorText);
        if (hooks.setErrorTooltip)
            hooks.setErrorTooltip(audioErrorText);
    }
}

bool AudioSetupKeeper::deviceTypeHasOutputDevices(juce::AudioIODeviceType& type)
{
    try
    {
        type.scanForDevices();
        return ! type.getDeviceNames(false).isEmpty();
    }
    catch (...)
    {
        logLine("AUDIO_DESKTOP scan_failed type=" + quoted(type.getTypeName()));
        return false;
    }
}

double AudioSetupKeeper::pickRateAtLeast44k(double currentRate, const juce::Array<double>& offeredRates)
{
    if (! (currentRate > 0.0) || currentRate >= minimumGoodRate)
        return 0.0;
    double best = -1.0;
    for (auto rate : offeredRates)
        if (rate >= minimumGoodRate && (best < 0.0 || rate < best))
            best = rate;
    return best;
}

void AudioSetupKeeper::tuneAudioOnFirstRun()
{
    if (settings.getIntValue("bufferSize") != 0 || settings.getIntValue("desktopFirstRunAudioTuned") != 0)
        return;

    juce::String preferred;
    for (const auto& wanted : preferredAudioDeviceTypes())
    {
        for (auto* type : deviceManager.getAvailableDeviceTypes())
            if (type != nullptr && type->getTypeName() == wanted && deviceTypeHasOutputDevices(*type))
            {
                preferred = wanted;
                break;
            }
        if (preferred.isNotEmpty())
            break;
    }

    if (preferred.isEmpty() && ! deviceIsOpen())
        return; // nothing to tune yet: the next start tries again

    settings.setValue("desktopFirstRunAudioTuned", 1);
    if (preferred.isEmpty() || preferred == deviceManager.getCurrentAudioDeviceType())
        return;

    const auto previous = deviceManager.getCurrentAudioDeviceType();
    deviceManager.setCurrentAudioDeviceType(preferred, true);
    if (! deviceIsOpen())
    {
        logLine("AUDIO_DESKTOP preferred_type_failed preferred=" + quoted(preferred) + " reverting_to=" + quoted(previous));
        deviceManager.setCurrentAudioDeviceType(previous, true);
    }

    if (auto* device = deviceManager.getCurrentAudioDevice(); device != nullptr && device->isOpen())
    {
        const auto sizes = device->getAvailableBufferSizes();
        const auto rates = device->getAvailableSampleRates();
        const auto currentRate = device->getCurrentSampleRate();
        const auto newRate = pickRateAtLeast44k(currentRate, rates);
        const auto referenceRate = newRate > 0.0 ? newRate : (currentRate > 0.0 ? currentRate : 48000.0);

        int size = sizes.isEmpty() ? 0 : sizes.getLast();
        for (auto candidate : sizes)
            if ((double) candidate / referenceRate * 1000.0 >= 10.0)
            {
                size = candidate;
                break;
            }

        if (size > 0)
        {
            auto setup = deviceManager.getAudioDeviceSetup();
            juce::String error;
            if (size != setup.bufferSize || newRate > 0.0)
            {
                const auto before = setup;
                setup.bufferSize = size;
                if (newRate > 0.0)
                    setup.sampleRate = newRate;
                error = deviceManager.setAudioDeviceSetup(setup, true);
                if (error.isNotEmpty() && ! deviceIsOpen())
                    deviceManager.setAudioDeviceSetup(before, false);
            }
            if (error.isEmpty())
                settings.setValue("bufferSize", size);
        }
    }

    if (auto* device = deviceManager.getCurrentAudioDevice(); device != nullptr && device->isOpen())
        logLine("AUDIO_DESKTOP first_run_tuned type=" + quoted(deviceManager.getCurrentAudioDeviceType()) + " buffer="
            + juce::String(device->getCurrentBufferSizeSamples()) + " rate=" + rateText(device->getCurrentSampleRate()));
}

RateFallbackResult AudioSetupKeeper::ensureSampleRateAtLeast44k(bool treatAsChosenDevice)
{
    RateFallbackResult result;
    auto* device = deviceManager.getCurrentAudioDevice();
    if (device == nullptr)
        return result;

    result.rateFound = result.rateNow = device->getCurrentSampleRate();
    result.rateAsked = pickRateAtLeast44k(result.rateFound, device->getAvailableSampleRates());
    if (result.rateAsked == 0.0)
        return result;
    if (result.rateAsked < 0.0)
    {
        result.outcome = 3;
        return result;
    }

    auto setup = deviceManager.getAudioDeviceSetup();
    const auto before = setup;
    setup.sampleRate = result.rateAsked;
    result.error = deviceManager.setAudioDeviceSetup(setup, treatAsChosenDevice);
    if (result.error.isNotEmpty() && ! deviceIsOpen())
        deviceManager.setAudioDeviceSetup(before, false);

    auto* after = deviceManager.getCurrentAudioDevice();
    result.rateNow = after != nullptr ? after->getCurrentSampleRate() : 0.0;
    result.outcome = (result.error.isEmpty() && result.rateNow >= minimumGoodRate) ? 1 : 2;
    return result;
}

void AudioSetupKeeper::checkLowSampleRate()
{
    auto* device = deviceManager.getCurrentAudioDevice();
    if (device == nullptr)
        return;

    const auto rate = device->getCurrentSampleRate();
    if (! (rate > 0.0 && rate < minimumGoodRate))
    {
        lastLowRateKey.clear(); // a later low-rate event is handled again
        return;
    }

    const auto deviceName = device->getName();
    const auto key = deviceManager.getCurrentAudioDeviceType() + "|" + deviceName + "|" + juce::String(rate);
    if (key == lastLowRateKey)
        return;
    lastLowRateKey = key;

    const auto result = ensureSampleRateAtLeast44k(audioPageOpen);

    auto line = "AUDIO_RATE baixa=" + rateText(result.rateFound) + " driver=" + quoted(deviceName);
    if (result.outcome == 3)
        line << " sem taxa a partir de 44100";
    else
        line << " pedida=" << rateText(result.rateAsked) << " ficou=" << rateText(result.rateNow);
    if (result.error.isNotEmpty())
        line << " error=" << quoted(result.error);
    logLine(line);

    if (result.outcome == 1)
    {
        if (hooks.showNotice)
            hooks.showNotice(juce::String::fromUTF8("Áudio em ") + rateText(result.rateNow) + " Hz (o driver tinha aberto em "
                             + rateText(result.rateFound) + " Hz)");
    }
    else if (result.outcome == 2 || result.outcome == 3)
    {
        auto message = "O driver " + quoted(deviceName) + " abriu em " + rateText(result.rateFound) + " Hz";
        message << (result.outcome == 3 ? juce::String::fromUTF8(" e não oferece 44.100 Hz ou mais.")
                                        : juce::String::fromUTF8(" e não aceitou ") + rateText(result.rateAsked) + " Hz.");
        message << juce::String::fromUTF8("\n\nNessa taxa o som sai abafado e fora do timbre. Abra o painel do driver e ponha "
                                          "44.100 ou 48.000 Hz, ou escolha outro driver em Áudio e MIDI.");
        if (hooks.showAlert)
            hooks.showAlert(juce::String::fromUTF8("Taxa de áudio baixa"), message);
    }
}

void AudioSetupKeeper::autoReconnect()
{
    auto* type = deviceManager.getCurrentDeviceTypeObject();
    if (type == nullptr)
        return;

    // A device that closed itself (its server quit) still sits in the manager,
    // which would take an unchanged setup as applied and open nothing; and the
    // framework's JACK device still answers port changes of the server that is
    // gone, which aborts inside the JACK library once a scan has opened a new
    // client. It goes before the scan, as soon as its server's shutdown has
    // been delivered; until then nothing is scanned or opened.
    if (closedDeviceHeld())
        return;
    // A device that is open but no longer plays was stopped by its driver
    // and not closed: the JACK library cancels a server's notification thread
    // at any point of the device's close, even between its stop and its close.
    // Once that thread is gone it is closed here, or it would stay so for ever.
    if (auto* device = deviceManager.getCurrentAudioDevice();
        device != nullptr && (! device->isOpen() || (! device->isPlaying() && jackShutdown.mayRelease())))
    {
        deviceManager.closeAudioDevice();
        jackShutdown.released();
    }
    if (! jackShutdown.mayScan())
        return;

    const auto names = scanOutputNames(*type);
    currentTypeListsNoOutputs = names.isEmpty();
    const auto key = type->getTypeName() + "|" + names.joinIntoString("|");
    if (key == lastDeviceListKey)
        return;
    // An empty list is remembered too: the same interface coming back after
    // it was gone (a JACK server restarted) is a new list and is tried.
    lastDeviceListKey = key;
    if (names.isEmpty())
        return;

    tuneAudioOnFirstRun();
    if (deviceIsOpen())
    {
        audioErrorText.clear();
        return;
    }

    juce::String output;
    if (const auto state = deviceManager.createStateXml())
        output = state->getStringAttribute("audioOutputDeviceName");
    if (output.isEmpty() || ! names.contains(output))
    {
        const auto index = type->getDefaultDeviceIndex(false);
        output = juce::isPositiveAndBelow(index, names.size()) ? names[index] : names[0];
    }

    auto setup = deviceManager.getAudioDeviceSetup();
    setup.outputDeviceName = output;
    setup.useDefaultOutputChannels = true;
    if (! inputEnabled.load())
    {
        setup.inputDeviceName.clear();
        setup.inputChannels.clear();
        setup.useDefaultInputChannels = false;
    }
    auto error = deviceManager.setAudioDeviceSetup(setup, false);
    if (error.isEmpty() && ! isDeviceRunning())
        error = "a saida nao abriu";
    logLine("AUDIO_AUTORECONNECT output=" + quoted(output) + (error.isNotEmpty() ? " error=" + quoted(error) : juce::String(" ok")));
    if (deviceIsOpen())
        audioErrorText.clear();
}

void AudioSetupKeeper::handleDeviceManagerChange()
{
    watchedDevice = nullptr; // whatever runs now gets its grace time

    const bool policyOk = syncAudioInputState();

    const auto setup = deviceManager.getAudioDeviceSetup();
    auto* device = deviceManager.getCurrentAudioDevice();
    auto line = "AUDIO_CHANGE type=" + quoted(deviceManager.getCurrentAudioDeviceType());
    line << " output=" << quoted(setup.outputDeviceName) << " input=" << quoted(setup.inputDeviceName)
         << " inChannels=" << setup.inputChannels.countNumberOfSetBits()
         << " inputAuthorised=" << (inputEnabled.load() ? 1 : 0) << " inputPolicyOk=" << (policyOk ? 1 : 0)
         << " buffer=" << setup.bufferSize << " rate=" << rateText(setup.sampleRate);
    if (device != nullptr && device->isOpen())
        line << " open=yes " << quoted(device->getName());
    else
        line << " open=NO";
    logLine(line);

    checkLowSampleRate();

    if (! deviceIsOpen() && ! audioPageOpen)
        autoReconnect();

    if (! starting && audioPageOpen)
        saveAudioSetup();
}
