/*
 * Compares targets by all fields or by identity; identity leaves out param, so a moved parameter
 * index still matches.
 */
#include "midi/MidiTargetRef.h"

bool MidiTargetRef::equals(const MidiTargetRef& o) const noexcept
{
    return slot == o.slot && param == o.param && insert == o.insert && name == o.name && id == o.id
           && pluginId == o.pluginId;
}

bool MidiTargetRef::sameTarget(const MidiTargetRef& o) const noexcept
{
    if (pluginId.isEmpty() || o.pluginId.isEmpty() || pluginId != o.pluginId)
        return false;
    if (slot != o.slot || insert != o.insert)
        return false;
    if (slot == -1 && insert < 0)
        return true;
    // Ids decide when both sides have one; equal names cannot rescue two different ids.
    if (id.isNotEmpty() && o.id.isNotEmpty())
        return id == o.id;
    if (name.isNotEmpty() && o.name.isNotEmpty())
        return name == o.name;
    return false;
}
