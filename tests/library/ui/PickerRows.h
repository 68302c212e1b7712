#pragma once

#include "library/ui/TimbrePicker.h"

namespace pickertest
{
// The picker's row for a sound of this title (headers are never a sound), or
// -1 when the list does not show it.
inline int rowTitled(const TimbrePicker& picker, const juce::String& title)
{
    const auto& rows = picker.getModel().rows;
    for (int i = 0; i < (int) rows.size(); ++i)
        if (!rows[(size_t) i].isHeader && rows[(size_t) i].title == title)
            return i;
    return -1;
}
} // namespace pickertest
