/*
 * Three buttons that forward their clicks to callbacks set from outside, and a component listener
 * that copies the visibility of one followed panel. The constructor styles and wires the buttons,
 * and resized places them from the static computeLayout.
 */
#include "main/LiveSceneActions.h"

LiveSceneActions::LiveSceneActions()
{
    setTitle("Acoes de cena");
    newScene.setTitle("Nova cena");
    newScene.setTooltip("Preparar a primeira cena vazia para gravar um som novo");
    zeroAll.setTitle("Zerar todos os timbres");
    zeroAll.setTooltip("Zerar todos os timbres (as cenas salvas continuam)");
    tapTempo.setTitle("Tap tempo");
    tapTempo.setTooltip("Toque no tempo da musica: o andamento vai para a cena ativa");
    newScene.setColour(juce::TextButton::buttonColourId, juce::Colour(0xff2b2b37));
    zeroAll.setColour(juce::TextButton::buttonColourId, juce::Colour(0xff21212a));
    tapTempo.setColour(juce::TextButton::buttonColourId, juce::Colour(0xff31313e));
    for (auto* b : { &newScene, &zeroAll, &tapTempo })
    {
        b->setColour(juce::TextButton::textColourOffId, juce::Colours::white);
        addAndMakeVisible(*b);
    }
    // The callbacks are tested at click time, so they may be set after construction or left empty.
    newScene.onClick = [this] { if (onNewScene) onNewScene(); };
    zeroAll.onClick = [this] { if (onZeroAll) onZeroAll(); };
    tapTempo.onClick = [this] { if (onTapTempo) onTapTempo(); };
    // A tap counts when the finger lands, as on a drum pad.
    tapTempo.setTriggeredOnMouseDown(true);
}

LiveSceneActions::~LiveSceneActions()
{
    // The safe pointer turns null when the panel is deleted first, and then there is nothing to
    // unregister.
    if (followed != nullptr)
        followed->removeComponentListener(this);
}

void LiveSceneActions::followVisibilityOf(juce::Component& panel)
{
    if (followed != nullptr)
        followed->removeComponentListener(this);
    followed = &panel;
    panel.addComponentListener(this);
    // The listener hears later changes only, so the present state is copied here.
    setVisible(panel.isVisible());
}

LiveSceneActions::Layout LiveSceneActions::computeLayout(juce::Rectangle<int> bounds)
{
    Layout l;
    // A 200 by 84 bounds shrinks to 196 by 80: newScene gets 98 by 40, zeroAll 96 by 40 and
    // tapTempo 196 by 38.
    auto area = bounds.reduced(2);
    auto top = area.removeFromTop(area.getHeight() / 2);
    area.removeFromTop(2);
    l.tapTempo = area;
    l.newScene = top.removeFromLeft(top.getWidth() / 2);
    top.removeFromLeft(2);
    l.zeroAll = top;
    return l;
}

void LiveSceneActions::resized()
{
    const auto l = computeLayout(getLocalBounds());
    newScene.setBounds(l.newScene);
    zeroAll.setBounds(l.zeroAll);
    tapTempo.setBounds(l.tapTempo);
}
