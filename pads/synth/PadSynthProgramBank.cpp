/*
 * Holds sixteen sound slots and moves parameter values between them, the live parameters and XML.
 * The values travel as trees of normalised numbers: a snapshot of the live parameters goes into a
 * slot or the clipboard, and applying a tree makes it live again. A slot does not follow live
 * edits by itself; it takes them when select leaves it or when storePreset runs. Saved state
 * therefore carries the live values beside the slots, and restoring puts back both without going
 * through select.
 */
#include "pads/synth/PadSynthProgramBank.h"

namespace
{
// Position is the slot index, so reordering the names also moves them to other generated sounds.
const char* const kFactoryNames[PadSynthProgramBank::numPrograms] = {
    "Warm Pad", "Heaven Pad", "Soft Pad", "Ambience Heaven", "Deep Atmos", "Cloud Pad", "Dark Pad",  "Bright Ambience",
    "Ethereal", "Ocean Pad",  "Air Pad",  "Choir Pad",       "Drone Pad",  "Shimmer",   "Space Pad", "Infinity",
};

// The names earlier saved states gave the same slots; a restored slot still
// carrying one keeps its present (factory) name.
const char* const kEarlierNames[PadSynthProgramBank::numPrograms] = {
    "Ambience Heaven", "Worship Warm",   "Prophetic Air", "Deep Prayer", "Sunday Glow",     "Cloud Motion",
    "Wide Shimmer",    "Soft Sanctuary", "Living Water",  "Redemption",  "Holy Atmosphere", "Quiet Altar",
    "Open Skies",      "Velvet Pad",     "Majestic Rise", "Custom Pad",
};

bool validIndex(int index)
{
    return index >= 0 && index < PadSynthProgramBank::numPrograms;
}
juce::String defaultName(int index)
{
    return "Pad " + juce::String(index + 1);
}
} // namespace

PadSynthProgramBank::PadSynthProgramBank(PadSynthParameterSet& parameters) : params(parameters) {}

juce::String PadSynthProgramBank::factoryName(int index)
{
    return validIndex(index) ? kFactoryNames[index] : "";
}
juce::String PadSynthProgramBank::earlierName(int index)
{
    return validIndex(index) ? kEarlierNames[index] : "";
}

// Each slot starts from the parameter values at the time of the call, so this gives the described
// defaults only while no parameter has been changed. Existing slot names and trees are
// overwritten; favourites and the clipboard are left alone.
void PadSynthProgramBank::createFactoryPrograms()
{
    const auto base = params.createParamsTree();
    for (int b = 0; b < numPrograms; ++b)
    {
        // Runs 0, 1/3, 2/3, 1 within each group of four slots, from darker and drier to brighter
        // and wetter. Slot 6 has b % 4 = 2, so h is 0.667 and its master level is -9 dB.
        const double h = (double) (b % 4) / 3.0;
        // A ValueTree assignment shares its data, so without createCopy all slots would write into
        // one tree.
        auto tree = base.createCopy();
        auto set = [&](const juce::String& id, double value) {
            double normalised = 0.0;
            // An id that no parameter has is skipped, which keeps stray properties out of the
            // tree.
            if (params.normalisedValueOf(id, (float) value, normalised))
                tree.setProperty(id, normalised, nullptr);
        };
        set("padMasterDb", 3.0 * h - 11.0);
        set("padReverbMix", 0.34 * h + 0.28);
        set("padChorusMix", 0.07 * ((b + 1) % 4) + 0.12);
        set("padDelayMix", b % 3 == 0 ? 0.22 : 0.1 * h + 0.08);
        set("padMacroAmbience", 0.4 * h + 0.38);
        set("padMacroReverb", 0.4 * h + 0.42);
        // The first two layers are on in every slot, the third from slot 6 up, and the fourth is
        // off but still gets values. Slot 3 has h = 1, so its second layer's cutoff is 1200 + 900
        // + 4200 = 6300.
        for (int E = 0; E < PadSynthParameterSet::numLayers; ++E)
        {
            const auto id = [&](const char* suffix) { return "padL" + juce::String(E + 1) + suffix; };
            set(id("Enabled"), E < 2 || (E == 2 && b >= 6) ? 1.0 : 0.0);
            set(id("Cutoff"), 1200.0 + 900.0 * E + 4200.0 * h);
            set(id("Attack"), 0.35 + 0.3 * E + 0.8 * h);
            set(id("Release"), 2.8 + E + 4.5 * h);
            set(id("LfoRate"), 0.05 + 0.035 * ((b + E) % 5));
            set(id("LfoDepth"), 0.07 + 0.05 * ((b + E) % 4));
            // Alternate layers go to opposite sides, and the spread widens from 0.12 at h = 0 to
            // 0.30 at h = 1.
            const double pan = 0.12 + 0.18 * h;
            set(id("Pan"), E % 2 == 1 ? pan : -pan);
        }
        set("padColour", b % 10);
        set("padGroup", (b / 4) % 4);
        programs[b].name = kFactoryNames[b];
        programs[b].params = tree;
    }
    // Not select(): the slot "left" here would take the defaults.
    params.applyParamsTree(programs[3].params);
    currentProgram.store(3);
}

// The live values must be stored before the new tree is applied, or edits to the slot being left
// would be lost. Choosing the current slot again thus keeps its edits instead of reverting them.
// An index out of range is clamped, so 20 selects slot 15.
void PadSynthProgramBank::select(int index)
{
    index = juce::jlimit(0, numPrograms - 1, index);
    if (const int leaving = currentProgram.load(); validIndex(leaving))
        programs[leaving].params = params.createParamsTree();
    params.applyParamsTree(programs[index].params);
    currentProgram.exchange(index);
}

juce::String PadSynthProgramBank::name(int index) const
{
    return validIndex(index) ? programs[index].name : juce::String();
}

bool PadSynthProgramBank::rename(int index, const juce::String& newName)
{
    if (!validIndex(index))
        return false;
    // The cut comes after the trim, so leading spaces do not use up the 40 characters. A blank
    // name for index 4 becomes "Pad 5".
    auto n = newName.trim().substring(0, 40);
    programs[index].name = n.isEmpty() ? defaultName(index) : n;
    return true;
}

juce::ValueTree PadSynthProgramBank::tree(int index) const
{
    return validIndex(index) ? programs[index].params : juce::ValueTree();
}

bool PadSynthProgramBank::isFavourite(int index) const
{
    return validIndex(index) && favourites[index];
}

void PadSynthProgramBank::setFavourite(int index, bool favourite)
{
    if (validIndex(index))
        favourites[index] = favourite;
}

// Takes the live values, including edits not yet stored in the current slot.
void PadSynthProgramBank::copyPreset()
{
    clipboard = params.createParamsTree();
}

bool PadSynthProgramBank::pastePreset()
{
    if (!clipboard.isValid())
        return false;
    params.applyParamsTree(clipboard);
    // Storing takes a new snapshot, so the slot does not share its tree with the clipboard.
    storePreset();
    return true;
}

void PadSynthProgramBank::storePreset()
{
    if (const int c = currentProgram.load(); validIndex(c))
        programs[c].params = params.createParamsTree();
}

void PadSynthProgramBank::writeParamsXml(juce::XmlElement& parent, const juce::String& tag, const juce::ValueTree& tree)
{
    auto* e = parent.createNewChildElement(tag);
    for (int i = 0; i < tree.getNumProperties(); ++i)
    {
        const auto id = tree.getPropertyName(i);
        auto* p = e->createNewChildElement("P");
        p->setAttribute("id", id.toString());
        p->setAttribute("v", (double) tree.getProperty(id));
    }
}

// A missing "v" reads as 0, an entry without an id is dropped, and the last of several entries
// with one id wins.
juce::ValueTree PadSynthProgramBank::readParamsXml(const juce::XmlElement& element)
{
    juce::ValueTree tree("PARAMS");
    for (auto* p : element.getChildWithTagNameIterator("P"))
        if (const auto id = p->getStringAttribute("id"); id.isNotEmpty())
            tree.setProperty(id, p->getDoubleAttribute("v", 0.0), nullptr);
    return tree;
}

// Slots are written as last stored. Unstored edits to the current program are found only under
// PARAMETERS, so its STATE may differ from them.
std::unique_ptr<juce::XmlElement> PadSynthProgramBank::createState() const
{
    auto xml = std::make_unique<juce::XmlElement>("PADSYNTH");
    xml->setAttribute("version", 1);
    xml->setAttribute("currentProgram", currentProgram.load());
    // Needs an attribute of its own because the parameter trees leave the channel out.
    xml->setAttribute("midiChannel", params.midiChannel->get());
    writeParamsXml(*xml, "PARAMETERS", params.createParamsTree());
    auto* list = xml->createNewChildElement("PROGRAMS");
    for (int i = 0; i < numPrograms; ++i)
    {
        auto* e = list->createNewChildElement("PROGRAM");
        e->setAttribute("index", i);
        e->setAttribute("name", programs[i].name);
        e->setAttribute("favourite", favourites[i] ? 1 : 0);
        writeParamsXml(*e, "STATE", programs[i].params);
    }
    return xml;
}

// Whatever the document lacks stays as it is: a slot without an entry, or an entry without STATE,
// keeps its present values.
bool PadSynthProgramBank::restoreState(const juce::XmlElement& xml)
{
    if (!xml.hasTagName("PADSYNTH"))
        return false;
    if (auto* list = xml.getChildByName("PROGRAMS"))
        for (auto* e : list->getChildWithTagNameIterator("PROGRAM"))
        {
            const int index = e->getIntAttribute("index", -1);
            if (!validIndex(index))
                continue;
            const auto name = e->hasAttribute("name") ? e->getStringAttribute("name") : defaultName(index);
            // Compared slot by slot: "Ambience Heaven" is ignored for slot 0 but accepted for slot
            // 3, where it is the factory name.
            if (name != kEarlierNames[index])
                programs[index].name = name;
            favourites[index] = e->getBoolAttribute("favourite", false);
            if (auto* state = e->getChildByName("STATE"))
                programs[index].params = readParamsXml(*state);
        }
    if (auto* live = xml.getChildByName("PARAMETERS"))
        params.applyParamsTree(readParamsXml(*live));
    if (xml.hasAttribute("midiChannel"))
    {
        const int channel = xml.getIntAttribute("midiChannel");
        // An unchanged channel sends the host no notification.
        if (channel != params.midiChannel->get())
            params.midiChannel->setValueNotifyingHost(params.midiChannel->convertTo0to1((float) channel));
    }
    // Set directly because select would overwrite a restored slot with the live values and then
    // replace those with the chosen slot's tree.
    currentProgram.exchange(juce::jlimit(0, numPrograms - 1, xml.getIntAttribute("currentProgram", 0)));
    return true;
}
