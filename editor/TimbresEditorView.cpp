// The editor's provisional layout and painting: the mixer view's strips side by
// side with the page buttons, the focus view's chips and enlarged strip, and the
// master column's place.
#include "editor/TimbresEditor.h"

#include "editor/navigation/ChannelPaging.h"
#include "editor/paint/ChannelPaintRules.h"
#include "library/ui/TimbrePickerHost.h"

#include <algorithm>

namespace
{
constexpr int headerHeight = 30, masterWidth = 150, pageButtonWidth = 22, chipRowHeight = 28, minimumStripWidth = 96;
}

void TimbresEditor::hideStrip(ChannelStrip& s)
{
    for (auto* w : s.widgets())
        w->setBounds({});
    s.bounds = {};
}

void TimbresEditor::layoutStrip(ChannelStrip& s, juce::Rectangle<int> card, bool large)
{
    s.bounds = card;
    auto r = card.reduced(6);
    s.channelLabel.setBounds(r.removeFromTop(18));
    s.nameLabel.setBounds(r.removeFromTop(16));
    s.instrumentChooser.setBounds(r.removeFromTop(24));
    r.removeFromTop(4);
    s.midiGroupArea = r.removeFromTop(48);
    {
        auto g = s.midiGroupArea;
        s.midiChannelChooser.setBounds(g.removeFromTop(22));
        g.removeFromTop(4);
        s.zoneChooser.setBounds(g.removeFromTop(22));
    }
    s.midiInputChooser.setBounds({});
    s.zoneEditButton.setBounds({});
    r.removeFromTop(4);

    // The empty strip: only the add button, its glyph above it.
    s.addButton.setVisible(!s.hasContent);
    if (!s.hasContent)
    {
        const auto add = juce::Rectangle<int>(r.getX(), r.getCentreY() + 20, r.getWidth(), 26);
        s.addButton.setBounds(add);
        s.glyphCentre = { add.getCentreX(), add.getY() - 42 };
    }
    else
    {
        s.addButton.setBounds({});
        s.glyphCentre = {};
    }

    // Knob grid (3 columns, two rows), then transpose and octave, then fader and meter.
    const int knobSize = large ? 70 : juce::jlimit(28, 44, r.getWidth() / 3);
    s.knobArea = r.removeFromTop(2 * (knobSize + 14) + 24);
    {
        auto k = s.knobArea;
        s.eqPageButton.setBounds(k.removeFromBottom(22).reduced(10, 0));
        const int cellW = k.getWidth() / 3;
        int visibleIndex = 0;
        for (int i = 0; i < ChannelStrip::numKnobs; ++i)
        {
            auto& knob = s.knob(i);
            if (!knob.isVisible())
            {
                knob.setBounds({});
                s.knobCaption(i).setBounds({});
                continue;
            }
            const int col = visibleIndex % 3, row = visibleIndex / 3;
            ++visibleIndex;
            const juce::Rectangle<int> cell(k.getX() + col * cellW, k.getY() + row * (knobSize + 14), cellW, knobSize + 14);
            s.knobCaption(i).setBounds(cell.withHeight(12));
            knob.setBounds(cell.withTrimmedTop(12).withSizeKeepingCentre(knobSize, knobSize));
        }
        s.rotarySpeedChooser.setBounds(s.rotarySpeedChooser.isVisible() ? s.knobArea.withHeight(0) : juce::Rectangle<int>());
    }
    r.removeFromTop(4);
    auto tr = r.removeFromTop(64);
    auto left = tr.removeFromLeft(tr.getWidth() / 2);
    s.infoLabel.setBounds(left.removeFromTop(12));
    s.transposeSlider.setBounds(left);
    s.octaveLabel.setBounds(tr.removeFromTop(12));
    s.octaveSlider.setBounds(tr);
    r.removeFromTop(4);

    s.footerArea = r.removeFromBottom(24);
    {
        auto f = s.footerArea;
        const int w = f.getWidth() / 4;
        s.muteButton.setBounds(f.removeFromLeft(w).reduced(1));
        s.soloButton.setBounds(f.removeFromLeft(w).reduced(1));
        s.powerButton.setBounds(f.removeFromLeft(w).reduced(1));
        s.autoEqButton.setBounds(f.reduced(1));
    }
    auto actionsRow = r.removeFromBottom(24);
    s.openButton.setVisible(s.hasContent && s.hasEditor);
    s.clearButton.setVisible(s.hasContent);
    s.extraActionButton.setVisible(s.hasContent);
    s.clearButton.setBounds(actionsRow.removeFromRight(24).reduced(1));
    if (s.openButton.isVisible())
        s.openButton.setBounds(actionsRow.removeFromRight(48).reduced(1));
    s.extraActionButton.setBounds(actionsRow.reduced(1));
    s.gainLabel.setBounds(r.removeFromBottom(18));
    s.heroArea = r;
    auto meterColumn = r.removeFromRight(juce::jmax(14, r.getWidth() / 5));
    if (s.meter != nullptr)
        s.meter->setBounds(meterColumn);
    s.activityBar.setBounds(r.removeFromBottom(4));
    s.fader.setBounds(r.withSizeKeepingCentre(juce::jmin(40, r.getWidth()), r.getHeight()));
}

void TimbresEditor::resized()
{
    auto area = getLocalBounds();
    auto header = area.removeFromTop(headerHeight).reduced(6, 3);
    titleLabel.setBounds(header.removeFromLeft(150));
    focusButton.setBounds(header.removeFromRight(focusMode ? 136 : 112));
    header.removeFromRight(8);
    statusLabel.setBounds(header);

    masterArea = area.removeFromRight(masterWidth).reduced(4);
    wideMixerLayout = area.getWidth() >= 8 * 130;
    if (master != nullptr)
    {
        master->setLayoutFacts(wideMixerLayout, getHeight());
        master->layoutColumn(masterArea.reduced(4));
    }

    for (auto& s : strips)
        s.chipArea = {};
    masterChipArea = {};
    focusLayoutActive = focusMode;
    if (focusMode)
    {
        previousChannelsButton.setVisible(false);
        nextChannelsButton.setVisible(false);
        auto chips = area.removeFromTop(chipRowHeight).reduced(4, 2);
        const int chipW = chips.getWidth() / (numChannels + 1);
        for (int c = 0; c < numChannels; ++c)
        {
            auto chip = chips.removeFromLeft(chipW);
            strips[(size_t) c].chipArea = chip;
            channelButtons[(size_t) c].setBounds(chip);
            channelButtons[(size_t) c].setVisible(true);
        }
        masterChipArea = chips;
        masterButton.setBounds(chips);
        masterButton.setVisible(true);
        stripArea = area.reduced(6);
        const int shown = selectedChannel >= 0 ? selectedChannel : 0;
        for (int c = 0; c < numChannels; ++c)
        {
            auto& s = strips[(size_t) c];
            const bool visible = c == shown && !masterShown;
            for (auto* w : s.widgets())
                if (!visible)
                    w->setVisible(false);
            if (visible)
            {
                for (auto* w : s.widgets())
                    w->setVisible(true);
                refreshVisibility(s);
                layoutStrip(s, stripArea.withSizeKeepingCentre(juce::jmin(stripArea.getWidth(), 360), stripArea.getHeight()), true);
            }
            else
                hideStrip(s);
        }
        logLayout();
        return;
    }

    for (auto& b : channelButtons)
        b.setVisible(false);
    masterButton.setVisible(false);
    previousChannelsButton.setBounds(area.removeFromLeft(pageButtonWidth).reduced(1, 80));
    nextChannelsButton.setBounds(area.removeFromRight(pageButtonWidth).reduced(1, 80));
    stripArea = area.reduced(2, 4);
    const auto order = visibleChannelOrder();
    visibleStripCount = juce::jlimit(4, 8, stripArea.getWidth() / minimumStripWidth);
    clampScroll();
    previousChannelsButton.setVisible(true);
    nextChannelsButton.setVisible(true);
    previousChannelsButton.setEnabled(firstVisibleIndex > 0);
    nextChannelsButton.setEnabled(firstVisibleIndex + visibleStripCount < (int) order.size());
    const int stripW = stripArea.getWidth() / visibleStripCount;
    std::array<bool, numChannels> shown {};
    for (int i = 0; i < visibleStripCount && firstVisibleIndex + i < (int) order.size(); ++i)
    {
        const int c = order[(size_t) (firstVisibleIndex + i)];
        shown[(size_t) c] = true;
        auto& s = strips[(size_t) c];
        for (auto* w : s.widgets())
            w->setVisible(true);
        refreshVisibility(s);
        layoutStrip(s, { stripArea.getX() + i * stripW, stripArea.getY(), stripW - 4, stripArea.getHeight() }, false);
    }
    for (int c = 0; c < numChannels; ++c)
        if (!shown[(size_t) c])
        {
            for (auto* w : strips[(size_t) c].widgets())
                w->setVisible(false);
            hideStrip(strips[(size_t) c]);
        }
    logLayout();
}

void TimbresEditor::moved() { logLayout(); }
void TimbresEditor::parentHierarchyChanged() { logLayout(); }
void TimbresEditor::visibilityChanged() { logLayout(); }

void TimbresEditor::logLayout()
{
    // One line whenever the view's place or paging changes (not on every refresh),
    // so a run's log shows where the strips are on screen.
    if (!isShowing())
        return;
    auto rect = [](juce::Rectangle<int> r) {
        return juce::String(r.getX()) + "," + juce::String(r.getY()) + "," + juce::String(r.getWidth()) + "," + juce::String(r.getHeight());
    };
    const auto order = visibleChannelOrder();
    const int first = focusMode ? juce::jmax(0, selectedChannel) : order[(size_t) juce::jlimit(0, (int) order.size() - 1, firstVisibleIndex)];
    const auto origin = localPointToGlobal(juce::Point<int>());
    const auto line = "TIMBRES_LAYOUT: origin=" + juce::String(origin.x) + "," + juce::String(origin.y)
                      + " view=" + (focusMode ? "focus" : "mixer") + " first=" + juce::String(firstVisibleIndex)
                      + " strips=" + juce::String(visibleStripCount) + " card=" + rect(strips[(size_t) first].bounds)
                      + " next=" + rect(nextChannelsButton.getBounds()) + " focus=" + rect(focusButton.getBounds());
    if (line == lastLayoutLine)
        return;
    lastLayoutLine = line;
    juce::Logger::writeToLog(line);
}

void TimbresEditor::refreshVisibility(ChannelStrip& s)
{
    // The sound controls show only on a channel with a sound; the knob page decides the knobs.
    for (auto* w : { (juce::Component*) &s.fader, (juce::Component*) &s.transposeSlider, (juce::Component*) &s.octaveSlider,
                     (juce::Component*) &s.infoLabel, (juce::Component*) &s.octaveLabel, (juce::Component*) &s.gainLabel,
                     (juce::Component*) &s.muteButton, (juce::Component*) &s.soloButton, (juce::Component*) &s.powerButton,
                     (juce::Component*) &s.autoEqButton, (juce::Component*) &s.activityBar, (juce::Component*) s.meter.get() })
        if (w != nullptr)
            w->setVisible(s.hasContent);
    s.midiInputChooser.setVisible(false);
    s.zoneEditButton.setVisible(false);
    s.addButton.setVisible(!s.hasContent);
    actions->updateStripControlPage(s, wideMixerLayout);
}

void TimbresEditor::fillPaintModel()
{
    using namespace editorpaint;
    auto& m = paintModel;
    m.localBounds = getLocalBounds();
    m.wideMixerLayout = wideMixerLayout;
    m.focusLayoutActive = focusLayoutActive;
    m.masterShown = masterShown;
    m.selectedChannel = selectedChannel;
    m.anySoloActive = timbresProcessor.anySoloActive();
    const auto order = visibleChannelOrder();
    for (int c = 0; c < numChannels; ++c)
    {
        const auto& s = strips[(size_t) c];
        auto& p = m.strips[(size_t) c];
        p.bounds = s.bounds;
        p.chipArea = s.chipArea;
        p.knobArea = s.knobArea;
        p.midiGroupArea = s.midiGroupArea;
        p.effectsGroupArea = s.effectsGroupArea;
        p.footerArea = s.footerArea;
        p.separatorLines = s.separatorLines;
        p.hasGlyphCentre = s.glyphCentre != juce::Point<int>();
        p.glyphCentre = s.glyphCentre.toFloat();
        p.showEqPage = s.showEqPage;
        p.addButton = s.addButton.getBounds();
        p.gainLabel = s.gainLabel.getBounds();
        p.nameLabel = s.nameLabel.getBounds();
        p.powerButton = s.powerButton.getBounds();
        p.showsSound = s.hasContent;
        const auto& params = timbresProcessor.channelParameters(c);
        p.muted = params.mute != nullptr && params.mute->get();
        p.soloed = params.solo != nullptr && params.solo->get();
        p.powerOn = params.on == nullptr || params.on->get();
        const auto at = std::find(order.begin(), order.end(), c);
        p.chipNumber = at != order.end() ? (int) (at - order.begin()) + 1 : 1;
        p.chipHasFocus = channelButtons[(size_t) c].hasKeyboardFocus(false);
        p.fader = EditorPainter::unityMarkFor(s.fader, 1.0, *this);
        ChannelFacts facts;
        facts.soundName = timbresProcessor.getChannelSoundName(c);
        if (auto* plugin = timbresProcessor.getChannelProcessor(c))
        {
            facts.hasPlugin = true;
            facts.pluginName = plugin->getName();
        }
        facts.isSessionMain = timbresProcessor.isNordSessionChannel(c);
        facts.colourIndex = timbresProcessor.getChannelColour(c);
        p.occupied = isOccupied(facts);
        p.accent = channelAccentColour(facts);
        p.chipName = focusChipName(facts);
    }
    // The master column's areas: the whole column until the layout splits it.
    m.masterPanelArea = masterArea;
    m.masterChipArea = masterChipArea;
    m.masterChipHasFocus = masterButton.hasKeyboardFocus(false);
    m.status = EditorPainter::statusDotFor(statusLabel, statusColour);
    if (master != nullptr)
        m.masterFaderMark = EditorPainter::unityMarkFor(master->masterFader, 0.0, *this);
    m.openOverlays = {};
    if (auto* picker = pickerHost->getOpenPicker(); picker != nullptr && picker->isVisible() && picker->getParentComponent() == this)
        m.openOverlays[3] = picker->getBounds();
}

void TimbresEditor::paint(juce::Graphics& g)
{
    fillPaintModel();
    painter.paint(g, paintModel);
}

void TimbresEditor::paintOverChildren(juce::Graphics& g)
{
    fillPaintModel();
    painter.paintOverChildren(g, paintModel);
}
