/*
 * Reaches the DAW ports through JUCE's MIDI devices, taking the first one whose name
 * MidiInputReindex accepts. Devices are listed anew for each opening or query, so a plugged or
 * unplugged controller shows at the next call. The input is kept here, while an opened output
 * belongs to the caller.
 */
#include "midi/surface/LaunchkeyPorts.h"
#include "midi/MidiInputReindex.h"

namespace
{
// Works for inputs and outputs alike and returns the identifier openDevice needs, or an empty
// string when no name matches.
template <typename Device>
juce::String firstDawPort()
{
    for (const auto& d : Device::getAvailableDevices())
        if (MidiInputReindex::isLaunchkeyDawPortName(d.name))
            return d.identifier;
    return {};
}

class SystemPorts : public LaunchkeyPorts
{
public:
    class FrameworkOutput : public Output
    {
    public:
        explicit FrameworkOutput(std::unique_ptr<juce::MidiOutput> o) : out(std::move(o)) {}
        void send(const juce::MidiMessage& m) override { out->sendMessageNow(m); }
        std::unique_ptr<juce::MidiOutput> out;
    };

    ~SystemPorts() override { closeDawInput(); }

    std::unique_ptr<Output> openDawOutput() override
    {
        const auto id = firstDawPort<juce::MidiOutput>();
        if (id.isEmpty())
            return nullptr;
        auto out = juce::MidiOutput::openDevice(id);
        return out != nullptr ? std::make_unique<FrameworkOutput>(std::move(out)) : nullptr;
    }
    bool openDawInput(juce::MidiInputCallback& callback) override
    {
        // The old input is let go before another is opened, so a failed attempt leaves none open.
        closeDawInput();
        const auto id = firstDawPort<juce::MidiInput>();
        if (id.isEmpty())
            return false;
        input = juce::MidiInput::openDevice(id, &callback);
        // An opened input delivers nothing until it is started.
        if (input != nullptr)
            input->start();
        return input != nullptr;
    }
    void closeDawInput() override
    {
        if (input != nullptr)
            input->stop();
        input.reset();
    }
    bool isDawInputOpen() const override { return input != nullptr; }
    // Asks the current device list, not a port already held open.
    bool isDawOutputListed() override { return firstDawPort<juce::MidiOutput>().isNotEmpty(); }

private:
    std::unique_ptr<juce::MidiInput> input;
};
} // namespace

std::unique_ptr<LaunchkeyPorts> LaunchkeyPorts::makeSystemPorts()
{
    return std::make_unique<SystemPorts>();
}
