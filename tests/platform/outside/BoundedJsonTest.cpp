// JSON from outside is parsed only within a nesting bound: documents that
// Python generates, with brackets and quotes of both kinds inside their
// strings, are measured at exactly the depth Python counts; half a megabyte of
// "[" is refused without the framework's recursive parser seeing it.
#include "platform/BoundedJson.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

TEST(BoundedJson, TheDepthIsTheOnePythonCounts)
{
    const juce::File python("/usr/bin/python3");
    if (!python.existsAsFile())
        GTEST_SKIP() << "/usr/bin/python3 missing";
    tavreltest::TempDir dir;
    // One document a line (JSON escapes keep each on one line), then its depth.
    (dir / "gera.py").replaceWithText(R"(
import json, random
random.seed(7)
texts = ['[', ']', '{', '}', '"', "'", '\\', '[[{"x": \'', 'a"]b', '\u00e7\u00e3o', '\\"[']
def value(depth):
    r = random.random()
    if depth > 9 or r < 0.3:
        return random.choice([1, -2.5, True, None, random.choice(texts) * random.randint(0, 3)])
    if r < 0.65:
        return [value(depth + 1) for _ in range(random.randint(0, 3))]
    return {random.choice(texts) + str(i): value(depth + 1) for i in range(random.randint(0, 3))}
def depth(v):
    if isinstance(v, list):
        return 1 + max([depth(x) for x in v], default=0)
    if isinstance(v, dict):
        return 1 + max([depth(x) for x in v.values()], default=0)
    return 0
for _ in range(400):
    v = [value(0)]
    print(json.dumps(v, ensure_ascii=False))
    print(depth(v))
)");
    juce::ChildProcess child;
    ASSERT_TRUE(child.start(juce::StringArray { python.getFullPathName(), (dir / "gera.py").getFullPathName() }));
    const auto lines = juce::StringArray::fromLines(child.readAllProcessOutput().trim());
    ASSERT_EQ(lines.size(), 800);
    int deepest = 0;
    for (int i = 0; i < lines.size(); i += 2)
    {
        const auto& doc = lines[i];
        const int depth = lines[i + 1].getIntValue();
        deepest = juce::jmax(deepest, depth);
        EXPECT_TRUE(tavrel::json::isWithinDepth(doc, depth)) << doc;
        EXPECT_FALSE(tavrel::json::isWithinDepth(doc, depth - 1)) << doc;
        juce::var parsed;
        EXPECT_TRUE(tavrel::json::parse(doc, parsed, depth).wasOk()) << doc;
        EXPECT_TRUE(tavrel::json::parse(doc, parsed, depth - 1).failed()) << doc;
    }
    EXPECT_GE(deepest, 8);
}

TEST(BoundedJson, DeepNestingNeverReachesTheParser)
{
    const auto deep = juce::String::repeatedString("[", 500000);
    juce::var parsed;
    const auto result = tavrel::json::parse(deep, parsed);
    EXPECT_TRUE(result.failed());
    EXPECT_TRUE(result.getErrorMessage().contains("64")) << result.getErrorMessage();
    EXPECT_TRUE(parsed.isVoid());
    EXPECT_TRUE(tavrel::json::parse(juce::String::repeatedString("{\"a\":", 100000)).isVoid());
    // Sixty-four levels parse; brackets inside strings do not count.
    const auto ok = juce::String::repeatedString("[", 64) + "\"[[[{{{\"" + juce::String::repeatedString("]", 64);
    EXPECT_TRUE(tavrel::json::parse(ok, parsed).wasOk());
    EXPECT_TRUE(tavrel::json::isWithinDepth("['\\'[[[[', \"\\\"{{{{\"]", 1));
}
