#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// The compact sound chooser of a channel strip: with a pop-up handler set, opening
// it calls the handler (the strip opens the timbre picker) instead of showing the
// combo box's own menu; with none it shows the ordinary menu.
// Thread: message thread.
class PickerComboBox : public juce::ComboBox
{
public:
    using juce::ComboBox::ComboBox;
    ~PickerComboBox() override;

    std::function<void()> onShowPopup;

    void showPopup() override;
};
