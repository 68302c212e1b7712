#pragma once

#include "engine/voice/PublishedScratch.h"

#include <juce_audio_processors/juce_audio_processors.h>

// Runs a master insert (or the hosted reverb) on the engine's two-channel
// buffers. A plug-in with more channels than the buffer (extra buses, a
// side-chain) would otherwise be handed channel pointers the buffer does not
// have; it runs through the engine's hosted-insert scratch buffer instead, which
// is grown off the audio thread (when such a plug-in is committed, when the
// engine is prepared, and after a block found a plug-in that widened since)
// and published to the audio thread.
namespace tavrel::engine
{
// The channels a hosted insert needs: the larger of its input and output counts.
int hostedInsertWidth(const juce::AudioPluginInstance& plugin) noexcept;

// Grows `scratch` to at least `channels` channels and a length of
// max(8192, blockSize, its current length); never shrinks it. Message thread
// (processing may run meanwhile); throws std::bad_alloc when memory is short.
void growInsertScratch(PublishedScratch& scratch, int channels, int blockSize);

// Audio thread, allocation-free: runs `plugin` on the first `n` samples of
// `buffer`, through `scratch` (the buffer's channels copied in, any others
// silent, its first outputs copied back), so the plug-in is only ever handed
// the engine's own memory. When the scratch is too small, a plug-in the buffer
// is wide enough for runs on the buffer itself; a wider one is skipped and the
// buffer passes unchanged, and the scratch is asked to grow for the next block.
void processMasterInsert(juce::AudioPluginInstance& plugin, juce::AudioBuffer<float>& buffer, int n,
                         PublishedScratch& scratch, juce::MidiBuffer& midi) noexcept;
} // namespace tavrel::engine
