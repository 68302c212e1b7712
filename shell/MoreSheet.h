#pragma once

#include "shell/StandInPanel.h"

#include <functional>
#include <vector>

// Stand-in of the "Ferramentas e sistema" sheet: its entries click their
// target buttons. Thread: message thread.
class MoreSheet : public StandInPanel
{
public:
    struct Entry
    {
        juce::String icon, title, subtitle;
        juce::Button* target = nullptr;
        bool tools = true;
    };
    explicit MoreSheet(std::vector<Entry> e) : StandInPanel("Ferramentas e sistema"), entries(std::move(e)) {}
    void setTopOffset(int offset) { topOffset = offset; }

    std::function<void()> onDismiss;
    void mouseUp(const juce::MouseEvent&) override { if (onDismiss) onDismiss(); }

    std::vector<Entry> entries;
    int topOffset = 0;
};
