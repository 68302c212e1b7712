/*
 * Plays a looped pad for the chosen key, fading from one key or sound to the next. Setters publish
 * the key through atomics; the loader thread in run() renders or reads the sample for that key's
 * letter and caches it; processBlock picks it up and starts a voice. The generation number ties
 * source, cached sample and voice together, so work done for a replaced source is dropped. The
 * audio thread does not wait for cacheLock, and a sample's users count keeps it alive while a
 * voice still reads it.
 */
#include "pads/PadProcessor.h"
#include "platform/OutsidePath.h"

#include "pads/PadInterpolation.h"
#include "pads/PadLibrary.h"
#include "pads/PadSynthChord.h"
#include "pads/PadWavReader.h"
#include "platform/BoundedXml.h"

#include <algorithm>
#include <cmath>

namespace
{
// Time for a full fade. At 48000 Hz the level moves by 1/76800 per sample.
constexpr double kFadeSeconds = 1.6;
constexpr float kSilentLevel = 1.0e-4f;
// Length of a rendered stage-keyboard pad loop.
constexpr double kRenderSeconds = 8.0;

// Packs both values into one integer so a single atomic holds them: generation 3 and 'C' (67) give
// 3 * 256 + 67 = 835. With generations from 0 up the result is never -1, the value that means no
// failure.
std::int64_t failureKeyOf(int generation, char letter)
{
    return (std::int64_t) generation * 256 + (unsigned char) letter;
}

// One one-pole stage of the cutoff filter; non-finite values restart it at 0.
bool isSilent(const float* x, int n) noexcept
{
    const auto range = juce::FloatVectorOperations::findMinAndMax(x, n);
    return range.getStart() == 0.0f && range.getEnd() == 0.0f;
}

// Returns the low-pass output and moves state past it by the same step. With k = 0.5, state 0 and
// two inputs of 1, the output is 0.5, state becomes 1, and the next output is 1.
inline float onePole(float x, float& state, float k) noexcept
{
    const float v = (x - state) * k;
    float y = v + state;
    state = y + v;
    if (!std::isfinite(state))
        state = 0.0f;
    if (!std::isfinite(y))
        y = 0.0f;
    return y;
}
} // namespace

PadProcessor::PadProcessor()
    : juce::AudioProcessor(BusesProperties().withOutput("Pad", juce::AudioChannelSet::stereo(), true)), juce::Thread(
                                                                                                            "PadLoader")
{
    addParameter(padCutoff = new juce::AudioParameterFloat(juce::ParameterID { "padCutoff", 1 }, "Pad Cutoff",
                                                           juce::NormalisableRange<float>(0.0f, 1.0f), 1.0f));
    addParameter(padVolume = new juce::AudioParameterFloat(juce::ParameterID { "padVolume", 1 }, "Pad Volume",
                                                           juce::NormalisableRange<float>(0.0f, 1.5f), 0.9f));
    getPadSincTables(); // built here so the audio thread never builds them
    formatManager.registerBasicFormats();
    startThread();
}

// Order matters: the exit flag is set before the wake so that run() sees it, the thread ends
// before the cache goes, and the voices give back their samples before those are destroyed.
PadProcessor::~PadProcessor()
{
    signalThreadShouldExit();
    loaderWake.signal();
    stopThread(10000);
    for (auto& v : voices)
        releaseVoice(v);
    const juce::ScopedLock lock(cacheLock);
    retired.clear();
    cache.clear();
}

const juce::String& PadProcessor::getInternalPluginId()
{
    static const juce::String id("internal:v1:pad-continuous");
    return id;
}

bool PadProcessor::isBusesLayoutSupported(const BusesLayout& layouts) const
{
    return layouts.getMainOutputChannelSet() == juce::AudioChannelSet::stereo();
}

// ---- Published state (message thread) ----------------------------------------

void PadProcessor::setKey(int key)
{
    // Setting a key, even the same one, allows another try at a letter that failed.
    failedKey.store(-1);
    // -1 means no key. Example: 14 is stored as 11; a following -1 stops the pad but leaves
    // lastTone at 11.
    if (key < -1)
        currentTone.store(-1);
    else
    {
        currentTone.store(std::min(key, 11));
        if (key >= 0)
            lastTone.store(std::min(key, 11));
    }
    loaderWake.signal();
}

void PadProcessor::setGain(float newGain)
{
    newGain = juce::jlimit(0.0f, 1.5f, newGain);
    gain.store(newGain);
    if (padVolume != nullptr)
        padVolume->setValueNotifyingHost(padVolume->convertTo0to1(newGain));
}

float PadProcessor::getGain() const
{
    return volumeValue();
}

void PadProcessor::setCutoff(float cutoff)
{
    if (padCutoff != nullptr)
        padCutoff->setValueNotifyingHost(padCutoff->convertTo0to1(juce::jlimit(0.0f, 1.0f, cutoff)));
}

float PadProcessor::getCutoff() const
{
    return cutoffValue();
}

float PadProcessor::volumeValue() const
{
    return padVolume != nullptr ? padVolume->get() : gain.load();
}
float PadProcessor::cutoffValue() const
{
    return padCutoff != nullptr ? padCutoff->get() : 1.0f;
}

PadKeyTrigger PadProcessor::getKeyTrigger(int key) const
{
    return key >= 0 && key < 12 ? keyTriggers[(size_t) key] : PadKeyTrigger {};
}

void PadProcessor::setKeyTrigger(int key, const PadKeyTrigger& trigger)
{
    if (key >= 0 && key < 12)
        keyTriggers[(size_t) key] = trigger;
}

juce::String PadProcessor::getNordPadPath() const
{
    const juce::ScopedLock lock(padLock);
    return nordPadPath;
}

juce::String PadProcessor::getNordPadSubpath() const
{
    const juce::ScopedLock lock(padLock);
    return nordPadSubpath;
}

juce::File PadProcessor::findPadsLibraryFolder()
{
    return padlibrary::findPadsLibraryFolder();
}

// ---- Saved state ("PAD") -------------------------------------------------------

void PadProcessor::getStateInformation(juce::MemoryBlock& destData)
{
    juce::XmlElement xml("PAD");
    xml.setAttribute("gain", (double) volumeValue());
    xml.setAttribute("cutoff", (double) cutoffValue());
    juce::String path, subpath;
    {
        const juce::ScopedLock lock(padLock);
        path = nordPadPath;
        subpath = nordPadSubpath;
    }
    if (path.isNotEmpty())
    {
        const auto nord = padlibrary::nordFolder();
        // A file inside the stage-keyboard folder is saved relative to it, so the saved path does
        // not depend on where that folder sits. The full-path test comes first because juce::File
        // expects an absolute path.
        if (tavrel::paths::isFullPath(path) && juce::File(path).existsAsFile() && juce::File(path).isAChildOf(nord))
            path = juce::File(path).getRelativePathFrom(nord);
        xml.setAttribute("nordPadPath", path);
        if (subpath.isNotEmpty())
            xml.setAttribute("nordPadSubpath", subpath);
    }
    for (int i = 0; i < 12; ++i)
    {
        const auto& t = keyTriggers[(size_t) i];
        if (t.isDefault())
            continue;
        auto* tom = xml.createNewChildElement("TOM");
        tom->setAttribute("tom", i);
        tom->setAttribute("oitava", t.octave);
        tom->setAttribute("entrada", "note");
        tom->setAttribute("modoVel", t.velocityMode);
        tom->setAttribute("velFixa", t.fixedVelocity);
        tom->setAttribute("disparo", t.triggerMode);
        if (t.note >= 0)
            tom->setAttribute("nota", t.note);
        if (t.computerKey != 0)
            tom->setAttribute("teclaPc", juce::KeyPress(t.computerKey).getTextDescription());
    }
    copyXmlToBinary(xml, destData);
}

void PadProcessor::setStateInformation(const void* data, int sizeInBytes)
{
    const auto xml = tavrel::xml::parseBinaryEnvelope(data, sizeInBytes);
    if (xml == nullptr || !xml->hasTagName("PAD"))
        return;
    if (xml->hasAttribute("gain"))
        setGain((float) xml->getDoubleAttribute("gain", getGain()));
    if (xml->hasAttribute("cutoff"))
        setCutoff((float) xml->getDoubleAttribute("cutoff", getCutoff()));

    // A saved pad file is taken only from the stage-keyboard and library
    // folders (saved state may come from another machine or another person).
    const auto savedPath = xml->getStringAttribute("nordPadPath");
    const auto file = savedPath.isNotEmpty() ? padlibrary::resolveRestoredPadPath(savedPath) : juce::File();
    if (file != juce::File() && file.existsAsFile())
    {
        // A failed load leaves the earlier pad in place, so it is unloaded here; otherwise a pad
        // that is not part of this state would go on playing.
        if (!loadPad(file, nullptr, xml->getStringAttribute("nordPadSubpath")) && isLoaded())
            unloadPad();
    }
    else if (isLoaded())
        unloadPad();

    // Unknown values fall back to 0 rather than the nearest choice: 7 becomes 0, not 2.
    auto clampChoice = [](int v) { return v == 1 || v == 2 ? v : 0; };
    for (auto* tom : xml->getChildWithTagNameIterator("TOM"))
    {
        const int key = tom->getIntAttribute("tom", -1);
        const auto input = tom->getStringAttribute("entrada", "note");
        if (key < 0 || key > 11 || !(input.isEmpty() || input == "note"))
            continue;
        PadKeyTrigger t;
        t.octave = juce::jlimit(-2, 8, tom->getIntAttribute("oitava", 3));
        t.note = tom->hasAttribute("nota") ? juce::jlimit(0, 127, tom->getIntAttribute("nota", 0)) : -1;
        t.fixedVelocity = juce::jlimit(1, 127, tom->getIntAttribute("velFixa", 100));
        t.velocityMode = clampChoice(tom->getIntAttribute("modoVel", 0));
        t.triggerMode = clampChoice(tom->getIntAttribute("disparo", 0));
        t.computerKey = tom->hasAttribute("teclaPc")
                            ? juce::KeyPress::createFromDescription(tom->getStringAttribute("teclaPc")).getKeyCode()
                            : 0;
        t.panelWord = 0;
        keyTriggers[(size_t) key] = t;
    }
    // One computer key plays one pad key: the lower key keeps it.
    for (int i = 0; i < 11; ++i)
        if (const int code = keyTriggers[(size_t) i].computerKey; code != 0)
            for (int j = i + 1; j < 12; ++j)
                if (keyTriggers[(size_t) j].computerKey == code)
                    keyTriggers[(size_t) j].computerKey = 0;
}

// ---- Audio thread -------------------------------------------------------------

void PadProcessor::prepareToPlay(double newRate, int)
{
    sampleRate = newRate >= 1000.0 ? newRate : 44100.0;
    deviceRate.store(newRate);
    // A running voice's step was computed for the old rate, so the voice is dropped rather than
    // retuned.
    for (auto& v : voices)
        releaseVoice(v);
    clickLevel[0] = clickLevel[1] = clickStep[0] = clickStep[1] = 0.0f;
    clickCount = 0;
    loaderWake.signal();
    // With no active key, handleKey starts the chosen key afresh once its sample is cached.
    activeKey = -1;
    activeGeneration = generation.load();
    std::fill(std::begin(filterState), std::end(filterState), 0.0f);
    const float c = juce::jlimit(0.0f, 1.0f, cutoffValue());
    // The knob is exponential: 0 gives 120 Hz, 0.5 about 1518 Hz, 1 gives 19200 Hz, capped at 0.45
    // of the rate. Starting at the target avoids a glide on the first block.
    smoothedCutoff = (float) std::min(0.45 * sampleRate, 120.0 * std::pow(160.0, (double) c));
    gainRamp.reset((int) std::floor(0.025 * sampleRate));
    gainRamp.setCurrentAndTargetValue(juce::jlimit(0.0f, 1.5f, volumeValue()));
}

// Lowers the count and leaves freeing the sample to other code. Clearing the voice also drops its
// entry pointer, so a second call does not lower the count twice.
void PadProcessor::releaseVoice(PadVoice& v)
{
    if (v.entry != nullptr)
        v.entry->users.fetch_sub(1);
    v = PadVoice {};
}

void PadProcessor::processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    const juce::ScopedNoDenormals noDenormals;
    // 1. Silence, then the gain target and the fade step.
    buffer.clear();
    gainRamp.setTargetValue(juce::jlimit(0.0f, 1.5f, volumeValue()));
    const float fadeStep = (float) (1.0 / std::max(1.0, sampleRate * kFadeSeconds));

    // 2. Transposition: sounding voices retune at once.
    if (const int s = juce::jlimit(-12, 12, transpose.load()); s != appliedTranspose)
    {
        appliedTranspose = s;
        // ratio is rebuilt from baseRatio, so repeated changes do not add up; +12 gives a factor
        // of 2, -12 gives 0.5.
        transposeRatio = std::pow(2.0, s / 12.0);
        for (auto& v : voices)
            if (v.active)
                v.ratio = v.baseRatio * transposeRatio;
    }

    // 3. Key changes start, fade or silence voices.
    handleKey();

    if (buffer.getNumChannels() < 1)
        return;
    // 4. Voices, the click ramp of a stolen voice, the gain ramp, the cutoff.
    renderVoices(buffer, fadeStep);
    // Added before gain and cutoff because startVoice took the stolen voice's output before both;
    // added later, it would jump in loudness.
    renderClickRamp(buffer);
    const int n = buffer.getNumSamples();
    float* left = buffer.getWritePointer(0);
    float* right = buffer.getNumChannels() >= 2 ? buffer.getWritePointer(1) : nullptr;
    for (int i = 0; i < n; ++i)
    {
        const float g = gainRamp.getNextValue();
        left[i] *= g;
        if (right != nullptr)
            right[i] *= g;
    }
    applyCutoffFilter(left, right, n);
}

void PadProcessor::handleKey()
{
    // The key is public: a value outside -1..11 written directly reads as the nearest key.
    const int k = juce::jlimit(-1, 11, currentTone.load());
    const int g = generation.load();
    // A new generation restarts the same key with the new sound; with no key held the generation
    // does not matter.
    if (k == activeKey && (k < 0 || g == activeGeneration))
        return;
    if (k < 0)
    {
        for (auto& v : voices)
            v.target = 0.0f;
        activeKey = -1;
        activeGeneration = g;
        return;
    }
    const char letter = padlibrary::letterForKey(k);
    PadSample* taken = nullptr;
    // The audio thread does not wait here: if the lock is taken, the lookup is repeated in the
    // next block while the old voice sounds on.
    if (cacheLock.tryEnter())
    {
        if (const auto it = cache.find(letter); it != cache.end() && it->second->generation == g
                                                && it->second->buffer != nullptr
                                                && it->second->buffer->getNumSamples() >= 1)
        {
            // Raised while the lock is held. trimCache and installSample test the count under the
            // same lock, so the entry cannot be freed between this lookup and the voice's use.
            it->second->users.fetch_add(1);
            taken = it->second.get();
        }
        cacheLock.exit();
    }
    if (taken != nullptr)
    {
        startVoice(*taken, k, g);
        return;
    }
    // A pad that cannot be loaded falls silent instead of holding the previous key.
    if ((g != activeGeneration && g == failedGeneration.load()) || failedKey.load() == failureKeyOf(g, letter))
    {
        for (auto& v : voices)
            v.target = 0.0f;
        // The wanted key still differs from activeKey, so later blocks keep looking and start it
        // if a later load succeeds.
        activeKey = -1;
        activeGeneration = g;
    }
}

// entry must hold at least one sample and arrive with users already raised; the voice takes over
// that count and releaseVoice gives it back.
void PadProcessor::startVoice(PadSample& entry, int key, int generationStarted)
{
    bool audible = false;
    for (auto& v : voices)
    {
        audible = audible || (v.active && v.level > kSilentLevel);
        // Falls by the same step as the new voice rises, so an old voice from full level and the
        // new one add up to 1 during the fade.
        v.target = 0.0f;
    }
    PadVoice* chosen = nullptr;
    for (auto& v : voices)
        if (!v.active)
        {
            chosen = &v;
            break;
        }
    if (chosen == nullptr)
    {
        chosen = &voices[0];
        for (auto& v : voices)
            if (v.level < chosen->level)
                chosen = &v;
        // The stolen voice's last output ramps to 0 over 5 ms instead of clicking.
        clickLevel[0] += chosen->lastLeft;
        clickLevel[1] += chosen->lastRight;
        // 240 samples at 48000 Hz. What an earlier ramp still had left is part of clickLevel, and
        // both steps are worked out anew so that the sum reaches 0 in this time.
        clickCount = std::max(1, (int) std::lround(sampleRate * 0.005));
        clickStep[0] = -clickLevel[0] / (float) clickCount;
        clickStep[1] = -clickLevel[1] / (float) clickCount;
        releaseVoice(*chosen);
    }
    auto& v = *chosen;
    const int length = entry.buffer->getNumSamples();
    v.entry = &entry;
    v.buffer = entry.buffer.get();
    // Source frames per output sample. Without a key offset, a 44100 Hz sample on a 48000 Hz
    // device advances 0.91875 frames.
    v.baseRatio = std::pow(2.0, padlibrary::semitoneOffsetForKey(key) / 12.0) * entry.sampleRate / sampleRate;
    v.ratio = v.baseRatio * transposeRatio;
    v.level = 0.0f;
    v.target = 1.0f;
    v.lastLeft = v.lastRight = 0.0f;
    v.active = true;
    // loopEnd is exclusive. An end past the data becomes the length: 1200 with 1000 samples gives
    // 1000. A start at or after the end becomes 0, so the loop keeps at least one frame.
    v.loopEnd = entry.loopEnd >= 1 && entry.loopEnd <= length ? entry.loopEnd : length;
    v.loopStart = entry.loopStart >= 0 && entry.loopStart < v.loopEnd ? entry.loopStart : 0;
    // The first sound plays the sample's attack; later key changes enter the loop.
    v.position = audible ? v.loopStart : 0.0;
    activeKey = key;
    activeGeneration = generationStarted;
}

void PadProcessor::renderVoices(juce::AudioBuffer<float>& buffer, float fadeStep)
{
    const int n = buffer.getNumSamples();
    float* out[2] = { buffer.getWritePointer(0), buffer.getNumChannels() >= 2 ? buffer.getWritePointer(1) : nullptr };
    for (auto& v : voices)
    {
        if (!v.active || v.buffer == nullptr || v.buffer->getNumSamples() < 1)
            continue;
        const int length = v.buffer->getNumSamples();
        const float* sampleLeft = v.buffer->getReadPointer(0);
        const float* sampleRight = v.buffer->getReadPointer(v.buffer->getNumChannels() >= 2 ? 1 : 0);
        const int end = v.loopEnd >= 1 && v.loopEnd <= length ? v.loopEnd : length;
        const int start = v.loopStart >= 0 && v.loopStart < end ? v.loopStart : 0;
        for (int i = 0; i < n; ++i)
        {
            if (v.level < v.target)
                v.level = std::min(v.target, v.level + fadeStep);
            else if (v.level > v.target)
                v.level = std::max(v.target, v.level - fadeStep);
            const auto frame = interpolatePadSample(sampleLeft, sampleRight, length, start, end, v.position, v.ratio);
            // Kept with the level applied: startVoice needs this exact output if it takes the
            // voice over.
            v.lastLeft = v.level * frame.left;
            v.lastRight = v.level * frame.right;
            out[0][i] += v.lastLeft;
            if (out[1] != nullptr)
                out[1][i] += v.lastRight;
            v.position += v.ratio;
            // Before the loop start the attack plays through; at the loop end
            // the read wraps back into the loop.
            if (v.position >= end)
            {
                // Subtracting the loop length keeps the fraction: with a loop of 100 to 500,
                // position 500.3 becomes 100.3. The check after it covers a step longer than the
                // loop.
                v.position -= end - start;
                if (v.position < start || v.position >= end)
                    v.position = start;
            }
        }
        if (v.target <= 0.0f && v.level <= kSilentLevel)
            releaseVoice(v);
    }
}

void PadProcessor::renderClickRamp(juce::AudioBuffer<float>& buffer)
{
    // clickCount lives across blocks, so a ramp cut off by the end of a short block goes on in the
    // next.
    if (clickCount <= 0)
        return;
    const int n = buffer.getNumSamples();
    float* left = buffer.getWritePointer(0);
    float* right = buffer.getNumChannels() >= 2 ? buffer.getWritePointer(1) : nullptr;
    for (int i = 0; i < n && clickCount > 0; ++i)
    {
        // The full level is added before the first step, so the output joins on to the stolen
        // voice's last sample.
        left[i] += clickLevel[0];
        if (right != nullptr)
            right[i] += clickLevel[1];
        --clickCount;
        clickLevel[0] += clickStep[0];
        clickLevel[1] += clickStep[1];
    }
    if (clickCount <= 0)
    {
        clickLevel[0] = clickLevel[1] = clickStep[0] = clickStep[1] = 0.0f;
        clickCount = 0;
    }
}

// Two one-pole stages in series per channel, with filterState 0 and 1 for the left and 2 and 3 for
// the right.
void PadProcessor::applyCutoffFilter(float* left, float* right, int numSamples)
{
    const double c = juce::jlimit(0.0f, 1.0f, cutoffValue());
    const double limit = 0.45 * sampleRate;
    const double target = std::min(limit, 120.0 * std::pow(160.0, c));
    // At the limit the filter is skipped and its memory cleared, so no old tail appears when it
    // comes back. At 32000 Hz the limit is 14400, which a full cutoff reaches; at 48000 Hz it is
    // 21600 and the filter runs.
    if (target >= limit && smoothedCutoff >= limit)
    {
        std::fill(std::begin(filterState), std::end(filterState), 0.0f);
        return;
    }
    if (numSamples <= 0)
        return;
    // Glides towards the target with a 30 ms time constant. Stepping once per sample makes the
    // glide independent of the block size.
    const double a = 1.0 - std::exp(-1.0 / (sampleRate * 0.03));
    const double f0 = smoothedCutoff;
    double f1 = f0;
    for (int i = 0; i < numSamples; ++i)
        f1 += (target - f1) * a;
    smoothedCutoff = (float) f1;
    auto coefficient = [&](double f) {
        // Staying below half the rate keeps tan finite and positive. A quarter of the rate gives g
        // = 1 and a coefficient of 0.5.
        const double g = std::tan(juce::MathConstants<double>::pi * juce::jlimit(20.0, limit, f) / sampleRate);
        return g / (1.0 + g);
    };
    // Silence into a filter that holds (next to) none stays silence: the idle
    // pad skips the coefficients and the filter (the cutoff still glides
    // above). The filter's own tail can settle on a value near 1e-37 that it
    // never leaves; far below hearing, it is dropped here so the pad can rest.
    if (std::all_of(std::begin(filterState), std::end(filterState), [](float s) { return std::abs(s) < 1.0e-15f; })
        && isSilent(left, numSamples) && (right == nullptr || isSilent(right, numSamples)))
    {
        std::fill(std::begin(filterState), std::end(filterState), 0.0f);
        return;
    }
    const double g0 = coefficient(f0), g1 = coefficient(f1);
    for (int i = 0; i < numSamples; ++i)
    {
        // Spreads the coefficient change over the block to avoid steps; the next block starts from
        // f1, where this one was heading.
        const auto k = (float) (g0 + i * (g1 - g0) / numSamples);
        left[i] = onePole(onePole(left[i], filterState[0], k), filterState[1], k);
        if (right != nullptr)
            right[i] = onePole(onePole(right[i], filterState[2], k), filterState[3], k);
    }
}

// ---- Loader thread ------------------------------------------------------------

void PadProcessor::run()
{
    while (!threadShouldExit())
    {
        // Wakes on a signal or after 250 ms at the latest, so changes made without one, such as a
        // direct write to currentTone, are also noticed.
        loaderWake.wait(250);
        for (;;)
        {
            trimCache(padlibrary::letterForKey(juce::jlimit(0, 11, currentTone.load())), 2);
            if (threadShouldExit())
                return;
            // Read before loading. If the source changes meanwhile, the numbers differ below and
            // the current letter is loaded again at once.
            const int g = generation.load();
            if (const int k = currentTone.load(); k >= 0)
                loadLetter(padlibrary::letterForKey(std::min(k, 11)));
            if (generation.load() == g)
                break;
        }
    }
}

void PadProcessor::trimCache(char keepLetter, size_t keep)
{
    const juce::ScopedLock lock(cacheLock);
    retired.erase(std::remove_if(retired.begin(), retired.end(), [](const auto& e) { return e->users.load() == 0; }),
                  retired.end());
    while (cache.size() > keep)
    {
        // The kept letter and samples in use are passed over. When nothing else is left the loop
        // ends, even with more than keep entries.
        auto it = std::find_if(cache.begin(), cache.end(),
                               [&](const auto& e) { return e.first != keepLetter && e.second->users.load() == 0; });
        if (it == cache.end())
            break;
        cache.erase(it);
    }
}

void PadProcessor::recordFailure(int generationBuilt, char letter)
{
    // A failure of a replaced source says nothing about the new one, so it is not recorded.
    if (generation.load() != generationBuilt)
        return;
    failedGeneration.store(generationBuilt);
    failedKey.store(failureKeyOf(generationBuilt, letter));
}

// Takes a snapshot under padLock, then renders with no lock held, since that can take long;
// installSample checks the generation again before the result is kept.
void PadProcessor::loadLetter(char letter)
{
    int g;
    std::shared_ptr<const tavreldaw::nord::NsmpBank> source;
    NordSynthVoiceParameters patch;
    bool synth;
    {
        const juce::ScopedLock lock(padLock);
        g = generation.load();
        source = padSource;
        patch = synthPatch;
        synth = hasSynthPatch;
    }
    {
        const juce::ScopedLock lock(cacheLock);
        if (const auto it = cache.find(letter); it != cache.end() && it->second->generation == g)
            return;
    }
    if (failedKey.load() == failureKeyOf(g, letter))
        return; // not retried until the key is set again or the source changes
    try
    {
        const double device = deviceRate.load();
        const double rate = device >= 8000.0 ? device : 48000.0;
        const int note = padlibrary::noteForLetter(letter);
        auto usable = [](const std::shared_ptr<const tavreldaw::nord::NsmpBank>& b) {
            return b != nullptr && b->loaded && !b->samples.empty();
        };
        auto renderBank = [&](const tavreldaw::nord::NsmpBank& bank) {
            auto buffer = std::make_shared<juce::AudioBuffer<float>>();
            if (!bank.renderPreview(*buffer, rate, kRenderSeconds, note) || buffer->getNumSamples() < 1)
            {
                recordFailure(g, letter);
                return;
            }
            const int length = buffer->getNumSamples();
            installSample(letter, std::move(buffer), rate, 0, length, g);
        };
        if (synth)
        {
            auto buffer = std::make_shared<juce::AudioBuffer<float>>();
            if (renderSynthPadChord(patch, source, *buffer, rate, kRenderSeconds, note) && buffer->getNumSamples() > 0)
            {
                const int length = buffer->getNumSamples();
                installSample(letter, std::move(buffer), rate, 0, length, g);
            }
            else if (usable(source))
                renderBank(*source);
            else
                recordFailure(g, letter);
            return;
        }
        const auto folder = findPadsLibraryFolder();
        const auto wav = tavrel::paths::plainChild(folder, juce::String("pad_") + letter + ".wav");
        // A library WAV goes first; a stage-keyboard file is looked for when there is none. The
        // bank found goes into the local source, so isLoaded and the saved state do not see it.
        if (source == nullptr && folder.isDirectory() && !wav.existsAsFile())
            if (const auto nordFile = padlibrary::findNordPadFile(folder, letter); nordFile.existsAsFile())
            {
                auto bank = std::make_shared<tavreldaw::nord::NsmpBank>();
                if (bank->loadFile(nordFile) && usable(bank))
                    source = std::move(bank);
            }
        if (usable(source))
        {
            renderBank(*source);
            return;
        }
        // The callback lets a long read end when the thread is asked to stop; that is not recorded
        // as a failure.
        const auto read = readPadWav(wav, formatManager, [this] { return threadShouldExit(); });
        if (read.result == PadWavRead::Result::abandoned)
            return;
        if (read.result == PadWavRead::Result::failed)
            recordFailure(g, letter);
        else
            installSample(letter, read.buffer, read.sampleRate, read.loop.loopStart, read.loop.loopEnd, g);
    }
    catch (const std::bad_alloc&)
    {
        // Running out of memory counts as a failed pad, so the loader thread lives on.
        recordFailure(g, letter);
    }
}

void PadProcessor::installSample(char letter, std::shared_ptr<juce::AudioBuffer<float>> buffer, double rate,
                                 int loopStart, int loopEnd, int generationBuilt)
{
    auto entry = std::make_unique<PadSample>();
    entry->buffer = std::move(buffer);
    entry->sampleRate = rate;
    entry->loopStart = loopStart;
    entry->loopEnd = loopEnd;
    entry->generation = generationBuilt;
    const char keep = padlibrary::letterForKey(juce::jlimit(0, 11, currentTone.load()));

    const juce::ScopedLock lock(cacheLock);
    // A source change raises the generation before invalidateCache takes this lock. So either the
    // change is seen here and the entry is dropped, or the entry goes in first and invalidateCache
    // removes it.
    if (generationBuilt != generation.load())
        return;
    if (const auto it = cache.find(letter); it != cache.end())
    {
        if (it->second->generation == generationBuilt)
            return;
        // Moving the pointer leaves the sample at its address, so a voice reading it is not
        // disturbed.
        if (it->second->users.load() != 0)
            retired.push_back(std::move(it->second));
        cache.erase(it);
    }
    // Makes room by removing at most one idle entry of another letter, so the cache normally stays
    // at two. If none qualifies it grows, and trimCache reduces it later.
    if (cache.size() > 1)
        if (auto it = std::find_if(cache.begin(), cache.end(),
                                   [&](const auto& e) { return e.first != keep && e.second->users.load() == 0; });
            it != cache.end())
            cache.erase(it);
    cache.emplace(letter, std::move(entry));
}

void PadProcessor::invalidateCache()
{
    {
        const juce::ScopedLock lock(cacheLock);
        for (auto& e : cache)
            if (e.second->users.load() != 0)
                retired.push_back(std::move(e.second));
        cache.clear();
    }
    loaderWake.signal();
}

int PadProcessor::cachedSampleCount() const
{
    const juce::ScopedLock lock(cacheLock);
    return (int) cache.size();
}

// A retired sample is counted until trimCache runs after its last voice ended.
int PadProcessor::retiredSampleCount() const
{
    const juce::ScopedLock lock(cacheLock);
    return (int) retired.size();
}
