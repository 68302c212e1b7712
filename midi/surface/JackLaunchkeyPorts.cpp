/*
 * Provides a keyboard's DAW input and output over JACK, finding the ports by name. The maker holds
 * one JackMidiOutput, shared with every JackPorts it makes and each Out they return, while each
 * JackPorts creates its own input when asked to open one.
 */
#include "midi/surface/JackLaunchkeyPorts.h"

#include "midi/MidiInputReindex.h"
#include "platform/JackMidiInputs.h"
#include "platform/JackMidiOutput.h"
#include "platform/JackQuitCloses.h"

namespace
{
juce::String firstDawDestination(JackMidiOutput& output)
{
    // The first match in list order wins; an empty result means no such port is present.
    for (const auto& name : output.listDestinations())
        if (MidiInputReindex::isLaunchkeyDawPortName(name))
            return name;
    return {};
}

class JackPorts : public LaunchkeyPorts
{
public:
    explicit JackPorts(std::shared_ptr<JackMidiOutput> lister) : output(std::move(lister)) {}
    ~JackPorts() override { closeDawInput(); }

    class Out : public Output
    {
    public:
        explicit Out(std::shared_ptr<JackMidiOutput> o) : out(std::move(o)) {}
        void send(const juce::MidiMessage& m) override { out->send(m.getRawData(), m.getRawDataSize()); }
        std::shared_ptr<JackMidiOutput> out;
    };

    std::unique_ptr<Output> openDawOutput() override
    {
        const auto destination = firstDawDestination(*output);
        if (destination.isEmpty() || ! output->open(destination))
            return nullptr;
        return std::make_unique<Out>(output);
    }
    bool openDawInput(juce::MidiInputCallback& callback) override
    {
        closeDawInput();
        // The callback is captured by reference, so it must outlive the open input. It receives a
        // null MidiInput pointer and must not rely on that argument.
        input = std::make_unique<JackMidiInputs>(
            [&callback](int, const juce::MidiMessage& m) { callback.handleIncomingMidiMessage(nullptr, m); });
        // A matching port that fails to open (negative result) does not end the search; index 0
        // counts as success.
        for (const auto& p : input->listSources())
            if (MidiInputReindex::isLaunchkeyDawPortName(p.name) && input->open(p.identifier) >= 0)
                return true;
        // Dropping the unopened input keeps isDawInputOpen false after a failure.
        input.reset();
        return false;
    }
    // Its client's close waits for the server: at quit it is handed over and
    // closes after the saves (see platform/JackQuitCloses.h).
    void closeDawInput() override
    {
        if (input == nullptr)
            return;
        // Deliveries stop before the handover because the object may outlive this call, and with
        // it the callback. The move leaves input null, so a repeated close returns early.
        input->stopDeliveries();
        tavrelplatform::jackquitcloses::letGo(std::shared_ptr<JackMidiInputs>(std::move(input)));
    }
    bool isDawInputOpen() const override { return input != nullptr; }
    bool isDawOutputListed() override { return firstDawDestination(*output).isNotEmpty(); }

private:
    // The maker's, shared with the output handed out, which may outlive a reopen of the pair.
    std::shared_ptr<JackMidiOutput> output;
    std::unique_ptr<JackMidiInputs> input;
};
} // namespace

JackLaunchkeyPortMaker::JackLaunchkeyPortMaker() : output(std::make_shared<JackMidiOutput>()) {}

// Only the maker's reference is given up here; surviving ports and outputs keep theirs.
JackLaunchkeyPortMaker::~JackLaunchkeyPortMaker()
{
    // At quit the client closes after the saves, on the quit's worker.
    tavrelplatform::jackquitcloses::letGo(std::move(output));
}

std::unique_ptr<LaunchkeyPorts> JackLaunchkeyPortMaker::makePorts()
{
    return std::make_unique<JackPorts>(output);
}
