#include "nord/ui/canvas/NordStage4FaithfulCanvas.h"

#include "nord/engine/layer/NordSplitZones.h"

#include <algorithm>
#include <iterator>

namespace tavreldaw::nord
{
namespace canvasleds_detail
{
// LED k of a value control with two LEDs: 3 lights both, otherwise value k + 1.
bool pairLit(int value, int index)
{
    return index < 2 && (value == 3 || value == index + 1);
}
} // namespace canvasleds_detail

bool NordPanelCanvas::isZoneLedLit(int zone, int ledIndex) const
{
    if (split.on == 0)
        return true;
    const int mask = (split.zoneOn[0] ? 1 : 0) + (split.zoneOn[1] ? 2 : 0) + (split.zoneOn[2] ? 4 : 0);
    if (mask == 0)
        return true;
    return ((lookupSplitTable(mask, zone) >> ledIndex) & 1) != 0;
}

bool NordPanelCanvas::isLedLit(const PanelLed& led) const
{
    using namespace canvasleds_detail;
    const int id = led.controlId, k = led.index;
    auto anyOn = [this](int first, int count) {
        for (int i = first; i < first + count; ++i)
            if (layerOn[(size_t) i])
                return true;
        return false;
    };
    static constexpr int modelOrder[6] = { 2, 3, 1, 4, 0, 5 };
    // Controls with one LED: any other index has no rule.
    static constexpr int singleLed[] = { 5,  6,  13, 17, 18, 19, 20, 21,  22,  24,  26,  27,  28,  44,  45, 46,
                                         50, 51, 52, 53, 54, 55, 61, 62,  63,  66,  69,  70,  71,  78,  79, 80,
                                         81, 82, 83, 84, 85, 86, 87, 106, 107, 132, 135, 137, 144, 154, 167 };
    if (k != 0 && std::find(std::begin(singleLed), std::end(singleLed), id) != std::end(singleLed))
        return false;
    switch (id)
    {
        case 4: return k == 0 && rotaryOn;
        case 5: return rotaryOn || (layerFx.ampOn != 0 && layerFx.ampType == 7);
        case 6: return rotaryStopMode;
        case 7: return k == 0 ? !(rotaryOn && rotaryFast) : (k == 1 && rotaryOn && rotaryFast);
        case 8: return k == 0 ? anyOn(0, 2) : (k == 1 && editSection == 0);
        case 38: return k == 0 ? anyOn(2, 2) : (k == 1 && editSection == 1);
        case 90: return k == 0 ? anyOn(4, 3) : (k == 1 && editSection == 2);
        case 11: return k == 0 && layerOn[0];
        case 12: return k == 0 && layerOn[1];
        case 41: return k == 0 && layerOn[2];
        case 42: return k == 0 && layerOn[3];
        case 94: return k == 0 && layerOn[4];
        case 95: return k == 0 && layerOn[5];
        case 96: return k == 0 && layerOn[6];
        case 13: return k == 0 && !programLoaded(); // no program: the drawbars are live
        case 14: return k < 4 && isZoneLedLit(keyboardZone[(size_t) juce::jlimit(0, 1, organLayer)], k);
        case 59: return k < 4 && isZoneLedLit(keyboardZone[(size_t) (2 + juce::jlimit(0, 1, pianoLayer))], k);
        case 99: return k < 4 && isZoneLedLit(keyboardZone[(size_t) (4 + juce::jlimit(0, 2, synthLayer))], k);
        case 23:
        {
            static constexpr int modeLed[6] = { 5, 4, 3, 0, 1, 2 };
            return vibratoChorusOn && k == modeLed[juce::jlimit(0, 5, vibratoChorusMode)];
        }
        case 24: return vibratoChorusOn;
        case 25: return k == 0 && percussionSoft;
        case 26: return percussionFast;
        case 27: return percussionThird;
        case 28: return percussionOn;
        case 44: return pianoSoftRelease;
        case 45: return pianoStringRes;
        case 46: return pedalNoiseOn;
        case 47: return pairLit(pianoUnison, k);
        case 49: return pairLit(pianoDynComp, k);
        case 48: return k < 2 && (pianoTouch == 0 || pianoTouch == k + 1);
        case 58:
            switch (pianoTimbre)
            {
                case 1: return k == 2;
                case 2: return k == 1;
                case 3: return k == 0;
                case 4: return k == 0 || k == 1;
                case 5: return k == 1 || k == 2;
                default: return false;
            }
        case 61: return morphSource == 0;
        case 62: return morphSource == 1;
        case 63: return morphSource == 2;
        case 64: return split.on != 0 && k >= 0 && k < 3 && split.zoneOn[(size_t) k] != 0;
        case 66: return transposeOn;
        case 69: return presetMenu == 0;
        case 70: return presetMenu == 1;
        case 71: return presetMenu == 2;
        case 75: return k == 0 && liveMode;
        case 76: return k == 0 && scene == 1;
        case 86: return soloSectionMode == 1;
        case 87: return soloSectionMode == 2;
        case 106: return synthOscCategory == 0;
        case 107: return synthOscCategory != 0;
        case 133: return k == 0 && displayPage == 0;
        case 128: return k == 0 && displayPage == 1;
        case 124: return k == 0 && displayPage == 2;
        case 118: return k == 0 && displayPage == 3;
        case 132: return synthFilterOn;
        case 134: return pairLit(synthUnison, k);
        case 135:
            return layerFx.mod1On || layerFx.mod2On || layerFx.ampOn || layerFx.compOn || layerFx.delayOn
                   || layerFx.reverbOn;
        case 137: return editSection == 0;
        case 138: return editSection == 1 && k == pianoLayer;
        case 139: return editSection == 2 && k == synthLayer;
        case 144: return layerFx.mod1On != 0;
        case 154: return layerFx.mod2On != 0;
        case 167: return layerFx.ampOn != 0;
        case 180: return k == 0 && layerFx.delayOn != 0;
        case 191: return k == 0 && layerFx.compOn != 0;
        case 203: return k == 0 && layerFx.reverbOn != 0;
        default: break;
    }
    if (id >= 17 && id <= 22)
        return organModel == modelOrder[id - 17];
    if (id >= 50 && id <= 55)
        return pianoType == modelOrder[id - 50];
    if (id >= 78 && id <= 85)
    {
        // The program digit is the second character after the slot label's ":".
        const int colon = texts.slotText.indexOfChar(':');
        if (colon < 0 || texts.slotText.length() < colon + 3)
            return false;
        const int digit = (int) texts.slotText[colon + 2] - '0';
        return id - 78 == juce::jlimit(0, 7, digit - 1);
    }
    return false;
}
} // namespace tavreldaw::nord
