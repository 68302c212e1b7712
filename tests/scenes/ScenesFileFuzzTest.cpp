#include "scenes/SceneXml.h"
#include "scenes/ServiceFile.h"
#include "support/BoundedFuzzRun.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

namespace
{
// A 30 s run from the corpus the fuzzer's last long run kept and the seeds
// made here.
void runBoundedFuzz(const char* fuzzer, const char* corpus, const juce::File& seeds, const juce::String& failureMark)
{
    tavreltest::BoundedFuzzRun run;
    run.fuzzer = juce::String("scenes/") + fuzzer;
    run.keptCorpus = juce::String("fuzz/scenes/corpus/") + corpus;
    run.failureMark = failureMark;
    run.seconds = 30;
    run.maxLen = 131072;
    run.run(seeds);
}

// A document of 30,000 nested elements inside the given root (about 90 KB):
// the run's size limit lets the fuzzer keep and vary it whole.
juce::String deeplyNested(const juce::String& rootOpenTag)
{
    return rootOpenTag + juce::String::repeatedString("<a>", 30000);
}

// Filled scenes and a setlist as the store writes them.
juce::String seedScenesText()
{
    SceneSlots slots {};
    for (int i : { 0, 3, 9 })
    {
        auto& s = slots[(size_t) i];
        s.filled = true;
        s.name = "Cena " + juce::String(i);
        s.engineSha256 = juce::String::repeatedString("5a", 32);
        s.hasLive = s.hasMaster = s.hasPunch = true;
        s.channels[(size_t) i].timbre = "Grand Piano";
    }
    SceneSetlist setlist;
    setlist.size = 3;
    setlist.scenes = { 3, 0, 9 };
    setlist.pos = 1;
    return makeLiveScenesXml(slots, setlist, 3)->toString();
}
} // namespace

// The reader of the scenes file under a bounded fuzz run, seeded with a file
// of filled scenes and a setlist as the store writes it.
TEST(ScenesFileFuzz, ReaderSurvivesABoundedFuzzRun)
{
    tavreltest::TempDir corpus;
    corpus.file().getChildFile("full.xml").replaceWithText(seedScenesText());
    corpus.file().getChildFile("old.xml").replaceWithText(
        "<LIVESCENES active=\"0\"><SCENE index=\"0\" filled=\"1\">"
        "<L i=\"0\" oct=\"-2\" timbre=\"PAD LP\"/></SCENE></LIVESCENES>");
    corpus.file().getChildFile("deep.xml").replaceWithText(deeplyNested("<LIVESCENES schema=\"3\">"));
    runBoundedFuzz("scenes_file_fuzzer", "scenes-file", corpus.file(), "scenes file fuzzer:");
}

// The reader of service files under a bounded fuzz run, seeded with files the
// export writes: filled scenes with a chain whose engine state names its
// library root and a SoundFont, and an empty service.
TEST(ServiceFileFuzz, ReaderSurvivesABoundedFuzzRun)
{
    tavreltest::TempDir corpus, work;
    const auto scenesFile = work / "live-scenes.xml";
    ASSERT_TRUE(scenesFile.replaceWithText(seedScenesText()));
    // The fuzzer allows absolute paths below "<its temporary folder>/dados";
    // the seeds name relative ones, which any folder allows.
    juce::MemoryBlock envelope;
    {
        const juce::String state = "<TAVREL><L c=\"0\" soundFont=\"1\" sfPath=\"Piano/Grand.sf2\"/></TAVREL>";
        juce::MemoryOutputStream out(envelope, false);
        out.writeInt(0x21324356);
        out.writeInt((int) state.getNumBytesAsUTF8() + 1);
        out << state;
        out.writeByte(0);
    }
    juce::XmlElement chain("CHAIN");
    chain.setAttribute("masterDb", -3.0);
    chain.setAttribute("padState", "12.opaque");
    auto* slot = chain.createNewChildElement("SLOT");
    slot->setAttribute("index", 0);
    slot->setAttribute("id", "internal:timbres");
    slot->setAttribute("state", envelope.toBase64Encoding());
    ASSERT_TRUE(ServiceFile::write(corpus / "full.tavrelset.xml", ServiceFile::makeText(scenesFile, chain.toString())));
    ASSERT_TRUE(scenesFile.replaceWithText("<LIVESCENES schema=\"3\" active=\"-1\"/>"));
    ASSERT_TRUE(ServiceFile::write(corpus / "empty.tavrelset.xml", ServiceFile::makeText(scenesFile, "<CHAIN/>")));
    corpus.file()
        .getChildFile("deep.tavrelset.xml")
        .replaceWithText(deeplyNested("<TAVRELDAW_CULT_SESSION schema=\"1\">"));
    runBoundedFuzz("service_file_fuzzer", "service-file", corpus.file(), "service file fuzzer:");
}
