/*
 * Owns the opened inputs and takes each through one order: open, announce, start, keep, and later
 * stop, announce, destroy. openAll and enableInput both skip an identifier already in the list,
 * and the destructor closes whatever is left.
 */
#include "midi/MidiInputOpener.h"

MidiInputOpener::MidiInputOpener(juce::MidiInputCallback& cb, Announce a) : callback(cb), announce(std::move(a)) {}

MidiInputOpener::~MidiInputOpener()
{
    closeAll();
}

std::vector<MidiInputDeviceEntry> MidiInputOpener::listInputs()
{
    std::vector<MidiInputDeviceEntry> list;
    for (const auto& d : juce::MidiInput::getAvailableDevices())
        list.push_back({ d.identifier, d.name });
    return list;
}

int MidiInputOpener::openAll()
{
    for (const auto& d : juce::MidiInput::getAvailableDevices())
    {
        bool open = false;
        for (const auto& in : inputs)
            open = open || in->getIdentifier() == d.identifier;
        if (open)
            continue;
        if (auto in = juce::MidiInput::openDevice(d.identifier, &callback))
        {
            // Announced before start(), so the receiver knows the input before its first message
            // can reach the callback.
            if (announce)
                announce(in.get(), true);
            in->start();
            inputs.push_back(std::move(in));
        }
        else
            juce::Logger::writeToLog("MIDI IN: nao foi possivel abrir " + d.name);
    }
    return (int) inputs.size();
}

void MidiInputOpener::closeAll()
{
    for (auto& in : inputs)
    {
        // Stopped before the announcement, which still gets a live pointer; the objects are
        // destroyed only by the clear() after the loop.
        in->stop();
        if (announce)
            announce(in.get(), false);
    }
    inputs.clear();
}

bool MidiInputOpener::isInputEnabled(const juce::String& identifier)
{
    for (const auto& in : inputs)
        if (in->getIdentifier() == identifier)
            return true;
    return false;
}

void MidiInputOpener::enableInput(const juce::String& identifier)
{
    if (isInputEnabled(identifier))
        return;
    if (auto in = juce::MidiInput::openDevice(identifier, &callback))
    {
        if (announce)
            announce(in.get(), true);
        in->start();
        inputs.push_back(std::move(in));
    }
}

void MidiInputOpener::disableInput(const juce::String& identifier)
{
    for (auto it = inputs.begin(); it != inputs.end(); ++it)
        if ((*it)->getIdentifier() == identifier)
        {
            (*it)->stop();
            if (announce)
                announce(it->get(), false);
            // Erasing destroys the input and invalidates the iterator, so the loop must end here.
            inputs.erase(it);
            return;
        }
}
