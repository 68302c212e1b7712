/*
 * Turns timed ARGB images into an H.264 file: each image becomes NV12 bytes, which go to the
 * platform encoder with a start time and a duration. A frame's duration is known once its
 * successor arrives, so the writer holds one converted frame back and sends it from the next
 * writeFrame or from finish. A recording therefore runs open, one or more writeFrame calls, then
 * finish, which supplies the last duration and closes the encoder.
 */
#include "studio/Mp4VideoWriter.h"

#include "platform/MediaEncoding.h"

#include <algorithm>
#include <cmath>

namespace tavrelstudio
{
bool isMp4RecordingAvailable()
{
    return tavrel::media::isH264AacMp4Available();
}

juce::String mp4RecordingUnavailableStatus()
{
    if (isMp4RecordingAvailable())
        return {};
    // The notice alone would send the player looking without saying for what.
    return "A gravacao MP4 nao esta disponivel neste sistema. Confira os componentes de midia do sistema. "
           + tavrel::media::describeUnavailableEncoding();
}

// Works on blocks of 2 × 2 pixels: four luma values and one U,V pair from the averaged colour.
// Alpha is ignored, so a translucent pixel of JUCE's premultiplied ARGB converts as if it lay over
// black. An odd last row or column would stay unwritten, hence the even sizes open() demands.
void imageToNv12(const juce::Image& image, std::vector<uint8_t>& out)
{
    const int w = image.getWidth();
    const int h = image.getHeight();
    // 1280 × 720 gives 921600 Y bytes plus 460800 U,V bytes, 1382400 in total.
    out.resize((size_t) w * (size_t) h * 3 / 2);
    const juce::Image::BitmapData data(image, juce::Image::BitmapData::readOnly);
    uint8_t* yPlane = out.data();
    uint8_t* uvPlane = out.data() + (size_t) w * (size_t) h;

    // The weights add up to 56284, so no clamp is needed: black gives 16, and white gives (56284 ×
    // 255 + 32768) >> 16 = 219, plus 16 = 235.
    const auto luma = [](int r, int g, int b) noexcept {
        return (uint8_t) (((11966 * r + 40254 * g + 4064 * b + 32768) >> 16) + 16);
    };
    for (int row = 0; row + 1 < h; row += 2)
    {
        // Each row's address is asked for, because the image's line stride may be larger than its
        // width.
        const auto* line0 = reinterpret_cast<const uint32_t*>(data.getLinePointer(row));
        const auto* line1 = reinterpret_cast<const uint32_t*>(data.getLinePointer(row + 1));
        uint8_t* y0 = yPlane + (size_t) row * (size_t) w;
        uint8_t* y1 = y0 + w;
        uint8_t* uv = uvPlane + (size_t) (row / 2) * (size_t) w;
        for (int col = 0; col + 1 < w; col += 2)
        {
            const uint32_t p0 = line0[col], p1 = line0[col + 1], p2 = line1[col], p3 = line1[col + 1];
            const int r0 = (int) ((p0 >> 16) & 0xff), g0 = (int) ((p0 >> 8) & 0xff), b0 = (int) (p0 & 0xff);
            const int r1 = (int) ((p1 >> 16) & 0xff), g1 = (int) ((p1 >> 8) & 0xff), b1 = (int) (p1 & 0xff);
            const int r2 = (int) ((p2 >> 16) & 0xff), g2 = (int) ((p2 >> 8) & 0xff), b2 = (int) (p2 & 0xff);
            const int r3 = (int) ((p3 >> 16) & 0xff), g3 = (int) ((p3 >> 8) & 0xff), b3 = (int) (p3 & 0xff);
            y0[col] = luma(r0, g0, b0);
            y0[col + 1] = luma(r1, g1, b1);
            y1[col] = luma(r2, g2, b2);
            y1[col + 1] = luma(r3, g3, b3);
            // Adding 2 rounds the mean to nearest: 10, 11, 11, 11 gives 45 >> 2 = 11.
            const int rm = (r0 + r1 + r2 + r3 + 2) >> 2;
            const int gm = (g0 + g1 + g2 + g3 + 2) >> 2;
            const int bm = (b0 + b1 + b2 + b3 + 2) >> 2;
            // The three weights of U, like those of V, sum to zero, so a grey block gives exactly
            // 128 in both.
            const int u = ((28785 * bm - 6596 * rm - 22189 * gm + 32768) >> 16) + 128;
            const int v = ((28785 * rm - 26145 * gm - 2640 * bm + 32768) >> 16) + 128;
            uv[col] = (uint8_t) std::clamp(u, 16, 240);
            uv[col + 1] = (uint8_t) std::clamp(v, 16, 240);
        }
    }
}

std::unique_ptr<Mp4VideoWriter> Mp4VideoWriter::create()
{
    return std::unique_ptr<Mp4VideoWriter>(new Mp4VideoWriter());
}

// Defined here, like the destructor, because the header only forward-declares the encoder classes
// and unique_ptr needs the complete types. The encoder is declared after the session and so is
// destroyed before it.
Mp4VideoWriter::Mp4VideoWriter() : session(std::make_unique<tavrel::media::EncoderSession>()) {}

// An unfinished file is left as it is (incomplete), only the handles are released.
Mp4VideoWriter::~Mp4VideoWriter() = default;

int Mp4VideoWriter::bitRateForWidth(int w) noexcept
{
    return w <= 1280 ? 6000000 : 12000000;
}

bool Mp4VideoWriter::isValidSeconds(double seconds) noexcept
{
    // The upper bound keeps seconds × 10,000,000 within int64_t, so the llround calls that follow
    // this check cannot overflow.
    return std::isfinite(seconds) && seconds >= 0.0 && seconds < 922337203684.0;
}

juce::Result Mp4VideoWriter::open(const juce::File& file, int w, int h)
{
    if (auto r = session->check(); r.failed())
        return r;
    if (encoder != nullptr)
        return juce::Result::fail("Ja existe uma gravacao aberta.");
    if (w < 2 || h < 2 || w > 8192 || h > 8192 || (w % 2) != 0 || (h % 2) != 0)
        return juce::Result::fail("Dimensoes de video invalidas para H.264.");
    if (file.exists())
        return juce::Result::fail("O arquivo de video ja existe.");
    std::unique_ptr<tavrel::media::H264FileEncoder> made;
    if (int code = tavrel::media::H264FileEncoder::create(file, w, h, bitRateForWidth(w), made); code < 0)
        return tavrel::media::describeMediaError("Nao foi possivel abrir a gravacao H.264", code);
    // The state changes only after the encoder exists, so a failed open leaves the writer ready
    // for another try.
    encoder = std::move(made);
    width = w;
    height = h;
    // With -1 a first frame at time 0 still counts as later than the previous one.
    lastSampleTime = -1;
    hasPending = false;
    return juce::Result::ok();
}

// Needs an open encoder and a held-back frame; the caller updates hasPending and lastSampleTime.
juce::Result Mp4VideoWriter::sendPending(int64_t duration)
{
    if (int code = encoder->encode(pendingFrame.data(), lastSampleTime, duration); code < 0)
        return tavrel::media::describeMediaError("Falha ao codificar um quadro de video", code);
    return juce::Result::ok();
}

juce::Result Mp4VideoWriter::writeFrame(const juce::Image& frame, double seconds)
{
    if (auto r = session->check(); r.failed())
        return r;
    if (encoder == nullptr)
        return juce::Result::fail("Gravacao nao iniciada.");
    if (!isValidSeconds(seconds))
        return juce::Result::fail("Tempo de quadro invalido.");
    // Time in 100-ns units: 1/30 s becomes 333333.
    const int64_t t = std::llround(seconds * 10000000.0);
    // Frames never go back in time; one at the time of the previous is dropped.
    if (t <= lastSampleTime)
        return juce::Result::ok();
    if (!frame.isValid() || frame.getWidth() != width || frame.getHeight() != height
        || frame.getFormat() != juce::Image::ARGB)
        return juce::Result::fail("Dimensoes ou formato do quadro invalidos.");

    const auto began = juce::Time::getMillisecondCounterHiRes();
    std::vector<uint8_t> converted;
    // Three buffers rotate: the spare one receives the new image, the pending one is sent and
    // becomes the spare, and the new one becomes pending. From the third frame on, no allocation
    // is needed.
    converted.swap(spareFrame);
    imageToNv12(frame, converted);
    // The held-back frame lasts until this one.
    if (hasPending)
        if (auto r = sendPending(t - lastSampleTime); r.failed())
        {
            // Hands the buffer back for reuse; the held-back frame stays pending.
            converted.swap(spareFrame);
            return r;
        }
    spareFrame.swap(pendingFrame);
    pendingFrame.swap(converted);
    hasPending = true;
    lastSampleTime = t;
    encodeSeconds += (juce::Time::getMillisecondCounterHiRes() - began) / 1000.0;
    return juce::Result::ok();
}

juce::Result Mp4VideoWriter::finish(double durationSeconds)
{
    if (auto r = session->check(); r.failed())
        return r;
    if (encoder == nullptr)
        return juce::Result::fail("Gravacao nao iniciada.");
    if (!hasPending)
        return juce::Result::fail("O video nao possui quadros validos.");
    // The end must lie after the last frame's start, or that frame would get no positive duration.
    // A refusal here leaves the encoder open.
    if (!isValidSeconds(durationSeconds) || std::llround(durationSeconds * 10000000.0) <= lastSampleTime)
        return juce::Result::fail("Duracao de video invalida.");
    const int64_t end = std::llround(durationSeconds * 10000000.0);
    const auto began = juce::Time::getMillisecondCounterHiRes();
    int code = encoder->encode(pendingFrame.data(), lastSampleTime, end - lastSampleTime);
    hasPending = false;
    if (code >= 0)
        code = encoder->finish();
    // Released on success and failure alike, so a second finish() is refused and open() may be
    // called again.
    encoder.reset();
    encodeSeconds += (juce::Time::getMillisecondCounterHiRes() - began) / 1000.0;
    if (code < 0)
        return tavrel::media::describeMediaError("Nao foi possivel finalizar o video", code);
    return juce::Result::ok();
}
} // namespace tavrelstudio
