#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

// The drawn keyboard of the key zone editor with the range bar above it. The
// player drags one edge of the range (near the low or the high edge) or draws a
// new range over the keys; a drag that reaches the first or last drawn key means
// the end of the whole MIDI range, so the callbacks get 0 or 127 there while the
// keyboard keeps showing the key under the pointer. A press and release on one
// key without moving to another is a click and keeps the previous range.
// Thread: message thread.
class ZoneKeyEditor : public juce::Component
{
public:
    struct KeyRect
    {
        int note = 0;
        float x = 0.0f, y = 0.0f, width = 0.0f, height = 0.0f;
    };
    enum DragMode
    {
        none = 0,
        lowEdge = 1,
        highEdge = 2,
        newRange = 3
    };

    ZoneKeyEditor();

    std::function<void(int low, int high)> onRangeChosen, onRangeChanging;

    // Shows (low, high), clamped to 0..127 with high not below low.
    void setRange(int low, int high);
    int getLow() const noexcept { return low; }
    int getHigh() const noexcept { return high; }
    int getFirstVisibleKey() const noexcept { return firstVisible; }
    int getLastVisibleKey() const noexcept { return lastVisible; }
    bool isDragging() const noexcept { return dragging; }
    int getDragMode() const noexcept { return dragMode; }
    const std::vector<KeyRect>& getWhiteKeys() const noexcept { return whiteKeys; }
    const std::vector<KeyRect>& getBlackKeys() const noexcept { return blackKeys; }

    void updateVisibleSpan();
    void layoutKeys();
    int keyAt(float x) const;
    float keyEdgeX(int note, bool rightEdge) const;
    juce::Rectangle<float> keyArea() const;
    void notifyRangeChanging();

    static bool isBlackKey(int note) noexcept;

    void mouseDown(const juce::MouseEvent&) override;
    void mouseDrag(const juce::MouseEvent&) override;
    void mouseUp(const juce::MouseEvent&) override;
    void paint(juce::Graphics&) override;
    void resized() override;

private:
    float rangeBarHeight() const;
    int whiteKeysBelow(int note) const;
    // The range as the callbacks see it for a drag of `mode`.
    int snappedLow(int mode) const;
    int snappedHigh(int mode) const;
    void paintRangeBar(juce::Graphics&);
    void paintWhiteKey(juce::Graphics&, const KeyRect&);
    void paintBlackKey(juce::Graphics&, const KeyRect&);

    int low = 0, high = 127;
    int firstVisible = 21, lastVisible = 108;
    int anchor = 0;
    int savedLow = 0, savedHigh = 127;
    float whiteKeyWidth = 0.0f;
    bool dragging = false;
    int dragMode = none;
    std::vector<KeyRect> whiteKeys, blackKeys;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(ZoneKeyEditor)
};
