#pragma once

#include <juce_core/juce_core.h>

// The installer's texts and the boxes that show them. Every box has the
// caption "TavrelDAW" and no owner window; the texts carry no accents (the
// installer's own style, kept on every platform).
namespace tavreldaw::installer
{
namespace texts
{
inline constexpr const char* caption = "TavrelDAW";
inline constexpr const char* folderFailed = "Nao foi possivel criar a pasta de instalacao.";
inline constexpr const char* writeFailed = "Nao foi possivel gravar os arquivos do TavrelDAW.";
inline constexpr const char* stillOpen = "O TavrelDAW parece estar aberto. Feche-o e tente de novo.";
// Between the two: the name of the part that does not match.
inline constexpr const char* damagedBefore = "O instalador esta danificado: ";
inline constexpr const char* damagedAfter = " nao confere. Baixe o instalador de novo.";
inline constexpr const char* installed = "TavrelDAW instalado.";
inline constexpr const char* installedWithoutPlugin = "TavrelDAW instalado, mas o plugin VST3 nao pode ser gravado.";
inline constexpr const char* removeQuestion = "Remover o TavrelDAW deste computador?";
inline constexpr const char* removed = "TavrelDAW removido.";
// Followed by one line per item that is still on disk.
inline constexpr const char* removedExcept = "TavrelDAW removido, mas estes itens nao puderam ser apagados:";
} // namespace texts

enum class MessageIcon
{
    error,
    warning,
    information
};

class InstallerMessages
{
public:
    virtual ~InstallerMessages() = default;
    virtual void show(const juce::String& text, MessageIcon icon) = 0;
    // A question with Yes and No; true only for Yes.
    virtual bool askYesNo(const juce::String& text) = 0;
};

// Without a desktop: texts on the terminal (errors and
// warnings on standard error, the rest on standard output), and the question's
// answer read from standard input ("s" or "sim" is Yes; anything else, or no
// input at all, is No).
class ConsoleMessages : public InstallerMessages
{
public:
    void show(const juce::String& text, MessageIcon icon) override;
    bool askYesNo(const juce::String& text) override;
    static bool isYes(const juce::String& answer);
};

// On a desktop: the framework's message boxes, each run to its end before the
// installer goes on (the texts also go to the terminal, as above).
class DesktopMessages : public InstallerMessages
{
public:
    void show(const juce::String& text, MessageIcon icon) override;
    bool askYesNo(const juce::String& text) override;

private:
    ConsoleMessages console;
};

// True when the X display named by DISPLAY answers (the framework's windows
// need X; a named display that is gone would bring the boxes down).
bool hasDesktop();
} // namespace tavreldaw::installer
