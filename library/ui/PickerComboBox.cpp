#include "library/ui/PickerComboBox.h"

PickerComboBox::~PickerComboBox()
{
    // The handler goes before the combo box it may refer to.
    onShowPopup = nullptr;
}

void PickerComboBox::showPopup()
{
    if (!onShowPopup)
    {
        juce::ComboBox::showPopup();
        return;
    }
    // No menu opens: the combo box must not go on thinking one is showing, or the
    // next click would not reach here.
    hidePopup();
    onShowPopup();
}
