#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace tavreltest
{
// The first component of type T in `root`'s tree, `root` included, depth first.
template <typename T>
T* findComponent(juce::Component& root)
{
    if (auto* found = dynamic_cast<T*>(&root))
        return found;
    for (auto* child : root.getChildren())
        if (auto* found = findComponent<T>(*child))
            return found;
    return nullptr;
}
} // namespace tavreltest
