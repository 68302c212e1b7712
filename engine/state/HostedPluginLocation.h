#pragma once

// Where a hosted plug-in sits, as the plug-in callbacks receive it.
enum class HostedPluginLocation { insertSlot = 0, channelInstrument = 1 };
