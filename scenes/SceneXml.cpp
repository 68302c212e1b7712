/*
 * Converts scene slots and the setlist to XML elements and back. The writers append children to a
 * parent they are given, and makeLiveScenesXml runs them over the slots to build a whole document.
 * The readers overwrite a field when its attribute is there, so what the slot held before acts as
 * the default, and range clamps follow. Optional groups such as LIVE and MASTER carry their
 * has-flags by being present or absent.
 */
#include "scenes/SceneXml.h"

#include "platform/BoundedXml.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace
{
// Floats in plain decimal with the digits a float holds (no exponent).
juce::String decimal(float v)
{
    // Seven decimals are printed, then trailing zeros go: 0.5 becomes "0.5000000", then "0.5". A
    // tiny negative such as -0.00000001 rounds to "-0.0000000" and trims to "-0", which is turned
    // into "0" so that equal sounds give equal text.
    auto s = juce::String((double) v, 7, false);
    if (s.containsChar('.'))
        s = s.trimCharactersAtEnd("0").trimCharactersAtEnd(".");
    return s == "-0" ? juce::String("0") : s;
}

// A finite number whose magnitude fits a float; anything else leaves `out` alone.
bool readReal(const juce::XmlElement& e, const char* name, double& out)
{
    if (!e.hasAttribute(name))
        return false;
    const auto text = e.getStringAttribute(name).trim();
    const char* start = text.toRawUTF8();
    char* end = nullptr;
    const double v = std::strtod(start, &end);
    // end == start means that no number was found. strtod also accepts "inf" and "nan", hence the
    // finite test, and the magnitude test lets readFloat narrow the result without overflow. Text
    // after a leading number is ignored, so "12 dB" reads as 12.
    if (end == start || !std::isfinite(v) || std::abs(v) > (double) std::numeric_limits<float>::max())
        return false;
    out = v;
    return true;
}

void readFloat(const juce::XmlElement& e, const char* name, float& out)
{
    double v = out;
    if (readReal(e, name, v))
        out = (float) v;
}

void readInt(const juce::XmlElement& e, const char* name, int& out)
{
    if (e.hasAttribute(name))
        out = e.getIntAttribute(name, out);
}

void readFlag(const juce::XmlElement& e, const char* name, bool& out)
{
    if (e.hasAttribute(name))
        out = e.getIntAttribute(name) != 0;
}

// First non-blank character 1, t, T, y or Y.
bool readSwitch(const juce::XmlElement& e, const char* name)
{
    // Indexing an empty string gives the terminating null character, so an absent or blank
    // attribute reads as false.
    const auto c = e.getStringAttribute(name).trimStart()[0];
    return c == '1' || c == 't' || c == 'T' || c == 'y' || c == 'Y';
}

void readText(const juce::XmlElement& e, const char* name, juce::String& out, int limit)
{
    // A limit of 0 means that the text is taken at full length.
    if (e.hasAttribute(name))
        out = limit > 0 ? limitSceneText(e.getStringAttribute(name), limit) : e.getStringAttribute(name);
}
} // namespace

std::unique_ptr<juce::XmlElement> scenexml::parseWholeDocument(const juce::String& text)
{
    // The bounded check refuses what the framework's parser could loop on
    // (a processing instruction inside the root), expand (a document type) or
    // recurse on too deeply. A text that does not end with a tag counts as cut.
    tavrel::xml::Bounds bounds;
    bounds.maxDepth = maxDocumentDepth;
    if (!text.trimEnd().endsWithChar('>') || !tavrel::xml::canParse(text, bounds))
        return nullptr;
    juce::XmlDocument parser(text);
    auto doc = parser.getDocumentElement();
    // The error text is tested as well as the pointer, so a caller gets either a tree parsed
    // without complaint or null.
    if (parser.getLastParseError().isNotEmpty())
        return nullptr;
    return doc;
}

int scenexml::sceneIndexOf(const juce::XmlElement& scene)
{
    if (!scene.hasAttribute("index"))
        return -1;
    const int i = scene.getIntAttribute("index", -1);
    return i >= 0 && i < kSceneSlots ? i : -1;
}

void writeSceneXml(juce::XmlElement& parent, const SceneSlot& s, int index)
{
    auto* e = parent.createNewChildElement("SCENE");
    e->setAttribute("index", index);
    e->setAttribute("filled", s.filled ? 1 : 0);
    e->setAttribute("name", s.name);
    e->setAttribute("song", s.song);
    e->setAttribute("key", s.key);
    e->setAttribute("meter", s.meter);
    e->setAttribute("section", s.section);
    e->setAttribute("bpm", s.bpm);
    e->setAttribute("duration", s.duration);
    e->setAttribute("transition", s.transition);
    // Stopping here keeps an empty slot free of children, which is also how readSceneXml treats
    // it.
    if (!s.filled)
        return;
    e->setAttribute("savedAt", s.savedAt);
    // The hash is lowered both here and on reading, so letter case alone never makes two writings
    // of a scene differ. A name that isScenePageName refuses leaves no ENGINE element.
    if (isScenePageName(s.engineSha256))
        e->createNewChildElement("ENGINE")->setAttribute("sha256", s.engineSha256.toLowerCase());
    if (s.hasLive)
    {
        auto* live = e->createNewChildElement("LIVE");
        live->setAttribute("gain", decimal(s.gain));
        live->setAttribute("gtransp", s.gtransp);
        live->setAttribute("rvbreturn", decimal(s.rvbreturn));
    }
    if (s.hasMaster)
    {
        auto* m = e->createNewChildElement("MASTER");
        m->setAttribute("db", decimal(s.masterDb));
        // The attribute is left out when the state is not known, so the reader can tell "not
        // stored" from "stored as off".
        if (s.hasAutoEq)
            m->setAttribute("autoEq", s.autoEq ? 1 : 0);
        if (s.hasPunch)
            m->setAttribute("punch", s.punch ? 1 : 0);
    }
    auto* pad = e->createNewChildElement("PAD");
    pad->setAttribute("key", s.padKey);
    pad->setAttribute("gain", decimal(s.padGain));
    pad->setAttribute("cutoff", decimal(s.padCutoff));
    for (int c = 0; c < kSceneChannels; ++c)
    {
        const auto& ch = s.channels[(size_t) c];
        auto* l = e->createNewChildElement("L");
        // The channel number travels with the element, so reading does not depend on the order of
        // the L elements.
        l->setAttribute("i", c);
        l->setAttribute("on", ch.on ? 1 : 0);
        l->setAttribute("mute", ch.mute ? 1 : 0);
        l->setAttribute("solo", ch.solo ? 1 : 0);
        l->setAttribute("vol", decimal(ch.vol));
        l->setAttribute("transp", ch.transp);
        l->setAttribute("oct", ch.oct);
        l->setAttribute("send", decimal(ch.send));
        l->setAttribute("timbre", ch.timbre);
    }
}

void readSceneXml(const juce::XmlElement& e, SceneSlot& s, bool legacy)
{
    juce::ignoreUnused(legacy);
    // This flag is read first because it decides below whether the rest of the element counts at
    // all.
    readFlag(e, "filled", s.filled);
    readText(e, "name", s.name, 0);
    readText(e, "song", s.song, 56);
    readText(e, "key", s.key, 8);
    readText(e, "meter", s.meter, 8);
    readText(e, "section", s.section, 28);
    readReal(e, "bpm", s.bpm);
    readReal(e, "duration", s.duration);
    readReal(e, "transition", s.transition);
    // The clamps run even when the attribute is absent, so a value already in the slot is brought
    // into range too: a bpm of 500 becomes 300, and 0 becomes 30.
    s.bpm = juce::jlimit(30.0, 300.0, s.bpm);
    s.duration = juce::jlimit(0.0, 86400.0, s.duration);
    s.transition = juce::jlimit(0.0, 15.0, s.transition);
    if (!s.filled)
    {
        // An empty slot carries defaults only: what an empty slot's element
        // holds besides its ten attributes would not survive the next write.
        SceneSlot empty;
        empty.name = s.name;
        empty.song = s.song;
        empty.key = s.key;
        empty.meter = s.meter;
        empty.section = s.section;
        empty.bpm = s.bpm;
        empty.duration = s.duration;
        empty.transition = s.transition;
        // Assigning a fresh slot also drops the sound data that s held before the call, such as
        // its channels and engine hash.
        s = empty;
        return;
    }
    readText(e, "savedAt", s.savedAt, 0);

    if (auto* engine = e.getChildByName("ENGINE"))
    {
        const auto sha = engine->getStringAttribute("sha256");
        if (isScenePageName(sha))
            s.engineSha256 = sha.toLowerCase();
    }
    if (auto* live = e.getChildByName("LIVE"))
    {
        // Finding the element sets the flag, but its absence does not clear it. Pass a default
        // slot when the element alone should decide; the same holds for MASTER and its two
        // switches.
        s.hasLive = true;
        readFloat(*live, "gain", s.gain);
        readInt(*live, "gtransp", s.gtransp);
        readFloat(*live, "rvbreturn", s.rvbreturn);
    }
    if (auto* m = e.getChildByName("MASTER"))
    {
        s.hasMaster = true;
        readFloat(*m, "db", s.masterDb);
        if (m->hasAttribute("autoEq"))
        {
            s.hasAutoEq = true;
            s.autoEq = readSwitch(*m, "autoEq");
        }
        if (m->hasAttribute("punch"))
        {
            s.hasPunch = true;
            s.punch = readSwitch(*m, "punch");
        }
    }
    if (auto* pad = e.getChildByName("PAD"))
    {
        readInt(*pad, "key", s.padKey);
        s.padKey = juce::jlimit(-1, 11, s.padKey);
        readFloat(*pad, "gain", s.padGain);
        readFloat(*pad, "cutoff", s.padCutoff);
    }
    for (auto* l : e.getChildWithTagNameIterator("L"))
    {
        if (!l->hasAttribute("i"))
            continue;
        // Elements with no usable channel number are skipped. If two name the same channel, the
        // later one overwrites just the attributes it carries.
        const int i = l->getIntAttribute("i", -1);
        if (i < 0 || i >= kSceneChannels)
            continue;
        auto& ch = s.channels[(size_t) i];
        readFlag(*l, "on", ch.on);
        readFlag(*l, "mute", ch.mute);
        readFlag(*l, "solo", ch.solo);
        readFloat(*l, "vol", ch.vol);
        readInt(*l, "transp", ch.transp);
        readInt(*l, "oct", ch.oct);
        // Out-of-range steps are pulled to the nearest limit, not dropped: a transp of 30 becomes
        // 24.
        ch.transp = juce::jlimit(-24, 24, ch.transp);
        ch.oct = juce::jlimit(-4, 4, ch.oct);
        readFloat(*l, "send", ch.send);
        readText(*l, "timbre", ch.timbre, 0);
    }
}

void writeSetlistXml(juce::XmlElement& parent, const SceneSetlist& setlist)
{
    // The name is cut before the test, so the decision to write uses the same text that would be
    // stored.
    const auto name = limitSceneText(setlist.name, 64);
    if (setlist.size <= 0 && name.isEmpty())
        return;
    auto* e = parent.createNewChildElement("SETLIST");
    e->setAttribute("name", name);
    e->setAttribute("size", setlist.size);
    e->setAttribute("pos", setlist.pos);
    // The capacity bound keeps the index inside the array even if size is larger; the reader
    // clamps the size attribute to the same capacity.
    for (int i = 0; i < setlist.size && i < kSetlistCapacity; ++i)
    {
        auto* s = e->createNewChildElement("S");
        s->setAttribute("i", i);
        s->setAttribute("scene", setlist.scenes[(size_t) i]);
    }
}

void readSetlistXml(const juce::XmlElement& parent, SceneSetlist& setlist)
{
    // Resetting first means that a parent without a SETLIST yields the defaults and not the
    // previous setlist.
    setlist = SceneSetlist();
    auto* e = parent.getChildByName("SETLIST");
    if (e == nullptr)
        return;
    setlist.name = limitSceneText(e->getStringAttribute("name"), 64);
    if (setlist.name.isEmpty())
        setlist.name = "Culto atual";
    setlist.size = juce::jlimit(0, kSetlistCapacity, e->getIntAttribute("size", 0));
    setlist.pos = juce::jlimit(-1, kSetlistCapacity, e->getIntAttribute("pos", -1));
    // The position must point at an entry or be -1. With size 5, a stored pos of 7 becomes -1, and
    // with size 0 each position does.
    if (setlist.pos >= setlist.size)
        setlist.pos = -1;
    for (auto* s : e->getChildWithTagNameIterator("S"))
    {
        const int i = s->getIntAttribute("i", -1);
        const int scene = s->getIntAttribute("scene", -1);
        // A rejected entry is not closed up: its place keeps the default from the reset, and the
        // entries after it keep their positions.
        if (!s->hasAttribute("i") || i < 0 || i >= setlist.size || scene < 0 || scene >= kSceneSlots)
            continue;
        setlist.scenes[(size_t) i] = scene;
    }
}

std::unique_ptr<juce::XmlElement> makeLiveScenesXml(const SceneSlots& slots, const SceneSetlist& setlist, int active)
{
    auto root = std::make_unique<juce::XmlElement>("LIVESCENES");
    root->setAttribute("schema", scenexml::currentSchema);
    root->setAttribute("active", active);
    // Empty slots are written too, in index order, so each document has the same outline and two
    // documents can be compared as text.
    for (int i = 0; i < kSceneSlots; ++i)
        writeSceneXml(*root, slots[(size_t) i], i);
    writeSetlistXml(*root, setlist);
    return root;
}
