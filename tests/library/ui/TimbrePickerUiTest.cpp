// The timbre picker as a player uses it: opened over a window for a channel of a real
// engine whose library scan found the generated library, driven by mouse clicks and
// key presses sent through the window's peer; the choice loads through the engine's
// timbre loader; favourites and recents outlive the opener; a screenshot for review.
#include "PickerRig.h"

#include "PickerRows.h"
#include "library/SoundFontImport.h"
#include "library/ui/PickerComboBox.h"
#include "support/PngFile.h"
#include "engine/sources/LibraryTimbreLoader.h"

#include <algorithm>

namespace
{
juce::File writeScreenshot(const juce::Image& image, const juce::String& name)
{
    // The test's working folder lies in the build folder.
    return tavreltest::writePng(image, tavreltest::reviewShotFile(name));
}

using pickertest::rowTitled;
} // namespace

TEST(TimbrePickerUi, SearchFilterPickFavouriteAndScreenshot)
{
    if (!tavreltest::ensureDisplay())
        GTEST_SKIP() << "no X display (Xvfb) available";
    if (!librarytest::soxAvailable())
        GTEST_SKIP() << "sox is not installed";
    librarytest::Sandbox box;
    ASSERT_TRUE(pickertest::makeLibrary(box));
    const juce::File timGm("/usr/share/sounds/sf2/TimGM6mb.sf2");
    const bool haveSf2 = timGm.existsAsFile();
    if (haveSf2)
    {
        ASSERT_TRUE(SoundFontImport::soundFontFolder().createDirectory());
        ASSERT_TRUE(timGm.copyFileTo(SoundFontImport::soundFontFolder().getChildFile("TimGM6mb.sf2")));
    }

    TimbresProcessor engine;
    ASSERT_TRUE(pickertest::listArrived(engine, 3));
    pickertest::Window window;
    {
        TimbrePickerHost host(engine, window.content);
        ASSERT_TRUE(tavreltest::pumpUntil([&] { return host.entriesCurrent(); }, 10000));
        host.openTimbrePicker(2);
        auto* picker = host.getOpenPicker();
        ASSERT_NE(picker, nullptr);
        tavreltest::pumpFor(100);
        EXPECT_EQ(picker->getBounds(), window.content.getLocalBounds());
        EXPECT_EQ(picker->channelLabel, "Canal 3");
        // All sounds with their sections: the organ engine's 4 models, 3 library
        // timbres, the SoundFont, the import action.
        EXPECT_EQ(picker->getModel().soundRowCount(), haveSf2 ? 8 : 7);
        EXPECT_GE(rowTitled(*picker, "Importar arquivo .sf2..."), 0);

        // The screenshot of the picker as opened.
        const auto shot = window.content.createComponentSnapshot(window.content.getLocalBounds());
        const auto file = writeScreenshot(shot, "timbre-picker.png");
        EXPECT_TRUE(file.existsAsFile());
        std::cout << "picker screenshot: " << file.getFullPathName() << std::endl;
        const auto panel = picker->panelBounds();
        EXPECT_EQ(shot.getPixelAt(panel.getX() + 30, panel.getBottom() - 8), juce::Colour(0xff1e1e26)); // panel fill
        EXPECT_EQ(panel.getHeight(), 832);                                                              // 860 - 28

        // Family filter by a click on "Pads".
        window.click(window.centreOf(picker->getFilterButton(5)));
        EXPECT_TRUE(picker->getFilterButton(5).getToggleState());
        ASSERT_EQ(picker->getModel().soundRowCount(), 1);
        // The one sound; the stage-keyboard import command stays offered beside it.
        const auto& padRows = picker->getModel().rows;
        const auto padSound = std::find_if(padRows.begin(), padRows.end(),
                                           [](const TimbrePickerRow& r) { return !r.isHeader && !r.importAction; });
        ASSERT_NE(padSound, padRows.end());
        EXPECT_EQ(padSound->title, "Warm Air");
        window.click(window.centreOf(picker->getFilterButton(5))); // again: family off
        EXPECT_EQ(picker->getModel().family, -1);

        // A star clicked in the star zone of the strings row: favourite, saved.
        auto& list = picker->getListBox(); // only while this first picker is open
        const int cello = rowTitled(*picker, "Cello Section");
        ASSERT_GE(cello, 0);
        list.scrollToEnsureRowIsOnscreen(cello); // below the fold since the stage-keyboard import is listed
        tavreltest::pumpFor(50);
        const auto rowArea = list.getRowPosition(cello, true);
        window.click(window.content.getLocalPoint(&list, juce::Point<int>(list.getWidth() - 24, rowArea.getCentreY())));
        EXPECT_EQ(host.getPreferences().favourites, juce::StringArray { "TAVREL LIVE|Cello Section" });
        window.click(window.centreOf(picker->getFilterButton(1))); // Favoritos
        ASSERT_EQ(picker->getModel().soundRowCount(), 1);
        window.click(window.centreOf(picker->getFilterButton(0))); // Todos

        // Typing in the search box: folded search, then Return loads the selection.
        ASSERT_TRUE(window.focused) << "the test window never got the input focus";
        ASSERT_TRUE(window.clickToFocus(picker->getSearchBox()));
        ASSERT_TRUE(window.typeInto(picker->getSearchBox(), "GRAND"));
        ASSERT_EQ(picker->getModel().soundRowCount(), 1)
            << "text=" << picker->getSearchBox().getText()
            << " focus=" << picker->getSearchBox().hasKeyboardFocus(false) << " focused="
            << (juce::Component::getCurrentlyFocusedComponent() != nullptr
                    ? juce::Component::getCurrentlyFocusedComponent()->getName()
                    : juce::String("none"));
        EXPECT_EQ(picker->getLoadButton().getButtonText(), "Carregar no canal 3");
        const int selected = picker->getListBox().getSelectedRow();
        const auto selectedTitle = selected >= 0 && selected < (int) picker->getModel().rows.size()
                                       ? picker->getModel().rows[(size_t) selected].title
                                       : juce::String("none");
        ASSERT_TRUE(window.keyInto(picker->getSearchBox(), juce::KeyPress::returnKey));
        auto* focused = juce::Component::getCurrentlyFocusedComponent();
        EXPECT_EQ(host.getOpenPicker(), nullptr) // a load closes the picker
            << "selected=" << selected << " (" << selectedTitle << ") search focus="
            << picker->getSearchBox().hasKeyboardFocus(false) << " list focus="
            << picker->getListBox().hasKeyboardFocus(true) << " focused="
            << (focused != nullptr ? focused->getName() + "/" + typeid(*focused).name() : juce::String("none"));
        ASSERT_TRUE(tavreltest::pumpUntil([&] { return engine.getTimbreLoader().pendingLoads() == 0; }, 10000));
        EXPECT_EQ(engine.getChannelSoundName(2), "Concert Grand");
        {
            auto& sources = engine.channelSources();
            std::lock_guard<std::mutex> lock(sources.soundLock());
            EXPECT_EQ(sources[2].libraryName, "Tavrel Live");
        }
        EXPECT_EQ(host.getPreferences().recents, juce::StringArray { "TAVREL LIVE|Concert Grand" });

        // Opened again: the current sound's family is pre-selected and its row shown current.
        host.openTimbrePicker(2);
        picker = host.getOpenPicker();
        ASSERT_NE(picker, nullptr);
        EXPECT_EQ(picker->getModel().family, 3);
        EXPECT_EQ(picker->getLoadButton().getButtonText(), "No canal");
        EXPECT_TRUE(picker->getRemoveButton().isVisible());
        const auto current = window.content.createComponentSnapshot(window.content.getLocalBounds());
        writeScreenshot(current, "timbre-picker-current.png");

        if (haveSf2)
        {
            // The SoundFont row, loaded by a double click, once the pre-selected family
            // is clicked off.
            window.click(window.centreOf(picker->getFilterButton(3)));
            ASSERT_EQ(picker->getModel().family, -1);
            const int sf = rowTitled(*picker, "TimGM6mb");
            ASSERT_GE(sf, 0);
            // The list of this picker: the first one's went with it (a load
            // closes the picker, which is deleted a moment later).
            picker->getListBox().scrollToEnsureRowIsOnscreen(sf);
            tavreltest::pumpFor(50);
            const auto area = picker->getListBox().getRowPosition(sf, true);
            window.click(window.content.getLocalPoint(&picker->getListBox(), area.getCentre().withX(120)), true);
            // The bank is read on a thread of its own and lands through the message loop.
            EXPECT_TRUE(tavreltest::pumpUntil(
                [&] { return engine.getChannelSoundName(2).isNotEmpty() && engine.getChannelSoundName(2) != "Concert Grand"; },
                10000))
                << engine.getChannelSoundName(2);
        }
        else
            host.closeTimbrePicker();

        // Escape closes.
        host.openTimbrePicker(4);
        ASSERT_NE(host.getOpenPicker(), nullptr);
        window.key(juce::KeyPress::escapeKey);
        EXPECT_EQ(host.getOpenPicker(), nullptr);
    }
    // A new opener (a restart) reads the same favourites and recents.
    TimbrePickerHost again(engine, window.content);
    EXPECT_EQ(again.getPreferences().favourites, juce::StringArray { "TAVREL LIVE|Cello Section" });
    EXPECT_EQ(again.getPreferences().recents[again.getPreferences().recents.size() - 1], "TAVREL LIVE|Concert Grand");
}

TEST(TimbrePickerUi, NarrowPickerHidesTheScopePairAndListsDownloadsAgain)
{
    if (!tavreltest::ensureDisplay())
        GTEST_SKIP() << "no X display (Xvfb) available";
    TimbrePickerEntry download;
    download.id = 800000;
    download.name = "Choir";
    download.source = "CATALOGO";
    download.downloadable = true;
    TimbrePickerEntry local;
    local.id = 2;
    local.name = "Pad";
    local.source = "TAVREL LIVE";
    TimbrePicker picker({ local, download }, 0, {}, {}, false);
    picker.setBounds(0, 0, 1320, 860);
    picker.setInstalledOnly(true);
    EXPECT_EQ(picker.getModel().soundRowCount(), 1);
    picker.setBounds(0, 0, 640, 520);
    EXPECT_TRUE(picker.getScopeButton(true).getBounds().isEmpty());
    EXPECT_FALSE(picker.getModel().installedOnly);
    EXPECT_EQ(picker.getModel().soundRowCount(), 2);
    // 1920 x 1080: the panel's height reaches its limit of 900 and the width keeps the
    // 1.5 ratio (1350, below the limit of 1380).
    picker.setBounds(0, 0, 1920, 1080);
    EXPECT_EQ(picker.panelBounds(), juce::Rectangle<int>(285, 90, 1350, 900));
}

TEST(TimbrePickerUi, StripChooserOpensThePickerInsteadOfItsMenu)
{
    if (!tavreltest::ensureDisplay())
        GTEST_SKIP() << "no X display (Xvfb) available";
    pickertest::Window window;
    PickerComboBox chooser;
    chooser.addItem("Concert Grand", 2);
    chooser.setBounds(10, 10, 200, 30);
    window.content.addAndMakeVisible(chooser);
    int opened = 0;
    chooser.onShowPopup = [&] { ++opened; };
    window.click(window.centreOf(chooser));
    EXPECT_EQ(opened, 1);
    EXPECT_FALSE(chooser.isPopupActive());
    window.click(window.centreOf(chooser));
    EXPECT_EQ(opened, 2);
    window.content.removeChildComponent(&chooser);
}

// The picker covers the page the editor sits on: the window content's child that
// holds the editor, or the editor itself when it is that child.
TEST(TimbrePickerUi, PickerGoesOnThePageThatHoldsTheEditor)
{
    juce::ResizableWindow window("janela", false);
    juce::Component content, page, holder, editor, root, middle;
    window.setContentNonOwned(&content, false);
    content.addAndMakeVisible(page);
    page.addAndMakeVisible(holder);
    holder.addAndMakeVisible(editor);
    EXPECT_EQ(&TimbrePickerHost::pickerParentFor(editor), &page);
    EXPECT_EQ(&TimbrePickerHost::pickerParentFor(page), &page);
    page.removeChildComponent(&holder);
    content.addAndMakeVisible(editor);
    EXPECT_EQ(&TimbrePickerHost::pickerParentFor(editor), &editor);
    content.removeChildComponent(&editor);
    window.clearContentComponent();

    // Without a window: the outermost ancestor's child on the editor's path.
    root.addAndMakeVisible(middle);
    middle.addAndMakeVisible(editor);
    EXPECT_EQ(&TimbrePickerHost::pickerParentFor(editor), &middle);
    middle.removeChildComponent(&editor);
    EXPECT_EQ(&TimbrePickerHost::pickerParentFor(editor), &editor);
}

// Opened from a small editor inside a page, the picker spans the page, and in
// the next turn its list holds the keys: typing there goes on in the search.
TEST(TimbrePickerUi, OpenedPickerSpansThePageAndItsListTakesTheKeys)
{
    if (!tavreltest::ensureDisplay())
        GTEST_SKIP() << "no X display (Xvfb) available";
    TimbresProcessor engine;
    pickertest::Window window;
    juce::Component page, editor;
    page.setBounds(0, 0, 1000, 700);
    editor.setBounds(40, 60, 300, 200);
    window.content.addAndMakeVisible(page);
    page.addAndMakeVisible(editor);
    {
        TimbrePickerHost host(engine, editor);
        host.openTimbrePicker(0);
        auto* picker = host.getOpenPicker();
        ASSERT_NE(picker, nullptr);
        EXPECT_EQ(picker->getParentComponent(), &page);
        EXPECT_EQ(picker->getBounds(), juce::Rectangle<int>(0, 0, 1000, 700));
        ASSERT_TRUE(tavreltest::pumpUntil([&] { return picker->getListBox().hasKeyboardFocus(true); }, 5000));
        if (window.focused)
        {
            window.peer().handleKeyPress(juce::KeyPress('o', {}, 'o'));
            EXPECT_EQ(picker->getSearchBox().getText(), "o");
        }
        host.closeTimbrePicker();
        EXPECT_EQ(page.getNumChildComponents(), 1);
    }
    page.removeChildComponent(&editor);
    window.content.removeChildComponent(&page);
}
