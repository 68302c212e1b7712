#pragma once

#include "library/services/LibraryPack.h"
#include "library/services/TimbreCatalog.h"

#include <juce_core/juce_core.h>

// The packs refused in this run because their own checked bytes broke a rule
// of a pack (an unsafe path, a link, a size beyond what was declared): every
// part has the digest the manifest names, so a new download brings the same
// bytes and is refused again. The installer refuses such a pack at once and
// the pages offer no retry; a manifest that names other digests (a corrected
// pack) is a pack of its own and is offered again.
// Thread: any (one lock inside).
namespace TavrelDAWServices::refusedpacks
{
void remember(const LibraryPack& pack, const juce::String& reason);
// Why the pack was refused; empty when it was not.
juce::String reasonFor(const LibraryPack& pack);
bool isRefused(const LibraryPack& pack);
} // namespace TavrelDAWServices::refusedpacks

// The same for single timbres of the catalog: an archive whose digest matched
// and whose own list of entries was refused (an unsafe path, a duplicate name,
// a size over the limits, no sample) would come back byte for byte. Kept by
// the entry's id and digest: a corrected archive is offered again.
namespace TavrelDAWServices::refusedtimbres
{
void remember(const TavrelDAWTimbreCatalog::TimbreCatalogEntry& entry, const juce::String& reason);
juce::String reasonFor(const TavrelDAWTimbreCatalog::TimbreCatalogEntry& entry);
bool isRefused(const TavrelDAWTimbreCatalog::TimbreCatalogEntry& entry);
} // namespace TavrelDAWServices::refusedtimbres
