/*
 * Carries out a mapped action by switching on its kind and calling the host, and builds the
 * Portuguese label shown for the same action. The pad and pad synth cases first ask the host
 * whether that part exists, so a mapping to an absent one does nothing. Cases that change stored
 * state end by requesting a chain save. Panic shares its reset path with other callers of the pad
 * reset.
 */
#include "midi/MidiActionRunner.h"

#include "engine/ChannelCount.h"
#include "midi/MidiMapHost.h"
#include "nord/panel/LearnableNordControl.h"

// Clamps before indexing, so -1 gives "C" and 12 gives "B" instead of reading outside the table.
juce::String MidiActionRunner::toneName(int tone)
{
    static const char* const names[] = { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };
    return names[tone < 0 ? 0 : (tone > 11 ? 11 : tone)];
}

void MidiActionRunner::runMidiAction(const MidiAction& action)
{
    const int arg = action.argument();
    switch (action.kind())
    {
        case MidiAction::padTone:
            if (host.hasPad())
            {
                host.setPadKey(arg);
                host.refreshPadPage();
            }
            break;
        case MidiAction::padStop:
            if (host.hasPad())
            {
                host.stopPad();
                host.refreshPadPage();
            }
            break;
        case MidiAction::scene: host.recallSceneShortcut(arg); break;
        case MidiAction::panic: resetPadTrigger(false); break;
        case MidiAction::nextScene:
        case MidiAction::previousScene:
        {
            const int next = host.nextSceneIndex(action.kind() == MidiAction::nextScene ? 1 : -1);
            // -1 means there is no scene to go to, and the step is then dropped without a recall.
            if (next != -1)
                host.recallSceneShortcut(next);
            break;
        }
        case MidiAction::padSynthProgram:
            // The range is tested again here because this method does not run the validity check
            // itself.
            if (host.hasPadSynth() && arg >= 0 && arg <= 15)
            {
                host.selectPadSynthProgram(arg);
                host.refreshPadSynthPage();
                host.requestChainSave(true);
            }
            break;
        case MidiAction::tapTempo: host.registerTapTempo(); break;
        case MidiAction::sustain:
            // A false result skips both the panel refresh and the save.
            if (host.toggleEngineGlobalSustain())
            {
                host.refreshPerformancePanel();
                host.requestChainSave(false);
            }
            break;
        case MidiAction::padSynthSwitch:
            if (host.hasPadSynth())
            {
                host.switchPadSynthEngineOff();
                host.refreshPadSynthPage();
            }
            break;
        case MidiAction::nordControl:
            // Only commands the panel's control can take (a map written by
            // another version may hold others).
            if (faithful::isLearnableNordControl(arg))
                host.runNordControl(arg);
            break;
        case MidiAction::toggle:
            if (arg == 100)
                host.toggleMasterAutoEq();
            else if (arg == 101)
                host.toggleMasterPunch();
            else if (arg >= 0 && arg < tavrel::engine::kNumChannels)
            {
                // Releasing notes leaves the switch here, so it does not reach the chain save that
                // the master and insert toggles share below.
                host.releaseEngineChannelNotes(arg);
                break;
            }
            else if (arg >= 200 && arg < 200 + tavrel::engine::kNumInsertSlots)
                host.toggleEngineInsertBypass(arg - 200);
            else if (arg < 200)
                break; // 14..99, 102..199: nothing
            host.requestChainSave(false);
            break;
        default: break;
    }
}

// Stops the pad, releases the pad synth's notes unless told to keep them, and resets the MIDI
// transport. The last step runs even when there is no pad.
void MidiActionRunner::resetPadTrigger(bool keepPadSynthNotes)
{
    if (host.hasPad())
    {
        host.stopPad();
        host.refreshPadPage();
    }
    if (! keepPadSynthNotes)
        host.requestPadSynthReleaseAll();
    host.resetMidiTransport(false);
}

// Arguments count from 0 but labels count from 1, so scene argument 0 reads "Cena 1".
juce::String MidiActionRunner::describeMidiAction(const MidiAction& action)
{
    const int arg = action.argument();
    switch (action.kind())
    {
        case 1: return "Pad " + toneName(arg);
        case 2: return "Pad Parar";
        case 3: return "Cena " + juce::String(arg + 1);
        case 4: return "Panic";
        // The accented letters are raw UTF-8 bytes, which juce::String decodes correctly only
        // through CharPointer_UTF8.
        case 5: return juce::String(juce::CharPointer_UTF8("Pr\xc3\xb3xima cena"));
        case 6: return "Cena anterior";
        case 7: return "Programa do Pad " + juce::String(arg + 1);
        case 8: return "Tap tempo";
        case 9: return "Sustain";
        case 10: return "Pad Synth";
        case 11: return "Nord"; // the panel's control names come with the panel's control table
        case 12:
            if (arg == 100)
                return "Auto EQ do master";
            if (arg == 101)
                return "Peso do master";
            if (arg < 200)
                return "Soltar notas  Canal " + juce::String(arg + 1);
            // 200 and 201 are the two master slots, shown as 1 and 2.
            if (arg <= 201)
                return "Liga/desliga  Master FX " + juce::String(arg - 199);
            // From 202 on, each channel owns four consecutive slots. For 207 the offset is 5: 5 %
            // 4 + 1 gives effect 2, and 5 / 4 + 1 gives channel 2.
            return "Liga/desliga  Efeito " + juce::String((arg - 202) % 4 + 1) + "  Canal "
                   + juce::String((arg - 202) / 4 + 1);
        // Kind 0 and unknown kinds get a generic label, so the result is never empty.
        default: return juce::String(juce::CharPointer_UTF8("A\xc3\xa7\xc3\xa3o"));
    }
}
