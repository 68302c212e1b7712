/*
 * Builds the context menu of a channel strip and turns a picked id back into a colour index. The
 * colour rows use ids 2 to 9 for indexes 0 to 7, so the loop in build and the arithmetic in
 * colourIndexFor must change together.
 */
#include "editor/navigation/ChannelMenu.h"

namespace channelmenu
{
juce::PopupMenu build(int c, bool hasSound, int colourIndex)
{
    juce::PopupMenu menu;
    const auto n = juce::String(c + 1);
    if (hasSound)
    {
        menu.addSectionHeader("Canal " + n);
        menu.addItem(removeInstrumentId, "Remover instrumento");
        menu.addItem(changeInstrumentId, "Trocar instrumento...");
        menu.addSeparator();
    }
    menu.addSectionHeader("Cor do canal " + n);
    menu.addItem(automaticColourId, juce::String::fromUTF8("Autom\xc3\xa1tico (categoria)"), true, colourIndex < 0);
    menu.addSeparator();
    static const struct
    {
        const char* name;
        juce::uint32 swatch;
    } colours[] = {
        { "Azul", 0xff66818a },    { "Roxo", 0xff78678b }, { "Dourado", 0xffa38a54 }, { "Verde", 0xff557f76 },
        { "Laranja", 0xff94643f }, { "Anil", 0xff55728f }, { "Ambar", 0xff96643f },   { "Vermelho", 0xffd92b40 },
    };
    for (int i = 0; i < 8; ++i)
        menu.addColouredItem(i + 2, colours[i].name, juce::Colour(colours[i].swatch), true, colourIndex == i);
    return menu;
}

int colourIndexFor(int id)
{
    if (id == automaticColourId)
        return -1;
    // Id 4 gives index 2, the "Dourado" row; the instrument ids 1000 and 1001 give -2.
    return id >= 2 && id <= 9 ? id - 2 : -2;
}
} // namespace channelmenu
