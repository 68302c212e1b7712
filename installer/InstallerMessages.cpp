#include "installer/InstallerMessages.h"

#include "platform/OutsideText.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <iostream>
#include <string>

namespace tavreldaw::installer
{
void ConsoleMessages::show(const juce::String& text, MessageIcon icon)
{
    auto& stream = icon == MessageIcon::information ? std::cout : std::cerr;
    stream << text.toStdString() << std::endl;
}

bool ConsoleMessages::isYes(const juce::String& answer)
{
    const auto a = answer.trim();
    return a.equalsIgnoreCase("s") || a.equalsIgnoreCase("sim");
}

bool ConsoleMessages::askYesNo(const juce::String& text)
{
    std::cout << text.toStdString() << " [s/N] " << std::flush;
    std::string line;
    if (!std::getline(std::cin, line))
    {
        std::cout << std::endl;
        return false;
    }
    // What was typed is outside text: anything not UTF-8 is no "sim".
    return isYes(tavrel::text::fromOutsideBytes(line.data(), line.size(), 4096).value_or(juce::String()));
}

namespace
{
// Runs one box to its end: the framework's boxes answer through a callback,
// so the message loop runs until it has been called. A stopped loop cannot
// run again, so each box has a framework session of its own.
int runBox(const juce::MessageBoxOptions& options)
{
    juce::ScopedJuceInitialiser_GUI framework;
    int result = 0;
    juce::NativeMessageBox::showAsync(options, [&result](int r) {
        result = r;
        juce::MessageManager::getInstance()->stopDispatchLoop();
    });
    juce::MessageManager::getInstance()->runDispatchLoop();
    return result;
}

juce::MessageBoxIconType iconType(MessageIcon icon)
{
    switch (icon)
    {
        case MessageIcon::error:
        case MessageIcon::warning: return juce::MessageBoxIconType::WarningIcon;
        case MessageIcon::information: return juce::MessageBoxIconType::InfoIcon;
    }
    return juce::MessageBoxIconType::NoIcon;
}
} // namespace

void DesktopMessages::show(const juce::String& text, MessageIcon icon)
{
    console.show(text, icon);
    runBox(juce::MessageBoxOptions()
               .withIconType(iconType(icon))
               .withTitle(texts::caption)
               .withMessage(text)
               .withButton("OK"));
}

bool DesktopMessages::askYesNo(const juce::String& text)
{
    std::cout << text.toStdString() << std::endl;
    // The first button answers 1, the second 0.
    return runBox(juce::MessageBoxOptions()
                      .withIconType(juce::MessageBoxIconType::QuestionIcon)
                      .withTitle(texts::caption)
                      .withMessage(text)
                      .withButton("Sim")
                      .withButton("Nao"))
           == 1;
}
} // namespace tavreldaw::installer
