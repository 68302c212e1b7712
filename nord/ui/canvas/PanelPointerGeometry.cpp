/*
 * Finds the control, key, note or velocity under a point of the drawn panel, from fixed design
 * coordinates and the constant control table. The keys fill the band y 372..603: noteAt resolves a
 * key there, and controlAt takes its result as noteThere to choose between the keybed and nothing.
 * Above and below that band controlAt scans the table, with rotated straightening the pointer for
 * the tilted stick and wheel. The touch rules at the end answer by id and kind; nothing here keeps
 * state.
 */
#include "nord/ui/canvas/PanelPointerGeometry.h"

#include "nord/panel/PanelDisplayNames.h"

#include <cmath>

namespace faithful
{
int keyVelocityFromY(int note, float panelY) noexcept
{
    const int pc = ((note % 12) + 12) % 12;
    const bool black = pc == 1 || pc == 3 || pc == 6 || pc == 8 || pc == 10;
    const float length = black ? 142.0f : 213.0f;
    // Black and white keys share a top edge at 372 but differ in length, so the same y is louder
    // on a black key: y 443 gives t 0.5 and velocity 88 on note 61, but t 0.333 and 77 on note 60.
    const float t = juce::jlimit(0.0f, 1.0f, (panelY - 372.0f) / length);
    return juce::jlimit(46, 124, (int) std::lround(t * 68.0f + 54.0f));
}

juce::Rectangle<float> faderCapBounds(int controlId, float level) noexcept
{
    if (controlId <= 0 || controlId >= controlCount)
        return {};
    const auto& c = controlTable()[(size_t) controlId];
    const float centre = c.x + c.w * 0.5f;
    const float h = 13.7943f;
    // The cap travels c.h - h, not c.h, so it stays inside the track: level 0 rests it on the
    // bottom edge, level 1 on the top edge.
    return { centre - 8.59491f, c.y + c.h - h - (c.h - h) * juce::jlimit(0.0f, 1.0f, level), 17.18982f, h };
}

std::optional<std::pair<int, int>> faderSection(int controlId) noexcept
{
    switch (controlId)
    {
        case 9: return std::make_pair(0, 0);
        case 10: return std::make_pair(0, 1);
        case 39: return std::make_pair(1, 0);
        case 40: return std::make_pair(1, 1);
        case 91: return std::make_pair(2, 0);
        case 92: return std::make_pair(2, 1);
        case 93: return std::make_pair(2, 2);
        default: return std::nullopt;
    }
}
} // namespace faithful

namespace tavreldaw::nord::panelpointer
{
juce::String noteName(int note)
{
    static const char* const names[] { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };
    return juce::String(names[((note % 12) + 12) % 12]) + juce::String(note / 12 - 1);
}

int noteAt(juce::Point<float> p, float (*whiteEdge)(int), float (*blackCentre)(int)) noexcept
{
    if (!std::isfinite(p.x) || !std::isfinite(p.y) || p.y < 372.0f || p.y > 603.0f)
        return -1;
    // Undoes the perspective of the keys: the divisor is 1 at y 560 and about 0.973 at y 372, so a
    // point 100 right of x 1086 there is looked up 102.7 right of it.
    const float x = (p.x - 1086.0f) / ((p.y - 560.0f) * 1.414e-4f + 1.0f) + 1086.0f;
    if (x < 75.0f || x > 2099.0f)
        return -1;
    // Black keys lie over the white ones and end at 514, so they must be tried first.
    if (p.y <= 514.0f)
        for (int j = 0; j < 36; ++j)
            if (std::abs(blackCentre(j) - x) <= 11.0f)
            {
                if (j == 0)
                    return 22;
                static constexpr int offsets[] { 1, 3, 6, 8, 10 };
                return 24 + 12 * ((j - 1) / 5) + offsets[(j - 1) % 5];
            }
    // whiteEdge must rise with i, since the first edge to the right of x names the key. Index 10
    // gives 24 + 12 + 2 = 38.
    for (int i = 0; i <= 51; ++i)
        if (x < whiteEdge(i))
        {
            if (i == 0)
                return 21;
            if (i == 1)
                return 23;
            static constexpr int offsets[] { 0, 2, 4, 5, 7, 9, 11 };
            return 24 + 12 * ((i - 2) / 7) + offsets[(i - 2) % 7];
        }
    return 108;
}

// Turns the pointer about the control's centre by 0.255 rad, so a tilted control can be tested
// against its upright rectangle.
juce::Point<float> rotated(int controlId, juce::Point<float> p) noexcept
{
    if (controlId <= 0 || controlId >= faithful::controlCount)
        return p;
    const auto b = faithful::boundsOf(faithful::controlTable()[(size_t) controlId]);
    const float cx = b.x + b.w * 0.5f, cy = b.y + b.h * 0.5f;
    const float a = 0.255f, c = std::cos(a), s = std::sin(a);
    const float dx = p.x - cx, dy = p.y - cy;
    return { cx + dx * c - dy * s, cy + dx * s + dy * c };
}

int controlAt(juce::Point<float> p, int noteThere) noexcept
{
    if (!std::isfinite(p.x) || !std::isfinite(p.y))
        return 0;
    if (p.y >= 372.0f && p.y <= 603.0f)
        return noteThere >= 0 ? faithful::Keyboard : 0;
    const auto& table = faithful::controlTable();
    int best = 0;
    float bestScore = 0.0f;
    // Runs from high to low ids, and the strict comparison below keeps the first of equal scores,
    // so of two overlapping rectangles the higher id wins. Rectangles score 0 and therefore beat a
    // round control or fader hit off its centre.
    for (int id = faithful::Keyboard; id >= 0; --id)
    {
        if (id == 0 || id == faithful::Keyboard)
            continue;
        const auto& c = table[(size_t) id];
        if (c.w <= 0.0f && c.h <= 0.0f)
            continue;
        bool hit = false;
        float score = 0.0f;
        if (id == faithful::PitchStick || id == faithful::ModWheel)
        {
            const auto q = rotated(id, p);
            hit = juce::Rectangle<float>(c.x, c.y, c.w, c.h).expanded(1.4148f).contains(q);
        }
        else if (faithful::isRound(c.kind))
        {
            // Round kinds hold their centre in x, y and their radius in w, while the rectangles
            // tested here start at a top left corner.
            score = p.getDistanceFrom({ c.x, c.y });
            hit = score <= c.w + 1.8f;
        }
        else if (c.kind == faithful::Kind::LevelFader)
        {
            hit = juce::Rectangle<float>(c.x, c.y, c.w, c.h).expanded(6.3666f, 7.074f).contains(p);
            score = std::abs(p.x - (c.x + c.w * 0.5f));
        }
        else
            hit = juce::Rectangle<float>(c.x, c.y, c.w, c.h).expanded(0.8f).contains(p);
        if (hit && (best == 0 || score < bestScore))
        {
            best = id;
            bestScore = score;
        }
    }
    return best;
}

bool assistable(int controlId) noexcept
{
    if (controlId <= 0 || controlId >= faithful::Keyboard)
        return false;
    const auto kind = faithful::controlTable()[(size_t) controlId].kind;
    if (kind == faithful::Kind::Led || kind == faithful::Kind::LevelFader || kind == faithful::Kind::Drawbar)
        return false;
    switch (controlId)
    {
        // The stick and wheel, and the program section where a wrong press
        // stores, pages or leaves: a touch there must be deliberate.
        case faithful::PitchStick:
        case faithful::ModWheel:
        case 68: // STORE
        case faithful::ProgramDial:
        case 73:  // PAGE -
        case 74:  // PAGE +
        case 75:  // LIVE MODE
        case 76:  // SCENE II
        case 89:  // EXIT
        case 140: // SHIFT
            return false;
        default: break;
    }
    return !(controlId >= 78 && controlId <= 85); // PROGRAMA 1 to 8
}

bool hasSecondFunction(int controlId, bool programListOpen)
{
    if (controlId == 70 || controlId == 71 || controlId == 101)
        return true;
    if (controlId == 89)
        return programListOpen;
    if (controlId <= 0 || controlId >= faithful::Keyboard)
        return false;
    return faithful::controlLabel(faithful::controlTable()[(size_t) controlId]).isNotEmpty();
}
} // namespace tavreldaw::nord::panelpointer
