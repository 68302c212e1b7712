/*
 * Runs the live scene bar: setScenes brings in the scene states, and taps, long presses and right
 * clicks go out through callbacks whose results come back as warnings. Record and clear are toggle
 * buttons that arm a mode, and arming one disarms the other. The armed modes share the panel's
 * single timer, which disarms them when no tap follows. Warnings expire separately, through
 * delayed calls matched against warningGeneration. targetIndex is the scene last picked here and
 * activeIndex the one setScenes reported as sounding, so the two can differ.
 */
#include "scenes/LiveScenePanel.h"

#include "scenes/SceneMessages.h"

namespace
{
const juce::Colour statusGrey { 0xffa3a1ad };
const juce::Colour stageRed { 0xffd92b40 };

// Indexes count from 0 and the player sees them from 1: index 2 with "Apagar cena " gives "Apagar
// cena 3".
juce::String sceneNumberText(const char* before, int index)
{
    return juce::String::fromUTF8(before) + juce::String(index + 1);
}

} // namespace

//==============================================================================
// The scene button.
void LiveScenePanel::BotaoDeCena::mouseDown(const juce::MouseEvent& e)
{
    longPressFired = false;
    openedByRightClick = false;
    if (e.mods.isPopupMenu())
    {
        // A right click opens the menu on the press. Setting both flags makes mouseUp swallow the
        // release without opening the menu a second time, and the base class never sees the press.
        longPressFired = openedByRightClick = true;
        if (onLongPress)
            onLongPress();
        return;
    }
    startTimer(550);
    juce::TextButton::mouseDown(e);
}

void LiveScenePanel::BotaoDeCena::mouseDrag(const juce::MouseEvent& e)
{
    // Moving more than 10 px cancels the pending long press; the release is then handled by the
    // base button as usual.
    if (e.getDistanceFromDragStart() > 10)
        stopTimer();
    juce::TextButton::mouseDrag(e);
}

// Only marks the press as long. The menu opens from mouseUp, so it appears when the finger lifts,
// not at 550 ms.
void LiveScenePanel::BotaoDeCena::timerCallback()
{
    stopTimer();
    longPressFired = true;
}

void LiveScenePanel::BotaoDeCena::mouseUp(const juce::MouseEvent& e)
{
    stopTimer();
    if (longPressFired)
    {
        longPressFired = false;
        // The release of a long press or a right click is never a tap.
        setState(juce::Button::buttonNormal);
        // The base mouseUp is skipped on this path, so no onClick follows; the button had to be
        // put back to its normal state by hand above.
        if (onLongPress && !openedByRightClick)
            onLongPress();
        return;
    }
    juce::TextButton::mouseUp(e);
}

void LiveScenePanel::BotaoDeCena::paintButton(juce::Graphics& g, bool highlighted, bool down)
{
    juce::TextButton::paintButton(g, highlighted, down);
    if (isTarget)
    {
        g.setColour(juce::Colour(0xffffc247));
        // The 1.5 px inset keeps the 2 px stroke, which reaches 1 px to either side of its path,
        // inside the button.
        g.drawRoundedRectangle(getLocalBounds().toFloat().reduced(1.5f), 3.5f, 2.0f);
    }
}

//==============================================================================
LiveScenePanel::LiveScenePanel()
{
    setTitle("Cenas ao vivo");
    setDescription("Dez cenas para preparar, salvar, carregar e limpar sem interromper o audio.");
    for (int i = 0; i < kSceneSlots; ++i)
    {
        auto button = std::make_unique<BotaoDeCena>();
        button->setTitle("Cena " + juce::String(i + 1));
        button->setButtonText("Cena " + juce::String(i + 1));
        button->onClick = [this, i] { handleSceneTap(i); };
        button->onLongPress = [this, i] { showSceneMenu(i); };
        addAndMakeVisible(*button);
        sceneButtons[(size_t) i] = std::move(button);
    }

    recordButton.setTitle("Gravar cena");
    // The toggle state flips before onClick runs, so recordClicked and clearClicked read the new
    // state: on means the click has just armed the mode.
    recordButton.setClickingTogglesState(true);
    recordButton.setColour(juce::TextButton::buttonColourId, juce::Colour(0xff2b2b37));
    recordButton.setColour(juce::TextButton::buttonOnColourId, juce::Colour(0xff8f0c21));
    recordButton.setColour(juce::TextButton::textColourOffId, statusGrey);
    recordButton.setColour(juce::TextButton::textColourOnId, juce::Colours::white);
    recordButton.onClick = [this] { recordClicked(); };
    addAndMakeVisible(recordButton);

    clearButton.setTitle("Limpar cena");
    clearButton.setTooltip("Limpar a cena selecionada");
    clearButton.setClickingTogglesState(true);
    clearButton.setColour(juce::TextButton::buttonColourId, juce::Colour(0xff21212a));
    clearButton.setColour(juce::TextButton::buttonOnColourId, juce::Colour(0xff6f4a08));
    clearButton.setColour(juce::TextButton::textColourOffId, statusGrey.withAlpha(0.9f));
    clearButton.setColour(juce::TextButton::textColourOnId, juce::Colours::white);
    clearButton.onClick = [this] { clearClicked(); };
    clearButton.setEnabled(false);
    addAndMakeVisible(clearButton);

    renameEditor.setJustification(juce::Justification::centred);
    renameEditor.setInputRestrictions(renameMaxChars);
    renameEditor.setTextToShowWhenEmpty("Nome da cena", statusGrey.withAlpha(0.78f));
    renameEditor.setColour(juce::TextEditor::backgroundColourId, juce::Colour(0xff111116));
    renameEditor.setColour(juce::TextEditor::outlineColourId, stageRed);
    renameEditor.setColour(juce::TextEditor::focusedOutlineColourId, stageRed);
    renameEditor.onReturnKey = [this] { finishRename(true); };
    // Clicking elsewhere commits the name just as Return does; only Escape discards it.
    renameEditor.onFocusLost = [this] { finishRename(true); };
    renameEditor.onEscapeKey = [this] { finishRename(false); };
    addChildComponent(renameEditor);
}

LiveScenePanel::~LiveScenePanel()
{
    // Only the timer needs stopping: the delayed warning and menu callbacks hold SafePointers and
    // check them before touching the panel.
    stopTimer();
}

//==============================================================================
void LiveScenePanel::setScenes(const SceneSlots& scenes, int newActiveIndex)
{
    // The callback runs before any field changes, so code that looks at the panel from inside it
    // still finds the previous scenes.
    if (onScenesChanged)
        onScenesChanged(scenes, newActiveIndex);

    activeIndex = newActiveIndex;
    const bool targetValid = targetIndex >= 0 && targetIndex < kSceneSlots;
    // usedFlags still holds the old state here, so this must stay ahead of the loop that
    // overwrites it. A target that was filled and is now empty has been deleted, and the target
    // falls back to the active scene, or to -1 without one. A target that was already empty is
    // kept, so a slot picked for a new scene survives an update.
    if (!targetValid || (usedFlags[(size_t) targetIndex] && !scenes[(size_t) targetIndex].filled))
        targetIndex = activeIndex >= 0 && activeIndex < kSceneSlots ? activeIndex : -1;

    for (int i = 0; i < kSceneSlots; ++i)
    {
        const auto& scene = scenes[(size_t) i];
        usedFlags[(size_t) i] = scene.filled;
        sceneNames[(size_t) i] = scene.name;
        auto& b = *sceneButtons[(size_t) i];
        b.setButtonText(scene.name.isNotEmpty() ? scene.name : "Cena " + juce::String(i + 1));
        // Being active outranks being filled, so an active scene is red even when its slot is
        // empty.
        const auto colour = i == activeIndex ? stageRed : scene.filled ? juce::Colour(0xff31313e) : juce::Colour(0xff1e1e26);
        b.setColour(juce::TextButton::buttonColourId, colour);
        b.setColour(juce::TextButton::buttonOnColourId, colour);
        b.setColour(juce::TextButton::textColourOffId,
                    scene.filled ? juce::Colours::white : statusGrey.withAlpha(0.55f));
        b.setTooltip(scene.filled ? "Toque para carregar. Segure para renomear ou apagar."
                                  : "Toque para preparar uma nova cena.");
    }
    refreshDescriptions();
    refreshControls();
    repaint();
}

void LiveScenePanel::refreshDescriptions()
{
    for (int i = 0; i < kSceneSlots; ++i)
    {
        auto text = "Cena " + juce::String(i + 1) + ". ";
        if (!usedFlags[(size_t) i])
            text << "Vazia. Toque para preparar e depois use Salvar.";
        else if (sceneNames[(size_t) i].isNotEmpty())
            text << "Salva como " << sceneNames[(size_t) i] << ".";
        else
            text << "Salva sem nome.";
        // A scene that is both active and target is described as active only, matching the
        // outline, which is not drawn on the active scene.
        if (i == activeIndex)
            text << " Esta e a cena ativa no audio.";
        else if (i == targetIndex)
            text << " Selecionada como destino; nao esta ativa no audio.";
        sceneButtons[(size_t) i]->setDescription(text);
    }
}

// Derives the texts and descriptions from the toggle states, the target, the retry flags and the
// clear button's width. It changes none of these, so it can be called after any of them changes,
// as often as needed.
void LiveScenePanel::refreshControls()
{
    const bool recordArmed = recordButton.getToggleState();
    const bool clearArmed = clearButton.getToggleState();
    const bool emptyTarget = targetIsEmpty();

    // After a failed save the text says how to retry: CENA when the save came from a scene tap and
    // recording is still armed, TENTAR when it came from the record button.
    if (retryPending)
        recordButton.setButtonText(retryByScene ? "CENA" : "TENTAR");
    else
        recordButton.setButtonText(emptyTarget ? "SALVAR" : "GRAVAR");

    bool anyUsed = false;
    for (bool used : usedFlags)
        anyUsed = anyUsed || used;
    clearButton.setEnabled(anyUsed);
    const int clearWidth = clearButton.getWidth();
    if (clearArmed)
        clearButton.setButtonText(clearWidth < 70 ? "SAIR" : "CANCELAR");
    else
        clearButton.setButtonText(clearWidth < 48 ? "X" : "LIMPAR");

    recordButton.setDescription(recordArmed ? "Gravacao armada. Toque novamente numa cena para tentar salvar."
                                : emptyTarget ? "Salvar o som atual na cena vazia selecionada."
                                              : "Armar gravacao de uma cena.");
    clearButton.setDescription(clearArmed
                                   ? "Limpeza armada. Toque numa cena preenchida para escolher sem carrega-la."
                                   : "Escolher uma cena preenchida para apagar sem mudar o audio.");
    setDescription(clearArmed    ? "Modo de limpeza. O proximo toque escolhe uma cena para apagar sem carrega-la."
                   : emptyTarget ? "Nova cena selecionada. Ajuste o som e use Salvar."
                                 : "Dez cenas para preparar, salvar e carregar ao vivo.");
    refreshDescriptions();
    for (int i = 0; i < kSceneSlots; ++i)
    {
        auto& b = *sceneButtons[(size_t) i];
        const bool target = i == targetIndex && i != activeIndex;
        // Repaints only the buttons whose outline changes, normally the old target and the new
        // one.
        if (b.isTarget != target)
        {
            b.isTarget = target;
            b.repaint();
        }
    }
}

void LiveScenePanel::setWarning(const juce::String& text)
{
    warningText = text;
    repaint();
    if (text.isEmpty())
        return;
    // What the stage panel told the player belongs in the log of the service.
    juce::Logger::writeToLog("LIVE: painel: " + text);
    // Callers must run refreshControls before this if the warning is to stay in the description,
    // since that method writes its own.
    setDescription("Aviso: " + text);
    // Each warning takes a new number, and its delayed call acts only if that number is still
    // current. If warning 5 is followed by 6, the call for 5 finds 6 and leaves the newer text its
    // full time.
    const int generation = ++warningGeneration;
    juce::Component::SafePointer<LiveScenePanel> safe(this);
    juce::Timer::callAfterDelay(warningMs, [safe, generation] {
        if (safe == nullptr || safe->warningGeneration != generation)
            return;
        safe->warningText.clear();
        safe->retryPending = false;
        safe->refreshControls();
        safe->repaint();
    });
}

void LiveScenePanel::clearStatus()
{
    // Moving the number on makes the delayed call of the cleared warning do nothing.
    ++warningGeneration;
    warningText.clear();
    retryPending = false;
    refreshControls();
    repaint();
}

void LiveScenePanel::disarmRecord()
{
    // This is the timer that clear mode uses too, and the warning and retry state are wiped below.
    // Callers therefore start the timer, set retryPending or show a warning after this call, not
    // before.
    stopTimer();
    // No notification is sent, so switching the button off from code does not run recordClicked.
    if (recordButton.getToggleState())
        recordButton.setToggleState(false, juce::dontSendNotification);
    ++warningGeneration;
    warningText.clear();
    retryPending = false;
    refreshControls();
    repaint();
}

void LiveScenePanel::disarmClear()
{
    // Unlike disarmRecord, this leaves the timer and the warning alone. A timer still running
    // finds nothing armed and only stops itself.
    if (clearButton.getToggleState())
        clearButton.setToggleState(false, juce::dontSendNotification);
    refreshControls();
    repaint();
}

//==============================================================================
// Gestures.
void LiveScenePanel::handleSceneTap(int index)
{
    // Clear mode is tested first, then record mode, and only a tap with neither armed recalls the
    // scene.
    const bool clearArmed = clearButton.getToggleState();
    const bool recordArmed = recordButton.getToggleState();
    if (index < 0 || index >= kSceneSlots)
    {
        refreshControls();
        if (clearArmed)
            setWarning(sceneResultMessage(SceneResult::Empty, index));
        return;
    }
    targetIndex = index;
    refreshControls();
    const bool used = usedFlags[(size_t) index];
    if (clearArmed)
    {
        // Clear mode stays armed after a tap on an empty scene, and its timeout is not restarted.
        if (!used)
        {
            setWarning(sceneResultMessage(SceneResult::Empty, index));
            return;
        }
        // Both modes end before the callback runs; disarmRecord afterwards would wipe a warning
        // that the callback had set.
        disarmRecord();
        disarmClear();
        if (onDeleteScene)
            onDeleteScene(index);
        else
            setWarning(sceneResultMessage(SceneResult::Unavailable, index));
        return;
    }
    if (recordArmed)
    {
        trySaveScene(index, false);
        return;
    }
    const auto result = onRecallScene ? onRecallScene(index) : SceneResult::Unavailable;
    // Tapping an empty slot is how a new scene is prepared: the slot is already the target, so an
    // Empty result is no error and the status line may show its hint. Empty for a slot that the
    // panel holds as filled is still shown as a warning.
    if (!used && result == SceneResult::Empty)
        clearStatus();
    else
        setWarning(sceneResultMessage(result, index));
}

// A try from the record button disarms whatever the result. A failed try from a scene tap keeps
// recording armed with a fresh timeout, so the player can simply tap the scene again.
void LiveScenePanel::trySaveScene(int index, bool fromRecordButton)
{
    const auto result = onSaveScene ? onSaveScene(index) : SceneResult::Unavailable;
    if (fromRecordButton || result == SceneResult::Ok)
    {
        disarmRecord();
        retryByScene = false;
    }
    else
    {
        startTimer(armTimeoutMs);
        retryByScene = true;
    }
    // Set after disarmRecord, which resets it.
    retryPending = result != SceneResult::Ok;
    setWarning(sceneBusyMessage(result, !fromRecordButton, index));
    refreshControls();
    repaint();
}

void LiveScenePanel::recordClicked()
{
    if (recordButton.getToggleState())
    {
        disarmClear();
        // With an empty target nothing can be overwritten, so one click saves at once. Otherwise
        // the click only arms recording, and the next scene tap chooses what to replace.
        if (targetIsEmpty())
            trySaveScene(targetIndex, true);
        else
            startTimer(armTimeoutMs);
    }
    else
        stopTimer();
    repaint();
}

void LiveScenePanel::clearClicked()
{
    if (clearButton.getToggleState())
    {
        disarmRecord();
        ++warningGeneration;
        warningText.clear();
        retryPending = false;
        refreshControls();
        repaint();
        // Started last because disarmRecord stops the shared timer.
        startTimer(armTimeoutMs);
    }
    refreshControls();
    repaint();
}

void LiveScenePanel::timerCallback()
{
    // Stopping first makes this a single shot. In both branches the disarm comes before the
    // warning, because disarmRecord would erase the text.
    stopTimer();
    if (recordButton.getToggleState())
    {
        disarmRecord();
        setWarning("GRAVAR DESARMOU SOZINHO");
    }
    if (clearButton.getToggleState())
    {
        disarmClear();
        setWarning("LIMPAR DESARMOU SOZINHO");
    }
}

void LiveScenePanel::visibilityChanged()
{
    // A hidden panel never stays armed; otherwise the first tap after it returns could overwrite
    // or delete a scene.
    if (!isVisible())
    {
        disarmRecord();
        disarmClear();
    }
}

void LiveScenePanel::showSceneMenu(int index)
{
    disarmRecord();
    disarmClear();
    if (index < 0 || index >= kSceneSlots)
    {
        refreshControls();
        setWarning(sceneResultMessage(SceneResult::Empty, index));
        return;
    }
    targetIndex = index;
    refreshControls();
    // An empty scene has nothing to rename or delete, so it gets a warning and no menu, but it
    // stays selected as the target.
    if (!usedFlags[(size_t) index])
    {
        setWarning(sceneResultMessage(SceneResult::Empty, index));
        return;
    }
    juce::PopupMenu menu;
    menu.addItem(1, juce::String::fromUTF8("Renomear cena\xe2\x80\xa6"));
    menu.addItem(2, sceneNumberText("Apagar cena ", index));
    // The menu is answered later, when the panel may already be gone. Dismissing it gives item 0,
    // which matches neither branch.
    juce::Component::SafePointer<LiveScenePanel> safe(this);
    menu.showMenuAsync(juce::PopupMenu::Options().withTargetComponent(sceneButtons[(size_t) index].get()),
                       [safe, index](int item) {
                           if (safe == nullptr)
                               return;
                           if (item == 1)
                               juce::MessageManager::callAsync([safe, index] {
                                   if (safe != nullptr)
                                       safe->beginRename(index);
                               });
                           else if (item == 2)
                           {
                               if (safe->onDeleteScene)
                                   safe->onDeleteScene(index);
                               else
                                   safe->setWarning(sceneResultMessage(SceneResult::Unavailable, index));
                           }
                       });
}

void LiveScenePanel::beginRename(int index)
{
    if (index < 0 || index >= kSceneSlots)
        return;
    renamingIndex = index;
    renameEditor.setText(sceneNames[(size_t) index], juce::dontSendNotification);
    renameEditor.setBounds(sceneButtons[(size_t) index]->getBounds());
    renameEditor.setVisible(true);
    renameEditor.toFront(false);
    renameEditor.selectAll();
    // Comes after setVisible, since a hidden component cannot take the keyboard focus.
    renameEditor.grabKeyboardFocus();
}

void LiveScenePanel::finishRename(bool commit)
{
    if (renamingIndex < 0)
        return;
    const int index = renamingIndex;
    // Cleared before the editor is hidden: hiding it can take its focus away and call
    // finishRename(true) again. That second call then stops at the check above, so Escape does not
    // turn into a commit.
    renamingIndex = -1;
    renameEditor.setVisible(false);
    if (commit && onRenameScene)
        onRenameScene(index, renameEditor.getText().trim());
}

//==============================================================================
// Layout and painting.
juce::String LiveScenePanel::statusText() const
{
    // The order is the priority: a warning hides the hint of an armed mode, and that hides the
    // hint for an empty target.
    if (warningText.isNotEmpty())
        return warningText;
    if (clearButton.getToggleState())
        return juce::String::fromUTF8("LIMPAR  \xe2\x80\xa2  toque na cena que deseja apagar");
    if (recordButton.getToggleState())
        return juce::String::fromUTF8("LIVE MODE  \xe2\x80\xa2  toque numa cena para GRAVAR por cima");
    // With targetIndex 3 the line starts with "CENA 4 NOVA".
    if (targetIsEmpty())
        return "CENA " + juce::String(targetIndex + 1)
               + juce::String::fromUTF8(" NOVA  \xe2\x80\xa2  ajuste o som e toque SALVAR");
    return juce::String::fromUTF8("LIVE MODE  \xe2\x80\xa2  toque para trocar de m\xc3\xbasica");
}

void LiveScenePanel::resized()
{
    const auto p = LiveScenePlacement::place(getLocalBounds());
    statusLineHeight = p.statusHeight;
    recordButton.setBounds(p.record);
    clearButton.setBounds(p.clear);
    for (int i = 0; i < kSceneSlots; ++i)
        sceneButtons[(size_t) i]->setBounds(p.scenes[(size_t) i]);
    // Follows the loop above so that an open editor lands on its button's new place.
    if (renameEditor.isVisible() && renamingIndex >= 0)
        renameEditor.setBounds(sceneButtons[(size_t) renamingIndex]->getBounds());
    // The LIMPAR text depends on its width.
    refreshControls();
}

void LiveScenePanel::paint(juce::Graphics& g)
{
    // When the layout has no room for the status line, nothing is drawn, and a warning reaches
    // only the description and the log.
    if (statusLineHeight <= 0)
        return;
    const auto inner = innerArea();
    const auto line = juce::Rectangle<int>(inner.getX(), inner.getY(), inner.getWidth(),
                                           juce::jmin(statusLineHeight, inner.getHeight()));
    g.setColour(warningText.isNotEmpty() ? stageRed : statusGrey);
    g.setFont(juce::Font(9.0f, juce::Font::bold).withExtraKerningFactor(0.22f));
    g.drawText(statusText(), line, juce::Justification::centred, true);
}
