#pragma once

// The piano's timbre settings and the clavinet's equaliser variants as a
// cascade of up to 14 biquads at the internal rate. Two complete section sets
// let a change of setting blend from the old set to the new one over 5 ms
// with a raised-cosine curve; the two dyno timbres end in a soft clipper.
// Thread contract: prepare and select before the set is published; after
// that everything runs on the audio thread that renders the piano voices.
class NordPianoToneFilter
{
public:
    static constexpr int kMaxSections = 14;

    struct Section
    {
        double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;
    };

    void prepare(double rate) noexcept;
    void reset() noexcept;
    void select(int filterType, bool electric, bool clav, int eqMode, int clavPreset) noexcept;
    void process(float* left, float* right, int n) noexcept;

    // The preset a selection plays (0 = no filter), and the sections a
    // selection designs: the filter's own design, exposed for checking.
    static int effectivePreset(int filterType, bool electric, bool clav, int clavPreset) noexcept;
    static int designSections(double rate, int filterType, bool electric, bool clav, int eqMode, int clavPreset,
                              Section* out) noexcept;

    int activeSectionCount() const noexcept { return sets[activeSet].count; }
    bool isCrossFading() const noexcept { return crossFading; }
    int crossFadeSamples() const noexcept { return crossFadeLength; }

private:
    struct Set
    {
        int count = 0;
        Section sections[kMaxSections];
        double state[2][kMaxSections][2] {};
    };

    void design(Set& s) noexcept;
    static void clearState(Set& s) noexcept;
    static double run(Set& s, int channel, double x) noexcept;
    void requestRedesign() noexcept;

    double rate = 48000.0;
    int filterType = 0;
    bool electricFlag = false, clavFlag = false;
    int eqMode = 0, clavPreset = 0;
    Set sets[2];
    int activeSet = 0;
    bool hasRun = false, crossFading = false, redesignPending = false;
    int crossFadePosition = 0, crossFadeLength = 240;
};
