/*
 * Turns the slots, pads and master settings into one CHAIN element and rebuilds them from it, and
 * decides when a write may happen. A save request either writes at once or starts a timer whose
 * check waits for a quiet moment and then writes. Several guards act at different points of that
 * path: the two generations and storedChainKept stop requests and timers, while safe mode and
 * heldUntilRestart stop the write itself. Restoring walks the stored slots, keeps the entries it
 * cannot load for the next save, and falls back to the native instrument when slot 0 has no entry.
 */
#include "engine/detail/ProcessingSuspension.h"
#include "main/ChainPersistence.h"
#include "platform/LogLine.h"

#include "engine/TimbresProcessor.h"
#include "main/EngineAccess.h"
#include "main/GraphSlots.h"
#include "master/MasterProcessor.h"
#include "pads/PadProcessor.h"
#include "pads/PadSynthProcessor.h"
#include "platform/BoundedXml.h"

#include <cmath>

namespace
{
using tavrel::logging::logLine;

// A processor may throw while it serialises itself. Catching everything here lets the save go on
// with the other slots; after a false result the block's contents must not be taken as complete.
bool captureState(juce::AudioProcessor& p, juce::MemoryBlock& block)
{
    try
    {
        p.getStateInformation(block);
        return true;
    }
    catch (...)
    {
        return false;
    }
}
} // namespace

// self holds a heap copy of this. Pending timers take only a weak reference to it, so they never
// keep the object alive.
ChainPersistence::ChainPersistence(Host& h) : host(h), self(std::make_shared<ChainPersistence*>(this))
{
}

ChainPersistence::~ChainPersistence()
{
    // Dropping the strong reference makes lock() fail in timers still waiting, so one that fires
    // after destruction does nothing.
    self.reset();
}

// Applies the same two tests that make createChainXml suspend a processor, so true means that a
// save now may interrupt the sound.
bool ChainPersistence::chainHostsPlugins() const
{
    auto& slots = host.graphSlots();
    for (int i = 0; i < GraphSlots::numSlots; ++i)
    {
        auto* p = slots[i].processor.load();
        if (p == nullptr)
            continue;
        if (auto* engine = engineaccess::asEngine(p))
        {
            if (engineaccess::hostsAnyPlugin(*engine))
                return true;
        }
        else if (dynamic_cast<juce::AudioPluginInstance*>(p) != nullptr)
            return true;
    }
    return false;
}

// Returns null without a master processor, and does so before the list of unsaved names is
// cleared, so the names from the previous build stay readable.
std::unique_ptr<juce::XmlElement> ChainPersistence::createChainXml()
{
    auto* master = host.masterProcessor();
    if (master == nullptr)
        return nullptr;

    unsavedPluginNames.clear();
    auto xml = std::make_unique<juce::XmlElement>("CHAIN");
    xml->setAttribute("inputEnabled", host.inputEnabled() ? 1 : 0);
    // The master processor holds the level, whichever control moved it; written
    // to the thousandth of a dB so that a float's tail does not reach the file.
    xml->setAttribute("masterDb", std::round((double) master->getMasterDb() * 1000.0) / 1000.0);
    xml->setAttribute("masterAutoEq", master->isAutoEqEnabled() ? 1 : 0);
    // Restoring believes masterPunch only when this marker is at least 1; a chain without it comes
    // back with punch off.
    xml->setAttribute("masterPunchSchema", 1);
    xml->setAttribute("masterPunch", master->isPunchEnabled() ? 1 : 0);

    // The attribute is left out when the pad is missing, its capture fails or its state is empty.
    // Restoring then leaves that pad as it is.
    auto writePadState = [&](juce::AudioProcessor* p, const char* attribute) {
        juce::MemoryBlock block;
        if (p != nullptr && captureState(*p, block) && block.getSize() > 0)
            xml->setAttribute(attribute, block.toBase64Encoding());
    };
    writePadState(host.padProcessor(), "padState");
    writePadState(host.padSynthProcessor(), "padSynthState");

    auto& slots = host.graphSlots();
    auto& graph = host.audioGraph();
    for (int i = 0; i < GraphSlots::numSlots; ++i)
    {
        auto& s = slots[i];
        auto* e = xml->createNewChildElement("SLOT");
        e->setAttribute("index", i);
        e->setAttribute("id", s.slotId);

        // A default node id marks an empty slot. An id the graph does not know also gives null,
        // and such a slot is written with its index and id only.
        auto* node = s.nodeId != GraphSlots::NodeID() ? graph.getNodeForId(s.nodeId) : nullptr;
        if (node != nullptr)
        {
            auto* p = node->getProcessor();
            auto* engine = engineaccess::asEngine(p);
            const bool hosted = dynamic_cast<juce::AudioPluginInstance*>(p) != nullptr;
            const bool suspend = hosted || (engine != nullptr && engineaccess::hostsAnyPlugin(*engine));
            // Remembered so that a processor already suspended before the save is still suspended
            // after it.
            const bool wasSuspended = p->isSuspended();
            if (suspend)
                tavrel::engine::detail::ProcessingSuspension::setSuspended(*p, true);

            juce::MemoryBlock block;
            bool complete = false;
            bool gotState = false;
            if (engine != nullptr)
            {
                gotState = captureState(*p, block);
                // Asked even when the capture threw. An engine can deliver its state and still
                // report that a part of it failed, so both results decide whether the state is
                // complete.
                const bool failed = engineaccess::takeCaptureFailedFlag(*engine);
                complete = gotState && !failed;
            }
            else
            {
                // A processor other than the engine is read under its callback lock. The lock ends
                // with this block, before the suspension is undone.
                const tavrel::engine::detail::ProcessingLock callbackScope(p->getCallbackLock());
                complete = gotState = captureState(*p, block);
            }

            if (suspend)
                tavrel::engine::detail::ProcessingSuspension::setSuspended(*p, wasSuspended);

            // A partial engine state is still written, and its name also goes on the unsaved list.
            // Another processor with a failed capture gets no state attribute, so it later loads
            // without saved settings.
            if (complete || (engine != nullptr && gotState))
                e->setAttribute("state", block.toBase64Encoding());
            if (!complete)
            {
                unsavedPluginNames.add(p->getName());
                logLine("SETUP: nao consegui salvar o estado de \"" + p->getName() + "\" (slot " + juce::String(i) + ")");
            }
        }
        else if (s.nodeId == GraphSlots::NodeID() && s.retainedId.isNotEmpty())
        {
            e->setAttribute("id", s.retainedId);
            e->setAttribute("state", s.retainedState);
        }
    }
    return xml;
}

// Both deliberate refusals return true because nothing failed. False means no master processor, no
// settings file or a failed write. The dirty flag is cleared only after a successful write.
bool ChainPersistence::saveChainState()
{
    if (host.isSafeMode())
    {
        logLine("SAFE_MODE: cadeia salva preservada; nenhuma sobrescrita permitida");
        return true;
    }
    if (heldUntilRestart)
    {
        logLine("SETUP: cadeia importada preservada ate reiniciar; nada gravado");
        return true;
    }
    // Reset before the chain is built, so the stored chain stops being kept even if this save then
    // fails.
    storedChainKept = false;
    auto xml = createChainXml();
    if (xml == nullptr)
        return false;
    auto* settings = host.settingsFile();
    if (settings == nullptr)
        return false;

    settings->setValue("chain", xml.get());
    // This also succeeds when the new value equals the stored one and there is nothing to write.
    if (settings->saveIfNeeded())
    {
        dirty = false;
        return true;
    }
    logLine("SETUP: FALHA ao gravar o arquivo de configuracao");
    return false;
}

void ChainPersistence::restoreChainState()
{
    auto* settings = host.settingsFile();
    std::unique_ptr<juce::XmlElement> xml;
    if (settings != nullptr)
        xml = tavrel::xml::parseValue(*settings, "chain");

    auto& slots = host.graphSlots();
    bool instrumentSeen = false;
    if (xml != nullptr && xml->hasTagName("CHAIN"))
    {
        host.setInputEnabled(xml->getBoolAttribute("inputEnabled", false));

        auto level = (float) xml->getDoubleAttribute("masterDb", 0.0);
        // A level at or below -59.5 restores at 0 dB rather than near silence: -60 becomes 0,
        // while -59 passes this test.
        if (!(level > -59.5f)) // also catches a stored non-number
        {
            logLine("ESTADO: masterDb salvo em -inf (" + juce::String(level) + " dB); restaurado para 0 dB");
            level = 0.0f;
        }
        // The control's range: a stored level above it (even infinite, or a double
        // too large for a float) restores at the top and is written back as such.
        level = juce::jlimit(MasterProcessor::minDb, MasterProcessor::maxDb, level);
        if (auto* master = host.masterProcessor())
        {
            master->setMasterDb(level);
            const bool autoEq = xml->getBoolAttribute("masterAutoEq", false);
            const bool punch = xml->getIntAttribute("masterPunchSchema", 0) >= 1 && xml->getBoolAttribute("masterPunch", false);
            // The setters run only for a real difference, and one message covers both switches.
            bool changed = false;
            if (master->isAutoEqEnabled() != autoEq)
            {
                master->setAutoEqEnabled(autoEq);
                changed = true;
            }
            if (master->isPunchEnabled() != punch)
            {
                master->setPunchEnabled(punch);
                changed = true;
            }
            if (changed)
                master->sendChangeMessage();
        }

        auto applyPadState = [&](juce::AudioProcessor* p, const char* attribute) {
            if (p == nullptr || !xml->hasAttribute(attribute))
                return;
            juce::MemoryBlock block;
            if (block.fromBase64Encoding(xml->getStringAttribute(attribute)) && block.getSize() > 0)
                p->setStateInformation(block.getData(), (int) block.getSize());
        };
        applyPadState(host.padProcessor(), "padState");
        applyPadState(host.padSynthProcessor(), "padSynthState");
        // Comes after the saved state is applied, so it overrides whatever that state says about
        // the switch.
        if (auto* synth = host.padSynthProcessor())
        {
            synth->setEngineEnabled(false); // the synth pad always starts switched off
            synth->triggerRefresh();
        }

        for (auto* e : xml->getChildIterator())
        {
            const int index = e->getIntAttribute("index", -1);
            const auto id = e->getStringAttribute("id");
            // Slots saved without an id are skipped here too, so they are left as they are.
            if (index < 0 || index >= GraphSlots::numSlots || id.isEmpty())
                continue;
            // Counts an entry for slot 0 even if its plug-in turns out to be unknown or
            // quarantined. The native instrument then does not take its place.
            if (index == 0)
                instrumentSeen = true;

            auto& s = slots[index];
            const auto stateText = e->getStringAttribute("state");
            const int kind = GraphSlots::engineKindOf(id);
            if (kind >= 0)
            {
                juce::MemoryBlock block;
                // Empty or damaged text fails to decode; the reset makes sure the engine gets an
                // empty block and not half-decoded bytes.
                if (!block.fromBase64Encoding(stateText))
                    block.reset();
                s.slotId = id;
                slots.loadInternalTimbres(index, &block, kind);
                continue;
            }

            auto description = host.knownPlugins().getTypeForIdentifierString(id);
            // Only the retained pair is set and slotId is left alone. As long as the slot has no
            // node, createChainXml writes this pair back.
            if (description == nullptr || slots.isQuarantined(*description))
            {
                s.retainedId = id;
                s.retainedState = stateText;
                continue;
            }
            juce::MemoryBlock block;
            // A plug-in whose state is missing or cannot be decoded is still loaded, with a null
            // state.
            const bool decoded = stateText.isNotEmpty() && block.fromBase64Encoding(stateText);
            s.slotId = id;
            slots.loadPluginIntoSlot(index, *description, decoded ? &block : nullptr, false, false);
        }

        if (instrumentSeen)
            return;
        logLine("SETUP: slot de instrumento vazio; restaurando Tavrel Live nativo");
    }

    // Reached without settings, without a CHAIN element or without an entry for slot 0. In the
    // last case the other slots keep what the loop gave them.
    slots[0].slotId = "internal:timbres";
    slots.loadInternalTimbres(0, nullptr, 0);
    if (auto* engine = slots.firstEngine())
        engineaccess::requestStarterSounds(*engine);
}

// Returns the result of the save when it is written at once, otherwise the dirty flag. Only an
// immediate request sets that flag; a debounced one leaves it unchanged.
bool ChainPersistence::requestChainSave(bool immediate)
{
    if (immediate)
    {
        dirty = true;
        storedChainKept = false;
    }
    else if (storedChainKept)
        return dirty;
    // While the generations are equal no timer starts, and an immediate request only leaves its
    // dirty mark. Their initial values, 0 and -1, differ, so saving starts out allowed.
    if (heldGeneration == sceneApplyGeneration)
        return dirty;

    // Each new serial outdates the timers already running: of requests numbered 5, 6 and 7 within
    // the delay, only 7 can write. Zero is skipped when the counter wraps.
    if (++saveSerial == 0)
        ++saveSerial;

    // With plug-ins in the chain even an immediate request goes through the timer, because reading
    // their state suspends processing.
    if (immediate && !host.isClosing() && !chainHostsPlugins())
        return saveChainState();

    std::weak_ptr<ChainPersistence*> weak = self;
    const auto serial = saveSerial;
    juce::Timer::callAfterDelay(debounceMs, [weak, serial] {
        if (auto strong = weak.lock())
            (*strong)->scheduledCheck(serial);
    });
    return dirty;
}

void ChainPersistence::scheduledCheck(std::uint64_t serial)
{
    // Tested again because any of these may have changed during the delay.
    if (host.isClosing() || serial != saveSerial || heldGeneration == sceneApplyGeneration || storedChainKept)
        return;

    const double nowMs = juce::Time::getMillisecondCounterHiRes();
    const double lastMidi = host.lastMidiActivityMs();
    // Zero means no MIDI yet. With the last MIDI at 10000 ms, a check at 12000 waits again because
    // 2000 is below 2500, and one at 14000 goes on. If sound was last heard at 13500, a chain with
    // plug-ins still waits, while one without them is saved.
    if (lastMidi <= 0.0 || nowMs - lastMidi >= 2500.0)
    {
        const double audible = host.lastAudibleOutputMs();
        const bool quiet = audible <= 0.0 || nowMs - audible > 1200.0;
        if (quiet || !chainHostsPlugins())
            saveChainState();
        else
            requestChainSave(false);
        return;
    }
    // The retry takes a new serial and a full new delay, so a request made meanwhile simply
    // replaces it.
    requestChainSave(false);
}
