/*
 * Presents an HTTPS request as a blocking, forward-only byte stream on top of curl's multi
 * interface. connect() configures the transfer and pumps it until the response headers are in;
 * read() then pumps only while the buffer is empty and copies out what the body callback put
 * there. The callbacks run inside pump(), on the thread that called connect() or read(), so buffer
 * and headers have no lock. The cancel flag is atomic because cancel() may come from another
 * thread. A cancel, a passed limit or the end of the transfer stops the pumping through stopped().
 */
#include "platform/HttpsStream.h"

#include "platform/OutsideText.h"

#include <curl/curl.h>

#include <atomic>
#include <cstring>
#include <cmath>
#include <mutex>
#include <vector>

namespace tavrelplatform
{
namespace
{
// Streams created at the same moment on several threads wait here until the library's global setup
// is complete, before they create handles.
void initialiseLibraryOnce()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// How long one wait for the network lasts before the loop looks at the
// cancel flag and the stall clock again (a cancel also wakes it at once).
constexpr int kPollSliceMs = 50;
} // namespace

// The curl handles and the state the callbacks write. curl keeps a raw pointer to this object for
// the callbacks, so it must stay at one address for as long as the transfer exists.
struct HttpsStream::Impl
{
    juce::String url;
    Options options;
    CURL* easy = nullptr;
    CURLM* multi = nullptr;
    curl_slist* headerList = nullptr;

    std::atomic<bool> cancelled { false };
    bool started = false, headersDone = false, finished = false, failed = false;
    CURLcode result = CURLE_OK;
    int status = 0;
    juce::StringPairArray headers;
    juce::int64 position = 0;
    // Unread body bytes run from readOffset to the end of buffer: 10 bytes held with readOffset 4
    // leave 6 available.
    std::vector<char> buffer;
    size_t readOffset = 0;
    juce::uint32 lastActivity = 0;
    juce::uint64 bytesReceived = 0; // of the body
    // The stretch the speed floor is judged over: its start and the bytes received by then.
    double windowStart = 0.0;
    juce::uint64 bytesAtWindowStart = 0;
    LimitReached limit = LimitReached::none;

    static size_t onBody(char* data, size_t size, size_t count, void* self)
    {
        auto& d = *static_cast<Impl*>(self);
        if (d.cancelled.load())
            return 0; // aborts the transfer
        const size_t n = size * count;
        // Space is given back only once everything held has been read, so unread bytes are never
        // dropped and readOffset stays valid.
        if (d.readOffset > 0 && d.readOffset == d.buffer.size())
        {
            d.buffer.clear();
            d.readOffset = 0;
        }
        d.buffer.insert(d.buffer.end(), data, data + n);
        d.lastActivity = juce::Time::getMillisecondCounter();
        // Counts what the network delivered, not what a reader has taken; the speed floor is
        // judged on this.
        d.bytesReceived += n;
        return n;
    }

    static size_t onHeader(char* data, size_t size, size_t count, void* self)
    {
        auto& d = *static_cast<Impl*>(self);
        if (d.cancelled.load())
            return 0;
        const size_t n = size * count;
        d.lastActivity = juce::Time::getMillisecondCounter();
        // A header line that is not UTF-8 text is no header of ours: passed over.
        const auto text = tavrel::text::fromOutsideBytes(data, n, 65536);
        // A skipped line must still be reported as taken in full, since any other count makes curl
        // abort the transfer.
        if (!text)
            return n;
        const auto line = text->trimEnd();
        // A status line opens a new header block, so fields of an interim answer do not mix with
        // those of the final one.
        if (line.startsWith("HTTP/"))
        {
            d.headers.clear();
            d.headersDone = false;
            return n;
        }
        if (line.isEmpty())
        {
            long code = 0;
            curl_easy_getinfo(d.easy, CURLINFO_RESPONSE_CODE, &code);
            // An interim answer (100 Continue) is followed by the real one.
            if (code >= 200 || code == 0)
                d.finishHeaders((int) code);
            return n;
        }
        const int colon = line.indexOfChar(':');
        if (colon > 0)
        {
            const auto name = line.substring(0, colon).trim();
            const auto value = line.substring(colon + 1).trim();
            const auto previous = d.headers.getValue(name, {});
            // A field sent twice is joined: values a and b become "a,b".
            d.headers.set(name, previous.isEmpty() ? value : previous + "," + value);
        }
        return n;
    }

    void finishHeaders(int code)
    {
        headersDone = true;
        status = code;
    }

    bool stalled() const
    {
        // Unsigned subtraction stays right when the 32-bit counter wraps: from 0xFFFFFFF0 to 0x10
        // is 32 ms. A timeout of zero or less turns the check off.
        return options.stallTimeoutMs > 0
               && juce::Time::getMillisecondCounter() - lastActivity > (juce::uint32) options.stallTimeoutMs;
    }

    // Must run just before the first pump(): with lastActivity and windowStart still at zero, the
    // whole time the counters have been running would look like a stall or a slow server.
    void startClocks()
    {
        lastActivity = juce::Time::getMillisecondCounter();
        windowStart = juce::Time::getMillisecondCounterHiRes();
        bytesAtWindowStart = bytesReceived;
    }

    // Judges the options' limits; the first one passed fails the request.
    // The stall and the speed floor are judged only right after the library
    // has taken what the network holds: a reader that took its time between
    // two reads has not seen a slow server.
    bool limitPassed(bool deadlineOnly = false)
    {
        // A limit once passed stays passed, so limitReached() keeps naming the first cause.
        if (limit != LimitReached::none)
            return true;
        const double now = juce::Time::getMillisecondCounterHiRes();
        // deadlineMs is a point on the high-resolution millisecond counter, not a duration.
        if (options.deadlineMs > 0.0 && now >= options.deadlineMs)
            limit = LimitReached::deadline;
        else if (deadlineOnly)
            return false;
        else if (stalled())
            limit = LimitReached::stalled;
        else if (options.lowSpeedBytesPerSecond > 0 && options.lowSpeedWindowMs > 0
                 && now - windowStart >= options.lowSpeedWindowMs)
        {
            // The floor is scaled to the time that really went by: at 1000 bytes per second, a
            // window judged after 5200 ms wants 5200 bytes, and 5000 fail it.
            const double wanted = (double) options.lowSpeedBytesPerSecond * (now - windowStart) / 1000.0;
            if ((double) (bytesReceived - bytesAtWindowStart) < wanted)
                limit = LimitReached::tooSlow;
            // Each window starts afresh, so an early burst cannot make up for a later crawl.
            windowStart = now;
            bytesAtWindowStart = bytesReceived;
        }
        if (limit == LimitReached::none)
            return false;
        failed = true;
        return true;
    }

    // How long one wait may last: a slice, cut short by the deadline.
    int pollSliceMs() const
    {
        if (options.deadlineMs <= 0.0)
            return kPollSliceMs;
        const double left = options.deadlineMs - juce::Time::getMillisecondCounterHiRes();
        // Rounding up and the minimum of 1 keep the loop from spinning on zero waits: 0.3 ms left
        // gives 1, 20.2 gives 21, 400 gives 50.
        return juce::jlimit(1, kPollSliceMs, (int) std::ceil(left));
    }

    // One round of network work: lets the library move data, then waits a
    // short slice for more unless something arrived or the transfer ended.
    void pump()
    {
        int running = 0;
        curl_multi_perform(multi, &running);
        int queued = 0;
        // The end of a transfer arrives as a message in this queue; its result tells a complete
        // transfer from a broken one.
        while (CURLMsg* msg = curl_multi_info_read(multi, &queued))
            if (msg->msg == CURLMSG_DONE)
            {
                finished = true;
                result = msg->data.result;
            }
        // The caller has something to act on, so neither wait nor judge the limits: bytes that
        // just arrived are handed over first.
        if (finished || cancelled.load() || available() > 0)
            return;
        if (limitPassed())
            return;
        int fds = 0;
        // Unlike curl_multi_wait, this call can be ended early by curl_multi_wakeup, which
        // cancel() relies on, and it waits even when there is no socket to watch yet.
        curl_multi_poll(multi, nullptr, 0, pollSliceMs(), &fds);
    }

    size_t available() const { return buffer.size() - readOffset; }
    bool stopped() const { return finished || failed || cancelled.load(); }
};

// Nothing goes over the network here. Either handle may come back null; connect() checks for that
// and fails.
HttpsStream::HttpsStream(const juce::String& url, Options options) : impl(std::make_unique<Impl>())
{
    initialiseLibraryOnce();
    impl->url = url;
    impl->options = std::move(options);
    impl->multi = curl_multi_init();
    impl->easy = curl_easy_init();
}

// The order matters: the transfer leaves the multi handle before either handle is destroyed, and
// the header list goes last because curl uses it without copying it.
HttpsStream::~HttpsStream()
{
    if (impl->multi != nullptr && impl->easy != nullptr && impl->started)
        curl_multi_remove_handle(impl->multi, impl->easy);
    if (impl->easy != nullptr)
        curl_easy_cleanup(impl->easy);
    if (impl->multi != nullptr)
        curl_multi_cleanup(impl->multi);
    curl_slist_free_all(impl->headerList);
}

juce::File HttpsStream::trustedAuthorityOverride()
{
    const auto path = juce::SystemStats::getEnvironmentVariable("TAVRELDAW_QA_CA_FILE", {}).trim();
    return path.isNotEmpty() && juce::File::isAbsolutePath(path) ? juce::File(path) : juce::File();
}

// The transfer is started at most once; a repeated call only tells whether the headers have been
// completed.
bool HttpsStream::connect()
{
    auto& d = *impl;
    if (d.started)
        return d.headersDone;
    d.started = true;
    if (d.easy == nullptr || d.multi == nullptr || d.cancelled.load())
    {
        d.failed = true;
        return false;
    }
    const auto caOverride = juce::SystemStats::getEnvironmentVariable("TAVRELDAW_QA_CA_FILE", {}).trim();
    // Blank lines are dropped. curl copies each string it appends, so the temporary may end with
    // the statement.
    for (auto line : juce::StringArray::fromLines(d.options.extraHeaders))
        if (line.trim().isNotEmpty())
            d.headerList = curl_slist_append(d.headerList, line.trim().toRawUTF8());
    // The chain stops at the first option curl refuses, and the request then fails instead of
    // going out without, say, the https restriction or the certificate checks. Redirects are not
    // followed: a 3xx answer reaches the caller, who can ask getRedirectUrl(). NOSIGNAL keeps curl
    // from using process-wide signals in a program with several threads.
    bool ok = curl_easy_setopt(d.easy, CURLOPT_URL, d.url.toRawUTF8()) == CURLE_OK
              && curl_easy_setopt(d.easy, CURLOPT_PROTOCOLS_STR, "https") == CURLE_OK
              && curl_easy_setopt(d.easy, CURLOPT_FOLLOWLOCATION, 0L) == CURLE_OK
              && curl_easy_setopt(d.easy, CURLOPT_SSL_VERIFYPEER, 1L) == CURLE_OK
              && curl_easy_setopt(d.easy, CURLOPT_SSL_VERIFYHOST, 2L) == CURLE_OK
              && curl_easy_setopt(d.easy, CURLOPT_SSLVERSION, (long) CURL_SSLVERSION_TLSv1_2) == CURLE_OK
              && curl_easy_setopt(d.easy, CURLOPT_NOSIGNAL, 1L) == CURLE_OK
              && curl_easy_setopt(d.easy, CURLOPT_USERAGENT, "TavrelDAW") == CURLE_OK
              && curl_easy_setopt(d.easy, CURLOPT_WRITEFUNCTION, &Impl::onBody) == CURLE_OK
              && curl_easy_setopt(d.easy, CURLOPT_WRITEDATA, &d) == CURLE_OK
              && curl_easy_setopt(d.easy, CURLOPT_HEADERFUNCTION, &Impl::onHeader) == CURLE_OK
              && curl_easy_setopt(d.easy, CURLOPT_HEADERDATA, &d) == CURLE_OK
              && curl_easy_setopt(d.easy, CURLOPT_HTTPHEADER, d.headerList) == CURLE_OK;
    if (ok && caOverride.isNotEmpty())
        ok = curl_easy_setopt(d.easy, CURLOPT_CAINFO, caOverride.toRawUTF8()) == CURLE_OK
             && curl_easy_setopt(d.easy, CURLOPT_CAPATH, nullptr) == CURLE_OK;
    // Zero or less leaves curl's own connect timeout in force.
    if (ok && d.options.connectTimeoutMs > 0)
        ok = curl_easy_setopt(d.easy, CURLOPT_CONNECTTIMEOUT_MS, (long) d.options.connectTimeoutMs) == CURLE_OK;
    if (!ok || curl_multi_add_handle(d.multi, d.easy) != CURLM_OK)
    {
        d.failed = true;
        return false;
    }
    d.startClocks();
    // The first body bytes may arrive in the same round as the headers; they wait in the buffer
    // for read().
    while (!d.headersDone && !d.stopped())
        d.pump();
    if (d.cancelled.load())
        return false;
    // The transfer ended or a limit passed before a full header block came, so there is no answer
    // to read.
    if (!d.headersDone)
    {
        d.failed = true;
        return false;
    }
    return true;
}

// The flag is set before the wake-up, so a poll that returns finds it. curl_multi_wakeup may be
// called from another thread while the transfer is being pumped; the stream must outlive this
// call.
void HttpsStream::cancel()
{
    impl->cancelled.store(true);
    if (impl->multi != nullptr)
        curl_multi_wakeup(impl->multi);
}

HttpsStream::LimitReached HttpsStream::limitReached() const noexcept
{
    return impl->limit;
}

bool HttpsStream::isCancelled() const noexcept
{
    return impl->cancelled.load();
}

// An HTTP error status is not an error here: a 404 that arrives whole gives false, and the caller
// has to look at getStatusCode().
bool HttpsStream::isError() const
{
    const auto& d = *impl;
    return d.easy == nullptr || d.failed || d.cancelled.load() || (d.finished && d.result != CURLE_OK);
}

int HttpsStream::getStatusCode() const noexcept
{
    return impl->status;
}

juce::StringPairArray HttpsStream::getResponseHeaders() const
{
    return impl->headers;
}

// Empty unless the answer is a 3xx with a target; curl turns a relative Location into a full
// address.
juce::String HttpsStream::getRedirectUrl() const
{
    // The library works the address out once the headers have been read (not
    // yet inside the header callback).
    char* location = nullptr;
    if (impl->headersDone && impl->status >= 300 && impl->status < 400
        && curl_easy_getinfo(impl->easy, CURLINFO_REDIRECT_URL, &location) == CURLE_OK && location != nullptr)
        return tavrel::text::fromOutsideBytes(location, std::strlen(location), 65536).value_or(juce::String());
    return {};
}

// Gives -1 before the headers are in and when the server names no length, as with a chunked body.
juce::int64 HttpsStream::getTotalLength()
{
    curl_off_t length = -1;
    if (impl->headersDone && curl_easy_getinfo(impl->easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK
        && length >= 0)
        return (juce::int64) length;
    return -1;
}

// Bytes still buffered after the transfer has ended keep this false, so the tail of the body gets
// read. A stream that was never connected counts as exhausted.
bool HttpsStream::isExhausted()
{
    return impl->available() == 0 && (impl->stopped() || !impl->started);
}

// Blocks only until something is there, so a short count is normal: asking for 4096 with 1000
// buffered returns 1000. A 0 can mean the end of the body, a failure, a passed limit or a cancel;
// isError() separates the first from the others.
int HttpsStream::read(void* destBuffer, int maxBytesToRead)
{
    auto& d = *impl;
    if (!d.headersDone || maxBytesToRead <= 0)
        return 0;
    // Bytes that keep coming do not carry a reader past the deadline.
    if (d.limitPassed(true))
        return 0;
    while (d.available() == 0 && !d.stopped())
        d.pump();
    if (d.cancelled.load())
        return 0;
    const auto n = (int) juce::jmin((size_t) maxBytesToRead, d.available());
    if (n > 0)
    {
        std::memcpy(destBuffer, d.buffer.data() + d.readOffset, (size_t) n);
        d.readOffset += (size_t) n;
        d.position += n;
    }
    return n;
}

juce::int64 HttpsStream::getPosition()
{
    return impl->position;
}

// Moves forward by reading and discarding: from 0 to 40000 takes at least three reads, as scratch
// holds 16384 bytes. A target behind the position is refused with nothing changed; if the body
// ends or fails on the way, the position stays where reading stopped.
bool HttpsStream::setPosition(juce::int64 newPosition)
{
    if (newPosition < impl->position)
        return false;
    char scratch[16384];
    while (impl->position < newPosition)
    {
        const int n = read(scratch, (int) juce::jmin((juce::int64) sizeof(scratch), newPosition - impl->position));
        if (n <= 0)
            return false;
    }
    return true;
}
} // namespace tavrelplatform
