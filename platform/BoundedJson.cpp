#include "platform/BoundedJson.h"

namespace tavrel::json
{
bool isWithinDepth(const juce::String& text, int maxDepth)
{
    // Byte by byte: every character the parser acts on is ASCII, and no byte
    // of a multi-byte sequence is. Strings open with either quote, as the
    // parser reads them; a backslash takes the next character with it. Where
    // the parser would stop with an error, this scan may count on: it can
    // only count deeper than the parser goes, never less deep.
    int depth = 0;
    char quote = 0;
    for (auto* p = text.toRawUTF8(); *p != 0; ++p)
    {
        const char c = *p;
        if (quote != 0)
        {
            if (c == '\\' && p[1] != 0)
                ++p;
            else if (c == quote)
                quote = 0;
            continue;
        }
        if (c == '"' || c == '\'')
            quote = c;
        else if (c == '[' || c == '{')
        {
            if (++depth > maxDepth)
                return false;
        }
        else if ((c == ']' || c == '}') && depth > 0)
            --depth;
    }
    return true;
}

juce::Result parse(const juce::String& text, juce::var& result, int maxDepth)
{
    result = juce::var();
    if (!isWithinDepth(text, maxDepth))
        return juce::Result::fail("JSON aninhado demais (mais de " + juce::String(maxDepth) + " niveis)");
    return juce::JSON::parse(text, result);
}

juce::var parse(const juce::String& text, int maxDepth)
{
    juce::var result;
    return parse(text, result, maxDepth).wasOk() ? result : juce::var();
}
} // namespace tavrel::json
