#pragma once

#include "app/MainWindowGeometry.h"
#include "main/MainComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

class OperationCounter;

// The main window: a document window with the program's own title bar whose
// content is a scaling holder with the main component. It fills the display's
// work area (see MainWindowGeometry).
// Thread: message thread only.
class MainWindow : public juce::DocumentWindow
{
public:
    // Holds the main component by value as its only child and magnifies it
    // on screens larger than 1280 x 672.
    class ScaledHolder : public ScaledContentHolder
    {
    public:
        ScaledHolder(bool safeMode, OperationCounter* counter);
        MainComponent& getMainComponent() noexcept { return mainComponent; }

    private:
        MainComponent mainComponent;
    };

    // onClose runs when the close button is pressed (the quit request).
    MainWindow(const juce::String& title, bool safeMode, OperationCounter* counter, std::function<void()> onClose);

    MainComponent* getMainComponent();
    void closeButtonPressed() override;

private:
    void placeOnDisplay();

    std::function<void()> onClose;
};
