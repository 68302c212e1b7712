// The chooser of a repeated position: which of its programs stays; the others
// leave the memory through the panel's onRemove (no file is deleted).
#include "nord/memory/NordProgramMemory.h"
#include "nord/ui/NordProgramMemoryPanel.h"

namespace
{
// Ignores case and removes one extension at most: "Palco.NS4PBUNDLE" becomes "Palco", and a name
// with another ending comes back whole.
juce::String withoutBackupExtension(const juce::String& source)
{
    for (const auto* extension : { ".ns4pbundle", ".ns4b", ".ns4p" })
        if (source.endsWithIgnoreCase(extension))
            return source.dropLastCharacters(juce::String(extension).length());
    return source;
}
} // namespace

// `programs` holds indices into the panel's getPrograms(), and listenButtons gets one button per
// element in the same sequence; resized depends on that match. The panel may go away first, so
// code that runs later tests `panel` for null.
NordProgramMemoryPanel::ConflictChooser::ConflictChooser(NordProgramMemoryPanel& owner, int bank, int position,
                                                         std::vector<int> list)
    : panel(&owner), label(NordProgramMemory::positionLabel(bank, position)), programs(std::move(list))
{
    for (size_t i = 0; i < programs.size(); ++i)
    {
        auto* b = listenButtons.add(new juce::TextButton("Ouvir"));
        // The lambda captures the program's index by value, as the loop variable is gone by the
        // time of the click.
        const int program = programs[i];
        b->onClick = [this, program] {
            if (panel != nullptr && panel->onListen)
                panel->onListen(program);
        };
        addAndMakeVisible(b);
    }
    cancelButton.setButtonText("Cancelar");
    cancelButton.onClick = [this] { dismiss(); };
    keepButton.setColour(juce::TextButton::buttonColourId, juce::Colour(0xFFD92B40));
    keepButton.onClick = [this] { keepChosen(); };
    addAndMakeVisible(cancelButton);
    addAndMakeVisible(keepButton);

    // The count includes the position shown here, so 3 conflicts offer "nas outras 2". Below 2 the
    // toggle is never made visible, and keepChosen and resized go by that visibility.
    const int conflicts = owner.getConflictCount();
    const int others = conflicts - 1;
    sameForOthers.setButtonText("Fazer o mesmo nas outras " + juce::String(others)
                                + juce::String::fromUTF8(conflicts == 2 ? " posição repetida" : " posições repetidas"));
    if (conflicts >= 2)
        addAndMakeVisible(sameForOthers);
    updateKeepButton();
    const int n = (int) programs.size();
    // The height is 92 above the rows, 64 per row, the 64 button strip and spacing; the toggle
    // adds 40. Two programs and several conflicts give 2 × 64 + 208 = 336. setSize comes last
    // because it triggers resized, which places the buttons made above.
    setSize(460, n * 64 + (conflicts >= 2 ? 208 : 168));
}

void NordProgramMemoryPanel::ConflictChooser::updateKeepButton()
{
    // Two lookups: `chosen` is a row in `programs`, and that element is the index in
    // getPrograms(). If the panel is gone or the row is out of range, the name stays empty.
    juce::String name;
    if (panel != nullptr && chosen >= 0 && chosen < (int) programs.size())
        name = panel->getPrograms()[(size_t) programs[(size_t) chosen]].name;
    keepButton.setButtonText("Ficar com " + name);
}

void NordProgramMemoryPanel::ConflictChooser::dismiss()
{
    if (auto* box = findParentComponentOfClass<juce::CallOutBox>())
        box->dismiss();
}

// Collects every program to remove, first from this position and then, if the toggle is on, from
// the other repeated ones, and passes them to onRemove in one call.
void NordProgramMemoryPanel::ConflictChooser::keepChosen()
{
    std::vector<int> toRemove;
    for (size_t i = 0; i < programs.size(); ++i)
        if ((int) i != chosen)
            toRemove.push_back(programs[i]);

    auto* owner = panel.getComponent();
    if (owner != nullptr && sameForOthers.isVisible() && sameForOthers.getToggleState())
    {
        const auto& all = owner->getPrograms();
        // The other positions follow the chosen program's source, not its row number.
        const auto source = all[(size_t) programs[(size_t) chosen]].source;
        for (int b = 0; b < 8; ++b)
            for (int p = 0; p < 64; ++p)
            {
                const auto& list = owner->programsAt(b, p);
                // Positions with fewer than two programs have no conflict. A list equal to
                // `programs` is this position, whose removals are already collected; going on
                // would add them twice.
                if (list.size() < 2 || list == programs)
                    continue;
                int stays = -1;
                // The first program from the same source stays. If a position holds 5 (source A),
                // 9 (B) and 12 (A) and the choice came from A, 5 stays and 9 and 12 go.
                for (const int i : list)
                    if (all[(size_t) i].source == source)
                    {
                        stays = i;
                        break;
                    }
                // With no program from that source there is no basis for a choice, so the position
                // is left as it is.
                if (stays < 0)
                    continue;
                for (const int i : list)
                    if (i != stays)
                        toRemove.push_back(i);
            }
    }

    // The box deletes this chooser once it is dismissed; nothing of it is used after.
    const auto remove = owner != nullptr ? owner->onRemove : nullptr;
    dismiss();
    // `remove` and `toRemove` are locals, so the call does not depend on the chooser.
    if (remove && !toRemove.empty())
        remove(toRemove);
}

void NordProgramMemoryPanel::ConflictChooser::mouseUp(const juce::MouseEvent& e)
{
    const int x = e.getPosition().x, y = e.getPosition().y, w = getWidth();
    if (x < 18 || x >= w - 18)
        return;
    // Rows are 56 high with a gap of 8, so y = 160 picks row 1 (156 to 211) while y = 150 falls
    // between rows and changes nothing. paint and resized use the same 92 and 64; the three must
    // change together.
    for (int i = 0; i < (int) programs.size(); ++i)
        if (y >= 92 + 64 * i && y < 148 + 64 * i)
        {
            chosen = i;
            updateKeepButton();
            repaint();
            return;
        }
}

void NordProgramMemoryPanel::ConflictChooser::paint(juce::Graphics& g)
{
    const int w = getWidth();
    const int n = (int) programs.size();
    g.setColour(juce::Colour(0xFFF5F3F4));
    g.setFont(juce::Font(18.0f, juce::Font::bold));
    g.drawText(label + " tem " + juce::String(n) + " programas", juce::Rectangle<int>(18, 14, w - 36, 26),
               juce::Justification::centredLeft, true);
    g.setColour(juce::Colour(0xFFA3A1AD));
    g.setFont(juce::Font(13.5f));
    g.drawFittedText(
        juce::String::fromUTF8("Escolha qual fica nesta posição. O outro sai da memória; nenhum arquivo é apagado."),
        juce::Rectangle<int>(18, 42, w - 36, 38), juce::Justification::topLeft, 2, 0.9f);

    for (int i = 0; i < n; ++i)
    {
        const int y = 92 + 64 * i;
        const bool isChosen = i == chosen;
        g.setColour(juce::Colour(isChosen ? 0xFF2A1219 : 0xFF1C1C24));
        g.fillRoundedRectangle(juce::Rectangle<float>(18.0f, (float) y, (float) (w - 36), 56.0f), 10.0f);
        g.setColour(juce::Colour(isChosen ? 0xFF5A2430 : 0xFF2B2B36));
        // The half-pixel inset centres the one-pixel outline on the pixels, inside the filled
        // shape.
        g.drawRoundedRectangle(juce::Rectangle<float>(18.5f, y + 0.5f, (float) (w - 37), 55.0f), 10.0f, 1.0f);
        g.setColour(juce::Colour(isChosen ? 0xFFD92B40 : 0xFF7D7B88));
        // Ring and dot share a centre at x = 41, y + 28, the middle of the row.
        g.drawEllipse(juce::Rectangle<float>(32.0f, y + 19.0f, 18.0f, 18.0f), 1.6f);
        if (isChosen)
            g.fillEllipse(juce::Rectangle<float>(36.5f, y + 23.5f, 9.0f, 9.0f));

        // Only the names need the panel; without it the rows are still drawn, but empty.
        if (panel == nullptr)
            continue;
        const auto& entry = panel->getPrograms()[(size_t) programs[(size_t) i]];
        // Keeps the text clear of the listen button: at width 460 it ends at 62 + 284 = 346 and
        // the button starts at 362.
        const int textWidth = juce::jmax(0, w - 176);
        g.setColour(juce::Colour(0xFFF5F3F4));
        g.setFont(juce::Font(15.0f, juce::Font::bold));
        g.drawFittedText(entry.name, juce::Rectangle<int>(62, y + 9, textWidth, 19), juce::Justification::bottomLeft, 1,
                         0.85f);
        if (entry.source.isNotEmpty())
        {
            g.setColour(juce::Colour(0xFFA3A1AD));
            g.setFont(juce::Font(12.5f));
            g.drawFittedText("do " + withoutBackupExtension(entry.source),
                             juce::Rectangle<int>(62, y + 30, textWidth, 17), juce::Justification::topLeft, 1, 0.85f);
        }
    }
}

void NordProgramMemoryPanel::ConflictChooser::resized()
{
    const int w = getWidth(), h = getHeight();
    const int n = (int) programs.size();
    const int m = juce::jmin(w - 36, 90);
    // The offset 104 is the row's 92 plus 12, which centres the 32-high button in the 56-high row.
    for (int i = 0; i < n; ++i)
        listenButtons[i]->setBounds(w - 8 - m, 104 + 64 * i, juce::jmax(0, m - 20), 32);
    if (sameForOthers.isVisible())
        sameForOthers.setBounds(18, 92 + 64 * n, w - 36, 32);

    const int stripHeight = juce::jmin(h, 64);
    const juce::Rectangle<int> strip(18, h - stripHeight, juce::jmax(0, w - 36), stripHeight);
    const int inner = strip.getWidth();
    // The keep button is sized first and the cancel button takes what is left. At width 460, inner
    // is 424, so keep gets min(282, 260) = 260, leaving 164 for a gap of 10 and a cancel button of
    // 120. The limits on room and gap stop the widths from going negative in a narrow box.
    const int keepWidth = juce::jmin(2 * inner / 3, 260, inner);
    const auto buttonY = strip.getY() + (stripHeight - 44) / 2;
    keepButton.setBounds(strip.getRight() - keepWidth, buttonY, keepWidth, 44);
    const int room = juce::jmax(0, keepButton.getX() - strip.getX());
    const int gap = juce::jmin(10, room);
    const int cancelWidth = juce::jmin(room - gap, 120);
    cancelButton.setBounds(keepButton.getX() - gap - cancelWidth, buttonY, juce::jmax(0, cancelWidth), 44);
}
