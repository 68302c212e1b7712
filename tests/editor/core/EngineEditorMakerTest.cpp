// The engine gives its editor through the maker the editor library registers:
// none before, a new one on every call after.
#include "editor/TimbresEditor.h"
#include "engine/EditorFactory.h"
#include "engine/TimbresProcessor.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

TEST(EngineEditorMaker, NoEditorUntilRegisteredThenANewOneEachCall)
{
    if (!tavreltest::ensureDisplay())
        GTEST_SKIP() << "no X display (Xvfb) available";
    editortest::Sandbox sandbox;
    TimbresProcessor engine;
    tavrel::engine::setEditorMaker(nullptr);
    EXPECT_FALSE(engine.hasEditor());
    EXPECT_EQ(engine.createEditor(), nullptr);

    TimbresEditor::registerAsEngineEditor();
    TimbresEditor::registerAsEngineEditor(); // idempotent
    EXPECT_TRUE(engine.hasEditor());
    std::unique_ptr<juce::AudioProcessorEditor> first(engine.createEditor());
    std::unique_ptr<juce::AudioProcessorEditor> second(engine.createEditor());
    ASSERT_NE(dynamic_cast<TimbresEditor*>(first.get()), nullptr);
    ASSERT_NE(dynamic_cast<TimbresEditor*>(second.get()), nullptr);
    EXPECT_NE(first.get(), second.get());
    EXPECT_EQ(first->getAudioProcessor(), &engine);
    EXPECT_EQ(first->getWidth(), 960);
    EXPECT_EQ(first->getHeight(), 622);
}
