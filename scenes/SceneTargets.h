#pragma once

#include <juce_core/juce_core.h>

#include <functional>

// What the scene store sees of the instrument engine, the sustained pad and
// the master: narrow views that the program implements over the real
// processors and tests implement over plain values.
// Threads: message thread; implementations use the processors' thread-safe
// setters and their own locks.

class SceneEngine
{
public:
    virtual ~SceneEngine() = default;

    enum class Param
    {
        vol,
        transp,
        oct,
        mute,
        solo,
        on,
        rvb
    };
    enum class Global
    {
        gain,
        gtransp,
        rvbreturn
    };

    virtual bool isBusy() = 0;
    virtual bool hasMissingTarget() = 0;
    // The whole saved state; false (and an empty block) when taking it threw.
    virtual bool captureState(juce::MemoryBlock& out) = 0;
    // Reads and clears the flag that the last capture missed a plug-in's state.
    virtual bool takeIncompletePluginStateFlag() = 0;
    // Loads a saved state; false when loading threw.
    virtual bool loadState(const juce::MemoryBlock& state) = 0;
    virtual void setSceneRecallFlag(bool on) = 0;
    virtual void panic() = 0;
    // Notes the player's keyboard response (velocity curve choice or custom
    // curve, pedal inversion); calling the result puts it back.
    virtual std::function<void()> noteKeyboardResponse() = 0;

    // Channel values: "vol" as its normalised value, switches as 0 or 1, the rest plain.
    virtual bool hasParam(int channel, Param p) = 0;
    virtual float get(int channel, Param p) = 0;
    // Sets through the notifying setter ("vol" clamped to 0..1 normalised).
    virtual void set(int channel, Param p, float value) = 0;
    virtual float getGlobal(Global g, float fallback) = 0;
    virtual void setGlobal(Global g, float value) = 0;

    virtual bool channelHoldsSound(int channel) = 0;
    virtual bool anySoloActive() = 0;
    // The channel's timbre or plug-in name, read under the engine's lock.
    virtual juce::String channelTimbreName(int channel) = 0;
    // The target name of a timbre load in flight for the channel, else empty.
    virtual juce::String pendingTimbreLoadName(int channel) = 0;
    // Stops every voice, removes every insert and instrument plug-in, empties
    // every channel and resets its parameters to their defaults.
    virtual void emptyAllChannels() = 0;
};

class ScenePad
{
public:
    virtual ~ScenePad() = default;
    virtual int currentKey() = 0;
    // -1 switches the pad off.
    virtual void setKey(int key) = 0;
    // Stops the pad: key and held key -1, and an update.
    virtual void stop() = 0;
    // The volume parameter (the internal volume when it has none).
    virtual float volume() = 0;
    // 0..1.5, stored atomically and set on the volume parameter (notifying).
    virtual void setVolume(float v) = 0;
    // The cutoff parameter, 1 when it has none.
    virtual float cutoff() = 0;
    virtual void setCutoff(float v) = 0;
    // The transpose the pad follows (-12..12, atomic).
    virtual void setTranspose(int semitones) = 0;
};

class SceneMaster
{
public:
    virtual ~SceneMaster() = default;
    virtual float levelDb() = 0;
    // Sets the level and notifies the master.
    virtual void setLevelDb(float db) = 0;
    virtual bool autoEq() = 0;
    virtual void setAutoEq(bool on) = 0; // notifies
    virtual bool punch() = 0;
    virtual void setPunch(bool on) = 0; // notifies
};
