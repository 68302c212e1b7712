/*
 * Times two kinds of drawing work: a full software paint of a widget gallery into an off-screen
 * image, and the measuring of one accented label. The paint benchmark gets its gallery from a
 * function-local static, which is built on first use and so after main has initialised the
 * framework and the display. The benchmarks register themselves at program start and run from
 * main.
 */
#include "ui/skin/NordLookAndFeel.h"
#include "ui/skin/TavrelLiveSkin.h"
#include "support/TestEnv.h"
#include "tests/ui/skin/SkinGallery.h"

#include <benchmark/benchmark.h>

using namespace juce;

namespace
{
struct GalleryFixture
{
    GalleryFixture()
    {
        LookAndFeel::setDefaultLookAndFeel (&lf);
        gallery = std::make_unique<tavrelgallery::SkinGallery>();
        gallery->setSize (1280, 720);
    }
    ~GalleryFixture()
    {
        // The body runs before the members are destroyed, so the gallery goes and the default is
        // cleared while lf still exists; JUCE expects a look-and-feel to be out of use when it is
        // deleted.
        gallery.reset();
        LookAndFeel::setDefaultLookAndFeel (nullptr);
    }
    NordLookAndFeel lf;
    std::unique_ptr<tavrelgallery::SkinGallery> gallery;
};

GalleryFixture& fixture()
{
    static GalleryFixture f;
    return f;
}

// One full software paint of the gallery (every widget of both skins, the
// artwork and the knobs) into a 1280 x 720 image.
void BM_PaintGallery1280x720 (benchmark::State& state)
{
    auto& f = fixture();
    Image target (Image::ARGB, 1280, 720, true);
    {
        Graphics warm (target);
        f.gallery->paintEntireComponent (warm, true);  // first paint builds the cached pictures
    }
    for (auto _ : state)
    {
        Graphics g (target);
        f.gallery->paintEntireComponent (g, true);
        benchmark::DoNotOptimize (target.getPixelAt (640, 360));
    }
    // The two flags together give seconds per paint: 100 iterations in 2 s are a rate of 50, shown
    // inverted as 0.02 s.
    state.counters["frame_time"] = benchmark::Counter ((double) state.iterations(), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["typefaces_created"] = TavrelLiveSkin::typefaceCreationCount();
}
BENCHMARK (BM_PaintGallery1280x720)->Unit (benchmark::kMillisecond)->MinTime (2.0);

// Measuring a Portuguese label (the layout path of navigation buttons).
void BM_MeasureLabel (benchmark::State& state)
{
    const auto f = TavrelLiveSkin::font (TavrelLiveSkin::Face::bold, 12.5f, 0.008f);
    // The literal is split because a hex escape takes in every hex digit after it: without the
    // break, the e of "es" would join \xb5.
    const String label (CharPointer_UTF8 ("Configura\xc3\xa7\xc3\xb5" "es de \xc3\xa1udio \xe2\x86\x92 sa\xc3\xad" "da"));
    for (auto _ : state)
        benchmark::DoNotOptimize (measureTextWidth (f, label));
}
BENCHMARK (BM_MeasureLabel);
} // namespace

int main (int argc, char** argv)
{
    ScopedJuceInitialiser_GUI juce;
    tavreltest::ensureDisplay();
    benchmark::Initialize (&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
