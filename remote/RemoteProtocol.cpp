/*
 * Turns request bytes into a path, splits the path into route, query and token, and builds the
 * text sent back. On the way in, requestPath cuts the path out of the first line and splitPath
 * divides it. On the way out, a JSON body is wrapped by frameResponse, with the status texts going
 * through jsonEscape first. No state is kept between calls.
 */
#include "remote/RemoteProtocol.h"

#include "platform/OutsideText.h"

#include <cmath>

namespace tavrelremote
{
juce::String pairingBody(int port)
{
    return "{\"tavreldaw\":\"remote\",\"port\":" + juce::String(port) + ",\"pairing\":\"manual_token_required\",\"commands\":[\"status\","
           "\"next\",\"previous\",\"panic\",\"safe-piano\",\"scene/N\",\"playback/start\",\"playback/stop\","
           "\"playback/click/on\",\"playback/click/off\"]}";
}

juce::String jsonEscape(const juce::String& text)
{
    juce::String out;
    out.preallocateBytes(text.getNumBytesAsUTF8() + 8);
    for (auto p = text.getCharPointer(); !p.isEmpty();)
    {
        const juce::juce_wchar c = p.getAndAdvance();
        switch (c)
        {
            case '\\': out << "\\\\"; break;
            case '"': out << "\\\""; break;
            case '\n': out << "\\n"; break;
            case '\r': out << "\\r"; break;
            case '\t': out << "\\t"; break;
            default:
                // JSON wants four hex digits after the u, so 0x1f is padded to 001f.
                if (c < 0x20 || (c >= 0x7f && c <= 0x9f))
                    out << "\\u" << juce::String::toHexString((int) c).paddedLeft('0', 4);
                else
                    out += juce::String::charToString(c);
        }
    }
    return out;
}

juce::String requestPath(const char* bytes, int size)
{
    int end = 0;
    // Only the pair ends the line; a lone carriage return stays part of it. Testing end + 1 first
    // keeps the look ahead inside the buffer.
    while (end < size && bytes[end] != 0 && !(bytes[end] == '\r' && end + 1 < size && bytes[end + 1] == '\n'))
        ++end;

    juce::String line;
    if (auto text = tavrel::text::fromOutsideBytes(bytes, (std::size_t) end, (std::size_t) end))
        line = std::move(*text);
    else
    {
        juce::MemoryOutputStream ascii;
        // Works byte by byte, so each byte of a longer character is replaced: a two-byte one gives
        // two question marks.
        for (int i = 0; i < end; ++i)
            ascii.writeByte((static_cast<unsigned char>(bytes[i]) < 0x80) ? bytes[i] : '?');
        line = ascii.toString();
    }
    // "GET /next?token=ab HTTP/1.1" gives "/next?token=ab"; a line without a blank gives an empty
    // path.
    return line.fromFirstOccurrenceOf(" ", false, false).upToFirstOccurrenceOf(" ", false, false).trim();
}

bool routeNeedsToken(const juce::String& path)
{
    // The query plays no part: "/pair?x=1" needs no token, while "/pair/" and an empty path do.
    return splitPath(path).route != "/pair";
}

RemoteRequest splitPath(const juce::String& path)
{
    RemoteRequest r;
    r.route = path.upToFirstOccurrenceOf("?", false, false);
    r.query = path.fromFirstOccurrenceOf("?", false, false);
    // "a=1&token=xy&b=2" gives "xy".
    if (r.query.contains("token="))
        r.token = r.query.fromFirstOccurrenceOf("token=", false, false).upToFirstOccurrenceOf("&", false, false);
    return r;
}

bool tokenAccepted(const juce::String& sent, const juce::String& pairingToken)
{
    // Every byte of both texts is visited and differences are gathered without
    // a branch, so how long the answer takes says nothing about how much of a
    // guess was right.
    const char* a = sent.toRawUTF8();
    const char* b = pairingToken.toRawUTF8();
    const size_t la = sent.getNumBytesAsUTF8(), lb = pairingToken.getNumBytesAsUTF8();
    const size_t n = juce::jmax(la, lb);
    // Unequal lengths count as a difference from the start, since the loop reads the shorter text
    // as if padded with zeros.
    unsigned int diff = (la == lb) ? 0u : 1u;
    for (size_t i = 0; i < n; ++i)
    {
        const auto x = (unsigned char) (i < la ? a[i] : 0);
        const auto y = (unsigned char) (i < lb ? b[i] : 0);
        diff |= (unsigned int) (x ^ y);
    }
    // Two empty texts leave diff at 0, so the length test is what refuses them.
    return lb > 0 && diff == 0;
}

int sceneRouteNumber(const juce::String& route)
{
    // The text is kept: its characters are read through a pointer into it.
    const juce::String number = route.fromFirstOccurrenceOf("/scene/", false, false);
    auto p = number.getCharPointer();
    bool negative = false;
    // A leading sign is consumed, and only a minus changes the result: "-3" gives -3, which lies
    // outside the scene range.
    if (*p == '-' || *p == '+')
        negative = (p.getAndAdvance() == '-');
    int value = 0;
    // Stops at the first character that is not a digit. With value held at 100000, the next
    // product is at most 1000009, so the int cannot overflow however many digits follow.
    while (p.isDigit())
    {
        // Saturates: the routes care only about 1..10.
        value = juce::jmin(100000, value * 10 + (int) (p.getAndAdvance() - '0'));
    }
    return negative ? -value : value;
}

juce::String statusBody(const RemoteStatus& s)
{
    // JSON has no spelling for an infinite or undefined number.
    const double bpm = std::isfinite(s.bpm) ? s.bpm : 0.0;
    auto flag = [](bool b) { return b ? "true" : "false"; };
    juce::String out;
    out << "{\"scene\":" << s.sceneNumber << ",\"song\":\"" << jsonEscape(s.song) << "\",\"section\":\""
        << jsonEscape(s.section) << "\",\"key\":\"" << jsonEscape(s.key) << "\",\"bpm\":" << juce::String(bpm, 2)
        << ",\"playback\":" << flag(s.playback) << ",\"click\":" << flag(s.click)
        << ",\"safeMode\":" << flag(s.safeMode) << "}";
    return out;
}

juce::MemoryBlock frameResponse(const juce::String& body)
{
    // Content-Length counts bytes, not characters: an accented letter may take two, and too small
    // a number would make the client cut the body short.
    const auto bodyBytes = body.getNumBytesAsUTF8();
    juce::MemoryOutputStream out;
    out << "HTTP/1.1 200 OK\r\nContent-Type: application/json; charset=utf-8\r\nCache-Control: no-store\r\n"
           "Connection: close\r\nContent-Length: "
        << juce::String((juce::int64) bodyBytes) << "\r\n\r\n";
    // Writing by byte count leaves out the text's closing zero, so the body matches the announced
    // length.
    out.write(body.toRawUTF8(), bodyBytes);
    return out.getMemoryBlock();
}
} // namespace tavrelremote
