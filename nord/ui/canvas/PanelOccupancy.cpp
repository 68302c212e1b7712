/*
 * Answers whether an area of the component overlaps the keybed or anything printed above it. The
 * keybed is tested first, in component coordinates. What remains is clipped to the visible
 * picture, mapped to design units and compared with the control faces, the control and LED boxes
 * and the legend boxes, stopping at the first hit. In the split layout the two rows are tested one
 * after the other, each with its own picture and clip.
 */
#include "nord/ui/canvas/PanelOccupancy.h"

#include "nord/panel/PanelControlTable.h"
#include "nord/ui/canvas/NordStage4FaithfulCanvas.h"
#include "nord/ui/canvas/PanelGeometry.h"
#include "nord/ui/canvas/ReadableLegends.h"

namespace tavreldaw::nord::panelprint
{
namespace panelprint_detail
{
// Every control's face, the LED choice grids included (their rows are clicked).
const std::vector<juce::Rectangle<float>>& controlFaces()
{
    // Built on the first call and shared afterwards; the language makes this initialisation safe
    // when threads race to it.
    static const std::vector<juce::Rectangle<float>> faces = [] {
        std::vector<juce::Rectangle<float>> out;
        for (const auto& c : faithful::controlTable())
            if (c.id != 0)
            {
                const auto b = faithful::boundsOf(c);
                out.emplace_back(b.x, b.y, b.w, b.h);
            }
        return out;
    }();
    return faces;
}

bool printIn(juce::Rectangle<float> design, float pxPerUnit, int region)
{
    for (const auto& face : controlFaces())
        if (face.intersects(design))
            return true;
    for (const auto& box : readablelegends::controlAndLedBoxes())
        if (box.intersects(design))
            return true;
    // Unlike the two fixed sets above, the legend boxes depend on the drawing scale, so they are
    // chosen anew for each query.
    for (const auto& legend : readablelegends::chooseLegends(pxPerUnit, region).bounds)
        if (legend.intersects(design))
            return true;
    return false;
}
} // namespace panelprint_detail

bool holdsPrint(const PanelLayout& layout, juce::Rectangle<float> area, float deviceScale)
{
    if (layout.isEmpty() || area.isEmpty())
        return false;
    const float s = juce::jmax(deviceScale, 1.0f);
    // The keybed is played everywhere on it.
    const juce::Rectangle<float> keys { layout.split ? area.getX() : layout.panel.getX(), layout.keyboardTop,
                                        layout.split ? area.getWidth() : layout.panel.getWidth(),
                                        layout.split ? area.getBottom() - layout.keyboardTop
                                                     : layout.panel.getBottom() - layout.keyboardTop };
    // In the split layout the keybed borrows the area's own left edge and width, so height alone
    // decides: an area ending at or above keyboardTop leaves no positive height and falls through.
    if (keys.getHeight() > 0.0f && keys.intersects(area))
        return true;
    auto check = [&](juce::Rectangle<float> picture, juce::Rectangle<float> clip, int region) {
        const auto visible = area.getIntersection(clip);
        if (visible.isEmpty() || picture.getWidth() <= 0.0f)
            return false;
        // The scale is physical pixels per design unit: a picture at half the design width with a
        // device scale of 2 gives 1.
        return panelprint_detail::printIn(panelgeometry::toPanelRect(picture, visible),
                                          s * picture.getWidth() / panelgeometry::designWidth, region);
    };
    // The single picture includes the keybed, which was handled above, so the clip stops at
    // keyboardTop.
    if (!layout.split)
        return check(layout.panel, layout.panel.withBottom(layout.keyboardTop), 0);
    return check(layout.upperRow, layout.upperClip, 1) || check(layout.lowerRow, layout.lowerClip, 1);
}
} // namespace tavreldaw::nord::panelprint
