/*
 * Opens plug-in editors in three kinds of window and takes them down in the order a processor
 * needs: it is told that its editor goes, the editor is destroyed, and only then may the processor
 * be freed. The graph-slot and insert windows fill and show themselves in their constructors
 * through showEditorIn() and detach in their destructors. The preview has its own free functions
 * for these steps, which turn exceptions into a juce::Result. PluginPreview chains them: open()
 * asks for an instance, handleInstance() takes it over or cleans up after a failure, and close()
 * undoes a shown preview.
 */
#include "plugins/ui/InsertPluginWindow.h"
#include "plugins/ui/PluginPreview.h"
#include "plugins/ui/PluginWindow.h"
#include "platform/PluginCallTrace.h"
#include "plugins/NamedPluginCreation.h"

#include "platform/LogLine.h"
#include "platform/OutsideText.h"

#include <cstring>
#include <exception>

namespace pluginwindows_detail
{
const char* const unnamedFailure = "Falha sem detalhe do fabricante.";

// The editor goes first, and the processor hears of it while it is still its active editor.
void dropEditorOf(juce::DocumentWindow& window, juce::AudioProcessor* processor)
{
    // A generic editor is made with new and does not become the processor's active editor, so it
    // is cleared without a notice. JUCE expects the active one to be given up before its
    // destructor runs.
    auto* content = window.getContentComponent();
    if (processor != nullptr && content != nullptr && processor->getActiveEditor() == content)
        processor->editorBeingDeleted(processor->getActiveEditor());
    window.clearContentComponent();
}
} // namespace pluginwindows_detail

using namespace pluginwindows_detail;

juce::String describeCurrentException()
{
    try
    {
        // A bare throw rethrows the exception the caller is handling, so the handlers below can
        // sort it by type; with none being handled it ends the program through std::terminate.
        throw;
    }
    catch (const std::exception& e)
    {
        // The plug-in's own words, in whatever encoding it chose.
        const char* what = e.what();
        // A null what(), a conversion without a result and a text of blanks all end up empty here,
        // and so become the general message in the return.
        const auto text = (what != nullptr ? tavrel::text::fromOutsideBytes(what, std::strlen(what), 4096,
                                                                            tavrel::text::OtherBytes::latin1)
                                           : std::nullopt)
                              .value_or(juce::String())
                              .trim();
        return text.isNotEmpty() ? text : juce::String("Erro interno do plugin.");
    }
    catch (...)
    {
        return "Erro interno do plugin sem detalhes.";
    }
}

namespace pluginwindows_detail
{
// The plug-in's own editor (the generic one when it has none, or when asking
// for its own throws) as the window's content, with the resize rules that go
// with each kind.
void showEditorIn(juce::DocumentWindow& window, juce::AudioProcessor& processor)
{
    window.setUsingNativeTitleBar(false);
    window.setTitleBarHeight(30);
    window.setTitleBarTextCentred(false);
    juce::AudioProcessorEditor* editor = nullptr;
    try
    {
        // createEditorIfNeeded() also records the editor as the processor's active one, which
        // dropEditorOf() later compares with the content.
        editor = processor.hasEditor() ? processor.createEditorIfNeeded() : nullptr;
    }
    catch (...)
    {
        juce::Logger::writeToLog("PLUGIN: editor de " + processor.getName() + " falhou: " + describeCurrentException());
        editor = nullptr;
    }
    const bool generic = editor == nullptr;
    if (generic)
        editor = new juce::GenericAudioProcessorEditor(processor);
    window.setContentOwned(editor, true);
    window.setResizable(generic || editor->isResizable(), false);
    if (generic)
        window.setResizeLimits(200, 150, 2560, 1600);
    else
        window.setResizeLimits(200, 150, 3840, 2160);
}
} // namespace pluginwindows_detail

// ---- graph-slot window ----

PluginWindow::PluginWindow(juce::AudioProcessorGraph::Node& node, std::function<void()> close)
    : juce::DocumentWindow(node.getProcessor()->getName(), juce::Colour(0xff0a0a0d),
                           juce::DocumentWindow::minimiseButton | juce::DocumentWindow::closeButton),
      onClose(std::move(close))
{
    // Creating the editor and showing it (where its view is attached) is
    // the editor's opening, should the plug-in crash in it.
    const tavrelplatform::PluginCallScope call(node.getProcessor(), tavrelplatform::PluginCall::editorOpen);
    pluginwindows_detail::showEditorIn(*this, *node.getProcessor());
    setVisible(true);
    toFront(true);
}

PluginWindow::~PluginWindow()
{
    // The processor is found through its editor: the node may be gone already.
    auto* editor = dynamic_cast<juce::AudioProcessorEditor*>(getContentComponent());
    dropEditorOf(*this, editor != nullptr ? editor->getAudioProcessor() : nullptr);
}

// The callback runs at once, unlike the preview's posted one, so code added after it can't count
// on the window still existing.
void PluginWindow::closeButtonPressed()
{
    if (onClose)
        onClose();
}

// ---- insert window ----

InsertPluginWindow::InsertPluginWindow(juce::AudioPluginInstance& instance, std::function<void()> close)
    : juce::DocumentWindow(instance.getName(), juce::Colour(0xff0a0a0d),
                           juce::DocumentWindow::minimiseButton | juce::DocumentWindow::closeButton),
      plugin(&instance), onClose(std::move(close))
{
    const tavrelplatform::PluginCallScope call(&instance, tavrelplatform::PluginCall::editorOpen);
    pluginwindows_detail::showEditorIn(*this, instance);
    setTopLeftPosition(220, 160);
    setVisible(true);
    toFront(true);
}

InsertPluginWindow::~InsertPluginWindow()
{
    dropEditorOf(*this, plugin);
}

void InsertPluginWindow::closeButtonPressed()
{
    if (onClose)
        onClose();
}

// ---- preview window ----

PluginPreviewWindow::PluginPreviewWindow(const juce::String& name, std::function<void()> close)
    : juce::DocumentWindow(name.isNotEmpty() ? name : juce::String("Plugin"), juce::Colour(0xff0f0f13),
                           juce::DocumentWindow::closeButton),
      onClose(std::move(close))
{
    setUsingNativeTitleBar(false);
}

// No processor is known here. An active editor therefore has to leave through
// clearContentForProcessor() first, as closePreviewWindow() does.
PluginPreviewWindow::~PluginPreviewWindow()
{
    clearContentComponent();
}

// onClose is copied into the posted call, so the callback stays valid once the window that held it
// is gone.
void PluginPreviewWindow::closeButtonPressed()
{
    // The callback may delete this window: it runs in a later turn.
    if (auto callback = onClose)
        juce::MessageManager::callAsync(callback);
}

void PluginPreviewWindow::clearContentForProcessor(juce::AudioProcessor* processor)
{
    dropEditorOf(*this, processor);
}

juce::Result showEditorInPreviewWindow(PluginPreviewWindow& window, juce::AudioProcessor& processor, double sampleRate,
                                       int blockSize)
{
    juce::AudioProcessorEditor* editor = nullptr;
    try
    {
        processor.enableAllBuses();
        {
            // The block ends this scope right after prepareToPlay(), so making the editor is not
            // counted under the create call.
            const tavrelplatform::PluginCallScope call(&processor, tavrelplatform::PluginCall::create);
            processor.prepareToPlay(sampleRate, blockSize);
        }
        // A throw here fails the preview, where showEditorIn() would fall back to the generic
        // editor.
        editor = processor.hasEditor() ? processor.createEditorIfNeeded() : nullptr;
        if (editor == nullptr)
            editor = new juce::GenericAudioProcessorEditor(processor);
        window.setResizable(editor->isResizable(), false);
        window.setContentOwned(editor, true);
        window.centreWithSize(window.getWidth(), window.getHeight());
        return juce::Result::ok();
    }
    catch (...)
    {
        auto text = describeCurrentException();
        // Goes null if clearing the window deletes the editor, which prevents a second delete. A
        // throw from setResizable() comes before the window owns the editor, so watched still
        // points to it and it is deleted below; after a throw from centreWithSize() the window
        // owns it, and clearing deletes it.
        juce::Component::SafePointer<juce::AudioProcessorEditor> watched(editor);
        try
        {
            window.clearContentForProcessor(&processor);
        }
        catch (...)
        {
            text << " / Encerramento: " << describeCurrentException();
        }
        // An editor the window never took (or gave back) is still ours to delete.
        if (auto* left = watched.getComponent())
        {
            if (processor.getActiveEditor() == left)
                processor.editorBeingDeleted(left);
            delete left;
        }
        return juce::Result::fail(text);
    }
}

juce::Result presentPreviewWindow(PluginPreviewWindow& window)
{
    juce::Component::SafePointer<PluginPreviewWindow> watched(&window);
    // A step may run plug-in code or callbacks that delete the window, so this is asked before the
    // window is touched again.
    const auto gone = [&watched] {
        return watched == nullptr ? juce::Result::fail("A janela do plugin foi fechada durante a abertura.")
                                  : juce::Result::ok();
    };
    try
    {
        window.setVisible(true);
    }
    catch (...)
    {
        return juce::Result::fail(describeCurrentException());
    }
    if (auto r = gone(); r.failed())
        return r;
    try
    {
        // The last argument keeps the modal manager from deleting the window, which PluginPreview
        // owns.
        window.enterModalState(true, nullptr, false);
    }
    catch (...)
    {
        return juce::Result::fail(describeCurrentException());
    }
    if (auto r = gone(); r.failed())
        return r;
    try
    {
        window.toFront(true);
    }
    catch (...)
    {
        return juce::Result::fail(describeCurrentException());
    }
    return gone();
}

juce::Result closePreviewWindow(PluginPreviewWindow& window, juce::AudioProcessor* processor)
{
    // Hiding and clearing are guarded apart, so a throw while hiding still lets the editor be
    // taken out; two failures are joined as "first / second".
    juce::StringArray problems;
    try
    {
        // The false asks whether the window is modal at all, even with another modal component in
        // front of it.
        if (window.isCurrentlyModal(false))
            window.exitModalState(0);
        window.setVisible(false);
    }
    catch (...)
    {
        problems.add(describeCurrentException());
    }
    try
    {
        window.clearContentForProcessor(processor);
    }
    catch (...)
    {
        problems.add(describeCurrentException());
    }
    return problems.isEmpty() ? juce::Result::ok() : juce::Result::fail(problems.joinIntoString(" / "));
}

juce::Result releasePluginSafely(juce::AudioProcessor& processor)
{
    try
    {
        processor.releaseResources();
        return juce::Result::ok();
    }
    catch (...)
    {
        return juce::Result::fail(describeCurrentException());
    }
}

// ---- preview ----

PluginPreview::PluginPreview(juce::AudioPluginFormatManager& fm,
                             std::function<void(const juce::String&, const juce::String&)> w)
    : formats(fm), warn(std::move(w))
{}

// Runs onStateChanged through close(), so what that callback refers to must still exist here.
PluginPreview::~PluginPreview()
{
    close();
}

// True means the request was taken, not that the plug-in opened: a failure arrives later through
// reportFailure().
bool PluginPreview::open(const juce::PluginDescription& description)
{
    if (opening)
        return false;
    // The open preview stays, even when description names another plug-in.
    if (window != nullptr)
    {
        window->toFront(true);
        return true;
    }
    opening = true;
    if (onStateChanged)
        onStateChanged();
    // The instance arrives through a callback. If the preview is gone by then, the lambda's
    // unique_ptr destroys the instance.
    juce::WeakReference<PluginPreview> weak(this);
    tavrelplugins::createNamedInstanceAsync(
        formats, description, 44100.0, 512, [weak] { return weak.get() != nullptr; },
        [weak, description](std::unique_ptr<juce::AudioPluginInstance> created, const juce::String& error) {
            if (auto* self = weak.get())
                self->handleInstance(description, std::move(created), error);
        });
    return true;
}

void PluginPreview::handleInstance(const juce::PluginDescription& description,
                                   std::unique_ptr<juce::AudioPluginInstance> created, const juce::String& error)
{
    // Starts as a failure, so a missing instance falls through to the report without a branch of
    // its own.
    auto result = juce::Result::fail(error.isNotEmpty() ? error : juce::String(unnamedFailure));
    std::unique_ptr<PluginPreviewWindow> made;
    if (created != nullptr)
    {
        tavrelplatform::pluginidentities::remember(created.get(), description.name, description.fileOrIdentifier);
        try
        {
            const tavrelplatform::PluginCallScope call(created.get(), tavrelplatform::PluginCall::editorOpen);
            juce::WeakReference<PluginPreview> weak(this);
            made = std::make_unique<PluginPreviewWindow>(description.name, [weak] {
                if (auto* self = weak.get())
                    self->close();
            });
            // A starting value: showEditorInPreviewWindow() replaces it with the editor's own
            // answer.
            made->setResizable(true, true);
            made->setResizeLimits(360, 260, 1800, 1200);
            result = showEditorInPreviewWindow(*made, *created, 44100.0, 512);
        }
        catch (...)
        {
            result = juce::Result::fail(describeCurrentException());
        }
    }

    if (result.wasOk())
    {
        // Handed to the members before showing, because the close button and the failure branch
        // below reach them through close().
        instance = std::move(created);
        window = std::move(made);
        opening = false;
        const auto shown = [this] {
            // Showing the window is where the plug-in's view is attached.
            const tavrelplatform::PluginCallScope call(instance.get(), tavrelplatform::PluginCall::editorOpen);
            return presentPreviewWindow(*window);
        }();
        if (shown.failed())
        {
            // close() and reportFailure() both call onStateChanged, so its handler runs twice
            // here.
            close();
            reportFailure(description.name, shown.getErrorMessage());
        }
        else if (onStateChanged)
            onStateChanged();
        return;
    }

    // Window first, then the plug-in's resources, then the instance, since the editor works on the
    // processor. Failures on the way are only logged; the warning shows the error that stopped the
    // opening.
    if (made != nullptr)
    {
        const auto closed = closePreviewWindow(*made, created.get());
        if (closed.failed())
            tavrel::logging::logLine("PLUGIN_PREVIEW close_failed error=" + closed.getErrorMessage());
        made.reset();
    }
    if (created != nullptr)
    {
        const auto released = releasePluginSafely(*created);
        if (released.failed())
            tavrel::logging::logLine("PLUGIN_PREVIEW release_failed plugin=" + description.name
                                     + " error=" + released.getErrorMessage());
        created.reset();
    }
    reportFailure(description.name, result.getErrorMessage());
}

void PluginPreview::close()
{
    // Taken out of the members first, so a close() called again during the teardown finds nothing
    // and isShown() is already false.
    auto shownInstance = std::move(instance);
    auto shownWindow = std::move(window);
    opening = false;
    if (shownWindow != nullptr)
    {
        const auto closed = closePreviewWindow(*shownWindow, shownInstance.get());
        if (closed.failed())
            tavrel::logging::logLine("PLUGIN_PREVIEW close_failed error=" + closed.getErrorMessage());
        shownWindow.reset();
    }
    if (shownInstance != nullptr)
    {
        const auto released = releasePluginSafely(*shownInstance);
        if (released.failed())
            tavrel::logging::logLine("PLUGIN_PREVIEW release_failed error=" + released.getErrorMessage());
        shownInstance.reset();
    }
    // Also runs when nothing was open.
    if (onStateChanged)
        onStateChanged();
}

void PluginPreview::reportFailure(const juce::String& name, const juce::String& error)
{
    // Reset before the callback, so isOpening() is false when the owner reads it there.
    opening = false;
    if (onStateChanged)
        onStateChanged();
    const auto text = error.isNotEmpty() ? error : juce::String(unnamedFailure);
    tavrel::logging::logLine("PLUGIN_PREVIEW open_failed plugin=" + name + " error=" + text);
    if (warn)
        warn(juce::String::fromUTF8("Não foi possível abrir o plugin"), name + "\n\n" + text);
    else
        juce::AlertWindow::showMessageBoxAsync(juce::MessageBoxIconType::WarningIcon,
                                               juce::String::fromUTF8("Não foi possível abrir o plugin"),
                                               name + "\n\n" + text);
}
