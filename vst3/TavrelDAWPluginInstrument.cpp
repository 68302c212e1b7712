#include "vst3/TavrelDAWPluginInstrument.h"

#include "engine/state/EngineStateReader.h"
#include "midi/LearnProcessorIds.h"
#include "nord/ui/NordStageEditorOverlay.h"
#include "platform/BoundedXml.h"
#include "vst3/PluginPanelActions.h"
#include "vst3/TavrelDAWPluginEditor.h"
#include "vst3/TavrelDAWPluginMaker.h"

#include <new>
#include <vector>

namespace
{
// The engine's preparation on a thread of its own with a large stack: hosts
// call prepare on threads whose stacks are too small for it.
class PrepareOnBigStack : public juce::Thread
{
public:
    PrepareOnBigStack(std::function<void()> body)
        : juce::Thread("TavrelDAW prepare", (size_t) TavrelDAWPluginInstrument::prepareStackBytes),
          work(std::move(body))
    {}
    void run() override { work(); }

private:
    std::function<void()> work;
};

bool onMessageThread()
{
    auto* mm = juce::MessageManager::getInstanceWithoutCreating();
    return mm != nullptr && mm->isThisTheMessageThread();
}
} // namespace

TavrelDAWPluginInstrument::TavrelDAWPluginInstrument()
{
    // The engine editor tags its controls with this number, so the plug-in's
    // learn shield can tell that they name this instrument's parameters.
    LearnProcessorIds::instance().add(this);
    serviceTimer = std::make_unique<PluginServiceTimer>([this] { serviceTick(); });
    serviceTimer->startTimer(15);
}

TavrelDAWPluginInstrument::~TavrelDAWPluginInstrument()
{
    serviceTimer->stopTimer();
    LearnProcessorIds::instance().remove(this);
    getNordPanelLink().setChangeCallback({});
    getNordPanelLink().setCommandCallback({});
    stageOverlay.reset();
    serviceTimer.reset();
}

const juce::String TavrelDAWPluginInstrument::getName() const
{
    return "TavrelDAW";
}

void TavrelDAWPluginInstrument::prepareEngine(double sampleRate, int samplesPerBlock)
{
    lastPrepareThread.store(juce::Thread::getCurrentThreadId());
    TimbresProcessor::prepareToPlay(sampleRate, samplesPerBlock);
}

void TavrelDAWPluginInstrument::prepareToPlay(double sampleRate, int samplesPerBlock)
{
    midiMap.prepare(samplesPerBlock);
    auto thread = std::make_unique<PrepareOnBigStack>(
        [this, sampleRate, samplesPerBlock] { prepareEngine(sampleRate, samplesPerBlock); });
    if (thread->startThread())
        thread->waitForThreadToExit(-1);
    else
        prepareEngine(sampleRate, samplesPerBlock);
}

void TavrelDAWPluginInstrument::processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    midiMap.applyToBuffer(midi, globalParameters().isPedalInverted());
    TimbresProcessor::processBlock(buffer, midi);
}

juce::AudioProcessorEditor* TavrelDAWPluginInstrument::createEditor()
{
    // The editor's own Stage page takes over from the hidden overlay.
    stageOverlay.reset();
    return new (std::nothrow) TavrelDAWPluginEditor(*this);
}

void TavrelDAWPluginInstrument::getStateInformation(juce::MemoryBlock& destData)
{
    TimbresProcessor::getStateInformation(destData);
    if (midiMap.countUsedSlots() == 0)
        return;
    auto xml = tavrel::xml::parseBinaryEnvelope(destData.getData(), (int) destData.getSize());
    if (xml == nullptr)
        return;
    xml->addChildElement(midiMap.createXml().release());
    destData.reset();
    copyXmlToBinary(*xml, destData);
}

void TavrelDAWPluginInstrument::setStateInformation(const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= 0)
        return;
    // Refused whole before a byte is decoded: decoding costs about nine times
    // the state's size in memory on the host's own thread.
    if (sizeInBytes > maxHostStateBytes)
    {
        juce::Logger::writeToLog("PLUGIN STATE: estado do host com " + juce::String(sizeInBytes)
                                 + " bytes, acima do limite; o motor e o mapa MIDI mantiveram o estado atual");
        return;
    }
    // Decoded once, by the engine's own reader (the bounded text and markup
    // checks before the framework's parser). A state it refuses would change
    // nothing in the engine either, so the map too keeps what it holds.
    auto xml = EngineStateReader::decodeEnvelope(data, sizeInBytes);
    if (xml == nullptr)
        return;
    std::unique_ptr<juce::XmlElement> map;
    if (auto* child = xml->getChildByName("PLUGINMIDIMAP"))
    {
        xml->removeChildElement(child, false);
        map.reset(child);
    }
    midiMap.clearSlots();
    if (map != nullptr)
        midiMap.loadXml(*map);
    // What remains is the engine's own element: restored as it stands, with
    // no second encoding and decoding of the same bytes.
    EngineStateReader(*this).restore(*xml);
}

void TavrelDAWPluginInstrument::serviceTick()
{
    if (!getNordPanelLink().hasCommandCallback())
    {
        getNordPanelLink().setChangeCallback([this](int key, float value) {
            if (auto* overlay = stageOverlayForActiveChannel())
                tavrel::vst3::setPanelControlValue(*overlay, key, value);
        });
        getNordPanelLink().setCommandCallback([this](int id) {
            if (auto* overlay = stageOverlayForActiveChannel())
                tavrel::vst3::performPanelAction(*overlay, id);
        });
    }

    if (midiMap.drainEvents(*this, [this](int id) { getNordPanelLink().sendCommand(id); }))
        updateHostDisplay(ChangeDetails().withNonParameterStateChanged(true));

    const auto change = getNordPanelLink().getChangeCallback();
    for (auto* p : getNordPanelParameters())
        if (p != nullptr && p->takePendingChange() && change && onMessageThread())
            change(p->getPanelParameterId(), p->getValue());
}

NordStageEditorOverlay* TavrelDAWPluginInstrument::stageOverlayForActiveChannel()
{
    int c = -1;
    const auto& session = stageSession();
    if (session.isActive() && session.record().channelMask != 0 && session.record().carrierChannel >= 0
        && session.record().carrierChannel < numTimbreChannels)
        c = session.record().carrierChannel;
    for (int i = 0; i < numTimbreChannels && c < 0; ++i)
        if (hasNordLayerBound(i))
            c = i;
    if (c < 0)
    {
        stageOverlay.reset();
        return nullptr;
    }
    if (stageOverlay != nullptr && stageOverlay->getChannel() == c)
        return stageOverlay.get();
    auto fresh = std::make_unique<NordStageEditorOverlay>(*this, c);
    fresh->setSize(editorBounds.getWidth(), editorBounds.getHeight());
    stageOverlay = std::move(fresh);
    return stageOverlay.get();
}

juce::AudioProcessor* makeTavrelDAWPluginInstrument()
{
    // The class is 64-byte aligned, so this takes the aligned allocation.
    return new (std::nothrow) TavrelDAWPluginInstrument();
}
