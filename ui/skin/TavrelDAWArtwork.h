#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Instrument pictures shown by channel strips, the sound list and plug-in
// lists. Each picture is drawn by our own vector code the first time its getter
// is called, kept as an image until shutdown, and shared by every caller.
// Thread contract: message thread only (holders are published without a lock).
namespace TavrelDAWArtwork
{
// Generic pictures, 384 x 384.
const juce::Image& piano();
const juce::Image& electricPiano();
const juce::Image& organ();
const juce::Image& synth();
const juce::Image& strings();
const juce::Image& bells();

// Stage-keyboard piano and keyboard models, 384 x 384.
const juce::Image& nordGrandBlackMedium();
const juce::Image& nordGrandAstoriaBrown();
const juce::Image& nordGrandBrownMedium();
const juce::Image& nordGrandConcert();
const juce::Image& nordGrandHistoric();
const juce::Image& nordUprightBlackLarge();
const juce::Image& nordUprightBrownLarge();
const juce::Image& nordUprightBrownMedium();
const juce::Image& nordUprightPianette();
const juce::Image& nordElectricGrand();
const juce::Image& nordRhodesStage();
const juce::Image& nordRhodesSuitcase();
const juce::Image& nordWurlitzer();
const juce::Image& nordDigitalPiano();
const juce::Image& nordClavinet();
const juce::Image& nordHarpsichord();
const juce::Image& nordMarimba();
const juce::Image& nordVibraphone();

// Background texture 768 x 512, and two plug-in tiles (1024 x 427, 624 x 410).
const juce::Image& graphite();
const juce::Image& bigSky();
const juce::Image& pianoteq();

// The source of the main window's brand mark, 640 x 640, opaque.
const juce::Image& brandSource();

// A stage-keyboard picture chosen by keywords of an instrument or program
// name; a shared empty image when nothing matches.
const juce::Image& imageForInstrumentName (const juce::String& name);
// Whether imageForInstrumentName has a picture for the name, asked of the name
// alone (nothing is painted): any thread.
bool hasImageForInstrumentName (const juce::String& name);

// The tile of a hosted plug-in: its own picture, the piano for instruments,
// or a drawn effect curve.
void drawPluginArtwork (juce::Graphics& g, juce::Rectangle<float> area,
                        const juce::String& pluginName, bool isInstrument);

// The graphite texture stretched over area at the given opacity.
void drawGraphite (juce::Graphics& g, juce::Rectangle<float> area, float opacity);

namespace detail
{
// Owns one picture until the framework deletes its shutdown objects; Tag makes
// one holder type (and one process-wide pointer) per getter.
template <typename Tag>
struct CachedImageHolder : public juce::DeletedAtShutdown
{
    explicit CachedImageHolder (juce::Image im) : image (std::move (im)) {}
    ~CachedImageHolder() override { instance = nullptr; }

    juce::Image image;
    static inline CachedImageHolder* instance = nullptr;
};
} // namespace detail

// Draws image centred and scaled to fit area at full opacity, proportions
// kept; nothing for an empty area or image.
void drawFitted (juce::Graphics& g, const juce::Image& image, juce::Rectangle<float> area);
} // namespace TavrelDAWArtwork
