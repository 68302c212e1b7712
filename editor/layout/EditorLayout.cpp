/*
 * Turns an editor size, view flags and channel facts into every rectangle of the instrument
 * editor. The pass first settles the wide and tall flags and the visible channel order, then cuts
 * the margins and header, then branches: focus mode hands the remaining content to the focus
 * layout, otherwise the mixer is laid out. The mixer works from left to right, with strips taking
 * their widths first and the master column receiving whatever is left. Nothing is kept between
 * calls, so the scroll position and selection come in with the input and go back in the result.
 */
#include "editor/layout/EditorLayout.h"

#include "editor/layout/detail/RectCuts.h"

namespace tavrel::editor::layout
{
using namespace detail;

// The shift binds tighter than the mask, so bit c of channelMask is tested. With main channel 0
// and mask 0b0111, channels 1 and 2 drop out and the order starts 0, 3, 4. Positions in this list
// are what scrolling counts, not channel numbers.
ChannelOrder visibleChannelOrder(const SessionInfo& session) noexcept
{
    ChannelOrder order;
    for (int c = 0; c < channelCount; ++c)
    {
        const bool hiddenBySession = session.active && c != session.mainChannel && (session.channelMask >> c & 1u) != 0;
        if (!hiddenBySession)
            order.channels[(size_t) order.count++] = c;
    }
    return order;
}

bool isOccupied(int channel, const ChannelFacts& f, const SessionInfo& session) noexcept
{
    return f.hasDisplayName || f.hostedInstrument || (session.active && session.mainChannel == channel);
}

int clampScroll(int first, int visibleStripCount, int n) noexcept
{
    if (visibleStripCount <= 0)
        return 0;
    // The inner max keeps the upper bound from going below zero, which std::clamp does not allow.
    // With 16 channels and 6 strips, a request for 14 becomes 10.
    return std::clamp(first, 0, std::max(0, std::max(1, n) - visibleStripCount));
}

// Every wide size is also tall, but not the reverse: 1200 x 370 gets the narrow layout with tall
// strips.
bool isWideLayout(int width, int height) noexcept { return width >= 860 && height >= 380; }
bool isTallLayout(int height) noexcept { return height >= 360; }

StripColumns stripColumns(int contentWidth, int n) noexcept
{
    StripColumns s;
    s.masterWidth = std::clamp(juce::roundToInt(contentWidth * 0.239), 232, 292);
    s.stripsWidth = contentWidth - s.masterWidth;
    // A content width of 1184 gives a master of 283, leaving 901 for 6 strips of 150 each. The
    // spare pixel is not lost, because layoutMixer gives the master column the remainder. The
    // lower limits of 1 here and below avoid a division by zero and negative widths in a tiny
    // editor.
    s.count = std::min(std::clamp(s.stripsWidth / 132, 4, 8), std::max(1, n));
    s.stripWidth = std::max(1, s.stripsWidth / s.count);
    return s;
}

std::array<int, 8> weightedStripWidths(const std::array<bool, 8>& occupied, int k, int stripWidth) noexcept
{
    std::array<int, 8> widths{};
    k = std::clamp(k, 0, 8);
    int m = 0;
    for (int i = 0; i < k; ++i)
        m += occupied[(size_t) i] ? 1 : 0;
    if (m == 0)
    {
        for (int i = 0; i < k; ++i)
            widths[(size_t) i] = stripWidth;
        return widths;
    }
    // Single precision on purpose: the widths must match the painted cards'.
    const float weighted = float(k - m) * 0.6f + float(m) * 1.2f;
    // Empty strips weigh 0.6 and occupied ones 1.2. Six strips of 150 with three occupied give 900
    // * 0.6 / 5.4 = 100 for each empty one, leaving 200 for each occupied one.
    int emptyWidth = juce::roundToInt(float(k * stripWidth) * 0.6f / weighted);
    emptyWidth = emptyWidth < 94 ? 94 : std::min(emptyWidth, stripWidth);
    const int shared = k * stripWidth - (k - m) * emptyWidth;
    int occupiedIndex = 0, previousEnd = 0;
    for (int i = 0; i < k; ++i)
    {
        if (!occupied[(size_t) i])
        {
            widths[(size_t) i] = emptyWidth;
            continue;
        }
        ++occupiedIndex;
        // Rounding the running end rather than each width keeps the sum exact. When k is 4,
        // stripWidth 153 and m 3, the empty strip is raised to 94 and 518 is shared: the ends 173,
        // 345, 518 give widths 173, 172, 173.
        const int end = occupiedIndex == m ? shared : juce::roundToInt(double(occupiedIndex) * shared / m);
        widths[(size_t) i] = end - previousEnd;
        previousEnd = end;
    }
    return widths;
}

LiveSkinLook liveSkinLook(bool on)
{
    LiveSkinLook look;
    // The default look is the off state, so a field added for the live skin needs a default that
    // undoes it.
    if (!on)
        return look;
    look.liveLookAndFeel = true;
    look.powerSkin = "switch";
    look.powerU = 0.6f;
    look.muteSkin = "mute";
    look.muteU = 0.55f;
    look.soloSkin = "solo";
    look.soloU = 0.55f;
    look.powerNoLabel = true;
    look.compactMeters = true;
    look.panicStyle = "panic";
    look.panicU = 0.5f;
    return look;
}

namespace
{
// Reads the strip count, strip width and clamped scroll index from the result, so those must be
// stored first. The next arrow sits at the right edge of the strip block; weighted widths add up
// to the same k * stripWidth, so that edge holds in both layouts.
void layoutPageArrows(EditorLayout& out, const Rect& content)
{
    const int n = out.order.count, k = out.visibleStripCount;
    out.previousArrow = {{}, Show::hide};
    out.nextArrow = {{}, Show::hide};
    if (k >= n)
        return;
    const int y = content.getY() + content.getHeight() / 2 - 23;
    if (out.firstVisibleIndex > 0)
        out.previousArrow = {rect(content.getX(), y, 14, 46), Show::show};
    if (out.firstVisibleIndex < n - k)
        out.nextArrow = {rect(content.getX() + out.stripWidth * k - 14, y, 14, 46), Show::show};
}

void layoutMixer(const EditorLayoutInput& in, EditorLayout& out, Rect content)
{
    out.stripArea = content;
    const int contentWidth = content.getWidth();
    const auto cols = stripColumns(contentWidth, out.order.count);
    out.visibleStripCount = cols.count;
    out.stripWidth = cols.stripWidth;
    out.firstVisibleIndex = clampScroll(in.firstVisibleIndex, cols.count, out.order.count);
    layoutPageArrows(out, content);

    const int k = cols.count;
    std::array<bool, 8> occupied{};
    std::array<int, 8> channelAt{};
    int shownCount = 0;
    for (int i = 0; i < k; ++i)
    {
        const int p = out.firstVisibleIndex + i;
        // Strip count is at least 1 even for an empty order, so this stops a read past its end.
        if (p >= out.order.count)
            break;
        const int c = out.order.channels[(size_t) p];
        channelAt[(size_t) i] = c;
        occupied[(size_t) i] = isOccupied(c, in.channels[(size_t) c], in.session);
        ++shownCount;
    }
    std::array<int, 8> widths{};
    if (out.wide)
        widths = weightedStripWidths(occupied, k, cols.stripWidth);
    else
        widths.fill(cols.stripWidth);

    // Channels off this page or hidden by the session must not keep an earlier place, so all
    // strips are reset before the shown ones are filled.
    for (auto& s : out.strips)
    {
        s = StripLayout();
        s.clearGlyphCentre = true;
        s.fader.show = Show::hide;
        s.faderLook.style = SliderLook::Style::linearVertical;
    }

    int x = content.getX(), freeWidth = contentWidth;
    for (int i = 0; i < shownCount; ++i)
    {
        const int c = channelAt[(size_t) i];
        // Capping at the free width keeps strips inside the content, even when the minimum strip
        // width of 1 exceeds it.
        const int cellWidth = std::min(widths[(size_t) i], freeWidth);
        const Rect cell = rect(x, content.getY(), cellWidth, content.getHeight());
        x += cellWidth;
        freeWidth -= cellWidth;

        StripLayoutInput si;
        si.wide = out.wide;
        si.tall = out.tall;
        si.position = out.firstVisibleIndex + i + 1;
        si.editorHeight = in.height;
        si.facts = in.channels[(size_t) c];
        si.occupied = occupied[(size_t) i];
        si.card = out.wide ? rect(cell.getX() + 2, cell.getY(), cellWidth - 4, cell.getHeight())
                           : rect(cell.getX() + 5, cell.getY(), cellWidth - 10, cell.getHeight());
        si.inner = si.card.reduced(out.wide ? 11 : 10);
        // Results are stored by channel number, while position above is the one-based place in the
        // visible order.
        auto& s = out.strips[(size_t) c];
        s.clearGlyphCentre = false;
        s.activityBar.bounds = out.wide ? rect(si.card.getX() + 12, si.card.getY() + 6, std::min(cellWidth - 28, 30), 3)
                                        : rect(si.card.getX() + 12, si.card.getY() + 6, cellWidth - 34, 3);
        layoutStrip(si, s);
    }

    const Rect masterCell = rect(x, content.getY(), freeWidth, content.getHeight());
    out.master = MasterColumnLayout();
    out.master.masterFaderLook.style = SliderLook::Style::linearVertical;
    out.master.masterPanelArea = rect(masterCell.getX() + 5, content.getY(), masterCell.getWidth() - 10, content.getHeight());
    MasterColumnInput mi;
    mi.inner = out.master.masterPanelArea.reduced(out.wide ? 8 : 10);
    mi.wide = out.wide;
    mi.tall = out.tall;
    mi.pluginBuild = in.pluginBuild;
    mi.insertChooserTexts = in.insertChooserTexts;
    mi.insertHasPlugin = in.insertHasPlugin;
    mi.hasMasterMeter = in.hasMasterMeter;
    mi.hasLimiterMeter = in.hasLimiterMeter;
    layoutMasterColumn(mi, out.master);
    // Only an undecided panic button is turned on; a choice made by the master column layout
    // stands.
    out.master.panicButton.show = out.master.panicButton.show == Show::keep ? Show::show : out.master.panicButton.show;
}
} // namespace

EditorLayout computeEditorLayout(const EditorLayoutInput& in)
{
    EditorLayout out;
    out.wide = isWideLayout(in.width, in.height);
    out.tall = isTallLayout(in.height);
    out.order = visibleChannelOrder(in.session);
    out.firstVisibleIndex = in.firstVisibleIndex;
    out.focus.selectedChannel = in.selectedChannel;

    Rect content = rect(0, 0, in.width, in.height).reduced(out.wide ? 8 : 12);
    if (!out.wide)
    {
        // Each cut removes its piece from the rectangle passed in, so the order matters: the
        // status label takes what the title, focus button and 8 pixel gap leave. At width 800
        // without focus mode that is 776 - 180 - 112 - 8 = 476.
        Rect header = top(content, 26);
        out.titleLabel = {left(header, 180), Show::show};
        out.focusButton = {right(header, in.focusMode ? 136 : 112).reduced(0, 1), Show::show};
        left(header, 8);
        out.statusLabel = {header, Show::show};
        top(content, 6);
    }
    else
    {
        out.titleLabel.show = out.statusLabel.show = out.focusButton.show = Show::hide;
    }
    out.content = content;
    out.focusLayoutActive = in.focusMode;
    out.wideMixerLayout = out.wide && !in.focusMode;

    if (in.focusMode)
    {
        out.previousArrow = {{}, Show::hide};
        out.nextArrow = {{}, Show::hide};
        FocusLayoutInput fi;
        fi.content = content;
        fi.order = out.order;
        fi.selectedChannel = in.selectedChannel;
        fi.masterShown = in.masterShown;
        fi.session = in.session;
        fi.channels = in.channels;
        fi.hasMasterMeter = in.hasMasterMeter;
        // Replaces the whole focus result, including the selection stored above, which therefore
        // survives only in the mixer. The scroll index passes through unclamped here, and the
        // strip count and strip area keep their defaults.
        out.focus = layoutFocusView(fi, out.strips, out.master);
        out.master.panicButton.show = Show::show;
        return out;
    }

    for (auto& b : out.focus.channelButtons)
        b = {{}, Show::hide};
    out.focus.masterButton = {{}, Show::hide};
    layoutMixer(in, out, content);
    return out;
}
} // namespace tavrel::editor::layout
