/*
 * Presents the engine's stage session to the store routine through the NordStoreSession interface.
 * The adapter looks the session record up again on each call and takes the result of a store back
 * into it, so that the session then names the written file as its own.
 */
#include "nord/ui/NordEngineStore.h"

#include "engine/TimbresProcessor.h"
#include "nord/memory/NordProgramStore.h"

namespace
{
class EngineStoreSession : public NordStoreSession
{
public:
    explicit EngineStoreSession(TimbresProcessor& p) : processor(p) {}

    bool isActive() const override { return processor.stageSession().record().active; }
    juce::String programPath() const override { return processor.stageSession().record().containerPath; }
    juce::String subpath() const override { return processor.stageSession().record().baseSubpath; }
    const tavreldaw::nord::Stage4Program& program() const override { return processor.stageSession().record().program; }

    void adoptStoredFile(const juce::File& file, const tavreldaw::nord::CbinHeader& header) override
    {
        auto& session = processor.stageSession().record();
        session.containerPath = file.getFullPathName();
        // The stored file is itself the program, not an entry inside a container, so a subpath
        // left from the old container would point to nothing.
        session.baseSubpath.clear();
        session.program.header = header;
    }
    void repointLayerChannels(const juce::File& file) override
    {
        processor.stageSession().repointNordSessionLayers(file.getFullPathName());
    }
    void markLibraryIndexStale() override { processor.nordLibrary().markStale(); }

private:
    TimbresProcessor& processor;
};
} // namespace

juce::File storeProgram(TimbresProcessor& processor, juce::String& message, int bank, int position)
{
    EngineStoreSession session(processor);
    // The argument type picks the NordStoreSession overload, so this is no recursion.
    return storeProgram(session, message, bank, position);
}
