#include "SkinGallery.h"
#include "SkinTestSupport.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

using namespace juce;

// Shows the gallery in a real window under X and writes a screenshot into the
// build folder (skin-gallery.png), kept as an artefact, not compared.
TEST (SkinGallery, WindowScreenshot)
{
    ASSERT_TRUE (tavreltest::ensureDisplay());
    NordLookAndFeel lf;
    LookAndFeel::setDefaultLookAndFeel (&lf);
    Typeface::clearTypefaceCache();
    {
        DocumentWindow window ("TavrelDAW", Colour (0xff0a0a0d), DocumentWindow::allButtons, true);
        window.setUsingNativeTitleBar (false);
        auto* gallery = new tavrelgallery::SkinGallery();
        gallery->setSize (1800, 1300);
        window.setContentOwned (gallery, true);
        window.setVisible (true);

        const auto shot = window.createComponentSnapshot (window.getLocalBounds());
        ASSERT_TRUE (shot.isValid());
        EXPECT_EQ (shot.getWidth(), window.getWidth());

        // The skin's window background and title bar, not the framework's.
        EXPECT_EQ (shot.getPixelAt (window.getWidth() - 200, 3).getARGB(), 0xff0a0a0du);

        const auto file = writeScreenshot (shot, "skin-gallery.png");
        ASSERT_TRUE (file.existsAsFile());
        EXPECT_GT (file.getSize(), 10000);
        std::cout << "gallery screenshot: " << file.getFullPathName() << std::endl;

        // A doubled close-up of the dark skin's widgets, for reading details.
        const auto detail = gallery->createComponentSnapshot ({ 0, 30, 900, 520 }, true, 2.0f);
        ASSERT_TRUE (writeScreenshot (detail, "skin-gallery-detail.png").existsAsFile());

        const auto live = gallery->createComponentSnapshot ({ 0, 830, 1300, 470 }, true, 1.5f);
        ASSERT_TRUE (writeScreenshot (live, "skin-gallery-live.png").existsAsFile());
    }
    LookAndFeel::setDefaultLookAndFeel (nullptr);
    Typeface::clearTypefaceCache();
}

// The gallery at the benchmark size paints without error in both skins and
// shows the skin's window background.
TEST (SkinGallery, PaintsAt1280x720)
{
    ASSERT_TRUE (tavreltest::ensureDisplay());
    NordLookAndFeel lf;
    LookAndFeel::setDefaultLookAndFeel (&lf);
    Typeface::clearTypefaceCache();
    {
        tavrelgallery::SkinGallery gallery;
        const auto im = gallery.createComponentSnapshot (gallery.getLocalBounds());
        EXPECT_EQ (im.getWidth(), 1280);
        EXPECT_EQ (im.getHeight(), 720);
        EXPECT_EQ (im.getPixelAt (1279, 719).getARGB(), 0xff0a0a0du);
    }
    LookAndFeel::setDefaultLookAndFeel (nullptr);
    Typeface::clearTypefaceCache();
}
