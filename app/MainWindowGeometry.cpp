/*
 * Computes window bounds and content scale from plain numbers, and applies the scale to a held
 * component. compute turns a work area and a frame into client bounds and minimum sizes, while
 * ScaledContentHolder asks ContentScale for a new layout on every resize.
 */
#include "app/MainWindowGeometry.h"

#include <cmath>

juce::Rectangle<int> MainWindowGeometry::wholePixelWorkArea(juce::Rectangle<double> userArea)
{
    // Rounding goes inwards: 0.5 to 1919.5 becomes 1 to 1919, a width of 1918. An area too thin to
    // hold a whole pixel gives 0, not a negative size.
    const int left = (int) std::ceil(userArea.getX());
    const int top = (int) std::ceil(userArea.getY());
    const int right = (int) std::floor(userArea.getRight());
    const int bottom = (int) std::floor(userArea.getBottom());
    return { left, top, juce::jmax(0, right - left), juce::jmax(0, bottom - top) };
}

MainWindowGeometry MainWindowGeometry::compute(juce::Rectangle<int> work, juce::BorderSize<int> frame, const juce::String& qaValue)
{
    MainWindowGeometry g;
    g.work = work;
    g.client = frame.subtractedFrom(work);
    g.minimumWidth = juce::jmin(960, g.client.getWidth());
    g.minimumHeight = juce::jmin(600, g.client.getHeight());

    const auto qa = qaValue.trim().toLowerCase();
    g.qaTitle = qa.isNotEmpty();
    const int x = qa.indexOfChar('x');
    // A value without "x", or with nothing before it, keeps the full work area, yet qaTitle is
    // already set.
    if (x > 0)
    {
        int qw = qa.substring(0, x).getIntValue();
        int qh = qa.substring(x + 1).getIntValue();
        if (qw > 0 && qh > 0)
        {
            qw = juce::jmin(qw, work.getWidth());
            qh = juce::jmin(qh, work.getHeight());
            // The requested size is the outer one, so the frame is taken off. For 1280x720 in a
            // 1920 x 1040 area at the origin, with frame 8 left, 8 right, 30 top and 8 bottom, the
            // client is 1264 x 682 at (328, 190).
            g.client = { work.getX() + frame.getLeft() + work.getWidth() / 2 - qw / 2,
                         work.getY() + frame.getTop() + work.getHeight() / 2 - qh / 2,
                         qw - frame.getLeftAndRight(), qh - frame.getTopAndBottom() };
            g.minimumWidth = juce::jmin(g.minimumWidth, g.client.getWidth());
            g.minimumHeight = juce::jmin(g.minimumHeight, g.client.getHeight());
        }
    }
    return g;
}

juce::String MainWindowGeometry::logLine(juce::BorderSize<int> frame, int w, int h, juce::Rectangle<int> work)
{
    return "WINDOW: outer=" + juce::String(frame.getLeft() + w + frame.getRight()) + "x"
           + juce::String(frame.getTop() + h + frame.getBottom()) + " client=" + juce::String(w) + "x" + juce::String(h)
           + " workArea=" + juce::String(work.getWidth()) + "x" + juce::String(work.getHeight());
}

ContentScale ContentScale::forHolder(int width, int height)
{
    ContentScale c;
    // A 1920 x 1040 holder gives min(1.548, 1.5) = 1.5 and a layout of 1280 x 694. Smaller holders
    // keep scale 1 and are never shrunk.
    c.scale = juce::jmax(1.0f, juce::jmin((float) height / 672.0f, (float) width / 1280.0f));
    c.bounds = { 0, 0, (int) std::ceil((float) width / c.scale), (int) std::ceil((float) height / c.scale) };
    return c;
}

void ScaledContentHolder::setContent(juce::Component& contentToHold)
{
    content = &contentToHold;
    addAndMakeVisible(contentToHold);
    // The scaled content always covers the holder (its size is rounded up),
    // but the framework does not let a transformed child hide what lies under
    // it: unless the holder says it is opaque, every repaint anywhere in the
    // window, 15 times a second under the stage-keyboard editor, first fills
    // the window's whole background behind it.
    setOpaque(contentToHold.isOpaque());
    // The holder may already have its final size, in which case no resize would follow to lay out
    // the new content.
    resized();
}

void ScaledContentHolder::resized()
{
    if (content == nullptr)
        return;
    const auto c = ContentScale::forHolder(getWidth(), getHeight());
    content->setTransform(juce::AffineTransform::scale(c.scale));
    content->setBounds(c.bounds);
}
