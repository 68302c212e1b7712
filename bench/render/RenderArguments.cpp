/*
 * Turns the command line into a filled RenderArguments, or into one error text for the user. The
 * options are read as name and value pairs; --source goes on to a second parser that picks the
 * kind of source by its prefix and fills the fields that kind needs. Files and folders to be read
 * are checked for existence here, but their contents are not opened. The structure is filled as
 * parsing goes, so after a failure it can hold part of the values.
 */
#include "render/RenderArguments.h"

namespace
{
// In the organ layer's family order.
const char* const kOrganFamilies[] = { "tonewheel", "transistor", "pipe", "worship" };

// Each prefix has its own branch, which returns on success and on failure alike, so the last error
// is reached only by a text with no known prefix. Some branches set the source before checking the
// path; only a true result means the fields belong together.
bool parseSource(const juce::String& text, RenderArguments& a, juce::String& error)
{
    if (text.startsWith("organ:"))
    {
        const auto name = text.fromFirstOccurrenceOf("organ:", false, false);
        // The position in the table is the family number itself: "pipe" gives 2. Reordering the
        // names would change which organ plays.
        for (int f = 0; f < (int) std::size(kOrganFamilies); ++f)
            if (name == kOrganFamilies[f])
            {
                a.source = RenderArguments::Source::organ;
                a.organFamily = f;
                return true;
            }
        // Kept out of the table because this organ is a source of its own and has no family
        // number.
        if (name == "compact")
        {
            a.source = RenderArguments::Source::compactOrgan;
            return true;
        }
        error = "familia de orgao desconhecida em --source: \"" + name + "\" (use tonewheel, transistor, pipe, worship ou compact)";
        return false;
    }
    if (text.startsWith("sf2:"))
    {
        // The preset follows the last colon, so the path itself may hold colons.
        const auto rest = text.fromFirstOccurrenceOf("sf2:", false, false);
        const auto file = rest.upToLastOccurrenceOf(":", false, false);
        const auto preset = rest.fromLastOccurrenceOf(":", false, false);
        // Without a colon both cuts return the whole text, so "sf2:12" would pass as file "12"
        // with preset 12; hence the explicit test. The empty preset needs its own test too, since
        // containsOnly() is true for an empty string.
        if (!rest.contains(":") || file.isEmpty() || !preset.containsOnly("0123456789") || preset.isEmpty())
        {
            error = "--source sf2 precisa de ARQUIVO:PRESET, por exemplo sf2:/caminho/banco.sf2:0";
            return false;
        }
        a.source = RenderArguments::Source::soundFont;
        // An absolute path is taken as it is; a relative one starts from the working directory.
        // The other sources resolve their paths the same way.
        a.soundFont = juce::File::getCurrentWorkingDirectory().getChildFile(file);
        a.preset = preset.getIntValue();
        if (!a.soundFont.existsAsFile())
        {
            error = "SoundFont nao encontrado: " + a.soundFont.getFullPathName();
            return false;
        }
        return true;
    }
    if (text.startsWith("timbre:"))
    {
        const auto folder = text.fromFirstOccurrenceOf("timbre:", false, false);
        a.source = RenderArguments::Source::timbre;
        a.timbreFolder = juce::File::getCurrentWorkingDirectory().getChildFile(folder);
        // An empty name resolves to the working directory, which does exist, so isDirectory()
        // alone would accept it.
        if (folder.isEmpty() || !a.timbreFolder.isDirectory())
        {
            error = "pasta do timbre nao encontrada: " + (folder.isEmpty() ? juce::String("(vazia)") : a.timbreFolder.getFullPathName());
            return false;
        }
        return true;
    }
    if (text.startsWith("pad:continuous:"))
    {
        const auto folder = text.fromFirstOccurrenceOf("pad:continuous:", false, false);
        a.source = RenderArguments::Source::continuousPad;
        a.padFolder = juce::File::getCurrentWorkingDirectory().getChildFile(folder);
        if (folder.isEmpty() || !a.padFolder.isDirectory())
        {
            error = "pasta de pads nao encontrada: " + (folder.isEmpty() ? juce::String("(vazia)") : a.padFolder.getFullPathName());
            return false;
        }
        return true;
    }
    if (text.startsWith("pad:synth:"))
    {
        const auto program = text.fromFirstOccurrenceOf("pad:synth:", false, false);
        // The length is tested before the conversion, so a long run of digits never reaches
        // getIntValue(). "15" and "07" pass; "16" and "007" do not.
        if (program.isEmpty() || !program.containsOnly("0123456789") || program.length() > 2 || program.getIntValue() > 15)
        {
            error = "--source pad:synth precisa de um programa de 0 a 15, por exemplo pad:synth:3";
            return false;
        }
        a.source = RenderArguments::Source::padSynth;
        a.padProgram = program.getIntValue();
        return true;
    }
    if (text.startsWith("stage:"))
    {
        // In the organ layer's model order.
        const char* const models[] = { "b3", "vox", "farfisa", "pipe1", "pipe2", "b3bass" };
        const auto name = text.fromFirstOccurrenceOf("stage:", false, false);
        // As with the families, the position is the stored value: "farfisa" gives 2.
        for (int m = 0; m < (int) std::size(models); ++m)
            if (name == models[m])
            {
                a.source = RenderArguments::Source::stageOrgan;
                a.stageModel = m;
                return true;
            }
        error = "modelo de orgao desconhecido em --source: \"" + name + "\" (use b3, vox, farfisa, pipe1, pipe2 ou b3bass)";
        return false;
    }
    if (text.startsWith("nord:"))
    {
        const auto spec = text.fromFirstOccurrenceOf("nord:", false, false);
        // The first '#' ends the path, so the file name cannot hold one, while the subpath may.
        // With no '#', the whole text is the path and the subpath is empty.
        const auto path = spec.upToFirstOccurrenceOf("#", false, false);
        a.nordSubpath = spec.containsChar('#') ? spec.fromFirstOccurrenceOf("#", false, false) : juce::String();
        a.source = RenderArguments::Source::nordProgram;
        a.nordProgram = juce::File::getCurrentWorkingDirectory().getChildFile(path);
        if (path.isEmpty() || !a.nordProgram.existsAsFile())
        {
            error = "programa nao encontrado: " + (path.isEmpty() ? juce::String("(vazio)") : a.nordProgram.getFullPathName());
            return false;
        }
        return true;
    }
    error = "fonte desconhecida em --source: \"" + text + "\"";
    return false;
}

// Reads an unsigned whole number within lo and hi, both included. Nine digits at most keep the
// value (up to 999999999) inside an int. Signs, spaces and decimals are refused. A number out of
// range is still written to `out`, so the result must be checked before using it.
bool parseWhole(const juce::String& text, int lo, int hi, int& out)
{
    if (text.isEmpty() || !text.containsOnly("0123456789") || text.length() > 9)
        return false;
    out = text.getIntValue();
    return out >= lo && out <= hi;
}
} // namespace

// The list of sources is written by hand: a new branch in parseSource() needs its entry here as
// well.
juce::String RenderArguments::usage()
{
    return "uso: tavrel-render --source FONTE --midi ENTRADA.mid --out SAIDA.wav [--rate 48000] [--block 128]\n"
           "FONTE: organ:tonewheel | organ:transistor | organ:pipe | organ:worship | organ:compact | sf2:ARQUIVO:PRESET | timbre:PASTA | pad:continuous:PASTA | pad:synth:PROGRAMA | stage:MODELO | nord:ARQUIVO[#SUBCAMINHO]\n"
           "NIVEL: a saida e a do motor, sem o estagio de saida do programa (mestre e limitador), e nao e limitada a 0 dBFS. "
           "Um SoundFont toca com ganho global de 0 dB, no nivel do proprio banco: cerca de 20 dB acima do ganho padrao "
           "do fluidsynth (0,2), e um trecho denso pode passar de 0 dBFS.";
}

// Expects only the options, without the program's name, since any key not starting with "--" is an
// error. Options may come in any order, and a repeated one overrides the earlier value. --rate and
// --block may be left out, and then `a` keeps what it held.
bool RenderArguments::parse(const juce::StringArray& argv, RenderArguments& a, juce::String& error)
{
    bool haveSource = false, haveMidi = false, haveOut = false;
    for (int i = 0; i < argv.size(); ++i)
    {
        const auto& key = argv[i];
        if (!key.startsWith("--") || i + 1 >= argv.size())
        {
            error = key.startsWith("--") ? "falta o valor de " + key : "argumento inesperado: \"" + key + "\"";
            return false;
        }
        // Advancing the index here consumes the value, so the loop's own step lands on the next
        // key. The value is not tested for dashes: in "--midi --out", "--out" is the file name.
        const auto value = argv[++i];
        const auto cwd = juce::File::getCurrentWorkingDirectory();
        if (key == "--source")
        {
            if (!parseSource(value, a, error))
                return false;
            haveSource = true;
        }
        else if (key == "--midi")
        {
            a.midi = cwd.getChildFile(value);
            if (!a.midi.existsAsFile())
            {
                error = "arquivo MIDI nao encontrado: " + a.midi.getFullPathName();
                return false;
            }
            haveMidi = true;
        }
        else if (key == "--out")
        {
            a.out = cwd.getChildFile(value);
            // Only the parent folder has to exist. The empty value is tested apart because it
            // would resolve to the working directory, whose parent exists.
            if (value.isEmpty() || !a.out.getParentDirectory().isDirectory())
            {
                error = "pasta de saida nao existe: " + a.out.getParentDirectory().getFullPathName();
                return false;
            }
            haveOut = true;
        }
        else if (key == "--rate")
        {
            // Parsed into a local so that a refused rate leaves a.rate untouched.
            int rate = 0;
            if (!parseWhole(value, 22050, 192000, rate))
            {
                error = "--rate fora de 22050 .. 192000: \"" + value + "\"";
                return false;
            }
            a.rate = rate;
        }
        else if (key == "--block")
        {
            if (!parseWhole(value, 1, 16384, a.block))
            {
                error = "--block fora de 1 .. 16384: \"" + value + "\"";
                return false;
            }
        }
        else
        {
            error = "opcao desconhecida: " + key;
            return false;
        }
    }
    if (!haveSource || !haveMidi || !haveOut)
    {
        // Names just the first one missing, in this order: with only --midi given, the message
        // asks for --source.
        error = juce::String("falta ") + (!haveSource ? "--source" : !haveMidi ? "--midi" : "--out");
        return false;
    }
    return true;
}
