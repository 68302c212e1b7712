/*
 * Hosts the engine editor under the top bar and keeps the window in step with the processor's MIDI
 * map. Learn mode, slots and results live in that map; a timer polls them ten times a second and
 * updates shield, bar and welcome card, and handlers that change the learn state call
 * timerCallback directly so the window reacts at once. A pick on the shield arms the map, and a
 * changed serial later reports the result.
 */
#include "vst3/TavrelDAWPluginEditor.h"

#include "app/PortugueseTexts.h"
#include "editor/TimbresEditor.h"
#include "library/ui/TimbrePicker.h"
#include "library/ui/TimbrePickerHost.h"
#include "midi/MidiLearnTarget.h"
#include "nord/panel/LearnableNordControl.h"
#include "ui/skin/NordLookAndFeel.h"
#include "vst3/TavrelDAWPluginInstrument.h"

namespace
{
const juce::String learnHint()
{
    return "Clique num controle da Mesa ou do Stage e mexa no controle do seu teclado";
}

juce::SpinLock& lookLock()
{
    static juce::SpinLock lock;
    return lock;
}

// Weak, so the editors alone keep the look alive: when the last one closes it is destroyed, and
// the next acquire() builds a new one.
std::weak_ptr<DefaultLook>& livingLook()
{
    static std::weak_ptr<DefaultLook> look;
    return look;
}
} // namespace

//==============================================================================
DefaultLook::DefaultLook() : look(std::make_unique<NordLookAndFeel>())
{
    juce::LookAndFeel::setDefaultLookAndFeel(look.get());
    installPortugueseFrameworkTexts();
}

DefaultLook::~DefaultLook()
{
    // Other code may have set a different default since, and that one must stay. The reset runs
    // before the member is freed.
    if (&juce::LookAndFeel::getDefaultLookAndFeel() == look.get())
        juce::LookAndFeel::setDefaultLookAndFeel(nullptr);
}

std::shared_ptr<DefaultLook> DefaultLook::acquire()
{
    // The lock covers both the check and the store, so two callers can't each build a look.
    const juce::SpinLock::ScopedLockType lock(lookLock());
    if (auto alive = livingLook().lock())
        return alive;
    std::shared_ptr<DefaultLook> fresh(new DefaultLook());
    livingLook() = fresh;
    return fresh;
}

//==============================================================================
TavrelDAWPluginEditor::TavrelDAWPluginEditor(TavrelDAWPluginInstrument& instrument)
    : juce::AudioProcessorEditor(instrument), processor(instrument), look(DefaultLook::acquire())
{
    engineEditor = std::make_unique<TimbresEditor>(instrument);
    shield = std::make_unique<TavrelDAWPluginShell::LearnShield>(*engineEditor);

    getProperties().set("tavrelDesktopShell", true);
    addAndMakeVisible(*engineEditor);
    addChildComponent(*shield);
    addAndMakeVisible(topBar);

    topBar.onStage = [this] { openStage(); };
    topBar.onMapToggle = [this] { toggleMap(); };
    topBar.onClearMap = [this] { clearMap(); };
    shield->onPick = [this](juce::Component& c) { return onLearnTargetPicked(c); };

    addChildComponent(welcomeCard);
    welcomeCard.onChooseTimbre = [this] { chooseTimbre(); };
    welcomeCard.onOpenStage = [this] {
        welcomeDismissed = true;
        welcomeCard.setVisible(false);
        openStage();
    };
    refreshWelcomeCard();

    // Copied before any sizing, because resized() overwrites editorBounds.
    const auto saved = processor.editorBounds;
    setResizable(true, true);
    int minW = minWidth, minH = minHeight, wantW = saved.getWidth(), wantH = saved.getHeight();
    if (const auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay())
    {
        const int availW = juce::jmax(0, display->userArea.getWidth() - 80);
        const int availH = juce::jmax(0, display->userArea.getHeight() - 80);
        // The minimum has to shrink with the screen. With a user area of 1000 x 700, 920 x 620 is
        // available, so the minimum falls from 960 x 622 to 920 x 620 and a saved 1200 x 800 opens
        // at that size too.
        minW = juce::jmin(minWidth, availW);
        minH = juce::jmin(minHeight, availH);
        wantW = juce::jmin(availW, wantW);
        wantH = juce::jmin(availH, wantH);
    }
    setResizeLimits(minW, minH, maxWidth, maxHeight);
    setSize(juce::jmax(minW, wantW), juce::jmax(minH, wantH));

    startTimerHz(10);
}

TavrelDAWPluginEditor::~TavrelDAWPluginEditor()
{
    // Order matters: the timer callback uses the shield, so it stops first, and the shield goes
    // before the editor it refers to. Learn mode belongs to the processor and would otherwise stay
    // on after the window closes.
    stopTimer();
    processor.midiMap.setLearnActive(false);
    welcomeCard.onChooseTimbre = nullptr;
    shield.reset();
    engineEditor.reset();
}

void TavrelDAWPluginEditor::paint(juce::Graphics& g)
{
    g.fillAll(juce::Colour(0xff0a0a0d));
}

void TavrelDAWPluginEditor::resized()
{
    auto area = getLocalBounds();
    if (topBar.isVisible())
        topBar.setBounds(area.removeFromTop(juce::jmin(TavrelDAWPluginShell::TopBar::height, area.getHeight())));
    if (engineEditor != nullptr)
        engineEditor->setBounds(area);
    if (shield != nullptr)
        shield->setBounds(area);
    welcomeCard.setBounds(area);
    // Kept in the processor, which outlives the window, so the next editor opens at this size.
    processor.editorBounds = getLocalBounds();
}

bool TavrelDAWPluginEditor::isLearnActive()
{
    return processor.midiMap.isLearnActive();
}

void TavrelDAWPluginEditor::setLearnActive(bool active)
{
    processor.midiMap.setLearnActive(active);
    shield->clearHighlights();
    statusText = active ? learnHint() : juce::String();
    statusResetTime = 0;
    timerCallback();
}

bool TavrelDAWPluginEditor::learnParameter(juce::AudioProcessor* p, int parameterIndex, const juce::String& name)
{
    // A parameter of another processor is refused before the map is touched.
    return p == &processor && processor.midiMap.selectTarget(1, parameterIndex, name);
}

bool TavrelDAWPluginEditor::learnAction(int kind, int argument, const juce::String& name)
{
    return kind == 11 && faithful::isLearnableNordControl(argument)
           && processor.midiMap.selectTarget(2, argument, name);
}

int TavrelDAWPluginEditor::getLearnResultSerial()
{
    return processor.midiMap.getLearnSerial();
}

juce::String TavrelDAWPluginEditor::getLearnResultText()
{
    return processor.midiMap.getLastLearnDescription();
}

void TavrelDAWPluginEditor::timerCallback()
{
    auto& map = processor.midiMap;
    const bool learnOn = map.isLearnActive();
    const int serial = map.getLearnSerial();
    if (serial == lastSeenLearnSerial)
    {
        // Zero means the text has no time limit. A result seen at 10000 ms stays until 14000 ms.
        if (statusResetTime != 0 && juce::Time::getMillisecondCounter() >= statusResetTime)
        {
            statusResetTime = 0;
            statusText = learnOn ? juce::String("Clique em outro controle, ou em Concluir mapa") : juce::String();
        }
    }
    else
    {
        lastSeenLearnSerial = serial;
        statusText = juce::String::fromUTF8("\xe2\x9c\x93 ") + map.getLastLearnDescription();
        statusResetTime = juce::Time::getMillisecondCounter() + 4000;
        shield->clearHighlights();
    }
    // Follows the map's state, not the button's, and acts on a change alone so the shield isn't
    // raised on each tick.
    if (shield->isVisible() != learnOn)
    {
        shield->setVisible(learnOn);
        if (learnOn)
            shield->toFront(false);
    }
    topBar.setMapState(learnOn, map.countUsedSlots(), statusText);
    refreshWelcomeCard();
}

void TavrelDAWPluginEditor::toggleMap()
{
    const bool wasOn = processor.midiMap.isLearnActive();
    processor.midiMap.setLearnActive(!wasOn);
    shield->clearHighlights();
    statusText = wasOn ? juce::String() : learnHint();
    statusResetTime = 0;
    timerCallback();
}

void TavrelDAWPluginEditor::clearMap()
{
    processor.midiMap.clearSlots();
    // The slots are saved with the project but aren't parameters, so the host has to be told that
    // its state changed.
    processor.updateHostDisplay(juce::AudioProcessor::ChangeDetails().withNonParameterStateChanged(true));
    statusResetTime = 0;
}

void TavrelDAWPluginEditor::openStage()
{
    engineEditor->openStageKeyboard();
}

void TavrelDAWPluginEditor::chooseTimbre()
{
    welcomeDismissed = true;
    welcomeCard.setVisible(false);
    auto& host = engineEditor->picker();
    // Channel 0 is the one the card calls canal 1. A picker already open on it is reused; the
    // pointer is fetched again below because opening may yield none.
    if (host.getOpenPicker() == nullptr || host.getOpenChannel() != 0)
        engineEditor->openTimbrePicker(0);
    if (auto* picker = host.getOpenPicker())
    {
        picker->setInstalledOnly(false);
        picker->selectFilter(0);
    }
}

bool TavrelDAWPluginEditor::onLearnTargetPicked(juce::Component& component)
{
    auto& map = processor.midiMap;
    const auto& props = component.getProperties();
    juce::String name = props[MidiLearnTarget::displayNameProperty()].toString();
    bool ok = false;
    auto* tagged = MidiLearnTarget::taggedProcessor(component);
    if (tagged != nullptr && props.contains(MidiLearnTarget::parameterIndexProperty()) && tagged == &processor)
    {
        const int index = (int) props[MidiLearnTarget::parameterIndexProperty()];
        if (index >= 0)
        {
            const auto& params = processor.getParameters();
            if (name.isEmpty() && index < params.size() && params[index] != nullptr)
                name = params[index]->getName(40);
            if (map.isLearnActive() && index <= PluginMidiMap::maxTarget)
            {
                // The top byte marks the kind and the low bits hold the number: parameter 5
                // becomes 0x01000005, and action 1005 in the branch below becomes 0x020003ED.
                map.armValue(0x01000000 | index, name);
                ok = true;
            }
        }
    }
    else if (props.contains(MidiLearnTarget::actionKindProperty())
             && (int) props[MidiLearnTarget::actionKindProperty()] > 0)
    {
        const int kind = (int) props[MidiLearnTarget::actionKindProperty()];
        // A missing argument becomes -1 and fails the range check below.
        const int argument = props.contains(MidiLearnTarget::actionArgProperty())
                                 ? (int) props[MidiLearnTarget::actionArgProperty()]
                                 : -1;
        if (kind == 11 && map.isLearnActive() && argument >= 0 && argument <= PluginMidiMap::maxTarget)
        {
            map.armValue(0x02000000 | argument, name);
            ok = true;
        }
    }
    statusText = ok ? juce::String::fromUTF8("\xe2\x86\x92 ") + name + ": agora mexa no controle do teclado"
                    : juce::String::fromUTF8("Esse botão só pode ser mapeado no aplicativo TavrelDAW");
    statusResetTime = 0;
    timerCallback();
    return ok;
}

void TavrelDAWPluginEditor::refreshWelcomeCard()
{
    bool empty = true;
    // A channel is in use if it has a sound name, its bit in the sound mask (channel 3 is 1 << 3 =
    // 8), a processor or a Nord layer. The loop ends at the first one found.
    for (int c = 0; c < TimbresProcessor::numTimbreChannels && empty; ++c)
        empty = processor.getChannelSoundName(c).isEmpty() && (processor.getSoundMask() & (1u << c)) == 0
                && processor.getChannelProcessor(c) == nullptr && !processor.nordLayers().isNordLayerChannel(c);
    // Using a card button dismisses it for this window's life. Loading a sound another way merely
    // hides it, so it returns if the instrument becomes empty again.
    const bool show = !welcomeDismissed && !processor.midiMap.isLearnActive() && empty;
    if (welcomeCard.isVisible() != show)
    {
        welcomeCard.setVisible(show);
        if (show)
            welcomeCard.toFront(false);
    }
}
