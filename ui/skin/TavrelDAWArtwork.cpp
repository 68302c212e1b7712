/*
 * Hands out the instrument and plug-in pictures and draws them into tiles. Each getter goes
 * through cached, which paints on the first call and then returns the stored image by reference.
 * Names are matched by an ordered keyword search that yields a getter rather than an image, so
 * asking whether a picture exists costs no painting. The drawing functions take whatever image
 * results and quietly skip an empty one.
 */
#include "ui/skin/TavrelDAWArtwork.h"
#include "ui/skin/detail/ArtworkPainters.h"

#include <functional>

using namespace juce;

namespace TavrelDAWArtwork
{
namespace
{
// Tag is never used as a value; it only selects which static pointer this instantiation uses. The
// reference points into the holder, so it is good only until the holder is deleted at shutdown.
template <typename Tag>
const Image& cached (const std::function<Image()>& paint)
{
    using Holder = detail::CachedImageHolder<Tag>;
    // The painter finishes before the pointer is set, so a painter that throws leaves the slot
    // null and the next call tries again.
    if (Holder::instance == nullptr)
        Holder::instance = new Holder (paint());
    return Holder::instance->image;
}

constexpr int pictureSize = 384;
using detail::Finish;

// The getters read these finishes when they first paint, not where they are defined, so no getter
// should run before this file's static objects are initialised.
const Finish blackFinish { Colour (0xff141418), Colour (0xff2a2a30) };
const Finish brownFinish { Colour (0xff5a3420), Colour (0xff3a2214) };
const Finish astoriaFinish { Colour (0xff7a4a2a), Colour (0xff4a2c18) };
const Finish concertFinish { Colour (0xff0c0c10), Colour (0xff303038) };
const Finish historicFinish { Colour (0xff9a6a3a), Colour (0xff6a4424) };
} // namespace

// The local struct gives every getter its own type and hence its own cache slot. The lambda
// captures nothing, so expr may use only names visible at namespace scope. Commas in expr must sit
// inside parentheses, or the preprocessor splits the argument.
#define TAVREL_ARTWORK_GETTER(name, expr) \
    const Image& name() { struct Tag_##name {}; return cached<Tag_##name> ([] { return expr; }); }

// Slots go by getter, not by arguments: piano and nordGrandBlackMedium paint with equal arguments
// yet hold two separate images.
TAVREL_ARTWORK_GETTER (piano, detail::paintGrand (pictureSize, blackFinish, false))
TAVREL_ARTWORK_GETTER (electricPiano, detail::paintStagePiano (pictureSize, Colour (0xff2a2a30), Colour (0xffc0c4cc), false))
TAVREL_ARTWORK_GETTER (organ, detail::paintOrgan (pictureSize))
TAVREL_ARTWORK_GETTER (synth, detail::paintSynth (pictureSize))
TAVREL_ARTWORK_GETTER (strings, detail::paintStrings (pictureSize))
TAVREL_ARTWORK_GETTER (bells, detail::paintBells (pictureSize))
TAVREL_ARTWORK_GETTER (nordGrandBlackMedium, detail::paintGrand (pictureSize, blackFinish, false))
TAVREL_ARTWORK_GETTER (nordGrandAstoriaBrown, detail::paintGrand (pictureSize, astoriaFinish, false))
TAVREL_ARTWORK_GETTER (nordGrandBrownMedium, detail::paintGrand (pictureSize, brownFinish, false))
TAVREL_ARTWORK_GETTER (nordGrandConcert, detail::paintGrand (pictureSize, concertFinish, false))
TAVREL_ARTWORK_GETTER (nordGrandHistoric, detail::paintGrand (pictureSize, historicFinish, true))
TAVREL_ARTWORK_GETTER (nordUprightBlackLarge, detail::paintUpright (pictureSize, blackFinish, 1.0f))
TAVREL_ARTWORK_GETTER (nordUprightBrownLarge, detail::paintUpright (pictureSize, brownFinish, 1.0f))
TAVREL_ARTWORK_GETTER (nordUprightBrownMedium, detail::paintUpright (pictureSize, astoriaFinish, 0.8f))
TAVREL_ARTWORK_GETTER (nordUprightPianette, detail::paintUpright (pictureSize, historicFinish, 0.6f))
TAVREL_ARTWORK_GETTER (nordElectricGrand, detail::paintGrand (pictureSize, { Colour (0xff3a2a22), Colour (0xff8a8d94) }, false))
TAVREL_ARTWORK_GETTER (nordRhodesStage, detail::paintStagePiano (pictureSize, Colour (0xff1e1e22), Colour (0xffc0c4cc), false))
TAVREL_ARTWORK_GETTER (nordRhodesSuitcase, detail::paintStagePiano (pictureSize, Colour (0xff1e1e22), Colour (0xffc0c4cc), true))
TAVREL_ARTWORK_GETTER (nordWurlitzer, detail::paintWurlitzer (pictureSize))
TAVREL_ARTWORK_GETTER (nordDigitalPiano, detail::paintSlimKeyboard (pictureSize, Colour (0xff303036), Colour (0xff1c1c20), 4))
TAVREL_ARTWORK_GETTER (nordClavinet, detail::paintClavinet (pictureSize))
TAVREL_ARTWORK_GETTER (nordHarpsichord, detail::paintHarpsichord (pictureSize))
TAVREL_ARTWORK_GETTER (nordMarimba, detail::paintMallets (pictureSize, false))
TAVREL_ARTWORK_GETTER (nordVibraphone, detail::paintMallets (pictureSize, true))
TAVREL_ARTWORK_GETTER (graphite, detail::paintGraphite (768, 512))
TAVREL_ARTWORK_GETTER (bigSky, detail::paintPedalTile (1024, 427))
TAVREL_ARTWORK_GETTER (pianoteq, detail::paintSoftwarePianoTile (624, 410))
TAVREL_ARTWORK_GETTER (brandSource, detail::paintBrandSource (640))

#undef TAVREL_ARTWORK_GETTER

namespace
{
const Image& emptyImage()
{
    // A static, because callers receive a reference that must outlive the call. A
    // default-constructed Image is not valid, which is what drawFitted tests for.
    static const Image empty;
    return empty;
}

// The comparison is case-sensitive, so words must be written in lower case to match the lowered
// name.
bool containsAny (const String& s, std::initializer_list<const char*> words)
{
    for (auto* w : words)
        if (s.contains (w))
            return true;
    return false;
}
} // namespace

namespace
{
using ArtworkGetter = const Image& (*)();

// The first match wins, so the order of the tests is part of the result. Put a narrow keyword
// ahead of any broader one that the same name could also contain.
ArtworkGetter artworkGetterForInstrumentName (const String& rawName)
{
    // Trimming lets the startsWith tests work on padded names, and a name of blanks alone ends as
    // null. It also means that a keyword ending in a blank matches only when another word follows
    // it.
    const auto n = rawName.trim().toLowerCase();
    if (n.isEmpty())
        return nullptr;

    // The blanks around the short word keep it from matching inside longer words such as "clave".
    // The startsWith test covers a name that begins with it, where no leading blank is left.
    if (containsAny (n, { "clavinet", "clav d6", " clav " }) || n.startsWith ("clav "))
        return &nordClavinet;
    if (n.contains ("harpsi"))
        return &nordHarpsichord;
    // For these names the mallet word describes a sound, not the instrument pictured, so both
    // mallet tests are skipped and the search goes on below.
    const bool tapeKeyboard = n.contains ("chamberlin") || n.contains ("mellotron");
    if (! tapeKeyboard && n.contains ("marimba"))
        return &nordMarimba;
    if (! tapeKeyboard && n.contains ("vibraphone"))
        return &nordVibraphone;
    // Must stay ahead of the numbered "ep" tests: "silver ep 5" stops here, though it also
    // contains "ep 5".
    if (containsAny (n, { "digigrand", "digi grand", "ballad ep", "hybrid ep", "silver ep", "mk80", "mk-80", "mks20",
                          "mks-20", " mks ", "dx7 iic", "fulltines", "full tines", "rubbatines", "rubba tines" })
        || n.startsWith ("mks "))
        return &nordDigitalPiano;
    // The prefix counts only at the start of the name or after a blank. With "strings" in the name
    // as well, the exclusion list rejects it and the later tests still run.
    if ((n.startsWith ("dx7") || n.contains (" dx7")) && ! containsAny (n, { "string", "brass", "bass", "lead", "pad" }))
        return &nordDigitalPiano;
    if (containsAny (n, { "electric grand", "cp80", "cp-80", "egrand", "elgrand", "gerbstedt" }))
        return &nordElectricGrand;
    if (containsAny (n, { "wurlitzer", "wurli", "200a", "a200", " a 200" }) || n.startsWith ("a 200"))
        return &nordWurlitzer;
    // These are plain substrings. A future "ep 10" keyword would need its own test before the next
    // one, because "ep 10" contains "ep 1".
    if (containsAny (n, { "ep2", "ep 2", "epiano 2", "epiano2", "ideal timbre", "close ideal", "ep5", "ep 5", "epiano 5",
                          "epiano5", "bright tines", "brighttines", "ep9", "ep 9", "epiano 9", "epiano9", "stockholm",
                          "suitcase" }))
        return &nordRhodesSuitcase;
    if (containsAny (n, { "ep1", "ep 1", "epiano 1", "epiano1", "deep timbre", "low deep", "ep3", "ep 3", "epiano 3",
                          "epiano3", "shallow close", "ep4", "ep 4", "epiano 4", "epiano4", "mkv", "mk v", "ep6", "ep 6",
                          "epiano 6", "epiano6", "sparkletop", "sparkle top", "ep7", "ep 7", "epiano 7", "epiano7",
                          "amped tines", "tines amped", "ep8", "ep 8", "epiano 8", "epiano8", "nefertiti", " dyno " })
        || n.startsWith ("dyno "))
        return &nordRhodesStage;
    if (containsAny (n, { "bambino upright", "baby upright", "pianette" }))
        return &nordUprightPianette;
    if (containsAny (n, { "mellow upright", "amber upright" }))
        return &nordUprightBrownLarge;
    if (containsAny (n, { "felt upright", "saloon upright", "romantic upright", "blueswede", "blue swede", "honkytonk",
                          "honky tonk", "rain piano" }))
        return &nordUprightBrownMedium;
    // The uprights come before the grands so that "white grand upright" stops at "grand upright"
    // and never reaches "white grand".
    if (containsAny (n, { "pearl upright", "black upright", "grand upright", "queen upright" }))
        return &nordUprightBlackLarge;
    // Tested before the concert grands, so "fortepiano concert grand" gets the historic picture.
    if (containsAny (n, { "mozart", "fortepiano", "fortepno", "broadwood", "beethoven", "steinway no.1", "steinway no 1",
                          "chris maene" }))
        return &nordGrandHistoric;
    if (n.contains ("astoria grand"))
        return &nordGrandAstoriaBrown;
    if (containsAny (n, { "silver grand", "italian grand" }))
        return &nordGrandBrownMedium;
    if (containsAny (n, { "velvet grand", "grand lady", "grand imperial", "concert grand", "concertgrand" }))
        return &nordGrandConcert;
    if (containsAny (n, { "white grand", "royal grand", "soft grand", "studio grand", "bright grand" }))
        return &nordGrandBlackMedium;
    // There is no default picture: a bare "grand piano" matches nothing and gives null.
    return nullptr;
}
} // namespace

const Image& imageForInstrumentName (const String& rawName)
{
    // The getter runs only on a match, so a miss paints nothing.
    const auto getter = artworkGetterForInstrumentName (rawName);
    return getter != nullptr ? getter() : emptyImage();
}

bool hasImageForInstrumentName (const String& rawName)
{
    return artworkGetterForInstrumentName (rawName) != nullptr;
}

void drawFitted (Graphics& g, const Image& image, Rectangle<float> area)
{
    // A miss from imageForInstrumentName can be passed straight in, as its empty image stops here.
    if (area.isEmpty() || ! image.isValid())
        return;
    // drawImage uses the context's current opacity, which an earlier colour may have lowered. It
    // is set to full here, and the saved state restores the caller's opacity and resampling
    // quality.
    Graphics::ScopedSaveState state (g);
    g.setOpacity (1.0f);
    g.setImageResamplingQuality (Graphics::highResamplingQuality);
    g.drawImage (image, area, RectanglePlacement::centred);
}

// The two name matches come first and apply even when isInstrument is false. Any other instrument
// gets the piano, and everything else gets the grid and curve.
void drawPluginArtwork (Graphics& g, Rectangle<float> area, const String& name, bool isInstrument)
{
    const auto lower = name.toLowerCase();
    if (lower.contains ("bigsky") || lower.contains ("pianoteq"))
    {
        // Tiles at least 70 high get a margin of 8: a 200 by 70 area leaves 184 by 54, while one
        // 69 high is filled edge to edge.
        const float inset = area.getHeight() >= 70.0f ? 8.0f : 0.0f;
        const auto inner = Rectangle<float> (area.getX() + inset, area.getY() + inset,
                                             jmax (0.0f, area.getWidth() - 2.0f * inset),
                                             jmax (0.0f, area.getHeight() - 2.0f * inset));
        drawFitted (g, lower.contains ("bigsky") ? bigSky() : pianoteq(), inner);
        return;
    }
    if (isInstrument)
    {
        // An area 8 or less in either direction shrinks to zero there, and drawFitted then draws
        // nothing.
        drawFitted (g, piano(), Rectangle<float> (area.getX() + 4.0f, area.getY() + 4.0f,
                                                          jmax (0.0f, area.getWidth() - 8.0f),
                                                          jmax (0.0f, area.getHeight() - 8.0f)));
        return;
    }

    Graphics::ScopedSaveState state (g);
    const float x = area.getX(), y = area.getY(), w = area.getWidth(), h = area.getHeight();
    // The plot box leaves 13% at each side and 20% above and below. For 200 by 100 at the origin,
    // L is 26, R is 174, T is 20 and B is 80.
    const float L = x + 0.13f * w, IW = jmax (0.0f, 0.74f * w), T = y + 0.2f * h, IH = jmax (0.0f, 0.6f * h);
    const float R = L + IW, B = T + IH;
    g.setColour (Colours::white.withAlpha (0.06f));
    // Four lines split the box into fifths. Rounding puts them on whole pixels so that a width of
    // 1 stays sharp: with L 26 and IW 148, the first moves from 55.6 to 56.
    for (int i = 1; i <= 4; ++i)
        g.fillRect ((float) roundToInt (L + (float) i * IW / 5.0f), T, 1.0f, IH);
    for (int i = 1; i <= 3; ++i)
        g.fillRect (L, (float) roundToInt (T + (float) i * IH / 4.0f), IW, 1.0f);

    const bool reverb = lower.contains ("reverb") || lower.contains ("matrix");
    const float M = T + IH / 2.0f;
    Path curve;
    // Y grows downwards, so the curve starts below the middle. The control point above T only
    // pulls the hump up; the curve does not reach it. The reverb variant ends at the bottom
    // instead of the middle.
    curve.startNewSubPath (L, M + 0.22f * IH);
    curve.cubicTo (L + 0.28f * IW, B, L + 0.42f * IW, T - 0.3f * IH, L + 0.62f * IW, M);
    curve.cubicTo (R - 0.19f * IW, B, R - 0.14f * IW, M, R, reverb ? B : M);
    const Colour c (reverb ? 0xffaaa3d7 : 0xff91b9c4);
    // The wide faint stroke goes down first, so the thin solid one lies on top of its own glow.
    g.setColour (c.withAlpha (0.08f));
    g.strokePath (curve, PathStrokeType (9.0f, PathStrokeType::mitered, PathStrokeType::butt));
    g.setColour (c);
    g.strokePath (curve, PathStrokeType (2.0f, PathStrokeType::mitered, PathStrokeType::butt));
}

void drawGraphite (Graphics& g, Rectangle<float> area, float opacity)
{
    // Returning before graphite() is called keeps an empty area from triggering the first paint of
    // the texture.
    if (area.getWidth() <= 0.0f || area.getHeight() <= 0.0f)
        return;
    Graphics::ScopedSaveState state (g);
    g.setOpacity (opacity);
    g.drawImage (graphite(), area, RectanglePlacement::stretchToFit);
}
} // namespace TavrelDAWArtwork
