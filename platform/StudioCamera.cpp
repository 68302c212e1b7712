/*
 * Lists cameras, opens one and delivers its pictures to listeners, either from Video4Linux devices
 * or from a generated test picture. Opening runs on a detached task, and its result reaches the
 * callback through the JUCE message queue. Each camera object has its own thread that makes or
 * captures images and hands them to the listeners under a lock, so images arrive on that thread
 * and not on the message thread. An environment variable, read again at each query, can replace
 * the system's cameras with the test picture or with none.
 */
#include "platform/StudioCamera.h"
#include "platform/DetachedTask.h"
#include "platform/MediaEncoding.h"
#include "platform/OutsideText.h"
#include "platform/detail/FfmpegApi.h"

#include <juce_events/juce_events.h>

#include <fcntl.h>
#include <linux/videodev2.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

namespace tavrel::camera
{
namespace
{
juce::String qaCameraMode()
{
    return juce::SystemStats::getEnvironmentVariable("TAVRELDAW_QA_CAMERA", {}).trim();
}

// "synthetic", "synthetic:N" (stops after N images, as an unplugged camera)
// and "none" replace the system's cameras.
bool syntheticOnly()
{
    const auto mode = qaCameraMode();
    return mode == "synthetic" || mode.startsWith("synthetic:") || mode == "none";
}

// The N of "synthetic:N", or 0 for no limit. With "synthetic:90", images 0 to 89 are delivered;
// text that is not a number reads as 0.
int64_t syntheticImageLimit()
{
    const auto mode = qaCameraMode();
    return mode.startsWith("synthetic:") ? mode.fromFirstOccurrenceOf(":", false, false).getLargeIntValue() : 0;
}

// The system's words for errno: text in the locale's encoding, which need not
// be UTF-8.
juce::String systemErrorText()
{
    // Copied before anything else, because the calls below may change errno.
    const int code = errno;
    const char* text = std::strerror(code);
    return tavrel::text::fromOutsideBytes(text, std::strlen(text), 1024, tavrel::text::OtherBytes::latin1)
        .value_or("erro " + juce::String(code));
}

// The media library's scaler (YUYV frames), through the run-time table; used
// only when the table is complete.
const tavrel::media::detail::FfmpegApi& api()
{
    return tavrel::media::detail::ffmpeg();
}

// Repeats a request that a signal interrupted, so a -1 that reaches the caller is a real failure,
// with errno telling why.
int xioctl(int fd, unsigned long request, void* arg)
{
    int r;
    do
        r = ::ioctl(fd, request, arg);
    while (r == -1 && errno == EINTR);
    return r;
}

struct CaptureDevice
{
    juce::String path;
    juce::String name;
};

// Video4Linux nodes that capture frames by streaming (metadata nodes of the
// same camera are left out).
std::vector<CaptureDevice> scanCaptureDevices()
{
    std::vector<CaptureDevice> found;
    for (int i = 0; i < 64; ++i)
    {
        const juce::String path = "/dev/video" + juce::String(i);
        // Node numbers may have gaps, so a missing one does not end the scan.
        if (!juce::File(path).exists())
            continue;
        const int fd = ::open(path.toRawUTF8(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            continue;
        v4l2_capability cap {};
        if (xioctl(fd, VIDIOC_QUERYCAP, &cap) == 0)
        {
            // One camera may have several nodes. With the flag set, capabilities describes the
            // whole device and device_caps this node alone; testing the first would let a metadata
            // node pass as a capture node.
            const auto caps = (cap.capabilities & V4L2_CAP_DEVICE_CAPS) != 0 ? cap.device_caps : cap.capabilities;
            if ((caps & V4L2_CAP_VIDEO_CAPTURE) != 0 && (caps & V4L2_CAP_STREAMING) != 0)
            {
                // The driver's card name: a fixed field, not always ended by a zero byte.
                const auto length = tavrel::text::lengthBeforeZero(cap.card, sizeof(cap.card));
                const auto card = tavrel::text::fromOutsideBytes(cap.card, length, length);
                // Without a readable card name the node's file name stands in, such as "video0".
                found.push_back({ path, card ? card->trim() : juce::File(path).getFileName() });
            }
        }
        ::close(fd);
    }
    return found;
}

// Listeners and the thread that feeds them, shared by both kinds of camera.
class ThreadedCamera : public CameraDevice, protected juce::Thread
{
public:
    explicit ThreadedCamera(const juce::String& cameraName) : juce::Thread("TavrelDAW camera"), name(cameraName) {}

    juce::String getName() const override { return name; }
    void addListener(CameraDevice::Listener* l) override
    {
        const juce::ScopedLock sl(listenerLock);
        // Null and repeated listeners are ignored, so each one gets an image once.
        if (l != nullptr && std::find(listeners.begin(), listeners.end(), l) == listeners.end())
            listeners.push_back(l);
    }
    // Waits for a delivery in progress, so a removed listener is never called again.
    void removeListener(CameraDevice::Listener* l) override
    {
        const juce::ScopedLock sl(listenerLock);
        listeners.erase(std::remove(listeners.begin(), listeners.end(), l), listeners.end());
    }

protected:
    void deliver(const juce::Image& image)
    {
        // Stays locked while the listeners run: adding or removing one from another thread waits
        // until this image has reached them all.
        const juce::ScopedLock sl(listenerLock);
        for (auto* l : listeners)
            l->imageReceived(image);
    }

    juce::String name;
    juce::CriticalSection listenerLock;
    std::vector<CameraDevice::Listener*> listeners;
};

// A test picture at 30 images a second: colour bars sliding sideways, a white
// square that moves and the image number.
class SyntheticCamera final : public ThreadedCamera
{
public:
    SyntheticCamera(int w, int h, int64_t imageLimit)
        : ThreadedCamera(CameraDevice::syntheticCameraName()), width(w), height(h), limit(imageLimit)
    {}
    // The thread must end here, while the members that run() uses still exist. stopThread also
    // wakes the endless wait of a limited run that has finished.
    ~SyntheticCamera() override { stopThread(2000); }

    // The picture starts with the first listener, so a limited run is seen whole.
    void addListener(CameraDevice::Listener* l) override
    {
        // Registered before the thread starts, so the first listener also gets image 0.
        ThreadedCamera::addListener(l);
        if (!isThreadRunning())
            startThread();
    }

private:
    void run() override
    {
        static const juce::Colour bars[] = { juce::Colours::white, juce::Colours::yellow,  juce::Colours::cyan,
                                             juce::Colours::lime,  juce::Colours::magenta, juce::Colours::red,
                                             juce::Colours::blue };
        auto next = juce::Time::getMillisecondCounterHiRes();
        for (int64_t n = 0; !threadShouldExit(); ++n)
        {
            if (limit > 0 && n >= limit)
            {
                // The thread sleeps until it is stopped instead of returning. If it ended, a
                // listener added later would start it again from image 0.
                Thread::wait(-1);
                continue;
            }
            juce::Image image(juce::Image::ARGB, width, height, false);
            {
                juce::Graphics g(image);
                const float barWidth = (float) width / 7.0f;
                const float shift = (float) (n % 70) * barWidth / 10.0f;
                for (int b = -1; b < 7; ++b)
                {
                    g.setColour(bars[(b + 7) % 7]);
                    g.fillRect((float) b * barWidth + shift, 0.0f, barWidth + 1.0f, (float) height);
                }
                g.setColour(juce::Colours::black);
                // At width 1280 the square moves 8 pixels an image and starts over after 1200. The
                // lower bound of 1 keeps the divisor from being zero or negative on pictures 80
                // pixels wide or less.
                g.fillRect((float) ((n * 8) % std::max(1, width - 80)), (float) height * 0.6f, 80.0f, 80.0f);
                g.setFont((float) height / 10.0f);
                g.drawText(juce::String(n), 10, 10, width / 2, height / 8, juce::Justification::topLeft);
            }
            deliver(image);
            // Each image is due 33.3 ms after the last due time, not after the last delivery, so
            // drawing time does not add up: 10 ms of drawing leaves a wait of about 24 ms. When an
            // image is late the schedule restarts from now, which avoids a burst of images to
            // catch up.
            next += 1000.0 / 30.0;
            const auto wait = next - juce::Time::getMillisecondCounterHiRes();
            if (wait > 0.0)
                Thread::wait((int) std::ceil(wait));
            else
                next = juce::Time::getMillisecondCounterHiRes();
        }
    }

    int width, height;
    int64_t limit;
};

// A Video4Linux camera streaming through memory-mapped buffers; YUYV frames
// are converted by the media library's scaler, Motion-JPEG frames decoded by
// the framework.
class V4l2Camera final : public ThreadedCamera
{
public:
    V4l2Camera(const CaptureDevice& device) : ThreadedCamera(device.name), path(device.path) {}
    ~V4l2Camera() override
    {
        // The order matters: the thread uses the descriptor, the buffers and the scaler, so it
        // stops first; then streaming ends, the buffers are unmapped and the descriptor closes.
        // The tests let this also clean up after an open() that failed halfway.
        stopThread(2000);
        if (fd >= 0)
        {
            v4l2_buf_type type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
            xioctl(fd, VIDIOC_STREAMOFF, &type);
        }
        for (auto& b : buffers)
            ::munmap(b.first, b.second);
        if (fd >= 0)
            ::close(fd);
        if (scaler != nullptr)
            api().sws_freeContext(scaler); // made only through a complete table
    }

    // Agrees on a format, maps and queues the driver's buffers, starts streaming and then the
    // thread. Returns an empty string on success, else a text that says why. A failure leaves what
    // was already acquired in place for the destructor to release.
    juce::String open(int minW, int minH, int maxW, int maxH)
    {
        fd = ::open(path.toRawUTF8(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            return systemErrorText();
        v4l2_format fmt {};
        bool chosen = false;
        // YUYV frames need the media library's scaler; without the library a
        // camera is still usable when it also gives Motion-JPEG.
        const bool scalerPresent = api().complete;
        for (auto pixelFormat : { (uint32_t) V4L2_PIX_FMT_YUYV, (uint32_t) V4L2_PIX_FMT_MJPEG })
        {
            if (pixelFormat == V4L2_PIX_FMT_YUYV && !scalerPresent)
                continue;
            // Cleared for each try, since the driver writes its answer into the same structure.
            fmt = {};
            fmt.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
            fmt.fmt.pix.width = (uint32_t) maxW;
            fmt.fmt.pix.height = (uint32_t) maxH;
            fmt.fmt.pix.pixelformat = pixelFormat;
            fmt.fmt.pix.field = V4L2_FIELD_NONE;
            // The driver may accept the request and still change it, so the answer is checked as
            // well. Asked for 1920 by 1080, it may grant 1280 by 720, which passes if the minimum
            // is 640 by 480.
            if (xioctl(fd, VIDIOC_S_FMT, &fmt) == 0 && fmt.fmt.pix.pixelformat == pixelFormat
                && (int) fmt.fmt.pix.width >= minW && (int) fmt.fmt.pix.height >= minH
                && (int) fmt.fmt.pix.width <= maxW && (int) fmt.fmt.pix.height <= maxH)
            {
                chosen = true;
                break;
            }
        }
        if (!chosen)
            return scalerPresent ? juce::String("Formato de imagem da câmera não suportado.")
                                 : tavrel::media::describeUnavailableEncoding();
        width = (int) fmt.fmt.pix.width;
        height = (int) fmt.fmt.pix.height;
        // Lines may be padded: YUYV takes 2 bytes a pixel, so a width of 1280 needs at least 2560
        // bytes a line, and the driver may use more.
        stride = (int) fmt.fmt.pix.bytesperline;
        // The loop's variable of the same name is out of scope here; this sets the member that
        // convert() reads.
        pixelFormat = fmt.fmt.pix.pixelformat;

        v4l2_requestbuffers req {};
        req.count = 4;
        req.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        req.memory = V4L2_MEMORY_MMAP;
        // The driver writes back how many buffers it granted, which may differ from 4. With two or
        // more, it can fill one while another is being converted.
        if (xioctl(fd, VIDIOC_REQBUFS, &req) != 0 || req.count < 2)
            return systemErrorText();
        for (uint32_t i = 0; i < req.count; ++i)
        {
            v4l2_buffer buf {};
            buf.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
            buf.memory = V4L2_MEMORY_MMAP;
            buf.index = i;
            if (xioctl(fd, VIDIOC_QUERYBUF, &buf) != 0)
                return systemErrorText();
            void* p = ::mmap(nullptr, buf.length, PROT_READ | PROT_WRITE, MAP_SHARED, fd, buf.m.offset);
            if (p == MAP_FAILED)
                return systemErrorText();
            // Stored before queueing, so the destructor unmaps it even if the next request fails.
            // The position in the vector equals the driver's buffer index, which run() relies on.
            buffers.emplace_back(p, buf.length);
            // The driver fills only buffers that are in its queue, so each one is handed over
            // before streaming starts.
            if (xioctl(fd, VIDIOC_QBUF, &buf) != 0)
                return systemErrorText();
        }
        v4l2_buf_type type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        if (xioctl(fd, VIDIOC_STREAMON, &type) != 0)
            return systemErrorText();
        // Started last: run() reads the descriptor, the buffers and the format without a lock, so
        // they must be complete by now and stay unchanged while it runs.
        startThread();
        return {};
    }

private:
    void run() override
    {
        while (!threadShouldExit())
        {
            pollfd p { fd, POLLIN, 0 };
            // The 100 ms limit lets the loop see a stop request soon even when no frame comes,
            // well within the 2000 ms the destructor allows.
            const int ready = ::poll(&p, 1, 100);
            if (ready <= 0)
            {
                if (ready < 0 && errno != EINTR)
                    return; // the device went away: images stop, the panel's watchdog notices
                continue;
            }
            v4l2_buffer buf {};
            buf.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
            buf.memory = V4L2_MEMORY_MMAP;
            if (xioctl(fd, VIDIOC_DQBUF, &buf) != 0)
            {
                // The descriptor does not block, so EAGAIN only means that no filled buffer is
                // waiting.
                if (errno == EAGAIN)
                    continue;
                return;
            }
            // Converted into an image with its own memory before the buffer goes back; once queued
            // again, the driver may overwrite it at any time.
            auto image = convert(static_cast<const uint8_t*>(buffers[buf.index].first), (size_t) buf.bytesused);
            xioctl(fd, VIDIOC_QBUF, &buf);
            // A frame that could not be converted is dropped and the capture goes on.
            if (image.isValid())
                deliver(image);
        }
    }

    juce::Image convert(const uint8_t* data, size_t size)
    {
        if (pixelFormat == V4L2_PIX_FMT_MJPEG)
        {
            auto decoded = juce::ImageFileFormat::loadFrom(data, size);
            // Converted so that both kinds of frame reach the listeners as ARGB.
            return decoded.isValid() ? decoded.convertedToFormat(juce::Image::ARGB) : decoded;
        }
        // A short frame is refused, because the scaler would read past its end: a stride of 2560
        // and a height of 720 need 1843200 bytes.
        if (size < (size_t) stride * (size_t) height)
            return {};
        // The context is made for the first frame and reused while the parameters stay the same.
        // Source and target sizes are equal, so only the pixel format changes.
        scaler = api().sws_getCachedContext(scaler, width, height, AV_PIX_FMT_YUYV422, width, height, AV_PIX_FMT_BGRA,
                                            SWS_BILINEAR, nullptr, nullptr, nullptr);
        if (scaler == nullptr)
            return {};
        juce::Image image(juce::Image::ARGB, width, height, false);
        juce::Image::BitmapData out(image, juce::Image::BitmapData::writeOnly);
        const uint8_t* src[] = { data };
        const int srcStride[] = { stride };
        uint8_t* dst[] = { out.getLinePointer(0) };
        // The image's own line stride is passed on, as its lines may be longer than 4 bytes times
        // the width.
        const int dstStride[] = { out.lineStride };
        api().sws_scale(scaler, src, srcStride, 0, height, dst, dstStride);
        return image;
    }

    juce::String path;
    int fd = -1;
    int width = 0, height = 0, stride = 0;
    uint32_t pixelFormat = 0;
    std::vector<std::pair<void*, size_t>> buffers;
    // Used by the capture thread alone while it runs; the destructor frees it after that thread
    // has stopped.
    SwsContext* scaler = nullptr;
};
} // namespace

juce::String CameraDevice::syntheticCameraName()
{
    return "TavrelDAW Camera Sintetica";
}

juce::StringArray CameraDevice::getAvailableDevices()
{
    juce::StringArray names;
    if (syntheticOnly())
    {
        if (qaCameraMode() != "none")
            names.add(syntheticCameraName());
        return names;
    }
    for (const auto& d : scanCaptureDevices())
        names.add(d.name);
    return names;
}

void CameraDevice::openDeviceAsync(int index, OpenCallback callback, int minWidth, int minHeight, int maxWidth,
                                   int maxHeight, bool)
{
    // Everything is captured by value, as this call returns without waiting for the task.
    tavrelplatform::launchDetached([index, callback = std::move(callback), minWidth, minHeight, maxWidth, maxHeight] {
        CameraDevice* device = nullptr;
        juce::String error;
        if (syntheticOnly())
        {
            // The test camera is the only entry, at index 0. Its picture is 1280 by 720 moved into
            // the limits: a maximum width of 640 gives 640.
            if (index == 0 && qaCameraMode() != "none")
                device = new SyntheticCamera(std::clamp(1280, minWidth, maxWidth),
                                             std::clamp(720, minHeight, maxHeight), syntheticImageLimit());
            else
                error = "Câmera não encontrada.";
        }
        else
        {
            // The index counts in scan order, as the names from getAvailableDevices do. The nodes
            // are scanned anew, so it fits that list as long as the cameras have not changed in
            // between.
            const auto devices = scanCaptureDevices();
            if (index < 0 || index >= (int) devices.size())
                error = "Câmera não encontrada.";
            else
            {
                // If open() fails, the smart pointer destroys the camera here, on the task's
                // thread, along with whatever it had acquired.
                auto camera = std::make_unique<V4l2Camera>(devices[(size_t) index]);
                error = camera->open(minWidth, minHeight, maxWidth, maxHeight);
                if (error.isEmpty())
                    device = camera.release();
            }
        }
        // After a failure the device is null and the error holds the text. The callback becomes
        // the owner of the device; with no callback nobody would be, so it is deleted.
        juce::MessageManager::callAsync([callback, device, error] {
            if (callback)
                callback(device, error);
            else
                delete device;
        });
    });
}
} // namespace tavrel::camera
