// The editor's provisional layout and painting: the mixer view's strips side by
// side with the page buttons, the focus view's chips and enlarged strip, and the
// master column's place.
#include "editor/TimbresEditor.h"
#include "editor/overlays/ChannelOverlays.h"

#include "editor/layout/EditorLayout.h"
#include "editor/layout/LayoutApply.h"
#include "editor/navigation/ChannelPaging.h"
#include "editor/paint/ChannelPaintRules.h"
#include "engine/sources/PadLikeChannel.h"
#include "library/ui/TimbrePickerHost.h"
#include "organ/ui/TimbresTavrelOrganOverlay.h"
#include "ui/skin/TavrelLiveSkin.h"

#include <algorithm>

namespace
{
namespace layout = tavrel::editor::layout;
using layout::applyPlace;

// The live skin's typefaces for the fonts the layout names by face.
juce::Font skinFont(int face, float height)
{
    return TavrelLiveSkin::font(face, height);
}

// Applies one computed strip layout and decides nothing itself: rectangles the painter needs are
// stored on the strip, everything else goes to its components. The fields tested with "if" are
// optional, and an absent one leaves what an earlier pass set, so a layout that needs a different
// text, tooltip or colour has to supply it.
void applyStripLayout(tavrel::editor::ChannelStrip& s, const layout::StripLayout& l)
{
    // These areas belong to no component. fillPaintModel copies most of them later, so the painted
    // frames match the components placed in the same pass.
    s.bounds = l.bounds;
    s.chipArea = l.chipArea;
    s.heroArea = l.heroArea;
    s.footerArea = l.footerArea;
    s.knobArea = l.knobArea;
    s.midiGroupArea = l.midiGroupArea;
    s.effectsGroupArea = l.effectsGroupArea;
    s.separatorLines = l.separatorLines;
    // A centre of (0, 0) stands for "no glyph": fillPaintModel sets hasGlyphCentre by comparing
    // with the default point. Without the flag the previous centre stays.
    if (l.clearGlyphCentre)
        s.glyphCentre = {};
    // Pairs each component with its place so that one loop can handle them all. The pointers refer
    // to the two arguments and are used only during this call. A component added to the strip
    // needs a row here, or this pass leaves its bounds alone.
    const std::pair<juce::Component*, const layout::Place*> places[] = {
        { &s.channelLabel, &l.channelLabel },
        { &s.nameLabel, &l.nameLabel },
        { &s.infoLabel, &l.infoLabel },
        { &s.octaveLabel, &l.octaveLabel },
        { &s.gainLabel, &l.gainLabel },
        { &s.activityBar, &l.activityBar },
        { &s.instrumentChooser, &l.instrumentChooser },
        { &s.midiInputChooser, &l.midiInputChooser },
        { &s.midiChannelChooser, &l.midiChannelChooser },
        { &s.zoneChooser, &l.zoneChooser },
        { &s.fader, &l.fader },
        { &s.transposeSlider, &l.transposeSlider },
        { &s.octaveSlider, &l.octaveSlider },
        { &s.muteButton, &l.muteButton },
        { &s.soloButton, &l.soloButton },
        { &s.powerButton, &l.powerButton },
        { &s.autoEqButton, &l.autoEqButton },
        { &s.eqPageButton, &l.eqPageButton },
        { &s.openButton, &l.openButton },
        { &s.addButton, &l.addButton },
        { &s.zoneEditButton, &l.zoneEditButton },
        { &s.extraActionButton, &l.extraActionButton },
        { &s.clearButton, &l.clearButton },
        { &s.rotarySpeedChooser, &l.rotarySpeedChooser },
        { &s.timbreGlyph, &l.timbreGlyph },
    };
    for (const auto& [component, place] : places)
        applyPlace(*component, *place);
    // The meter is held by pointer and may be absent; layoutFacts tells the layout so through
    // hasMeter.
    if (s.meter != nullptr)
        applyPlace(*s.meter, l.meter);
    for (int k = 0; k < layout::knobCount; ++k)
    {
        applyPlace(s.knob(k), l.knobs[(size_t) k]);
        applyPlace(s.knobCaption(k), l.knobCaptions[(size_t) k]);
    }
    layout::applySliderLook(s.fader, l.faderLook);
    layout::applySliderLook(s.octaveSlider, l.octaveLook);
    layout::applySliderLook(s.transposeSlider, l.transposeLook);
    layout::applyText(s.channelLabel, l.channelLabelText);
    layout::applyText(s.autoEqButton, l.autoEqText);
    layout::applyText(s.clearButton, l.clearButtonText);
    // Outer "if", inner loop: the caption texts come as a whole set or not at all. They are set
    // without notification, so label listeners do not take a relayout for an edit.
    if (l.knobCaptionTexts)
        for (int k = 0; k < layout::knobCount; ++k)
            s.knobCaption(k).setText((*l.knobCaptionTexts)[(size_t) k], juce::dontSendNotification);
    if (l.addButtonTooltip)
        s.addButton.setTooltip(*l.addButtonTooltip);
    layout::applyProperty(s.clearButton, "tavrelBtnIcon", l.clearButtonIcon);
    if (l.midiChannelAllText)
    {
        // The 1 is an item id, not a position. Renaming keeps the id, so a chooser holding id 3
        // keeps its selection and its closed text, and only a chooser holding id 1 needs the
        // reselection below.
        s.midiChannelChooser.changeItemText(1, *l.midiChannelAllText);
        s.midiChannelChooser.setTextWhenNothingSelected(*l.midiChannelAllText);
        // The closed chooser shows a copy of its item's text, which renaming
        // the item leaves behind: select it again so both read the same. The
        // chooser's selected id reads 0 while the copy differs from the item,
        // so the id it holds is asked instead.
        if ((int) s.midiChannelChooser.getSelectedIdAsValue().getValue() == 1)
            s.midiChannelChooser.setSelectedId(1, juce::dontSendNotification);
    }
    // The layout names a typeface by number only; skinFont is handed over as the function that
    // turns that number and a height into a real font.
    layout::applyFont(s.channelLabel, l.channelLabelFont, skinFont);
    layout::applyFont(s.nameLabel, l.nameLabelFont, skinFont);
    layout::applyJustify(s.channelLabel, l.channelLabelJustify);
    for (int k = 0; k < layout::knobCount; ++k)
        layout::applyFont(s.knobCaption(k), l.knobCaptionFont, skinFont);
    if (l.channelLabelColour)
        s.channelLabel.setColour(juce::Label::textColourId, juce::Colour(*l.channelLabelColour));
}

// The counterpart of applyStripLayout for the master column. The label refresh is passed in as a
// function because this free function has no access to the editor.
void applyMasterLayout(MasterColumn& m, const layout::MasterColumnLayout& l, const std::function<void()>& autoEqLabel)
{
    const std::pair<juce::Component*, const layout::Place*> places[] = {
        { &m.masterLabel, &l.masterLabel },
        { &m.masterFxLabel, &l.masterFxLabel },
        { &m.masterFader, &l.masterFader },
        { &m.globalTransposeKnob, &l.globalTransposeKnob },
        { &m.globalTransposeLabel, &l.globalTransposeLabel },
        { &m.globalSustainButton, &l.globalSustainButton },
        { &m.pedalInvertButton, &l.pedalInvertButton },
        { &m.masterAutoEqButton, &l.masterAutoEqButton },
        { &m.masterPunchButton, &l.masterPunchButton },
        { &m.panicButton, &l.panicButton },
        { &m.reverbEditButton, &l.reverbEditButton },
        { &m.reverbPresetChooser, &l.reverbPresetChooser },
        { &m.reverbReturnLabel, &l.reverbReturnLabel },
        { &m.reverbReturnSlider, &l.reverbReturnSlider },
    };
    for (const auto& [component, place] : places)
        applyPlace(*component, *place);
    if (m.masterMeter != nullptr)
        applyPlace(*m.masterMeter, l.masterMeter);
    if (m.limiterMeter != nullptr)
        applyPlace(*m.limiterMeter, l.limiterMeter);
    // Insert choosers, edit buttons and mode buttons share the index of their slot, 0 or 1; the
    // slot labels below have a third entry and so a loop of their own.
    for (size_t i = 0; i < 2; ++i)
    {
        applyPlace(m.masterInsertChoosers[i], l.masterInsertChoosers[i]);
        applyPlace(m.masterInsertEditButtons[i], l.masterInsertEditButtons[i]);
        applyPlace(m.masterInsertModeButtons[i], l.masterInsertModeButtons[i]);
    }
    for (size_t i = 0; i < 3; ++i)
        applyPlace(m.masterSlotLabels[i], l.masterSlotLabels[i]);
    layout::applySliderLook(m.masterFader, l.masterFaderLook);
    layout::applySliderLook(m.globalTransposeKnob, l.transposeKnobLook);
    if (l.masterFaderComponentId)
        m.masterFader.setComponentID(*l.masterFaderComponentId);
    for (juce::Component* c : { (juce::Component*) &m.globalSustainButton, (juce::Component*) &m.pedalInvertButton,
                                (juce::Component*) &m.masterAutoEqButton, (juce::Component*) &m.masterPunchButton })
        layout::applyFlagProperty(*c, "tavrelDesktopShell", l.desktopShell);
    // This only ever sets the property. resized removes it from both buttons before each pass;
    // without that removal, a layout that leaves toggleAsButton false would inherit the mark of an
    // earlier one.
    if (l.toggleAsButton)
        for (juce::Component* c :
             { (juce::Component*) &m.globalSustainButton, (juce::Component*) &m.pedalInvertButton })
            c->getProperties().set("tavrelToggleAsButton", true);
    // Runs before the applyText calls, so a text the layout supplies for masterAutoEqButton is
    // applied after the refresh and not overwritten by it.
    if (l.refreshAutoEqLabel)
        autoEqLabel();
    layout::applyText(m.masterLabel, l.masterLabelText);
    layout::applyText(m.globalSustainButton, l.sustainText);
    layout::applyText(m.pedalInvertButton, l.pedalInvertText);
    layout::applyText(m.masterAutoEqButton, l.autoEqText);
    layout::applyText(m.masterPunchButton, l.punchText);
    layout::applyText(m.globalTransposeLabel, l.transposeLabelText);
    layout::applyText(m.reverbReturnLabel, l.returnLabelText);
    layout::applyFont(m.globalTransposeLabel, l.transposeLabelFont, skinFont);
    layout::applyFont(m.reverbReturnLabel, l.returnLabelFont, skinFont);
    layout::applyJustify(m.globalTransposeLabel, l.transposeLabelJustify);
}
} // namespace

// Reduces one channel to the plain flags computeEditorLayout works with, so that the computation
// needs neither the engine nor the components. The channel indexes arrays directly and must be
// within 0 to numChannels - 1.
layout::ChannelFacts TimbresEditor::layoutFacts(int c) const
{
    layout::ChannelFacts f;
    bool soundFont = false;
    {
        // The sound lock covers just the two fields read together, giving a matching pair. The
        // block ends before the engine queries below: std::mutex is not recursive, so a query that
        // took the same lock on this thread must not be called while it is held.
        auto& sources = timbresProcessor.channelSources();
        std::lock_guard<std::mutex> lock(sources.soundLock());
        f.hasDisplayName = sources[(size_t) c].soundName.isNotEmpty();
        soundFont = sources[(size_t) c].soundFontEnabled;
    }
    f.hostedInstrument = timbresProcessor.getChannelProcessor(c) != nullptr;
    f.organ = timbresProcessor.isChannelOrgan(c);
    f.soundFont = soundFont;
    f.stageLayer = timbresProcessor.hasNordLayerBound(c);
    f.padLike = isPadLikeChannel(timbresProcessor.channelSources(), c);
    // These three come from the strip, not the engine. Changing one of them affects the
    // arrangement only once resized has run again.
    f.rotary = strips[(size_t) c].showsRotary;
    f.showEqPage = strips[(size_t) c].showEqPage;
    f.hasMeter = strips[(size_t) c].meter != nullptr;
    return f;
}

// Collects all input, computes the whole layout in one call, then applies the result in the
// numbered order. It also has to run when a mode, the selection or a channel's sound changes at an
// unchanged size. The master column, the overlays and the picker host are used without a null
// check, so they must exist before the first pass.
void TimbresEditor::resized()
{
    layout::EditorLayoutInput in;
    in.width = getWidth();
    in.height = getHeight();
    in.focusMode = focusMode;
    in.masterShown = masterShown;
    // Input and output at once: the layout receives the requested page start, and in the mixer
    // view the value it returns is stored back further down.
    in.firstVisibleIndex = firstVisibleIndex;
    in.selectedChannel = selectedChannel;
    in.session = sessionInfo();
    for (int c = 0; c < numChannels; ++c)
        in.channels[(size_t) c] = layoutFacts(c);
    // True when no JUCE application object created the process's interface, as when a host has
    // loaded the code as a plug-in.
    in.pluginBuild = !juce::JUCEApplicationBase::isStandaloneApp();
    for (int i = 0; i < 2; ++i)
    {
        // The chooser's text and the loaded instance are reported separately, since a text may be
        // showing while no plug-in is loaded. The instance pointer is atomic and is only compared
        // with null here, never followed.
        in.insertChooserTexts[(size_t) i] = master->masterInsertChoosers[(size_t) i].getText();
        auto* slot = timbresProcessor.getHostedPluginSlots().insertSlots().get(i);
        in.insertHasPlugin[(size_t) i] = slot != nullptr && slot->instance.load() != nullptr;
    }
    in.hasMasterMeter = master->masterMeter != nullptr;
    in.hasLimiterMeter = master->limiterMeter != nullptr;
    const auto r = layout::computeEditorLayout(in);

    // (1) What every pass resets.
    for (auto& l : master->masterSlotLabels)
        l.setBounds({});
    for (juce::Component* c :
         { (juce::Component*) &master->globalSustainButton, (juce::Component*) &master->pedalInvertButton })
        c->getProperties().remove("tavrelToggleAsButton");
    // (2) The live-stage skin follows the wide layout, switched only when it changes.
    if (liveSkin.update(r.wide))
        applyLiveSkin(layout::liveSkinLook(r.wide));
    // (3) The navigation state the layout decided.
    focusLayoutActive = r.focusLayoutActive;
    wideMixerLayout = r.wideMixerLayout;
    // In the focus view the paging state is left alone, so going back to the mixer starts from the
    // same page: with firstVisibleIndex at 4 before focusing, the next mixer pass is asked for 4
    // again.
    if (!focusMode)
    {
        visibleStripCount = r.visibleStripCount;
        firstVisibleIndex = r.firstVisibleIndex;
        stripArea = r.stripArea;
    }
    // The layout may move the selection to another channel. The field is assigned directly, so
    // none of selectChannel's work runs in the middle of this pass.
    if (r.focus.selectionChanged)
        selectedChannel = r.focus.selectedChannel;
    // (4) Header, page arrows and chips.
    applyPlace(titleLabel, r.titleLabel);
    applyPlace(statusLabel, r.statusLabel);
    applyPlace(focusButton, r.focusButton);
    // An empty rectangle means that the arrow is not offered in this layout, and the button is
    // disabled with it. A shown arrow is raised above the strips without taking keyboard focus;
    // the picker is raised later in the pass and therefore ends up above the arrows.
    for (auto [button, place] :
         { std::pair { &previousChannelsButton, &r.previousArrow }, std::pair { &nextChannelsButton, &r.nextArrow } })
    {
        applyPlace(*button, *place);
        const bool shown = !place->bounds.isEmpty();
        button->setEnabled(shown);
        if (shown)
            button->toFront(false);
    }
    for (int c = 0; c < numChannels; ++c)
        applyPlace(channelButtons[(size_t) c], r.focus.channelButtons[(size_t) c]);
    applyPlace(masterButton, r.focus.masterButton);
    masterChipArea = r.focus.masterChipArea;
    // (5) The strips, (6) the master column.
    for (int c = 0; c < numChannels; ++c)
        applyStripLayout(strips[(size_t) c], r.strips[(size_t) c]);
    // The column gets this pass's facts first, because applyMasterLayout may call back into
    // autoEqLabel, which the master column carries out.
    master->setLayoutFacts(wideMixerLayout, getHeight());
    applyMasterLayout(*master, r.master, [this] { autoEqLabel(); });
    masterArea = r.master.masterPanelArea;
    // Kept because the result is local to this call while painting happens later and repeatedly;
    // fillPaintModel reads the areas from this copy.
    masterLayout = r.master;
    // (7) Open overlays stay on top.
    overlays->layOut();
    // A picker with another parent is skipped, since this editor's local bounds would mean nothing
    // in that parent's coordinates.
    if (auto* picker = pickerHost->getOpenPicker(); picker != nullptr && picker->getParentComponent() == this)
    {
        picker->setBounds(getLocalBounds());
        picker->toFront(false);
    }
    // Last, because the log reads the bounds the components really have and not the computed
    // layout.
    logLayout();
}

// Restyles the strips and the master column for the given look. The same calls serve switching on
// and switching off, with "on" telling which, so a control styled here follows in both directions.
// resized calls it only when the wide state changes.
void TimbresEditor::applyLiveSkin(const layout::LiveSkinLook& look)
{
    const bool on = look.liveLookAndFeel;
    for (auto& s : strips)
    {
        applyLiveSkinStyle(s.powerButton, look.powerSkin, look.powerU, on);
        applyLiveSkinStyle(s.muteButton, look.muteSkin, look.muteU, on);
        applyLiveSkinStyle(s.soloButton, look.soloSkin, look.soloU, on);
        layout::applyFlagProperty(s.powerButton, "tavrelNoLabel", look.powerNoLabel);
        if (s.meter != nullptr)
            s.meter->setSegmentedStyle(look.compactMeters, look.meterScale);
    }
    if (master->masterMeter != nullptr)
        master->masterMeter->setSegmentedStyle(look.compactMeters, look.meterScale);
    applyLiveSkinStyle(master->panicButton, look.panicStyle, look.panicU, on);
}

// A move leaves the arrangement as it is, but the log line contains the screen position, so only
// the log is brought up to date.
void TimbresEditor::moved()
{
    logLayout();
}
void TimbresEditor::parentHierarchyChanged()
{
    logLayout();
}
void TimbresEditor::visibilityChanged()
{
    logLayout();
}

// Called from every pass and every move, so it compares the finished text with what was last
// written. While the editor is hidden it returns before touching the stored lines; being shown
// again at the same place with the same content therefore writes nothing.
void TimbresEditor::logLayout()
{
    // One line whenever the view's place or paging changes (not on every refresh),
    // so a run's log shows where the strips and the master fader are on screen.
    if (!isShowing())
        return;
    // Writes x, y, width and height: a rectangle at (12, 40) of 180 by 600 reads "12,40,180,600",
    // and an empty default one "0,0,0,0".
    auto rect = [](juce::Rectangle<int> r) {
        return juce::String(r.getX()) + "," + juce::String(r.getY()) + "," + juce::String(r.getWidth()) + ","
               + juce::String(r.getHeight());
    };
    const auto order = visibleChannelOrder();
    // A channel index, unlike firstVisibleIndex, which is a position among the visible channels.
    // With the order 0, 1, 2, 5, 6 and firstVisibleIndex 3 this is channel 5, and the line says
    // "first=3" beside channel 5's card. In the focus view, no selection (-1) falls back to
    // channel 0.
    const int first = focusMode ? juce::jmax(0, selectedChannel)
                                : order[(size_t) juce::jlimit(0, (int) order.size() - 1, firstVisibleIndex)];
    // The only point converted to screen coordinates. The other values are written without this
    // offset: with an origin of 100,50, a button at 20,10 in the editor lies at 120,60 on screen.
    const auto origin = localPointToGlobal(juce::Point<int>());
    // Where a click on the first strip's add glyph lands (an empty channel's
    // way into the picker).
    const auto addAt =
        channelpaging::addGlyphTarget(strips[(size_t) first].glyphCentre, strips[(size_t) first].addButton.getBounds());
    const auto line = "TIMBRES_LAYOUT: origin=" + juce::String(origin.x) + "," + juce::String(origin.y)
                      + " size=" + juce::String(getWidth()) + "x" + juce::String(getHeight())
                      + " view=" + (focusMode ? "focus" : "mixer") + " first=" + juce::String(firstVisibleIndex)
                      + " strips=" + juce::String(visibleStripCount) + " card=" + rect(strips[(size_t) first].bounds)
                      + " next=" + rect(nextChannelsButton.getBounds()) + " focus=" + rect(focusButton.getBounds())
                      + " master=" + rect(master->masterFader.getBounds()) + " add=" + juce::String(addAt.x) + ","
                      + juce::String(addAt.y);
    if (line != lastLayoutLine)
    {
        lastLayoutLine = line;
        juce::Logger::writeToLog(line);
    }
    // The shown strips' add and open buttons, which move as channels fill, and
    // their sound and MIDI input choosers.
    juce::String strip = "TIMBRES_STRIPS:";
    // Empty bounds mark a strip the current layout does not show. Channels are written counting
    // from 1, and a hidden button is logged as an empty rectangle so that its old position is not
    // mistaken for a usable one.
    for (int c = 0; c < numChannels; ++c)
        if (const auto& s = strips[(size_t) c]; !s.bounds.isEmpty())
            strip << " " << (c + 1)
                  << ":add=" << rect(s.addButton.isVisible() ? s.addButton.getBounds() : juce::Rectangle<int>())
                  << ":open=" << rect(s.openButton.isVisible() ? s.openButton.getBounds() : juce::Rectangle<int>())
                  << ":chooser="
                  << rect(s.instrumentChooser.isVisible() ? s.instrumentChooser.getBounds() : juce::Rectangle<int>())
                  << ":midi="
                  << rect(s.midiInputChooser.isVisible() ? s.midiInputChooser.getBounds() : juce::Rectangle<int>());
    // Their zone and clear buttons, on a line of their own.
    juce::String buttons = "TIMBRES_ACOES:";
    for (int c = 0; c < numChannels; ++c)
        if (const auto& s = strips[(size_t) c]; !s.bounds.isEmpty())
            buttons << " " << (c + 1) << ":zona="
                    << rect(s.zoneEditButton.isVisible() ? s.zoneEditButton.getBounds() : juce::Rectangle<int>())
                    << ":limpar="
                    << rect(s.clearButton.isVisible() ? s.clearButton.getBounds() : juce::Rectangle<int>());
    // What each shown MIDI channel chooser reads closed, beside its list's
    // first entry ("closed/list;"), which a layout renames.
    juce::String midiChannels = "TIMBRES_CANAL_MIDI:";
    // getItemText takes a position, so 0 is the first entry; applyStripLayout renames that entry
    // by its id, 1. The closing ";" marks where each text ends, as the texts may contain spaces.
    for (int c = 0; c < numChannels; ++c)
        if (const auto& s = strips[(size_t) c]; !s.bounds.isEmpty() && s.midiChannelChooser.isVisible())
            midiChannels << " " << (c + 1) << "=" << s.midiChannelChooser.getText() << "/"
                         << s.midiChannelChooser.getItemText(0) << ";";
    // The kind each shown strip names ("PLUGIN", "STAGE" ...), which a new sound changes.
    juce::String kinds = "TIMBRES_TIPOS:";
    for (int c = 0; c < numChannels; ++c)
        if (const auto& s = strips[(size_t) c]; !s.bounds.isEmpty())
            kinds << " " << (c + 1) << "=" << s.nameLabel.getText() << ";";
    // Each line is written when it changes.
    const auto shown = strip + "\n" + buttons + "\n";
    // The four lines are joined in a fixed order, which the tests below depend on: strips and
    // buttons at the start, MIDI channels between line breaks, kinds at the end. The line breaks
    // in the comparisons make them match whole lines and not part of a longer one.
    const auto all = shown + midiChannels + "\n" + kinds;
    if (all != lastStripsLine)
    {
        // The old text is copied before it is replaced, because the tests below need it. On the
        // first run it is empty, so every line is written; if only a kind changes later, the first
        // two tests still match and just the kinds line goes out.
        const auto before = lastStripsLine;
        lastStripsLine = all;
        if (!before.startsWith(shown))
        {
            juce::Logger::writeToLog(strip);
            juce::Logger::writeToLog(buttons);
        }
        if (!before.contains("\n" + midiChannels + "\n"))
            juce::Logger::writeToLog(midiChannels);
        if (!before.endsWith("\n" + kinds))
            juce::Logger::writeToLog(kinds);
    }
}

// Takes a snapshot of everything the painter needs, so the painter never has to ask the engine.
// The model is a member that is reused, so whatever is not assigned here keeps its value from the
// previous paint.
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
    // Fetched once for the loop, which looks up each channel's position in it.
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
        // A missing parameter counts as its neutral state: not muted, not soloed, but switched on.
        // That is why the power test is the other way round.
        p.muted = params.mute != nullptr && params.mute->get();
        p.soloed = params.solo != nullptr && params.solo->get();
        p.powerOn = params.on == nullptr || params.on->get();
        const auto at = std::find(order.begin(), order.end(), c);
        // Chips are numbered by position among the visible channels, without gaps. With the order
        // 0, 1, 4, channel 4 gets number 3; channel 2, which is not in the order, gets the
        // placeholder 1.
        p.chipNumber = at != order.end() ? (int) (at - order.begin()) + 1 : 1;
        p.chipHasFocus = channelButtons[(size_t) c].hasKeyboardFocus(false);
        p.fader = EditorPainter::unityMarkFor(s.fader, 1.0, *this);
        // The painter's own fact type, found through the using directive, not the
        // layout::ChannelFacts that layoutFacts fills. It is created anew for each channel, so a
        // plug-in name cannot carry over to the next one.
        ChannelFacts facts;
        facts.soundName = timbresProcessor.getChannelSoundName(c);
        if (auto* plugin = timbresProcessor.getChannelProcessor(c))
        {
            facts.hasPlugin = true;
            facts.pluginName = plugin->getName();
        }
        facts.isSessionMain = timbresProcessor.stageSession().isNordSessionChannel(c);
        facts.colourIndex = timbresProcessor.getChannelColour(c);
        // Occupancy, accent colour and chip name are all derived from the same facts, so they
        // agree with each other within one paint.
        p.occupied = isOccupied(facts);
        p.accent = channelAccentColour(facts);
        p.chipName = focusChipName(facts);
    }
    m.masterPanelArea = masterLayout.masterPanelArea;
    m.masterFxArea = masterLayout.masterFxArea;
    m.masterBusArea = masterLayout.masterBusArea;
    m.liveUtilityArea = masterLayout.liveUtilityArea;
    m.masterArtworkArea = masterLayout.masterArtworkArea;
    m.masterDividerArea = masterLayout.masterDividerArea;
    m.masterArtworkName = masterLayout.masterArtworkName;
    m.masterChipArea = masterChipArea;
    m.masterChipHasFocus = masterButton.hasKeyboardFocus(false);
    m.status = EditorPainter::statusDotFor(statusLabel, statusColour);
    if (master != nullptr)
        m.masterFaderMark = EditorPainter::unityMarkFor(master->masterFader, 0.0, *this);
    // Cleared first, or the rectangle of an overlay closed since the last paint would remain in
    // the reused model.
    m.openOverlays = {};
    // Organ, stage keyboard, zone editor; the picker last.
    const auto views = overlays->visibleBounds();
    // The second limit keeps entry 3 free for the picker, however many views are reported.
    for (size_t i = 0; i < views.size() && i < 3; ++i)
        m.openOverlays[i] = views[i];
    if (auto* picker = pickerHost->getOpenPicker();
        picker != nullptr && picker->isVisible() && picker->getParentComponent() == this)
        m.openOverlays[3] = picker->getBounds();
}

void TimbresEditor::paint(juce::Graphics& g)
{
    fillPaintModel();
    painter.paint(g, paintModel);
}

// JUCE calls this after the child components have painted. The model is filled again so that this
// step does not depend on what paint left in it.
void TimbresEditor::paintOverChildren(juce::Graphics& g)
{
    fillPaintModel();
    painter.paintOverChildren(g, paintModel);
}
