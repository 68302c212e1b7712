#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <optional>

// The built-in catalogue of the keyboard maker's piano and sample library
// (identifier to lower-case sound name), its display form, the piano type of a
// name and the file kinds that belong to the library.
//
// The catalogue carries only the rows we know; an identifier missing from it
// gives no name, and the library then falls back to the program's category
// and number.
//
// Thread contract: pure functions over read-only data; any thread.
namespace tavreldaw::nord
{
struct NordCatalogRow
{
    std::uint32_t identifier;
    const char* name;
};

// Rows sorted by identifier, ascending and distinct.
const NordCatalogRow* nordCatalogRows(std::size_t& count) noexcept;

std::optional<juce::String> findCatalogName(std::uint32_t identifier);
juce::String formatCatalogDisplayName(const juce::String& name);

// Piano type codes shared with the program's piano section and the panel.
enum NordPianoType : int
{
    kPianoTypeUnknown = -1,
    kPianoTypeGrand = 0,
    kPianoTypeUpright = 1,
    kPianoTypeElectric = 2,
    kPianoTypeClav = 3,
    kPianoTypeDigital = 4,
    kPianoTypeMisc = 5,
};

int pianoTypeFromName(const juce::String& text);
} // namespace tavreldaw::nord
