#pragma once

#include "organ/ui/TavrelOrganDrawbar.h"

#include <array>
#include <functional>
#include <memory>

namespace tavreldaw::organ
{
// The nine upper-manual drawbars in one row or in two (0-4 over 5-8). Values
// arrive through setValues (the editor's refresh passes no notification, so a
// refresh never echoes back); gestures leave through onDrawbarChanged.
// Message thread.
class TavrelOrganDrawbarBank : public juce::Component
{
public:
    TavrelOrganDrawbarBank();
    void setValues(const std::array<int, 9>& values, juce::NotificationType n);
    std::array<int, 9> getValues() const;
    void setMarkedDrawbar(int index, bool pickup);
    void setTwoRows(bool two);
    bool isTwoRows() const noexcept { return twoRows; }
    juce::Rectangle<int> getDrawbarBounds(int i) const;
    TavrelOrganDrawbar& getDrawbar(int i) { return *drawbars[(size_t) juce::jlimit(0, 8, i)]; }
    void resized() override;
    void paint(juce::Graphics&) override;

    std::function<void(int index, int value)> onDrawbarChanged;

private:
    std::array<std::unique_ptr<TavrelOrganDrawbar>, 9> drawbars;
    bool twoRows = false;
    int markedIndex = -1;
    bool pickup = false;
};
} // namespace tavreldaw::organ
