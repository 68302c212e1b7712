#pragma once

// STORE on a real engine: a stage-keyboard session started as a program load
// starts it (the session record naming the program's file and entry, two
// channels bound, one of them naming a layer of the file), over program files
// written by the tests' own writer (checksums from zlib).
#include "engine/TimbresProcessor.h"
#include "nord/memory/MemoryTestSupport.h"

#include <juce_core/juce_core.h>

#include <mutex>

namespace storetest
{
using memorytest::bytesOf;
using memorytest::organProgram;
using memorytest::parse;
using memorytest::storedCrc;

// The session a load of `file` (and `entry` inside it, for a package) leaves:
// channels 0 and 1 bound, channel 0 playing one layer of the file ("#...").
inline void startSession(TimbresProcessor& engine, const juce::File& file, const juce::String& entry,
                         const tavreldaw::nord::Stage4Program& program)
{
    auto& s = engine.stageSession().record();
    s.active = true;
    s.exclusive = true;
    s.program = program;
    s.carrierChannel = 0;
    s.sectionChannel = { 0, -1, -1, -1, 1, -1, -1 };
    s.channelMask = 0b11;
    s.containerPath = file.getFullPathName();
    s.baseSubpath = entry;
    std::lock_guard<std::mutex> held(engine.channelSources().soundLock());
    auto& sources = engine.channelSources();
    sources[0].nordPath = file.getFullPathName();
    sources[0].nordSubpath = entry + "#SYNTH=0";
    sources[1].nordPath = file.getFullPathName();
    sources[1].nordSubpath = entry;
}

} // namespace storetest
