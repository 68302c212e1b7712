#pragma once

#include "studio/AudioTap.h"
#include "studio/Mp4Export.h"
#include "studio/VisualState.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>
#include <vector>

namespace tavrelstudio
{
// One studio take: encodes the queued video frames into an intermediate H.264
// file and writes the program and microphone taps into two WAV files placed on
// the take's time line; when the take stops it finishes the video, mixes the
// WAV tracks into the AAC track of a new MP4 and moves it to the chosen file.
// Every file of a take lives in a hidden work folder beside the destination,
// removed after success and kept (partial files) after any failure.
//
// The work runs on the thread "TavrelDAW Video Encoder". That thread and the
// state it uses live in a take object shared with the thread, so that a take
// whose export hangs never freezes the owner: the destructor waits a bounded
// time and then leaves the take to finish on its own.
// Threads: start and the destructor on the message thread; stop and the
// readers on any thread.
class Recorder
{
public:
    Recorder(std::shared_ptr<VisualState> visualState, std::shared_ptr<AudioTap> programTap,
             std::shared_ptr<AudioTap> microphoneTap);
    ~Recorder();

    // Starts a take towards `destination` (saved as its non-existent sibling).
    // False with errorText set when a source is missing or silent; false with
    // no text when a take already runs or MP4 recording is unavailable.
    bool start(const juce::File& destination, bool recordProgram, bool recordMicrophone, float programGain,
               float microphoneGain);
    // Ends the take (idempotent); the thread finishes and exports on its own.
    void stop();
    // Keeps `text` as the take's error unless an error is already kept.
    void fail(const juce::String& text);

    bool finished() const noexcept;
    bool started() const noexcept;
    bool stopRequested() const noexcept;
    juce::String getErrorText() const;
    juce::String getNoticeText() const;
    juce::File getOutputFile() const;
    juce::File getWorkFolder() const;
    int getFramesWritten() const noexcept;
    // Wall seconds the writer spent converting and encoding frames so far.
    double getEncodeSeconds() const noexcept;
    // The take's clock: 0 before the start, then wall seconds until the stop.
    double elapsedSeconds() const noexcept;

    // The final step's call, replaceable so tests can stand in a slow or
    // failing export. Set before `start`.
    using ExportFunction = std::function<juce::Result(const juce::File& video, const std::vector<RecordedTrack>& tracks,
                                                      const juce::File& output, double durationSeconds)>;
    void setExportFunction(ExportFunction f);

    // How long the destructor waits for a running take before leaving it to
    // end on its own thread.
    static constexpr int destructorWaitMs = 1500;

    // Frames [first, last) of a block that fall inside the take: frames before
    // the take's start are skipped and, when limitMs is above 0, frames from
    // the stop time on are cut.
    struct FrameRange
    {
        int first = 0;
        int last = 0;
    };
    static FrameRange framesInsideTake(double takeStartMs, double limitMs, const AudioTap::Block& block) noexcept;

    // The video's length: the wall time of the take, at least one frame past
    // the last frame written.
    static double takeDuration(double startTimeMs, double stopTimeMs, double lastFrameSeconds, bool anyFrame) noexcept;

    // Removes the take work folders in `folder` older than one day, without
    // following symbolic links. Returns how many were removed.
    static int removeOldWorkFolders(const juce::File& folder, juce::Time now);

    class Take;

private:
    std::shared_ptr<Take> take;

    JUCE_DECLARE_NON_COPYABLE(Recorder)
};
} // namespace tavrelstudio
