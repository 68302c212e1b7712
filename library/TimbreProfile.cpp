/*
 * Reads the optional sound profile of a timbre folder and prepares sample data for looping. The
 * JSON becomes a TimbreProfileFile through small typed readers that write their target only when
 * the value has the right type and range, so a missing or bad value leaves what the field held
 * before. parseTimbreProfile takes the "tone" object first, lets "nord_program" fill some of the
 * gaps it left, then collects the zone corrections. The two audio functions are independent of the
 * profile: one loads a stretch of a file into a float buffer, the other smooths the jump from loop
 * end to loop start.
 */
#include "library/TimbreProfile.h"
#include "platform/OutsideBytesAudio.h"

#include "platform/BoundedJson.h"
#include "platform/OutsideText.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <tuple>

namespace tavrel::library
{
namespace
{
bool isNumber(const juce::var& v) { return v.isInt() || v.isInt64() || v.isDouble(); }
bool isInteger(const juce::var& v) { return v.isInt() || v.isInt64(); }

const juce::var* property(const juce::var& object, const juce::Identifier& key)
{
    if (auto* o = object.getDynamicObject())
        if (o->hasProperty(key))
            return o->getProperties().getVarPointer(key);
    return nullptr;
}

// A JSON value converted to an integer the way the framework converts it (fractions
// truncated, numeric text parsed).
bool readAnyInt(const juce::var& object, const juce::Identifier& key, int& out)
{
    auto* v = property(object, key);
    if (v == nullptr || v->isVoid() || v->isUndefined() || v->isObject() || v->isArray())
        return false;
    // Converting NaN or infinity to int is undefined in C++, so they are refused first. 60.9
    // becomes 60 and the text "60" becomes 60.
    if (v->isDouble() && !std::isfinite((double) *v))
        return false;
    out = (int) *v;
    return true;
}
} // namespace

bool readFiniteNumber(const juce::var& object, const juce::Identifier& key, double& out)
{
    auto* v = property(object, key);
    if (v == nullptr || !isNumber(*v))
        return false;
    const double d = *v;
    if (!std::isfinite(d))
        return false;
    out = d;
    return true;
}

bool readRangedFloat(const juce::var& object, const juce::Identifier& key, double minimum, double maximum, float& field)
{
    double d = 0;
    // Both limits are inclusive and a value outside them is dropped, not clamped: volumeLinear 1.6
    // against 0..1.5 leaves the field as it was.
    if (!readFiniteNumber(object, key, d) || d < minimum || d > maximum)
        return false;
    field = (float) d;
    return true;
}

bool readBoolFlag(const juce::var& object, const juce::Identifier& key, int& field)
{
    auto* v = property(object, key);
    if (v == nullptr || !v->isBool())
        return false;
    field = (bool) *v ? 1 : 0;
    return true;
}

TimbreProfileFile parseTimbreProfile(const juce::var& json)
{
    TimbreProfileFile out;
    if (json.getDynamicObject() == nullptr || json.isArray())
        return out;
    out.present = true;
    auto& p = out.profile;

    if (auto* g = property(json, "globalGain"); g != nullptr && g->getDynamicObject() != nullptr)
    {
        int applied = 0;
        // A gain marked as already applied to the PCM is skipped, as taking it would apply it
        // twice. A missing or non-boolean flag counts as not applied. The detune below follows the
        // same rule.
        if (!(readBoolFlag(*g, "appliedToPcm", applied) && applied == 1))
            readRangedFloat(*g, "linear", 0.0, 16.0, p.gain);
    }
    if (auto* g = property(json, "globalDetune"); g != nullptr && g->getDynamicObject() != nullptr)
    {
        int applied = 0;
        if (!(readBoolFlag(*g, "appliedToPcm", applied) && applied == 1))
            readRangedFloat(*g, "cents", -1200.0, 1200.0, p.detuneCents);
    }
    if (auto* t = property(json, "tone"); t != nullptr && t->getDynamicObject() != nullptr)
    {
        const auto& tone = *t;
        if (auto* r = property(tone, "profileRevision"); r != nullptr && isInteger(*r))
            if (const auto rev = (juce::int64) *r; rev >= 1 && rev <= 1000000)
                p.profileRevision = (int) rev;
        readRangedFloat(tone, "volumeLinear", 0.0, 1.5, p.volume);
        readRangedFloat(tone, "attackSeconds", 0.001, 2.0, p.attackSeconds);
        readRangedFloat(tone, "releaseSeconds", 0.05, 12.0, p.releaseSeconds);
        readRangedFloat(tone, "lowCut", 0.0, 1.0, p.lowCut);
        readRangedFloat(tone, "highCut", 0.0, 1.0, p.highCut);
        readRangedFloat(tone, "eqLowDb", -12.0, 12.0, p.eqLowDb);
        readRangedFloat(tone, "eqMidDb", -12.0, 12.0, p.eqMidDb);
        readRangedFloat(tone, "eqHighDb", -12.0, 12.0, p.eqHighDb);
        readRangedFloat(tone, "compressor", 0.0, 1.0, p.compressor);
        readRangedFloat(tone, "delay", 0.0, 1.0, p.delay);
        readRangedFloat(tone, "reverbSend", 0.0, 1.0, p.reverbSend);
        readRangedFloat(tone, "rotaryAmount", 0.0, 1.0, p.rotaryAmount);
        if (auto* o = property(tone, "octave"); o != nullptr && isInteger(*o))
            if (const auto oct = (juce::int64) *o; oct >= -4 && oct <= 4)
                p.octave = (int) oct;
        readBoolFlag(tone, "autoEq", p.autoEq);
        if (auto* m = property(tone, "rotaryMode"); m != nullptr)
        {
            if (isInteger(*m))
            {
                if (const auto mode = (juce::int64) *m; mode >= 0 && mode <= 2)
                    p.rotaryMode = (int) mode;
            }
            else if (m->isString())
            {
                const auto text = m->toString().trim();
                if (text.equalsIgnoreCase("slow")) p.rotaryMode = 0;
                else if (text.equalsIgnoreCase("stop")) p.rotaryMode = 1;
                else if (text.equalsIgnoreCase("fast")) p.rotaryMode = 2;
            }
        }
    }
    if (auto* np = property(json, "nord_program"); np != nullptr && np->getDynamicObject() != nullptr)
    {
        const auto& n = *np;
        bool took = false;
        if (auto* ft = property(n, "filterType"); ft != nullptr && ft->isString())
        {
            const auto text = ft->toString().trim().toUpperCase();
            int type = -1;
            if (text == "LP12") type = 0;
            else if (text == "LP24") type = 1;
            else if (text == "LP M" || text == "LPM") type = 2;
            else if (text == "LP+HP" || text == "LPHP") type = 3;
            else if (text == "BP") type = 4;
            else if (text == "HP") type = 5;
            if (type >= 0)
            {
                p.filterType = type;
                // A recognised type switches the filter on. filterEnabled is read after it so that
                // an explicit false wins: "LP24" with false ends as type 1, disabled.
                p.filterEnabled = 1;
                took = true;
            }
        }
        // The reader stands left of || in these lines because a true took on the left would skip
        // the call and lose the value.
        took = readBoolFlag(n, "filterEnabled", p.filterEnabled) || took;
        took = readRangedFloat(n, "filterCutoffHz", 13.97, 32000.0, p.filterCutoffHz) || took;
        if (readRangedFloat(n, "filterResonance", 0.0, 10.0, p.filterResonance))
        {
            // Two scales are accepted: a value up to 1 is taken as it is, a larger one as part of
            // 10. 7.5 becomes 0.75, and 1.0 stays 1.0.
            if (p.filterResonance > 1.0f)
                p.filterResonance /= 10.0f;
            took = true;
        }
        if (auto* kt = property(n, "filterKeyTrack"); kt != nullptr)
        {
            int track = -1;
            // Steps 0..3 stand for off, 1/3, 2/3 and 1:1. True means 3, integers are clamped (7
            // gives 3), and a fractional number or unknown text leaves track at -1, which changes
            // nothing.
            if (kt->isBool())
                track = (bool) *kt ? 3 : 0;
            else if (isInteger(*kt))
                track = (int) juce::jlimit<juce::int64>(0, 3, (juce::int64) *kt);
            else if (kt->isString())
            {
                const auto text = kt->toString().trim();
                if (text.equalsIgnoreCase("off")) track = 0;
                else if (text == "1/3") track = 1;
                else if (text == "2/3") track = 2;
                else if (text == "1:1" || text == "1/1") track = 3;
            }
            if (track >= 0)
            {
                p.filterKeyTrack = track;
                took = true;
            }
        }
        double d = 0;
        if (readFiniteNumber(n, "filterDrive", d) && d >= 0.0 && d <= 3.0)
        {
            p.filterDrive = (int) std::round(d);
            took = true;
        }
        if (!readBoolFlag(n, "bright", p.filterBright))
            took = readBoolFlag(n, "filterBright", p.filterBright) || took;
        else
            took = true;
        took = readBoolFlag(n, "filterVelocity", p.filterVelocity) || took;
        {
            double amount = 0;
            bool have = readFiniteNumber(n, "filterEnvAmount", amount);
            // The second name is tried only if the first is missing or not a number. A number out
            // of range under the first name is dropped without falling back.
            if (auto* v = property(n, "filterEnvAmount"); !have && (v == nullptr || !isNumber(*v)))
                have = readFiniteNumber(n, "filterEnvelopeAmount", amount);
            if (have && amount >= -10.0 && amount <= 10.0)
            {
                // Beyond 1 either way the amount is read on the -10..10 scale: -5 gives -0.5,
                // while 0.4 stays 0.4.
                p.filterEnvAmount = (float) (std::abs(amount) > 1.0 ? amount / 10.0 : amount);
                took = true;
            }
        }
        if (readFiniteNumber(n, "filterAttackMs", d) && d >= 0.0 && d <= 45000.0)
        {
            // Milliseconds to seconds with a floor: 250 gives 0.25, and 0 gives 0.0005 rather than
            // an attack of no length.
            p.filterAttackSeconds = (float) std::max(d / 1000.0, 0.0005);
            took = true;
        }
        took = readRangedFloat(n, "filterDecaySeconds", 0.001, 45.0, p.filterDecaySeconds) || took;
        took = readRangedFloat(n, "filterReleaseSeconds", 0.003, 45.0, p.filterReleaseSeconds) || took;
        // One accepted value is enough to switch the amplifier EQ on; the explicit ampEqEnabled is
        // read after the loop and overrides that.
        for (auto [key, field, lo, hi] : { std::tuple<const char*, float*, double, double> { "eqBassDb", &p.ampEqBassDb, -15.0, 15.0 },
                                           { "eqMidDb", &p.ampEqMidDb, -15.0, 15.0 },
                                           { "eqMidHz", &p.ampEqMidHz, 200.0, 8000.0 },
                                           { "eqTrebleDb", &p.ampEqTrebleDb, -15.0, 15.0 } })
            if (readRangedFloat(n, key, lo, hi, *field))
            {
                p.ampEqEnabled = 1;
                took = true;
            }
        took = readBoolFlag(n, "ampEqEnabled", p.ampEqEnabled) || took;
        // NaN marks a field that "tone" did not set, so its values win over the ones taken from
        // here to reverbAmount. These four do not count towards took and so do not raise the
        // revision.
        if (std::isnan(p.attackSeconds) && readFiniteNumber(n, "ampAttackMs", d) && d >= 0.0 && d <= 2000.0)
            p.attackSeconds = (float) std::max(d / 1000.0, 0.001);
        if (std::isnan(p.releaseSeconds))
            readRangedFloat(n, "ampReleaseSeconds", 0.05, 12.0, p.releaseSeconds);
        if (std::isnan(p.compressor) && readFiniteNumber(n, "compressorAmount", d) && d >= 0.0 && d <= 10.0)
            p.compressor = (float) (d / 10.0);
        if (std::isnan(p.reverbSend) && readFiniteNumber(n, "reverbAmount", d) && d >= 0.0 && d <= 10.0)
            p.reverbSend = (float) (d / 10.0);
        if (took)
            p.profileRevision = std::max(p.profileRevision, 3);
    }
    if (auto* zs = property(json, "zones"); zs != nullptr && zs->isArray())
    {
        for (auto& element : *zs->getArray())
        {
            if (element.getDynamicObject() == nullptr)
                continue;
            auto* f = property(element, "file");
            const auto file = f != nullptr && f->isString() ? f->toString().trim() : juce::String();
            int lo = 0, hi = 0;
            if (file.isEmpty() || !readAnyInt(element, "keyLo", lo) || !readAnyInt(element, "keyHi", hi))
                continue;
            if (lo < 0 || hi > 127 || hi < lo)
                continue;
            ZoneCorrection c;
            c.file = file;
            c.keyLow = lo;
            c.keyHigh = hi;
            int root = 0;
            if (readAnyInt(element, "root", root) && root >= 0 && root <= 127)
                c.root = root;
            int vlo = 0, vhi = 0;
            // The velocity limits are taken as a pair; if one is missing or they are out of order,
            // the zone keeps its default range but is still added.
            if (readAnyInt(element, "velLo", vlo) && readAnyInt(element, "velHi", vhi) && vlo >= 0 && vhi <= 127 && vhi >= vlo)
            {
                c.velocityLow = vlo;
                c.velocityHigh = vhi;
            }
            if (auto* loop = property(element, "sourceLoop"); loop != nullptr && loop->getDynamicObject() != nullptr)
            {
                auto* playback = property(*loop, "playback");
                auto* sourceLoops = property(*loop, "sourceLoops");
                auto* start = property(*loop, "startFrame");
                auto* end = property(*loop, "endFrame");
                if (playback != nullptr && playback->isBool() && (bool) *playback && sourceLoops != nullptr
                    && sourceLoops->isBool() && (bool) *sourceLoops && start != nullptr && isInteger(*start)
                    && end != nullptr && isInteger(*end))
                {
                    c.hasLoop = true;
                    c.loopStart = (juce::int64) *start;
                    c.loopEnd = (juce::int64) *end;
                }
            }
            out.zones.push_back(c);
        }
    }
    return out;
}

TimbreProfileFile readTimbreProfileFile(const juce::File& folder)
{
    const auto file = folder.getChildFile("tavreldaw-timbre.json");
    const auto text = tavrel::text::readTextFile(file, 1048576);
    // No text gives a default result with present false, the same answer as for JSON that is not
    // an object.
    if (!text || text->isEmpty())
        return {};
    return parseTimbreProfile(tavrel::json::parse(*text));
}

bool readFileIntoBuffer(const juce::File& file, std::int64_t offset, int frames, juce::AudioBuffer<float>& buffer)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    auto reader = tavrel::outside::createAudioReader(formats, file);
    if (reader == nullptr || frames < 1)
        return false;
    const int channels = juce::jlimit(1, 2, (int) reader->numChannels);
    // The buffer is resized and cleared before the read, so its earlier content is gone even when
    // the read fails.
    buffer.setSize(channels, frames, false, true, false);
    buffer.clear();
    if (!reader->read(&buffer, 0, frames, offset, true, channels > 1))
        return false;
    for (int ch = 0; ch < channels; ++ch)
    {
        auto* data = buffer.getWritePointer(ch);
        // Float files can carry NaN or infinity, which would spread through later sums such as the
        // crossfade.
        for (int i = 0; i < frames; ++i)
            if (!std::isfinite(data[i]))
                data[i] = 0.0f;
    }
    return true;
}

int crossfadeLoop(juce::AudioBuffer<float>& buffer, double sampleRate, int s, int t, std::int64_t sourceSpan)
{
    // Fade length in frames: the smallest of 2 ms, an eighth of the span and s. At 48000 Hz the
    // first is 96, cut to 50 by a span of 400. The limit s keeps the lowest source index, s - h,
    // from going below 0. With fewer than 8 frames no fade is made, though h is still returned.
    const int h = (int) std::min<std::int64_t>({ (std::int64_t) std::llround(sampleRate * 0.002), sourceSpan / 8, (std::int64_t) s });
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
    {
        auto* x = buffer.getWritePointer(ch);
        if (h > 7)
            for (int j = 0; j < h; ++j)
            {
                const int k = t - h + j;
                const double u = (double) (j + 1) / h;
                const float w = (float) (u * u * (3.0 - 2.0 * u));
                // Blends the h frames before t towards the h frames before s. The weight is an
                // S-curve: u = 0.5 gives 0.25 x 2 = 0.5, and the last frame has weight 1, so x[t -
                // 1] equals x[s - 1] and runs on into x[s] without a step.
                x[k] = w * x[k - (t - s)] + (1.0f - w) * x[k];
            }
        // Two frames from the loop start are repeated at its end, so a read that goes just past t
        // finds the loop continued; the buffer must hold at least t + 2 frames.
        x[t] = x[s];
        x[t + 1] = x[s + 1];
    }
    return h;
}
} // namespace tavrel::library
