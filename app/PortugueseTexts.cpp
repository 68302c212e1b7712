/*
 * Translates the JUCE framework's own dialog texts into Brazilian Portuguese. The table pairs each
 * English text with its translation, portugueseFrameworkTexts turns it into the text format that
 * JUCE's LocalisedStrings parses, and installPortugueseFrameworkTexts makes the result the current
 * mapping. A text without an entry appears in English, because JUCE returns the key itself when it
 * finds no translation.
 */
#include "app/PortugueseTexts.h"

namespace
{
// One translation. To be found, the key must equal the framework's text to the letter, including
// colons and dots: "Test" and "Testing" are separate entries.
struct Text
{
    const char* key;
    // A placeholder in the key, such as XFMTX or FLNM, must appear unchanged in the translation as
    // well, because the framework puts the real name in its place after the lookup.
    const char* text; // UTF-8
};

// Keys are compared case-sensitively. "XFMTX" is the framework's placeholder
// for the plug-in format's name.
const Text texts[] = {
    { "Audio device type:", "Tipo de driver:" },
    { "Device:", "Dispositivo:" },
    { "Output:", "Saída:" },
    { "Input:", "Entrada:" },
    { "Active output channels:", "Saídas ativas:" },
    { "Active input channels:", "Entradas ativas:" },
    { "Sample rate:", "Taxa de amostragem:" },
    { "Audio buffer size:", "Tamanho do buffer:" },
    { "Control Panel", "Painel do driver" },
    { "Opens the device's own control panel", "Abre o painel de controle da interface" },
    { "Reset Device", "Resetar" },
    { "Resets the audio interface - sometimes needed after changing a device's properties in its custom control panel",
      "Reinicia a interface de áudio" },
    { "Test", "Testar" },
    { "Plays a test tone", "Toca um tom de teste" },
    { "Active MIDI inputs:", "Entradas MIDI ativas:" },
    { "Bluetooth MIDI", "MIDI Bluetooth" },
    { "Scan for bluetooth MIDI devices", "Procurar dispositivos MIDI Bluetooth" },
    { "MIDI Output:", "Saída MIDI:" },
    { "No MIDI inputs available", "nenhum teclado MIDI encontrado: conecte pelo USB" },
    { "(no audio output channels found)", "(sem canais de saída)" },
    { "(no audio input channels found)", "(sem canais de entrada)" },
    { "none", "nenhum" },
    { "Show advanced settings...", "Mostrar avançadas..." },
    { "Error when trying to open audio device!", "Erro ao abrir o dispositivo de áudio!" },
    { "OK", "OK" },
    { "Name", "Nome" },
    { "Format", "Formato" },
    { "Category", "Categoria" },
    { "Manufacturer", "Fabricante" },
    { "Description", "Descrição" },
    { "Options...", "Opções..." },
    { "Scan", "Escanear" },
    { "Cancel", "Cancelar" },
    { "Clear list", "Limpar lista" },
    { "Scan for new or updated XFMTX plug-ins", "Escanear plugins XFMTX novos ou atualizados" },
    { "Remove all XFMTX plug-ins", "Remover todos os plugins XFMTX" },
    { "Remove selected plug-in from list", "Remover o plugin selecionado" },
    { "Remove plug-in from list", "Remover o plugin da lista" },
    { "Remove any plug-ins whose files no longer exist", "Remover plugins que não existem mais" },
    { "Show folder containing selected plug-in", "Abrir a pasta do plugin selecionado" },
    { "Show folder containing plug-in", "Abrir a pasta do plugin" },
    { "Select folders to scan...", "Escolha as pastas para escanear..." },
    { "Scanning for plug-ins...", "Procurando plugins..." },
    { "Searching for all possible plug-in files...", "Vasculhando os arquivos de plugin..." },
    { "Testing", "Testando" },
    { "Scan complete", "Escaneamento concluído" },
    { "Plugin Scanning", "Escaneamento de plugins" },
    { "Deactivated after failing to initialise correctly", "Desativado: consulte etapa, chamada e código no relatório de scan" },
    { "The following files encountered fatal errors during validation",
      "Falhas isoladas (crash, timeout ou incompatibilidade). O motivo exato foi salvo em %APPDATA%\\TavrelDAW\\PluginScan" },
    { "The following files appeared to be plugin files, but failed to load correctly",
      "Plugins recusados na validação. Consulte etapa, chamada, código e stack no relatório de scan" },
    // The framework's file chooser (saving a backup, a map, a service file).
    { "File already exists", "O arquivo já existe" },
    { "There's already a file called: FLNM", "Já existe um arquivo chamado: FLNM" },
    { "Are you sure you want to overwrite it?", "Deseja substituí-lo?" },
    { "Overwrite", "Substituir" },
    { "Save", "Salvar" },
    { "Open", "Abrir" },
    { "Choose", "Escolher" },
    { "file:", "arquivo:" },
    { "New Folder", "Nova pasta" },
    { "Create Folder", "Criar pasta" },
    { "Please enter the name for the folder", "Digite o nome da pasta" },
    { "Couldn't create the folder!", "Não foi possível criar a pasta!" },
    { "Go up to parent directory", "Subir para a pasta acima" },
    { "Home folder", "Pasta pessoal" },
    { "Documents", "Documentos" },
    { "Desktop", "Área de trabalho" },
    { "Music", "Música" },
    { "Pictures", "Imagens" },
    { "Hard Drive", "Disco" },
    { "CD/DVD drive", "Unidade de CD/DVD" },
    { "(no recently selected files)", "(nenhum arquivo recente)" },
    { "Choose a new file", "Escolher outro arquivo" },
    { "Choose a new directory", "Escolher outra pasta" },
    { "change...", "trocar..." },
    { "Add a folder...", "Adicionar uma pasta..." },
    { "Change folder...", "Trocar de pasta..." },
};
} // namespace

juce::String portugueseFrameworkTexts()
{
    // LocalisedStrings reads the language and country lines as a header and takes the quoted pairs
    // after them as entries.
    juce::String file = "language: pt-BR\ncountries: br\n\n";
    // The first entry becomes the line "Audio device type:" = "Tipo de driver:". Nothing is
    // escaped on the way, so a new entry has to respect the parser: a bare double quote would end
    // the text early, and a backslash before n, r, t or a quote is read as an escape. fromUTF8 is
    // needed for accented letters, as in "Saída:", since a plain char pointer is not taken as
    // UTF-8.
    for (const auto& t : texts)
        file << "\"" << t.key << "\" = \"" << juce::String::fromUTF8(t.text) << "\"\n";
    return file;
}

// Call this before the framework's dialogs are built. A component that has already fetched its
// label keeps the text it got at that time.
void installPortugueseFrameworkTexts()
{
    // setCurrentMappings takes ownership of the new object and deletes the mapping that was there
    // before, so it must not be deleted here and a repeated call is harmless. The false argument
    // keeps the case of the keys significant.
    juce::LocalisedStrings::setCurrentMappings(new juce::LocalisedStrings(portugueseFrameworkTexts(), false));
}
