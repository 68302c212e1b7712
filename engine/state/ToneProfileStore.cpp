/*
 * Remembers, for each channel, the tone settings last used with each sound, and carries them to
 * and from the saved state. Values are limited to their ranges on the way in, whether they come
 * from a live capture or from XML, so lookups and saving can use them unchecked. Every key passes
 * through the same trim and cut before it is stored or compared. One lock covers all the lists,
 * and the order within a list is its age, which decides what is dropped first.
 */
#include "engine/state/ToneProfileStore.h"
#include "engine/ChannelCount.h"

#include "engine/state/StateValues.h"

#include <cmath>

using namespace tavrel::engine::state;

namespace
{
using tavrel::engine::isValidChannel;
} // namespace

// Reals that are not finite take the field's default, while finite ones move to the nearest limit:
// an attack of 5 becomes 2, a NaN attack becomes 0.003. Integers have no such fallback and are
// only limited, so an nfType of 9 becomes 5, not the default 1.
void ToneValues::sanitise() noexcept
{
    profileRev = juce::jlimit(0, 1000000, profileRev);
    attack = guard(attack, 0.003f, 0.001f, 2.0f);
    release = guard(release, 0.55f, 0.05f, 12.0f);
    eqLow = guard(eqLow, 0.0f, -12.0f, 12.0f);
    eqMid = guard(eqMid, 0.0f, -12.0f, 12.0f);
    eqHigh = guard(eqHigh, 0.0f, -12.0f, 12.0f);
    lcut = guard(lcut, 0.0f, 0.0f, 1.0f);
    hcut = guard(hcut, 0.0f, 0.0f, 1.0f);
    rotAmt = guard(rotAmt, 0.0f, 0.0f, 1.0f);
    nfRes = guard(nfRes, 0.0f, 0.0f, 1.0f);
    rotMode = juce::jlimit(0, 3, rotMode);
    nfType = juce::jlimit(0, 5, nfType);
    nfTrack = juce::jlimit(0, 3, nfTrack);
    nfDrive = juce::jlimit(0, 3, nfDrive);
    nfCut = guard(nfCut, 18000.0f, 13.97f, 32000.0f);
    nfEnvAmt = guard(nfEnvAmt, 0.0f, -1.0f, 1.0f);
    nfEnvA = guard(nfEnvA, 0.001f, 0.0005f, 45.0f);
    nfEnvD = guard(nfEnvD, 10.0f, 0.001f, 45.0f);
    nfEnvR = guard(nfEnvR, 0.55f, 0.003f, 45.0f);
    nEqBass = guard(nEqBass, 0.0f, -15.0f, 15.0f);
    nEqMid = guard(nEqMid, 0.0f, -15.0f, 15.0f);
    nEqTreble = guard(nEqTreble, 0.0f, -15.0f, 15.0f);
    nEqMidHz = guard(nEqMidHz, 850.0f, 200.0f, 8000.0f);
}

// Compares every field exactly, the revision included, so equal tones with different revisions are
// unequal. A NaN in any real makes a set unequal even to itself, which sanitised values avoid. A
// new field has to be added here as well as in sanitise, readValues, writeValues and the engine's
// capture.
bool ToneValues::operator==(const ToneValues& o) const noexcept
{
    return profileRev == o.profileRev && attack == o.attack && release == o.release && eqLow == o.eqLow
        && eqMid == o.eqMid && eqHigh == o.eqHigh && lcut == o.lcut && hcut == o.hcut && aeq == o.aeq
        && rotMode == o.rotMode && rotAmt == o.rotAmt && nfOn == o.nfOn && nfType == o.nfType && nfCut == o.nfCut
        && nfRes == o.nfRes && nfTrack == o.nfTrack && nfDrive == o.nfDrive && nfBright == o.nfBright
        && nfEnvAmt == o.nfEnvAmt && nfEnvA == o.nfEnvA && nfEnvD == o.nfEnvD && nfEnvR == o.nfEnvR
        && nfVel == o.nfVel && nEqOn == o.nEqOn && nEqBass == o.nEqBass && nEqMid == o.nEqMid
        && nEqMidHz == o.nEqMidHz && nEqTreble == o.nEqTreble;
}

//==============================================================================
void ToneProfileList::removeAt(int index)
{
    if (index >= 0 && index < size())
        profiles.erase(profiles.begin() + index);
}

void ToneProfileList::push(ToneProfile profile)
{
    // One match is enough to stop at, because push is the only way in and so a key is never in the
    // list twice.
    for (int i = size() - 1; i >= 0; --i)
        if (profiles[(size_t) i].timbre == profile.timbre && profiles[(size_t) i].lib == profile.lib)
        {
            removeAt(i);
            break;
        }
    // Runs after the removal above, so storing a known key in a full list drops nothing else: 96
    // becomes 95, then 96 again. A new key in a full list pushes out the oldest, at index 0.
    while (size() >= maxProfiles)
        removeAt(0);
    profiles.push_back(std::move(profile));
}

//==============================================================================
juce::String ToneProfileStore::cutKey(const juce::String& text, int maxLength)
{
    // Trims before cutting, so leading spaces do not use up the length. The limit counts
    // characters, not bytes.
    return text.trim().substring(0, maxLength);
}

// Ignores an invalid channel or a blank timbre without telling the caller. An empty library is
// accepted and gives a library-less profile.
void ToneProfileStore::store(int channel, const juce::String& timbre, const juce::String& lib, ToneValues values)
{
    if (!isValidChannel(channel))
        return;
    ToneProfile p;
    p.timbre = cutKey(timbre, ToneProfile::maxTimbreLength);
    p.lib = cutKey(lib, ToneProfile::maxLibLength);
    if (p.timbre.isEmpty())
        return;
    values.sanitise();
    p.values = values;
    // Taken only for the insertion, after the key and values are ready. The local name hides the
    // guard function in this scope, so that function cannot be called below this line.
    std::lock_guard<std::mutex> guard(lock);
    lists[(size_t) channel].push(std::move(p));
}

// Tries the exact key first, then a looser match that depends on whether a library was given. It
// is not const because a match may rewrite the list. When it returns false, out is untouched.
bool ToneProfileStore::findStoredToneProfile(int channel, const juce::String& timbre, const juce::String& lib, ToneValues& out)
{
    if (!isValidChannel(channel))
        return false;
    const auto t = cutKey(timbre, ToneProfile::maxTimbreLength);
    const auto l = cutKey(lib, ToneProfile::maxLibLength);
    if (t.isEmpty())
        return false;
    std::lock_guard<std::mutex> guard(lock);
    auto& list = lists[(size_t) channel];
    for (int i = list.size() - 1; i >= 0; --i)
        if (list[i].timbre == t && list[i].lib == l)
        {
            out = list[i].values;
            return true;
        }
    if (l.isNotEmpty())
    {
        // Only a profile without a library may stand in here; one from another library never does.
        // With ("Piano", "A") stored, a lookup of ("Piano", "B") finds nothing.
        for (int i = list.size() - 1; i >= 0; --i)
            if (list[i].timbre == t && list[i].lib.isEmpty())
            {
                // A profile saved before the sound knew its library moves to the full key.
                ToneProfile moved = list[i];
                // Works from the copy, because removeAt shifts the elements and a reference into
                // the list would then show another profile or none. The push makes the moved
                // profile the newest, and the loop must end here since its index no longer fits
                // the list.
                out = moved.values;
                list.removeAt(i);
                moved.lib = l;
                list.push(std::move(moved));
                return true;
            }
        return false;
    }
    // Without a library the newest profile of that name wins, whatever its library: with ("Piano",
    // "A") stored, a lookup of ("Piano", "") returns its values. The profile keeps its key and its
    // age.
    for (int i = list.size() - 1; i >= 0; --i)
        if (list[i].timbre == t)
        {
            out = list[i].values;
            return true;
        }
    return false;
}

void ToneProfileStore::clearAll()
{
    std::lock_guard<std::mutex> guard(lock);
    for (auto& l : lists)
        l.clear();
}

int ToneProfileStore::count(int channel) const
{
    if (!isValidChannel(channel))
        return 0;
    std::lock_guard<std::mutex> guard(lock);
    return lists[(size_t) channel].size();
}

// Returns copies, oldest first, so the caller can go through them without the lock while the store
// changes.
std::vector<ToneProfile> ToneProfileStore::snapshot(int channel) const
{
    std::vector<ToneProfile> out;
    if (!isValidChannel(channel))
        return out;
    std::lock_guard<std::mutex> guard(lock);
    for (int i = 0; i < lists[(size_t) channel].size(); ++i)
        out.push_back(lists[(size_t) channel][i]);
    return out;
}

// Gives a complete, sanitised set from any element: a missing or unreadable attribute takes its
// default, and an nfCut of 50000 is limited to 32000. The defaults must agree with those in
// ToneValues.
ToneValues ToneProfileStore::readValues(const juce::XmlElement& e)
{
    ToneValues v;
    auto real = [&e](const char* name, float fallback) {
        const float x = (float) readReal(e, name, fallback);
        // Checked after the narrowing to float, so the test applies to the value that is actually
        // kept.
        return std::isfinite(x) ? x : fallback;
    };
    v.profileRev = readInt(e, "profileRev", 0);
    v.attack = real("attack", 0.003f);
    v.release = real("release", 0.55f);
    v.eqLow = real("eqLow", 0.0f);
    v.eqMid = real("eqMid", 0.0f);
    v.eqHigh = real("eqHigh", 0.0f);
    v.lcut = real("lcut", 0.0f);
    v.hcut = real("hcut", 0.0f);
    v.aeq = readBool(e, "aeq", false);
    v.rotMode = readInt(e, "rotMode", 1);
    v.rotAmt = real("rotAmt", 0.0f);
    v.nfOn = readBool(e, "nfOn", false);
    v.nfType = readInt(e, "nfType", 1);
    v.nfCut = real("nfCut", 18000.0f);
    v.nfRes = real("nfRes", 0.0f);
    v.nfTrack = readInt(e, "nfTrack", 0);
    v.nfDrive = readInt(e, "nfDrive", 0);
    v.nfBright = readBool(e, "nfBright", false);
    v.nfEnvAmt = real("nfEnvAmt", 0.0f);
    v.nfEnvA = real("nfEnvA", 0.001f);
    v.nfEnvD = real("nfEnvD", 10.0f);
    v.nfEnvR = real("nfEnvR", 0.55f);
    v.nfVel = readBool(e, "nfVel", false);
    v.nEqOn = readBool(e, "nEqOn", false);
    v.nEqBass = real("nEqBass", 0.0f);
    v.nEqMid = real("nEqMid", 0.0f);
    v.nEqMidHz = real("nEqMidHz", 850.0f);
    v.nEqTreble = real("nEqTreble", 0.0f);
    v.sanitise();
    return v;
}

// The attribute names must match those in readValues letter for letter. Renaming one makes states
// that are already saved load the default for that field.
void ToneProfileStore::writeValues(juce::XmlElement& e, const ToneValues& v)
{
    e.setAttribute("profileRev", v.profileRev);
    writeReal(e, "attack", v.attack);
    writeReal(e, "release", v.release);
    writeReal(e, "eqLow", v.eqLow);
    writeReal(e, "eqMid", v.eqMid);
    writeReal(e, "eqHigh", v.eqHigh);
    writeReal(e, "lcut", v.lcut);
    writeReal(e, "hcut", v.hcut);
    writeBool(e, "aeq", v.aeq);
    e.setAttribute("rotMode", v.rotMode);
    writeReal(e, "rotAmt", v.rotAmt);
    writeBool(e, "nfOn", v.nfOn);
    e.setAttribute("nfType", v.nfType);
    writeReal(e, "nfCut", v.nfCut);
    writeReal(e, "nfRes", v.nfRes);
    e.setAttribute("nfTrack", v.nfTrack);
    e.setAttribute("nfDrive", v.nfDrive);
    writeBool(e, "nfBright", v.nfBright);
    writeReal(e, "nfEnvAmt", v.nfEnvAmt);
    writeReal(e, "nfEnvA", v.nfEnvA);
    writeReal(e, "nfEnvD", v.nfEnvD);
    writeReal(e, "nfEnvR", v.nfEnvR);
    writeBool(e, "nfVel", v.nfVel);
    writeBool(e, "nEqOn", v.nEqOn);
    writeReal(e, "nEqBass", v.nEqBass);
    writeReal(e, "nEqMid", v.nEqMid);
    writeReal(e, "nEqMidHz", v.nEqMidHz);
    writeReal(e, "nEqTreble", v.nEqTreble);
}

// The lists are emptied before anything is read, so a root without usable TONE children leaves the
// store empty rather than unchanged.
void ToneProfileStore::readFrom(const juce::XmlElement& root)
{
    std::lock_guard<std::mutex> guard(lock);
    for (auto& l : lists)
        l.clear();
    int looked = 0, accepted = 0;
    for (auto* child : root.getChildIterator())
    {
        // Bounds the work on a huge state. Children of every tag count as looked at, so the loop
        // stops at the 5441st child, or once 1344 profiles have been accepted.
        if (++looked > maxChildrenLooked || accepted >= maxAccepted)
            break;
        if (!child->hasTagName("TONE"))
            continue;
        // The default of -1 keeps an element without a layer from being taken for channel 0.
        const int layer = readInt(*child, "layer", -1);
        if (!isValidChannel(layer))
            continue;
        ToneProfile p;
        p.timbre = cutKey(child->getStringAttribute("timbre"), ToneProfile::maxTimbreLength);
        if (p.timbre.isEmpty())
            continue;
        p.lib = cutKey(child->getStringAttribute("lib"), ToneProfile::maxLibLength);
        p.values = readValues(*child);
        // Pushing in document order rebuilds the ages that writeTo saved, oldest first. If a key
        // occurs twice for a channel, the later element wins, though both count as accepted.
        lists[(size_t) layer].push(std::move(p));
        ++accepted;
    }
}

// Only appends: TONE children already in root stay there, so the caller should pass a root without
// them. The lock is held throughout, so the saved lists all belong to the same moment.
void ToneProfileStore::writeTo(juce::XmlElement& root) const
{
    std::lock_guard<std::mutex> guard(lock);
    for (int c = 0; c < numChannels; ++c)
        for (int i = 0; i < lists[(size_t) c].size(); ++i)
        {
            const auto& p = lists[(size_t) c][i];
            auto* e = root.createNewChildElement("TONE");
            e->setAttribute("layer", c);
            e->setAttribute("timbre", p.timbre);
            e->setAttribute("lib", p.lib);
            writeValues(*e, p.values);
        }
}
