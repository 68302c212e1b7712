// What a VST3 host sees before it creates an instance: the module description
// in the bundle (byte for byte), and the factory read straight through the
// module's exported entry, whose class ids must equal the description's.
#include <juce_core/juce_core.h>

#include "pluginterfaces/base/ipluginbase.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

namespace
{
// The bundle path is a macro set by the build; the shared object and the description are both
// located under this one folder.
const juce::File bundle(TAVREL_VST3_BUNDLE);

juce::File moduleFile()
{
    return bundle.getChildFile("Contents/x86_64-linux/TavrelDAW.so");
}

// The description as hosts expect it: two blanks per level, one member per
// line, a comma after every member and element, CR LF after every line.
juce::String expectedModuleInfo()
{
    juce::StringArray lines;
    // The indent is built from the depth, so depth 3 gives six blanks before the text. The texts
    // carry their own commas, since add puts nothing after them.
    auto add = [&](int depth, const char* text) { lines.add(juce::String::repeatedString("  ", depth) + text); };
    add(0, "{");
    add(1, "\"Name\": \"TavrelDAW\",");
    add(1, "\"Version\": \"1.6.68\",");
    add(1, "\"Factory Info\": {");
    add(2, "\"Vendor\": \"TavrelDAW\",");
    add(2, "\"URL\": \"\",");
    add(2, "\"E-Mail\": \"\",");
    add(2, "\"Flags\": {");
    add(3, "\"Unicode\": true,");
    add(3, "\"Classes Discardable\": false,");
    add(3, "\"Component Non Discardable\": false,");
    add(2, "},");
    add(1, "},");
    add(1, "\"Classes\": [");
    // The rows keep the factory's order, component first and controller second; the factory test
    // uses the same order for its index i.
    const char* classes[][2] = { { "ABCDEF019182FAEB526D717A56626B74", "Audio Module Class" },
                                 { "ABCDEF011234ABCD526D717A56626B74", "Component Controller Class" } };
    for (const auto& c : classes)
    {
        add(2, "{");
        // add takes a plain C string, so the two lines joined from parts are appended directly,
        // with the six blanks of depth 3 spelled out. They must change together with the indent in
        // add.
        lines.add("      \"CID\": \"" + juce::String(c[0]) + "\",");
        lines.add("      \"Category\": \"" + juce::String(c[1]) + "\",");
        add(3, "\"Name\": \"TavrelDAW\",");
        add(3, "\"Vendor\": \"TavrelDAW\",");
        add(3, "\"Version\": \"1.6.68\",");
        add(3, "\"SDKVersion\": \"VST 3.8.0\",");
        add(3, "\"Sub Categories\": [");
        add(4, "\"Instrument\",");
        add(4, "\"Sampler\",");
        add(3, "],");
        add(3, "\"Class Flags\": 2,");
        add(3, "\"Cardinality\": 2147483647,");
        add(3, "\"Snapshots\": [");
        add(3, "],");
        add(2, "},");
    }
    add(1, "],");
    add(0, "}");
    // joinIntoString puts the separator only between lines, so the last CR LF is added by hand.
    return lines.joinIntoString("\r\n") + "\r\n";
}

// A class id is 16 raw bytes with no terminator, so the length is fixed. Group size 0 leaves out
// the blanks between bytes and upper case matches the description: bytes AB CD EF 01 become
// "ABCDEF01", and a whole id gives 32 digits.
juce::String hexOf(const char* cid)
{
    return juce::String::toHexString(reinterpret_cast<const unsigned char*>(cid), 16, 0).toUpperCase();
}

TEST(PluginModuleInfo, TheBundleCarriesTheDescriptionByteForByte)
{
    const auto file = bundle.getChildFile("Contents/Resources/moduleinfo.json");
    ASSERT_TRUE(file.existsAsFile()) << file.getFullPathName();
    juce::MemoryBlock bytes;
    ASSERT_TRUE(file.loadFileAsData(bytes));
    // Both sides are checked for size before content, so a lost line ending or changed indent
    // shows up as a number even where the printed texts look alike.
    EXPECT_EQ(bytes.getSize(), 1096u);
    const auto expected = expectedModuleInfo();
    EXPECT_EQ(expected.getNumBytesAsUTF8(), 1096u);
    EXPECT_EQ(bytes.toString(), expected);
    // No byte-order mark, and the framework's JSON reader is not the judge of the trailing commas.
    EXPECT_NE((unsigned char) static_cast<const char*>(bytes.getData())[0], 0xEF);
}

// Ties the loaded library to the test's scope: an ASSERT that returns early still closes it.
// RTLD_NOW resolves the symbols at load, so a missing one fails here and not at a later call.
struct Module
{
    void* handle = dlopen(moduleFile().getFullPathName().toRawUTF8(), RTLD_NOW | RTLD_LOCAL);
    ~Module()
    {
        if (handle != nullptr)
            dlclose(handle);
    }
};

TEST(PluginFactory, TheFactoryReportsTheVendorAndTheDescribedClasses)
{
    Module module;
    ASSERT_NE(module.handle, nullptr) << dlerror();
    using InitFn = bool (*)();
    using FactoryFn = Steinberg::IPluginFactory* (*) ();
    // The Linux module entry and exit that hosts call around the factory.
    auto moduleEntry = reinterpret_cast<bool (*)(void*)>(dlsym(module.handle, "ModuleEntry"));
    auto moduleExit = reinterpret_cast<InitFn>(dlsym(module.handle, "ModuleExit"));
    auto getFactory = reinterpret_cast<FactoryFn>(dlsym(module.handle, "GetPluginFactory"));
    // The three pointers are checked before the first call, because dlsym answers null for a name
    // that isn't exported.
    ASSERT_NE(getFactory, nullptr);
    ASSERT_NE(moduleEntry, nullptr);
    ASSERT_NE(moduleExit, nullptr);
    // The entry receives the dlopen handle and has to succeed before the factory is asked for.
    ASSERT_TRUE(moduleEntry(module.handle));
    EXPECT_EQ(dlsym(module.handle, "createPluginFilter"), nullptr) << "only the module's entries are visible";

    auto* factory = getFactory();
    ASSERT_NE(factory, nullptr);
    Steinberg::PFactoryInfo info;
    ASSERT_EQ(factory->getFactoryInfo(&info), Steinberg::kResultOk);
    EXPECT_STREQ(info.vendor, "TavrelDAW");
    EXPECT_STREQ(info.url, "");
    EXPECT_STREQ(info.email, "");
    // Equality, not a bit test: any further flag would contradict the two false members in the
    // description's "Flags".
    EXPECT_EQ(info.flags, (Steinberg::int32) Steinberg::PFactoryInfo::kUnicode);

    ASSERT_EQ(factory->countClasses(), 2);
    const char* ids[] = { "ABCDEF019182FAEB526D717A56626B74", "ABCDEF011234ABCD526D717A56626B74" };
    const char* categories[] = { "Audio Module Class", "Component Controller Class" };
    Steinberg::IPluginFactory2* factory2 = nullptr;
    // A successful queryInterface adds a reference of its own, so factory2 is released separately
    // from factory at the end.
    ASSERT_EQ(factory->queryInterface(Steinberg::IPluginFactory2_iid, reinterpret_cast<void**>(&factory2)),
              Steinberg::kResultOk);
    ASSERT_NE(factory2, nullptr);
    const auto description = bundle.getChildFile("Contents/Resources/moduleinfo.json").loadFileAsString();
    for (int i = 0; i < 2; ++i)
    {
        Steinberg::PClassInfo2 c;
        ASSERT_EQ(factory2->getClassInfo2(i, &c), Steinberg::kResultOk);
        EXPECT_EQ(hexOf(c.cid), ids[i]);
        EXPECT_TRUE(description.contains("\"CID\": \"" + hexOf(c.cid) + "\""))
            << "the description names the factory's class";
        EXPECT_STREQ(c.category, categories[i]);
        EXPECT_STREQ(c.name, "TavrelDAW");
        EXPECT_STREQ(c.vendor, "TavrelDAW");
        EXPECT_STREQ(c.version, "1.6.68");
        // The factory gives the sub categories as one string with a bar between them, where the
        // description lists them as two array elements.
        EXPECT_STREQ(c.subCategories, "Instrument|Sampler");
        EXPECT_EQ(c.classFlags, 2u);
        // This is 2147483647, the number the description writes in decimal.
        EXPECT_EQ(c.cardinality, 0x7FFFFFFF);
    }
    // Both references go before moduleExit, and the library is closed last, by the destructor of
    // module; code from the library must not be called after that.
    factory2->release();
    factory->release();
    EXPECT_TRUE(moduleExit());
}
} // namespace
