#pragma once

#include "editor/layout/MasterColumnLayout.h"
#include "editor/layout/StripLayout.h"

// The focus view: a row of channel tabs and one large card, either a channel's
// strip or the master controls. Thread: message thread (pure functions).
namespace tavrel::editor::layout
{
struct FocusLayoutInput
{
    Rect content;
    ChannelOrder order;
    int selectedChannel = -1;
    bool masterShown = false;
    SessionInfo session;
    std::array<ChannelFacts, channelCount> channels{};
    bool hasMasterMeter = true;
};

struct FocusLayout
{
    int selectedChannel = -1;
    bool selectionChanged = false; // store `selectedChannel` and publish `publishedSelection` to the engine
    int publishedSelection = -1;
    int position = 0; // the selected channel's position in the visible order (0 when absent)

    std::array<Place, channelCount> channelButtons;
    Place masterButton;
    Rect masterChipArea;
    Rect card; // the channel card (empty when the master card is shown)
};

// The channel the focus view shows for a selection: a non-main member of the
// session's layer group gives way to the main channel, and no selection takes
// the first channel with content (else the first visible one, else 0).
int focusSelection(int selectedChannel, const ChannelOrder& order, const SessionInfo& session,
                   const std::array<ChannelFacts, channelCount>& channels) noexcept;

// The channel card of an area: 1000 x 600 at most, centred, once the area is at least 900 x 600.
Rect focusCard(Rect cardArea) noexcept;

// Lays out the focus view. `strips` and `master` should start default; every
// strip is collapsed and only the selected one (or the master card) is placed.
FocusLayout layoutFocusView(const FocusLayoutInput& in, std::array<StripLayout, channelCount>& strips,
                            MasterColumnLayout& master);
} // namespace tavrel::editor::layout
