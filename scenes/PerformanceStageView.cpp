// The stage view of the performance session panel: what is on stage, its
// neighbours in the setlist, the quick controls and the emergency actions.
#include "scenes/PerformancePalette.h"
#include "scenes/PerformanceSessionModel.h"
#include "scenes/PerformanceSessionPanel.h"
#include "scenes/SceneViewScale.h"

namespace pal = perfsession::palette;
namespace draw = perfsession::paint;

using sceneview::takeTop;

namespace
{
// Indexed by the semitone of the pad key, 0 for C to 11 for B; a negative key means no pad and
// must be caught before the lookup.
const char* const padKeyNames[] = { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };
// One opaque ARGB colour for each layer tile, in tile order. The tile loop runs to four, so this
// table has to keep four entries, as does knobLabels for the knob loop.
const juce::uint32 tileColours[] = { 0xff56c96d, 0xffa46adb, 0xffe2a43b, 0xff54bfd0 };
const char* const knobLabels[] = { "AMBIENCIA", "REVERB", "DELAY", "MASTER" };
} // namespace

// Computes every rectangle of the view once and keeps them in stage. Painting and stageMouseDown
// both read that copy, so this has to run again after a size change, or the drawing and the click
// areas stay at the old layout.
void PerformanceSessionPanel::layoutStageView()
{
    stage = perfsession::layoutStage(getLocalBounds());
    // Empty bounds take these two buttons off the view; the neighbour cards handle the same job
    // through stageMouseDown.
    getButton(previousButton).setBounds({});
    getButton(nextButton).setBounds({});
    for (int i = 0; i < 4; ++i)
        knobs[(size_t) i].setBounds(stage.knobs[(size_t) i]);
    padVolumeSlider.setBounds(stage.padVolume);
    getButton(playbackButton).setBounds(stage.playback);
    getButton(autoPatchButton).setBounds(stage.autoPatch);
    getButton(padWindowButton).setBounds(stage.padWindow);
    getButton(panicButton).setBounds(stage.panic);
    getButton(tapTempoButton).setBounds(stage.tapTempo);
    getButton(transposeDownButton).setBounds(stage.minus);
    getButton(transposeUpButton).setBounds(stage.plus);
    getButton(sustainButton).setBounds(stage.sustain);
    getButton(safePianoButton).setBounds(stage.safePiano);
    getButton(stageTestButton).setBounds(stage.stageTest);
}

// Picks the slot to display: the active one, else the first filled one, else 0. With activeIndex
// -1 and slots 0 and 1 empty but 2 filled, it returns 2. The result is a valid index even when
// every slot is empty, so callers can use it on slots without a check. It does not make that scene
// active.
int PerformanceSessionPanel::sceneOnStage() const
{
    if (activeIndex >= 0 && activeIndex < kSceneSlots)
        return activeIndex;
    for (int i = 0; i < kSceneSlots; ++i)
        if (slots[(size_t) i].filled)
            return i;
    return 0;
}

// Within the song on stage the section title is enough; a scene of another song gets its song
// title in front. The slot indexes the array directly, so a negative "no neighbour" result must be
// handled by the caller first.
juce::String PerformanceSessionPanel::neighbourTitle(int slot) const
{
    const auto& s = slots[(size_t) slot];
    if (perfsession::songKey(slots, slot) == perfsession::songKey(slots, sceneOnStage()))
        return perfsession::sectionTitle(s, slot);
    return perfsession::songTitle(s, slot) + " / " + perfsession::sectionTitle(s, slot);
}

void PerformanceSessionPanel::drawSceneCard(juce::Graphics& g, juce::Rectangle<int> area, const juce::String& label,
                                            const juce::String& title, bool highlighted) const
{
    if (area.isEmpty())
        return;
    drawCard(g, area, highlighted, 8.0f);
    // The label takes up to 15 pixels and the title gets what remains. A card 40 high gives inner
    // 30, so 15 and 15; a card 20 high gives inner 10, all of it for the label and none for the
    // title.
    const int inner = juce::jmax(area.getHeight() - 10, 0);
    const int lh = juce::jmin(inner, 15);
    const juce::Rectangle<int> labelArea(area.getX() + 10, area.getY() + 5, juce::jmax(area.getWidth() - 20, 0), lh);
    draw::text(g, label, labelArea, highlighted ? pal::accent : pal::muted, draw::font(8.0f, true),
               juce::Justification::centred);
    draw::fitted(g, title, labelArea.withY(labelArea.getBottom()).withHeight(inner - lh), pal::text,
                 draw::font(14.0f, true), juce::Justification::centred);
}

// Draws each section from its own rectangle in stage and skips it when that is empty, so a small
// layout can drop a card without affecting the others. Within a section the card background comes
// first, because the texts lie on top of it.
void PerformanceSessionPanel::paintStageView(juce::Graphics& g)
{
    const int onStage = sceneOnStage();
    const auto& scene = slots[(size_t) onStage];

    // Header: what is on stage.
    if (!stage.header.isEmpty())
    {
        const auto& h = stage.header;
        drawCard(g, h, true, 10.0f);
        const auto lines = perfsession::stageHeaderLines(h);
        draw::text(g, "AGORA NO PALCO", lines[0], pal::accent, draw::font(9.0f, true, 0.16f));
        draw::fitted(g, perfsession::upper(perfsession::songTitle(scene, onStage)), lines[1], pal::text,
                     draw::font(27.0f, true));
        const auto bullet = perfsession::utf8("  \xe2\x80\xa2  ");
        draw::text(g, "Tom  " + scene.key + bullet + juce::String(scene.bpm, 1) + " BPM" + bullet + scene.meter,
                   lines[2], pal::muted, draw::font(11.5f, false));
        draw::fitted(g, perfsession::upper(perfsession::sectionTitle(scene, onStage)), lines[3], pal::accent,
                     draw::font(15.0f, true));

        // A negative result means the setlist has no scene on that side, and the card then shows
        // the start or end text. recallNeighbour asks the same function, so a click recalls the
        // scene named on the card.
        const int previous = nextSetlistScene(-1), next = nextSetlistScene(+1);
        // The literal is split after \xad because the following "c" is a hex digit and would
        // otherwise be read as part of the escape.
        drawSceneCard(g, stage.previousCard, "ANTERIOR", previous < 0 ? perfsession::utf8("In\xc3\xad" "cio") : neighbourTitle(previous),
                      false);
        drawSceneCard(g, stage.currentCard, "CENA ATUAL", perfsession::sectionTitle(scene, onStage), true);
        drawSceneCard(g, stage.nextCard, perfsession::utf8("PR\xc3\x93XIMA"), next < 0 ? juce::String("Final") : neighbourTitle(next),
                      false);
    }

    // Quick controls and macros.
    if (!stage.macrosCard.isEmpty())
    {
        const auto& m = stage.macrosCard;
        drawCard(g, m, false, 8.0f);
        draw::text(g, perfsession::utf8("CONTROLES R\xc3\x81PIDOS / MACROS"),
                   { m.getX() + 12, m.getY() + 5, juce::jmax(m.getWidth() - 24, 0), juce::jmin(juce::jmax(m.getHeight() - 10, 0), 18) },
                   pal::accent, draw::font(8.5f, true));
        for (int i = 0; i < 4; ++i)
        {
            const auto k = stage.knobs[(size_t) i];
            if (k.getWidth() <= 0)
                continue;
            draw::text(g, knobLabels[i], { k.getX(), k.getY() - 7, k.getWidth(), 16 }, pal::muted, draw::font(8.2f, true),
                       juce::Justification::centred);
            // Reads the live knob value at paint time, so the text is only as fresh as the last
            // repaint; 0.756 shows as 76%.
            const auto percent = juce::roundToInt(knobs[(size_t) i].getValue() * 100.0);
            draw::text(g, juce::String(percent) + "%", { k.getX(), k.getBottom() - 5, k.getWidth(), 16 }, pal::text,
                       draw::font(10.0f, false), juce::Justification::centred);
        }
        const auto v = stage.padVolume;
        draw::text(g, "PAD VOLUME", { v.getX(), v.getY() - 12, v.getWidth(), 14 }, pal::muted, draw::font(8.2f, true),
                   juce::Justification::centred);
    }

    // The first four channels of the scene on stage.
    if (!stage.layersCard.isEmpty())
    {
        const auto& l = stage.layersCard;
        drawCard(g, l, false, 8.0f);
        draw::text(g, "CAMADAS ATIVAS",
                   { l.getX() + 12, l.getY() + 4, juce::jmax(l.getWidth() - 24, 0), juce::jmin(juce::jmax(l.getHeight() - 8, 0), 16) },
                   pal::accent, draw::font(8.5f, true));
        for (int i = 0; i < 4; ++i)
        {
            const auto t = stage.tiles[(size_t) i];
            if (t.getWidth() <= 0 || t.getHeight() <= 0)
                continue;
            const auto& channel = scene.channels[(size_t) i];
            const auto colour = juce::Colour(tileColours[i]).withAlpha(0.75f);
            const auto r = t.toFloat();
            g.setGradientFill(juce::ColourGradient(pal::cardTop, 0.0f, r.getY(), pal::cardBottom, 0.0f, r.getBottom(), false));
            g.fillRoundedRectangle(r, 8.0f);
            g.setColour(pal::outline);
            g.drawRoundedRectangle(r, 8.0f, 0.8f);
            g.setColour(colour);
            g.fillRoundedRectangle((float) t.getX() + 1.0f, (float) t.getY() + 1.0f, (float) juce::jmax(t.getWidth() - 2, 0),
                                   2.0f, 2.0f);
            // A timbre that is empty or only spaces falls back to the channel number counted from
            // 1, so tile 2 reads "Canal 3".
            const auto name = channel.timbre.trim().isNotEmpty() ? channel.timbre.trim() : "Canal " + juce::String(i + 1);
            draw::fitted(g, name,
                         { t.getX() + 9, t.getY() + 5, juce::jmax(t.getWidth() - 18, 0), juce::jmin(juce::jmax(t.getHeight() - 10, 0), 18) },
                         pal::text, draw::font(10.5f, true));
            draw::text(g, channel.on ? "ON" : "OFF", { t.getRight() - 36, t.getY() + 7, 27, 13 },
                       channel.on ? pal::activeScene : pal::muted, draw::font(8.0f, true), juce::Justification::centredRight);
            // The level track leaves 9 pixels free on each side, so a tile 18 pixels wide or less
            // gets none.
            const float trackW = (float) (t.getWidth() - 18);
            if (trackW > 0.0f)
            {
                const juce::Rectangle<float> track((float) t.getX() + 9.0f, (float) t.getBottom() - 11.0f, trackW, 4.0f);
                g.setColour(pal::levelTrack);
                g.fillRoundedRectangle(track, 2.0f);
                // The bar is full at a stored volume of 1.5 and is clamped beyond that. On a tile
                // 118 wide the track is 100, and a volume of 0.75 fills 50 of it.
                const float fill = juce::jlimit(0.0f, 1.0f, channel.vol / 1.5f);
                g.setColour(colour);
                g.fillRoundedRectangle(track.withWidth(trackW * fill), 2.0f);
            }
        }
    }

    // The sustained pad. Its three buttons stack from the card's top, so its
    // texts take the strip below them: title and key on one line, the synth
    // pad's program under it when there is room.
    if (!stage.padCard.isEmpty())
    {
        const auto& p = stage.padCard;
        drawCard(g, p, true, 8.0f);
        // Starts 2 pixels below the lowest button and ends 4 above the card's edge. With the
        // button ending at 150 and the card at 200, that is 152 to 196, 44 pixels; the height
        // stops at 0 when the buttons use up the card.
        auto texts = juce::Rectangle<int>(p.getX() + 14, stage.padWindow.getBottom() + 2, juce::jmax(p.getWidth() - 28, 0),
                                          juce::jmax(p.getBottom() - 4 - (stage.padWindow.getBottom() + 2), 0));
        auto line = takeTop(texts, 18);
        const auto key = currentPadKey < 0 ? juce::String("DESLIGADO") : juce::String(padKeyNames[currentPadKey]);
        // Key and title share the same line rectangle; the key is right-aligned so that the two
        // sit at opposite ends.
        draw::text(g, key, line, pal::text, draw::font(16.0f, true), juce::Justification::centredRight);
        draw::text(g, perfsession::utf8("PAD CONT\xc3\x8dNUO"), line, pal::accent, draw::font(8.5f, true));
        juce::String program;
        // Without a pad synth, or with a program outside 0 to 15, the program text stays empty.
        if (padSynth != nullptr)
            if (const int index = padSynth->getCurrentProgram(); index >= 0 && index <= 15)
                program = padSynth->getProgramName(index);
        draw::fitted(g, program, texts, pal::muted, draw::font(9.5f, false));
    }

    if (!stage.actionsCard.isEmpty())
    {
        const auto& a = stage.actionsCard;
        drawCard(g, a, false, 8.0f);
        // Split before "ES" because E is a hex digit and would extend the \x95 escape.
        draw::text(g, perfsession::utf8("A\xc3\x87\xc3\x95" "ES DE PERFORMANCE"),
                   { a.getX() + 12, a.getY() + 5, juce::jmax(a.getWidth() - 24, 0), juce::jmin(juce::jmax(a.getHeight() - 10, 0), 18) },
                   pal::accent, draw::font(8.5f, true));
        draw::text(g, "TRANSPOSE  " + juce::String(transpose), stage.transposeLabel, pal::muted, draw::font(8.2f, true),
                   juce::Justification::centred);
    }
}

// Hit-tests the same rectangles that were painted. A card or tile without size contains no point,
// so one left out of the layout cannot be clicked.
void PerformanceSessionPanel::stageMouseDown(juce::Point<int> p)
{
    // Left and top edges inside, right and bottom outside (the framework's rule).
    if (stage.previousCard.contains(p))
        recallNeighbour(-1);
    else if (stage.nextCard.contains(p))
        recallNeighbour(+1);
    else
        for (int i = 0; i < 4; ++i)
            if (stage.tiles[(size_t) i].contains(p))
            {
                // The tile index is passed on as the channel index, since tile i shows channel i
                // of the scene on stage.
                if (onLayerSelected)
                    onLayerSelected(i);
                return;
            }
}

// Only asks the owner for the recall through the callback; activeIndex is not changed here. At
// either end of the setlist nothing happens.
void PerformanceSessionPanel::recallNeighbour(int direction)
{
    const int target = nextSetlistScene(direction);
    if (target >= 0 && onRecallScene)
        onRecallScene(target);
}

// Derives a tempo from this tap and the previous one and stores it in the active scene. It uses
// activeIndex rather than sceneOnStage, so a scene that is merely displayed as a fallback is not
// edited.
void PerformanceSessionPanel::tapTempo()
{
    const auto now = clock();
    if (const double tempo = perfsession::tapTempo(lastTapMs, now); tempo > 0.0 && activeIndex >= 0 && activeIndex < kSceneSlots)
    {
        auto& slot = slots[(size_t) activeIndex];
        slot.bpm = tempo;
        if (onEditScene)
            onEditScene(activeIndex, slot);
    }
    // Must follow the tempo calculation, which needs the earlier time. It is stored even when the
    // tap gave no tempo, so that the next tap has a starting point.
    lastTapMs = now;
    repaint();
}

void PerformanceSessionPanel::stepTranspose(int delta)
{
    // Held within two octaves either way: at 24 a further +1 stays at 24, and the callback still
    // runs with the unchanged value.
    transpose = juce::jlimit(-24, 24, transpose + delta);
    if (onTransposeChanged)
        onTransposeChanged(transpose);
    // The number is painted with the actions card, so repainting that area is enough.
    repaint(stage.actionsCard);
}

// Raises the pad release flag before calling onPanic, so the request is already set when the
// callback runs. Each part works without the other, and nothing here waits for the pad to stop.
void PerformanceSessionPanel::panic()
{
    if (padReleaseRequest != nullptr)
        padReleaseRequest->store(true);
    if (onPanic)
        onPanic();
}
