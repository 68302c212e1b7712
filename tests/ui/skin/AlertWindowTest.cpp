#include "SkinTestSupport.h"

#include <iostream>
#include <memory>

using namespace juce;

namespace
{
// Bounds of the pixels in area that pass the test (empty when none does).
template <typename Test>
Rectangle<int> boundsOf (const Image& image, Rectangle<int> area, Test test)
{
    Rectangle<int> found;
    bool any = false;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (test (image.getPixelAt (x, y)))
            {
                const Rectangle<int> px (x, y, 1, 1);
                found = any ? found.getUnion (px) : px;
                any = true;
            }
    return found;
}
} // namespace

using AlertWindowDrawing = SkinDrawingTest;

// The start-up notice of safe mode, as the application shows it: the warning
// icon keeps the skin's icon size in the column left of the text, clear of it.
TEST_F (AlertWindowDrawing, WarningIconAtTheSkinSizeBesideTheText)
{
    std::unique_ptr<AlertWindow> alert (lf.createAlertWindow (
        String::fromUTF8 ("Abrimos em modo seguro"),
        String::fromUTF8 ("A última abertura terminou de forma anormal, então o setup de áudio e a cadeia de "
                          "plugins foram preservados em arquivos *.recovered-* e não foram restaurados. "
                          "Reescolha o driver em Configurações de áudio."),
        "Entendi", {}, {}, MessageBoxIconType::WarningIcon, 1, nullptr));
    ASSERT_NE (alert, nullptr);
    ASSERT_GT (alert->getWidth(), 200);

    const auto shot = alert->createComponentSnapshot (alert->getLocalBounds());
    ASSERT_TRUE (shot.isValid());
    const auto file = writeScreenshot (shot, "alert-window.png");
    ASSERT_TRUE (file.existsAsFile());
    std::cout << "alert window screenshot: " << file.getFullPathName() << std::endl;

    // Above the button: the icon is the only coloured drawing, the text the
    // only bright grey one.
    TextButton* button = nullptr;
    for (auto* child : alert->getChildren())
        if (auto* b = dynamic_cast<TextButton*> (child))
            button = b;
    ASSERT_NE (button, nullptr);
    const Rectangle<int> upper (2, 2, shot.getWidth() - 4, button->getY() - 4);
    const auto icon = boundsOf (shot, upper, [] (Colour c) { return c.getSaturation() > 0.35f && c.getBrightness() > 0.25f; });
    const auto text = boundsOf (shot, upper, [] (Colour c) { return c.getSaturation() < 0.15f && c.getBrightness() > 0.55f; });

    ASSERT_FALSE (icon.isEmpty()) << "no icon drawn";
    ASSERT_FALSE (text.isEmpty()) << "no text drawn";
    const float size = NordLookAndFeel::textIconSize;
    EXPECT_LE (icon.getWidth(), size + 2.0f) << icon.toString();
    EXPECT_LE (icon.getHeight(), size + 2.0f) << icon.toString();
    EXPECT_GE (icon.getWidth(), 0.7f * size) << icon.toString();
    EXPECT_TRUE (NordLookAndFeel::alertIconArea (alert->getLocalBounds().reduced (1)).expanded (1.5f)
                     .contains (icon.toFloat()))
        << icon.toString();
    EXPECT_FALSE (icon.intersects (text)) << icon.toString() << " / " << text.toString();
    EXPECT_LT (icon.getRight(), text.getX());
    // The icon sits beside the title line, inside the box.
    EXPECT_GE (icon.getY(), text.getY() - 4);
    EXPECT_GT (icon.getX(), 2);
}
