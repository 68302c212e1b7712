// The instrument editor's import of stage-keyboard files, as its chooser's
// completion runs it on a real editor and engine: a damaged backup, bundle or
// update file is refused with a box and leaves the memory's files
// byte-identical; a backup of one bank shows the bank menu; the
// replace-or-join question cancels on Return and Escape; a sound program
// joins the memory and plays in the channel; an operating-system update
// installs its waves (heard in a synth layer rendered offline) and is copied
// into the Nord folder once.
#include "EditorRig.h"

#include "editor/nordimport/NordFileImport.h"
#include "engine/session/NordOsUpdateImport.h"
#include "engine/sources/NordOsImages.h"
#include "nord/engine/layer/NordLayerInstance.h"
#include "nord/engine/layer/NordSynthSetLayerVoices.h"
#include "nord/engine/synth/osc/NordSynthWaveOscillator.h"
#include "nord/memory/MemoryTestSupport.h"
#include "nord/memory/NordProgramMemory.h"
#include "support/SignalMeasures.h"

#include <map>

namespace
{
using editortest::EditorWindow;

struct ImportRig
{
    editortest::Sandbox sandbox;
    TimbresProcessor engine;
    std::unique_ptr<EditorWindow> window;
    juce::File nord, downloads;

    ImportRig()
    {
        engine.prepareToPlay(48000.0, 480);
        window = std::make_unique<EditorWindow>(engine);
        nord = NordProgramMemory::nordFolder();
        downloads = sandbox.dir / "Downloads";
        downloads.createDirectory();
    }
    ~ImportRig()
    {
        closeBoxes();
        window.reset();
        engine.releaseResources();
    }
    nordimport::EditorPointer editor() { return nordimport::EditorPointer(window->editor.get()); }

    // Every file of the Nord folder tree (path -> bytes).
    std::map<juce::String, juce::MemoryBlock> memoryFiles() const
    {
        std::map<juce::String, juce::MemoryBlock> files;
        for (const auto& f : nord.findChildFiles(juce::File::findFiles, true, "*"))
            f.loadFileAsData(files[f.getRelativePathFrom(nord)]);
        return files;
    }

    static juce::AlertWindow* box(const juce::String& title)
    {
        for (int i = 0; i < juce::TopLevelWindow::getNumTopLevelWindows(); ++i)
            if (auto* w = dynamic_cast<juce::AlertWindow*>(juce::TopLevelWindow::getTopLevelWindow(i)))
                if (w->getName() == title && w->isShowing())
                    return w;
        return nullptr;
    }
    static juce::AlertWindow* waitForBox(const juce::String& title)
    {
        tavreltest::pumpUntil([&] { return box(title) != nullptr; }, 3000);
        return box(title);
    }
    static void closeBoxes()
    {
        for (int guard = 0; guard < 8; ++guard)
        {
            auto* modal = juce::Component::getCurrentlyModalComponent();
            if (modal == nullptr)
                break;
            modal->exitModalState(0);
            tavreltest::pumpFor(50);
        }
        juce::PopupMenu::dismissAllActiveMenus();
        tavreltest::pumpFor(50);
    }
};

memorytest::PackageEntry packagedOrgan(const juce::String& path, int bank, int position)
{
    return { path, memorytest::block(memorytest::organProgram(bank, position)) };
}
} // namespace

// Damaged packages, programs and update files: refused with a box in
// Portuguese, the memory's files exactly as they were.
TEST(NordFileImport, DamagedFilesAreRefusedAndTheMemoryStaysAsItWas)
{
    if (!tavreltest::ensureDisplay())
        GTEST_SKIP() << "no X display (Xvfb) available";
    ImportRig rig;
    ASSERT_NE(rig.window->editor, nullptr);
    // A memory in force: a list, a removal and a package bank.
    const auto kept = memorytest::writePackage(rig.nord.getChildFile("Antigo.ns4b"),
                                               { packagedOrgan("Program/Bank A/Velho.ns4p", 0, 3) });
    ASSERT_TRUE(NordProgramMemory::saveProgramList({ kept }));
    ASSERT_TRUE(NordProgramMemory::setPackageBank(kept, 5));
    ASSERT_TRUE(
        NordProgramMemory::setRemoved({ NordProgramMemory::entryKey(kept, "Program/Bank A/Outro.ns4p") }, true));
    const auto before = rig.memoryFiles();
    ASSERT_GE(before.size(), 4u);

    const auto good = memorytest::bytesOf(
        memorytest::writePackage(rig.sandbox.dir / "bom.ns4b", { packagedOrgan("Program/Bank C/Um.ns4p", 2, 0),
                                                                 packagedOrgan("Program/Bank C/Dois.ns4p", 2, 1) }));
    auto truncated = good;
    truncated.resize(good.size() - 30);
    auto wrongMagic = good;
    wrongMagic[2] = 9;
    wrongMagic[3] = 9;
    auto hostile = good;
    for (size_t i = 0; i + 46 < hostile.size(); ++i)
        if (hostile[i] == 'P' && hostile[i + 1] == 'K' && hostile[i + 2] == 1 && hostile[i + 3] == 2)
            hostile[i + 27] = 0x7F; // every entry claims about two gigabytes
    auto badProgram = memorytest::organProgram(0, 1);
    badProgram.resize(40);

    struct Case
    {
        const char* name;
        std::vector<std::uint8_t> bytes;
        const char* title;
    };
    const Case cases[] = {
        { "Cortado.ns4b", truncated, "Importar backup" },
        { "Outro formato.ns4b", wrongMagic, "Importar backup" },
        { "Tamanhos.ns4pbundle", hostile, "Importar backup" },
        { "Hino cortado.ns4p", badProgram, "Importar backup" },
        { "Update Nord Stage 4 OS v9.zip", truncated, "Ondas do Stage 4" },
        { "Nord Stage 4 OS v9.bin", { 'N', 'S', '4', 'O', 'S', 0, 1, 2, 3 }, "Ondas do Stage 4" },
    };
    const auto* wavesBefore = NordSynth::firmwareWaves();
    for (const auto& c : cases)
    {
        const auto file = memorytest::writeFile(rig.downloads.getChildFile(c.name), c.bytes);
        nordimport::chooserCompleted(rig.editor(), 2, file);
        auto* box = ImportRig::waitForBox(juce::String::fromUTF8(c.title));
        EXPECT_NE(box, nullptr) << c.name << ": the refusal is shown";
        ImportRig::closeBoxes();
        EXPECT_EQ(rig.memoryFiles(), before) << c.name << ": the memory's files are unchanged";
        EXPECT_EQ(NordSynth::firmwareWaves(), wavesBefore) << c.name << ": the waves in force stay";
        EXPECT_EQ(rig.engine.getSoundMask() & (1u << 2), 0u) << c.name << ": nothing was loaded";
    }
    rig.window->screenshot("nord_import_refused.png");
}

// Backups the backup reader refuses are refused at import, through the
// chooser's path on a real editor: the box names what is wrong inside, the
// memory's files stay as they were, and a sound backup still goes on to the
// bank menu.
TEST(NordFileImport, WhatABackupCannotCopyIsRefusedWithItsReason)
{
    if (!tavreltest::ensureDisplay())
        GTEST_SKIP() << "no X display (Xvfb) available";
    if (!memorytest::toolsPresent())
        GTEST_SKIP() << "zip, unzip, zipinfo or /usr/bin/python3 missing";
    ImportRig rig;
    ASSERT_NE(rig.window->editor, nullptr);
    memorytest::writePackage(rig.nord.getChildFile("Antigo.ns4b"),
                             { packagedOrgan("Program/Bank A/Velho.ns4p", 0, 3) });
    const auto folder = rig.downloads.getChildFile("pacotes");
    memorytest::writeBackupKinds(folder, rig.sandbox.dir.file());
    const auto before = rig.memoryFiles();

    const struct
    {
        const char* kind;
        const char* reason;
    } cases[] = {
        { "dotdot", "o nome \"Piano/../../fora.npno\" dentro dele sai da pasta do pacote" },
        { "link", "\"Piano/link.npno\" dentro dele \xc3\xa9 um link simb\xc3\xb3lico" },
        { "repetido", "o nome \"Piano/Grand/PIANO.npno\" aparece duas vezes dentro dele" },
        { "nomeruim", "um nome de arquivo dentro dele n\xc3\xa3o \xc3\xa9 texto UTF-8" },
        { "crc",
          "o arquivo \"Piano/Grand/Piano.npno\" dentro dele est\xc3\xa1 danificado (os dados n\xc3\xa3o conferem)" },
        { "zip64", "usa Zip64, que o Nord n\xc3\xa3o usa" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.kind);
        const auto file = folder.getChildFile(juce::String(c.kind) + ".ns4b");
        nordimport::chooserCompleted(rig.editor(), 2, file);
        auto* box = ImportRig::waitForBox("Importar backup");
        ASSERT_NE(box, nullptr);
        juce::String shown;
        for (auto* child : box->getChildren())
            if (auto* label = dynamic_cast<juce::Label*>(child))
                shown = label->getText();
        EXPECT_TRUE(shown.contains(juce::String::fromUTF8("N\xc3\xa3o consegui importar ") + file.getFileName() + ": "
                                   + juce::String::fromUTF8(c.reason) + ".\n\nNada mudou"))
            << shown;
        if (juce::String(c.kind) == "crc")
            tavreltest::writePng(box->createComponentSnapshot(box->getLocalBounds()),
                                 tavreltest::reviewShotFile("nord_import_backup_rules.png"));
        ImportRig::closeBoxes();
        EXPECT_EQ(rig.memoryFiles(), before) << "the memory's files are unchanged";
        EXPECT_EQ(rig.engine.getSoundMask() & (1u << 2), 0u) << "nothing was loaded";
    }

    // The sound one of the same set goes on: its programs lie in one bank, so the bank menu opens.
    nordimport::chooserCompleted(rig.editor(), 2, folder.getChildFile("bom.ns4b"));
    EXPECT_TRUE(tavreltest::pumpUntil([] { return editortest::menuWasOpen(); }, 5000)) << "the bank menu opened";
    EXPECT_EQ(ImportRig::box("Importar backup"), nullptr);
    EXPECT_EQ(rig.memoryFiles(), before);
}

// A backup of one bank: its bank menu, then (memory not empty) the question;
// Return and Escape cancel it, the menu dismissed cancels too.
TEST(NordFileImport, TheQuestionCancelsOnReturnAndEscape)
{
    if (!tavreltest::ensureDisplay())
        GTEST_SKIP() << "no X display (Xvfb) available";
    ImportRig rig;
    ASSERT_NE(rig.window->editor, nullptr);
    memorytest::writePackage(rig.nord.getChildFile("Antigo.ns4b"),
                             { packagedOrgan("Program/Bank A/Velho.ns4p", 0, 3) });
    const auto before = rig.memoryFiles();
    const auto backup = memorytest::writePackage(rig.downloads.getChildFile("Culto.ns4b"),
                                                 { packagedOrgan("Program/Bank C/Um.ns4p", 2, 0) });

    // The chooser's path shows the bank menu; dismissing it changes nothing.
    nordimport::chooserCompleted(rig.editor(), 1, backup);
    // The file is checked on a worker; the menu follows on the message thread.
    EXPECT_TRUE(tavreltest::pumpUntil([] { return editortest::menuWasOpen(); }, 5000)) << "the bank menu opened";
    EXPECT_EQ(rig.memoryFiles(), before);

    const auto menu = NordImport::describeBankMenu(backup, 2, false);
    const auto popup = nordimport::makeBankMenu(menu);
    juce::StringArray items;
    for (juce::PopupMenu::MenuItemIterator it(popup); it.next();)
        items.add(it.getItem().text);
    ASSERT_EQ(items.size(), 9);
    EXPECT_EQ(items[0], "Importar para qual banco? (1 programas)");
    EXPECT_TRUE(items[3].startsWith("Banco C  (o do pacote)"));

    for (const auto key : { juce::KeyPress::returnKey, juce::KeyPress::escapeKey })
    {
        NordImportRequest request;
        request.channel = 1;
        request.file = backup;
        request.bank = 4;
        nordimport::confirmBackupImport(rig.editor(), request);
        auto* question = ImportRig::waitForBox("Importar backup");
        ASSERT_NE(question, nullptr);
        rig.window->screenshot("nord_import_question.png");
        ASSERT_NE(question->getPeer(), nullptr);
        question->getPeer()->handleKeyPress(juce::KeyPress(key));
        tavreltest::pumpUntil([] { return ImportRig::box("Importar backup") == nullptr; }, 3000);
        EXPECT_EQ(ImportRig::box("Importar backup"), nullptr) << "the key answered the question";
        tavreltest::pumpFor(50);
        EXPECT_EQ(rig.memoryFiles(), before) << "cancelled: nothing changed";
        EXPECT_EQ(rig.engine.getSoundMask() & (1u << 1), 0u);
    }

    // "Somar": the backup joins with its chosen bank and plays in the channel.
    NordImportRequest request;
    request.channel = 1;
    request.file = backup;
    request.bank = 4;
    nordimport::applyReplaceAnswer(rig.editor(), request, 2);
    EXPECT_EQ(NordProgramMemory::bankOfPackage(backup, 2), 4);
    EXPECT_TRUE(editortest::channelLoaded(rig.engine, 1));
    EXPECT_TRUE(juce::StringArray::fromLines(
                    NordProgramMemory::nordFolder().getChildFile(NordProgramMemory::userFoldersName).loadFileAsString())
                    .contains(rig.downloads.getFullPathName()))
        << "a file from outside adds its folder to the user's folders";
}

// An operating-system update chosen from Downloads: its waves are installed
// and played, the box says how many, and the file is copied into the Nord
// folder; chosen again from there it installs again without a copy.
TEST(NordFileImport, AnOsUpdateInstallsItsWavesForTheSynth)
{
    if (!tavreltest::ensureDisplay())
        GTEST_SKIP() << "no X display (Xvfb) available";
    using namespace nordosimage;
    ImportRig rig;
    ASSERT_NE(rig.window->editor, nullptr);
    const auto bytes = updateBytes(waveImage(eightWaves()));
    const auto update = rig.downloads.getChildFile("Update Nord Stage 4 OS v1.40.zip");
    {
        juce::ZipFile::Builder builder;
        builder.addEntry(new juce::MemoryInputStream(bytes.data(), bytes.size(), true), 9, "ns4_os_v1.40.nsys",
                         juce::Time::getCurrentTime());
        juce::FileOutputStream out(update);
        ASSERT_TRUE(out.openedOk());
        builder.writeToStream(out, nullptr);
    }

    // The second harmonic's share of the first of A3 on a Super Saw Bright layer.
    const auto secondHarmonicShare = [] { return nordosimage::secondHarmonicShare(renderSuperSawBright(24000), 4800); };
    const double before = secondHarmonicShare();

    nordimport::chooserCompleted(rig.editor(), 0, update);
    auto* box = ImportRig::waitForBox("Ondas do Stage 4");
    EXPECT_NE(box, nullptr);
    rig.window->screenshot("nord_import_os_waves.png");
    ImportRig::closeBoxes();
    const auto* wave = NordSynth::lookupFirmwareWave(1, 6, 3);
    ASSERT_NE(wave, nullptr);
    EXPECT_EQ(wave->name, "SawBright");
    const auto copy = rig.nord.getChildFile(update.getFileName());
    EXPECT_TRUE(copy.existsAsFile());
    EXPECT_EQ(copy.getSize(), update.getSize());
    const double after = secondHarmonicShare();
    EXPECT_LT(after, 0.1) << "the installed wave is a sine";
    EXPECT_GT(before, after * 2.0) << "the layer sounds different with the installed wave";

    // Again from the Nord folder: installed again, not copied.
    const auto* list = NordSynth::firmwareWaves();
    copy.setLastModificationTime(juce::Time(2020, 1, 1, 0, 0));
    EXPECT_EQ(NordOsUpdateImport::install(copy).waves, 8);
    EXPECT_NE(NordSynth::firmwareWaves(), list) << "a new table is in force";
    EXPECT_EQ(copy.getLastModificationTime(), juce::Time(2020, 1, 1, 0, 0)) << "no copy over itself";
    EXPECT_EQ(NordOsUpdateImport::boxMessage(8),
              juce::String::fromUTF8("8 ondas do synth lidas da atualização do Nord. Os osciladores Wave e os Super "
                                     "Organ, Saw Bright e Square Bright passam a tocar as ondas do instrumento."));
}
