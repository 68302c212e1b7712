#include "library/services/HttpsJson.h"
#include "platform/OutsidePath.h"

#include "library/services/StateFiles.h"
#include "platform/HttpsStream.h"
#include "platform/OutsideText.h"

#include <cmath>
#include <memory>

namespace TavrelDAWServices
{
void HttpsCancelState::cancel()
{
    std::lock_guard<std::mutex> g(lock);
    cancelRequested = true;
    if (stream != nullptr)
        stream->cancel();
}

bool HttpsCancelState::track(HttpsCancelState* state, tavrelplatform::HttpsStream* stream)
{
    if (state == nullptr)
        return true;
    std::lock_guard<std::mutex> g(state->lock);
    if (state->cancelRequested)
        return false;
    state->stream = stream;
    return true;
}

void HttpsCancelState::untrack(HttpsCancelState* state)
{
    if (state == nullptr)
        return;
    std::lock_guard<std::mutex> g(state->lock);
    state->stream = nullptr;
}

namespace
{
bool exitRequested()
{
    auto* thread = juce::Thread::getCurrentThread();
    return thread != nullptr && thread->threadShouldExit();
}

bool pastDeadline(double deadline)
{
    return deadline > 0.0 && juce::Time::getMillisecondCounterHiRes() > deadline;
}

bool writeCachePair(const juce::String& name, const juce::String& body)
{
    const auto folder = statefiles::servicesFolder();
    folder.createDirectory();
    if (!statefiles::replaceTextDurably(tavrel::paths::plainChild(folder, name + ".json"), body))
        return false;
    return statefiles::replaceTextDurably(tavrel::paths::plainChild(folder, name + ".time"),
                                          juce::String(juce::Time::currentTimeMillis()));
}
} // namespace

JsonHttpsResponse httpsGetJson(const juce::String& address, int capBytes, int connectTimeoutMs, double deadlineMs,
                               HttpsCancelState* cancelState)
{
    JsonHttpsResponse response;
    const juce::String headers = "Accept: application/json\nCache-Control: no-cache\n";
    std::unique_ptr<tavrelplatform::HttpsStream> stream;
    for (int attempt = 0; attempt < 3 && stream == nullptr; ++attempt)
    {
        if (exitRequested())
            break;
        if (attempt > 0)
        {
            juce::Thread::sleep(350);
            if (exitRequested())
                break;
        }
        int timeLeft = connectTimeoutMs;
        if (deadlineMs > 0.0)
        {
            timeLeft = (int) std::floor(deadlineMs - juce::Time::getMillisecondCounterHiRes());
            if (timeLeft <= 0)
                break;
        }
        tavrelplatform::HttpsStream::Options options;
        options.extraHeaders = headers;
        options.connectTimeoutMs = connectTimeoutMs > 0 ? juce::jmin(timeLeft, connectTimeoutMs) : 0;
        options.stallTimeoutMs = juce::jmax(0, timeLeft);
        // A read that a trickling server keeps going ends at the deadline too.
        options.deadlineMs = deadlineMs;
        auto candidate = std::make_unique<tavrelplatform::HttpsStream>(address, options);
        if (!HttpsCancelState::track(cancelState, candidate.get()))
            break;
        const bool connected = candidate->connect();
        response.status = candidate->getStatusCode();
        if (!connected || candidate->isError())
        {
            HttpsCancelState::untrack(cancelState);
            continue;
        }
        stream = std::move(candidate);
    }
    if (stream == nullptr)
    {
        response.error = kHttpsUnavailable;
        return response;
    }

    response.date = parseDateHeader(stream->getResponseHeaders().getValue("Date", {}));
    bool ok = capBytes > 0;
    juce::MemoryOutputStream body(256);
    juce::int64 total = 0;
    juce::HeapBlock<char> chunk(16384);
    while (ok)
    {
        if (pastDeadline(deadlineMs))
        {
            ok = false;
            break;
        }
        const auto want = (int) juce::jmin((juce::int64) 16384, (juce::int64) capBytes - total + 1);
        const int n = stream->read(chunk.get(), want);
        if (pastDeadline(deadlineMs))
        {
            ok = false;
            break;
        }
        if (n <= 0)
            break;
        total += n;
        if (total > capBytes)
        {
            ok = false;
            break;
        }
        if (!body.write(chunk.get(), (size_t) n))
        {
            ok = false;
            break;
        }
    }
    HttpsCancelState::untrack(cancelState);
    stream.reset();
    if (!ok)
        response.error = kResponseTooLargeOrLate;
    else if (auto text = tavrel::text::fromOutsideBytes(body.getData(), body.getDataSize(), (std::size_t) capBytes))
        response.body = std::move(*text);
    else
        response.error = kResponseNotText;
    return response;
}

juce::int64 parseDateHeader(const juce::String& text)
{
    juce::StringArray tokens;
    tokens.addTokens(text.trim(), " ,:", {});
    tokens.removeEmptyStrings(false);
    if (tokens.size() != 8 || tokens[0].length() != 3 || tokens[7] != "GMT")
        return 0;
    for (int i : { 1, 3, 4, 5, 6 })
        if (tokens[i].isEmpty() || !tokens[i].containsOnly("0123456789") || tokens[i].length() > 9)
            return 0;
    static const char* months[] = {
        "Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"
    };
    int month = -1;
    for (int m = 0; m < 12; ++m)
        if (tokens[2] == months[m])
            month = m + 1;
    const int day = tokens[1].getIntValue(), year = tokens[3].getIntValue();
    const int hour = tokens[4].getIntValue(), minute = tokens[5].getIntValue();
    int second = tokens[6].getIntValue();
    if (month < 0 || year < 2020 || year > 2100 || hour > 23 || minute > 59 || second > 60)
        return 0;
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    static const int lengths[] = { 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31 };
    const int monthLength = lengths[month - 1] + (month == 2 && leap ? 1 : 0);
    if (day < 1 || day > monthLength)
        return 0;
    if (second == 60)
        second = 59;
    // Days since 1970-01-01 of a civil date (proleptic Gregorian calendar).
    const int y = year - (month <= 2 ? 1 : 0);
    const int era = y / 400;
    const int yearOfEra = y - era * 400;
    const int dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const int dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    const juce::int64 days = (juce::int64) era * 146097 + dayOfEra - 719468;
    return days * 86400 + hour * 3600 + minute * 60 + second;
}

bool cacheManifest(const juce::String& body)
{
    return writeCachePair("android-manifest-cache", body);
}

bool cacheUpdatePolicy(const juce::String& body)
{
    return writeCachePair("android-update-policy-cache", body);
}

bool isCacheFresh(const juce::File& timeStampFile, int days)
{
    const auto text = tavrel::text::readTextFile(timeStampFile, 64).value_or(juce::String()).trim();
    if (!text.containsOnly("0123456789") || text.length() > 18)
        return false;
    const juce::int64 stamp = text.getLargeIntValue();
    const juce::int64 age = juce::Time::currentTimeMillis() - stamp;
    return age >= 0 && age <= (juce::int64) days * 86400000;
}
} // namespace TavrelDAWServices
