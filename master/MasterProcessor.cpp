/*
 * Turns one stereo block at a time into the master output, editing the buffer in place. The
 * setters only change atomics and the level parameter; processBlock reads them once per block and
 * hands them to the stages as ramp targets, so the message thread never touches filter or limiter
 * state. The silence check sits between setting the targets and running the stages, because a new
 * target must be able to wake an idle bus. prepareToPlay has to come first: it sets the rate, the
 * ramp lengths and the stages' scratch sizes.
 */
#include "master/MasterProcessor.h"

#include <algorithm>
#include <cmath>

MasterProcessor::MasterProcessor()
    : juce::AudioProcessor(BusesProperties()
                               .withInput("Entrada", juce::AudioChannelSet::stereo(), true)
                               .withOutput("Saida", juce::AudioChannelSet::stereo(), true))
{
    auto param = std::make_unique<juce::AudioParameterFloat>(
        juce::ParameterID{"masterdb", 1}, "Master (dB)", juce::NormalisableRange<float>(minDb, maxDb, 0.1f, 1.0f), 0.0f);
    // The raw pointer is taken before release() gives ownership to the processor base class, which
    // keeps the parameter alive as long as this object.
    masterDb = param.get();
    addParameter(param.release());
}

MasterProcessor::~MasterProcessor() = default;

const juce::String& MasterProcessor::getInternalPluginId()
{
    static const juce::String id("internal:v1:master");
    return id;
}

const juce::String MasterProcessor::getName() const { return "Master"; }

// The bottom of the range is true silence: -60 dB gives exactly 0, not 0.001. Above it the usual
// formula applies, so -20 dB gives 0.1.
float MasterProcessor::dbToGain(float db) noexcept { return db > minDb ? std::pow(10.0f, db / 20.0f) : 0.0f; }

void MasterProcessor::prepareToPlay(double newSampleRate, int maximumExpectedSamplesPerBlock)
{
    // A host that passes no usable rate gets the 48 kHz default everywhere.
    sampleRate = (newSampleRate > 0.0 && std::isfinite(newSampleRate)) ? newSampleRate : 48000.0;
    const bool eqOn = autoEq.load();
    const bool punchOn = punch.load();

    masterGain.reset(sampleRate, 0.050);
    // Starts at the stored level with no ramp, so playback does not fade in from an old gain.
    masterGain.setCurrentAndTargetValue(dbToGain(masterDb->get()));

    // A floor for the scratch buffers, not a limit on block size: both stages cut longer blocks
    // into pieces of this length.
    const int scratchSize = std::max(8192, maximumExpectedSamplesPerBlock);
    autoEqStage.prepare(sampleRate, scratchSize, eqOn);
    punchStage.prepare(sampleRate, scratchSize, punchOn);
    clipLatched.store(false);
    peakHold.clear();

    limiter.prepare(sampleRate);
    silentSamples = 0;
    idle.store(false);
    gainReductionDb.store(0.0f);
    carriedLimiterEvents = 0;
    limiterEventTotal.store(0);
    setLatencySamples(limiter.getLookaheadSamples());
}

// The event total restarts at zero here instead of being carried over. nonFiniteBlocks is left
// alone, so it keeps counting across release and prepare.
void MasterProcessor::releaseResources()
{
    limiter.reset();
    silentSamples = 0;
    idle.store(false);
    gainReductionDb.store(0.0f);
    carriedLimiterEvents = 0;
    limiterEventTotal.store(0);
}

// Clears filter and compressor memory only. The mix ramps keep their position, so a bad input
// block does not restart a fade.
void MasterProcessor::resetStatefulStages() noexcept
{
    autoEqStage.resetFilters();
    punchStage.resetFilters();
}

// The count is added before the reset, since processBlock publishes the carried count plus the
// limiter's own and expects the latter to start again from zero.
void MasterProcessor::carryAndResetLimiter() noexcept
{
    carriedLimiterEvents += limiter.getSafetyEventCount();
    limiter.reset();
}

void MasterProcessor::processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;
    const int numSamples = buffer.getNumSamples();
    const int numChannels = buffer.getNumChannels();
    const int scanned = std::min(2, numChannels);

    // 1. Input guard.
    bool bad = false;
    float inputPeak = 0.0f;
    for (int ch = 0; ch < scanned; ++ch)
    {
        const float* x = buffer.getReadPointer(ch);
        double sum = 0.0;
        float peak = 0.0f;
        for (int i = 0; i < numSamples; ++i)
        {
            // One check on the sum covers the channel: a NaN or infinity stays non-finite through
            // every later addition, while finite floats are far too small to overflow a double.
            sum += x[i];
            peak = std::max(peak, std::abs(x[i]));
        }
        if (!std::isfinite(sum))
            bad = true;
        else
            inputPeak = std::max(inputPeak, peak);
    }
    if (bad)
    {
        // The whole block becomes silence and every stage with memory is reset, so nothing
        // non-finite can circulate in the filters.
        nonFiniteBlocks.fetch_add(1);
        buffer.clear();
        resetStatefulStages();
        carryAndResetLimiter();
        inputPeak = 0.0f;
    }
    else if (inputPeak > inputPeakGuard)
    {
        // Scales every channel by one factor, which keeps the waveform and stereo balance: a peak
        // of 48 gives a factor of 0.5.
        buffer.applyGain(inputPeakGuard / inputPeak);
        inputPeak = inputPeakGuard;
    }

    // 2. Targets.
    const bool eqOn = autoEq.load(std::memory_order_relaxed);
    const bool punchOn = punch.load(std::memory_order_relaxed);
    // The same two local flags go to setTarget() and later to process(), so a switch flipped in
    // mid-block cannot make them disagree.
    autoEqStage.setTarget(eqOn);
    punchStage.setTarget(punchOn);
    masterGain.setTargetValue(dbToGain(masterDb->get()));

    // 3. Idle after sustained silence.
    if (bad || masterGain.isSmoothing() || autoEqStage.isSmoothing() || punchStage.isSmoothing()
        || inputPeak > silenceThreshold)
    {
        // A running ramp counts as activity because ramps advance only in the processing below.
        // This is also how a level or switch change wakes an idle bus.
        silentSamples = 0;
        idle.store(false, std::memory_order_relaxed);
    }
    else
    {
        // At 48 kHz the limit is 16800 samples, so with 512-sample blocks the 33rd silent block
        // goes idle. The count is capped at the limit and added in 64 bits, so long silence cannot
        // overflow it.
        const int limit = std::max(2048, (int) (0.35 * sampleRate));
        silentSamples = (int) std::min<juce::int64>((juce::int64) silentSamples + numSamples, limit);
        if (silentSamples >= limit)
        {
            // The resets run only on entering idle; later idle blocks are just cleared.
            if (!idle.load(std::memory_order_relaxed))
            {
                resetStatefulStages();
                carryAndResetLimiter();
                gainReductionDb.store(0.0f, std::memory_order_relaxed);
                idle.store(true, std::memory_order_relaxed);
            }
            if (!buffer.hasBeenCleared())
                buffer.clear();
            return;
        }
    }

    // 4-5. Automatic EQ and punch.
    autoEqStage.process(buffer, eqOn);
    punchStage.process(buffer, punchOn);

    // 6. Master level.
    if (masterGain.isSmoothing())
    {
        // Samples form the outer loop so that the ramp advances once per frame and all channels
        // get the same gain.
        for (int i = 0; i < numSamples; ++i)
        {
            const float g = masterGain.getNextValue();
            for (int ch = 0; ch < numChannels; ++ch)
                buffer.getWritePointer(ch)[i] *= g;
        }
    }
    else
    {
        const float g = masterGain.getTargetValue();
        if (g != 1.0f)
            for (int ch = 0; ch < numChannels; ++ch)
                juce::FloatVectorOperations::multiply(buffer.getWritePointer(ch), g, numSamples);
    }

    // 7. Punch makeup.
    punchStage.applyMakeup(buffer);

    // 8. Clip latch: what enters the limiter.
    if (!buffer.hasBeenCleared())
        for (int ch = 0; ch < scanned; ++ch)
            if (buffer.getMagnitude(ch, 0, numSamples) > clipThreshold)
                clipLatched.store(true, std::memory_order_relaxed);

    // 9-11. Limiter and what it reports.
    limiter.process(buffer);
    // The floor keeps log10 away from zero; it equals -120 dB, which the next line raises to -100.
    // A gain of 0.5 reads about -6 dB.
    const float gain = std::max(1.0e-6f, limiter.getCurrentGain());
    gainReductionDb.store(std::max(-100.0f, 20.0f * std::log10(gain)), std::memory_order_relaxed);
    limiterEventTotal.store(limiter.getSafetyEventCount() + carriedLimiterEvents, std::memory_order_relaxed);

    // 12. Peaks for the meters.
    for (int ch = 0; ch < scanned; ++ch)
        peakHold.raise(ch, buffer.hasBeenCleared() ? 0.0f : buffer.getMagnitude(ch, 0, numSamples));
}

double MasterProcessor::getTailLengthSeconds() const { return 0.0; }
bool MasterProcessor::acceptsMidi() const { return false; }
bool MasterProcessor::producesMidi() const { return false; }
bool MasterProcessor::isMidiEffect() const { return false; }
juce::AudioProcessorEditor* MasterProcessor::createEditor() { return nullptr; }
bool MasterProcessor::hasEditor() const { return false; }
int MasterProcessor::getNumPrograms() { return 1; }
int MasterProcessor::getCurrentProgram() { return 0; }
void MasterProcessor::setCurrentProgram(int) {}
const juce::String MasterProcessor::getProgramName(int) { return {}; }
void MasterProcessor::changeProgramName(int, const juce::String&) {}
void MasterProcessor::getStateInformation(juce::MemoryBlock&) {}
void MasterProcessor::setStateInformation(const void*, int) {}

bool MasterProcessor::isBusesLayoutSupported(const BusesLayout& layouts) const
{
    return layouts.getMainOutputChannelSet() == juce::AudioChannelSet::stereo()
           && layouts.getMainInputChannelSet() == juce::AudioChannelSet::stereo();
}

void MasterProcessor::setMasterDb(float db)
{
    // NaN has to be refused before the clamp, whose comparisons would let it through.
    if (!std::isfinite(db))
        return;
    *masterDb = juce::jlimit(minDb, maxDb, db);
    sendChangeMessage();
}

float MasterProcessor::getMasterDb() const noexcept { return masterDb->get(); }

void MasterProcessor::setAutoEqEnabled(bool shouldBeOn)
{
    // exchange() returns the previous value, so setting the same state twice sends one message at
    // most.
    if (autoEq.exchange(shouldBeOn) != shouldBeOn)
        sendChangeMessage();
}

void MasterProcessor::setPunchEnabled(bool shouldBeOn)
{
    if (punch.exchange(shouldBeOn) != shouldBeOn)
        sendChangeMessage();
}
