/*
 * Brings a strip's controls in line with the engine and supplies the texts around them.
 * `refreshStrip` first copies the stored names and flags under the engine's locks, then works out
 * what kind of sound the channel holds and sets captions, picture, buttons and choosers from that,
 * with no change notifications from the choosers. `MidiInputList` caches the device list,
 * `Throttle` merges bursts of changes into spaced refreshes, and `statusLine` picks one message
 * for the whole engine. Where several sources could describe a channel, the order of the tests
 * decides.
 */
#include "editor/strip/StripRefresh.h"
#include "engine/sources/SoundFontChannelLoads.h"

#include "editor/strip/StripActions.h"
#include "editor/strip/StripColours.h"
#include "engine/TimbresProcessor.h"
#include "engine/sf2/SoundFontChannelLoader.h"
#include "engine/sources/LibraryTimbreLoader.h"
#include "engine/sources/PadLikeChannel.h"
#include "engine/sources/SoundReloads.h"
#include "library/NordTimbreList.h"
#include "library/SoundCategories.h"
#include "library/SoundNames.h"
#include "library/ui/TimbrePicker.h"
#include "nord/engine/layer/NordLayerInstance.h"
#include "ui/skin/TavrelDAWArtwork.h"

namespace striprefresh
{
namespace
{
void setButtonTextColour(juce::TextButton& b, juce::Colour colour)
{
    b.setColour(juce::TextButton::textColourOffId, colour);
    b.setColour(juce::TextButton::textColourOnId, colour);
}

// Needed for literals with accents or dashes, as juce::String's plain char constructor expects
// ASCII.
juce::String utf8(const char* text)
{
    return juce::String::fromUTF8(text);
}

// The MIDI input list: every device, the channel's own selected; an input that
// is not connected now stays listed (and selected) as offline.
void fillMidiInputs(ChannelStrip& s, const juce::Array<juce::MidiDeviceInfo>& devices, const juce::String& input)
{
    s.midiInputChooser.clear(juce::dontSendNotification);
    s.midiInputIds.clear();
    s.midiInputChooser.addItem("MIDI: Todos", 1);
    int selected = 1;
    for (const auto& d : devices)
    {
        // The item id is the device's index in `midiInputIds` plus 2, with 1 taken by the
        // all-inputs item; `applyMidiInputChoice` undoes this. It is computed before the add, so
        // the first device gets 2.
        const int id = 2 + s.midiInputIds.size();
        s.midiInputChooser.addItem("MIDI: " + (d.name.isNotEmpty() ? d.name : d.identifier), id);
        s.midiInputIds.add(d.identifier);
        if (selected == 1 && input.isNotEmpty() && (d.identifier == input || d.name == input))
            selected = id;
    }
    // With three devices listed, the absent input becomes item 5 and entry 3, so choosing it again
    // hands back the same string.
    if (input.isNotEmpty() && selected == 1)
    {
        selected = 2 + s.midiInputIds.size();
        s.midiInputChooser.addItem("MIDI: " + input + " (offline)", selected);
        s.midiInputIds.add(input);
    }
    s.midiInputChooser.setSelectedId(selected, juce::dontSendNotification);
}

void selectZone(ChannelStrip& s, int low, int high)
{
    // Both ends must match exactly: keys 0 to 47 select preset 2, while 0 to 50 goes on to the
    // custom item.
    for (int z = 1; z <= 7; ++z)
        if (StripActions::zoneRange(z) == juce::Range<int>(low, high))
            return s.zoneChooser.setSelectedId(z, juce::dontSendNotification);
    const auto text = zoneItemText(low, high);
    // One custom item is kept and renamed, since item ids in a ComboBox must be unique.
    if (s.zoneChooser.indexOfItemId(customZoneId) < 0)
        s.zoneChooser.addItem(text, customZoneId);
    else
        s.zoneChooser.changeItemText(customZoneId, text);
    s.zoneChooser.setSelectedId(customZoneId, juce::dontSendNotification);
}
} // namespace

const juce::Array<juce::MidiDeviceInfo>& MidiInputList::current(juce::uint32 now)
{
    // A `readAt` of 0 forces a read. The unsigned difference stays right when the millisecond
    // counter wraps: now 5 and readAt 0xfffffffb give an age of 10.
    if (readAt == 0 || now - readAt > maximumAgeMs)
    {
        devices = read ? read() : juce::Array<juce::MidiDeviceInfo>();
        // Raised to at least 1, so a read at time 0 is not taken for no read at all.
        readAt = juce::jmax<juce::uint32>(1, now);
    }
    return devices;
}

juce::String channelKindLabel(TimbresProcessor& engine, const juce::String& name)
{
    // Tested before the list, so a hybrid is named as such whatever its category. The literal is
    // split because the b would otherwise be read as part of the hex escape.
    if (name.containsIgnoreCase("hybrid"))
        return utf8("H\xc3\xad" "brido");
    juce::String category;
    // The first entry of that name decides, by its category or else by its own name; a name not in
    // the list is classified from its text alone.
    for (const auto& t : engine.getTimbreLoader().reloads().timbreList())
        if (t.name == name)
        {
            category = t.category.isNotEmpty() ? t.category : categoryFromRawLabel(t.name);
            break;
        }
    if (category.isEmpty())
        category = categoryFromRawLabel(name);
    static const char* const labels[][2] = {
        { "PIANOS", "Piano" },    { "EP & TECLAS", "EP & Teclas" },     { "ORGAOS", "\xc3\x93rg\xc3\xa3o" },
        { "PADS", "Pad" },        { "AMBIENCIAS", "Ambi\xc3\xaancia" }, { "BELLS", "Bell" },
        { "STRINGS", "Strings" }, { "LEADS & SYNTHS", "Lead / Synth" },
    };
    for (const auto& l : labels)
        if (category == l[0])
            return utf8(l[1]);
    return "Instrumento";
}

juce::String captionText(const juce::String& base)
{
    juce::String upper;
    for (auto p = base.getCharPointer(); !p.isEmpty();)
    {
        auto c = p.getAndAdvance();
        // Capitals lie 32 below their small letters in ASCII and Latin-1: ã (227) becomes Ã (195).
        // The division sign (247) and ÿ (255) have no capital there and stay.
        if ((c >= 'a' && c <= 'z') || (c >= 224 && c <= 254 && c != 247))
            c -= 32;
        upper += juce::String::charToString(c);
    }
    return upper.replace("NORD STAGE 4 ", "STAGE 4\n");
}

juce::Colour accentColourForKind(int kind)
{
    return timbreKindColour(kind);
}

juce::String zoneItemText(int low, int high)
{
    // Middle C (60) is C4 here, so 48 to 127 reads C3–G9.
    auto note = [](int n) { return juce::MidiMessage::getMidiNoteName(n, true, true, 4); };
    return "Zona: " + note(low) + utf8("\xe2\x80\x93") + note(high);
}

void refreshStrip(ChannelStrip& s, TimbresProcessor& engine, const StripInputs& in)
{
    const int c = s.channel;
    juce::String name, subtitle, fontPath, failure;
    bool soundFont = false, failed = false;
    {
        auto& sources = engine.channelSources();
        // Everything is copied in one go under the lock, so name, library and failure belong to
        // the same sound, and the lock is not held while components change.
        std::lock_guard<std::mutex> lock(sources.soundLock());
        const auto& src = sources[(size_t) c];
        name = src.soundName;
        subtitle = src.libraryName;
        soundFont = src.soundFontEnabled;
        fontPath = src.soundFontPath;
        failed = src.loadFailed.load();
        failure = src.loadFailureText;
    }
    juce::String midiInput;
    {
        std::lock_guard<std::mutex> lock(engine.getChannelRouting().lock());
        midiInput = engine.getChannelRouting().routing(c).midiDevice;
    }
    auto* plugin = engine.getChannelProcessor(c);
    const auto pluginName = plugin != nullptr ? plugin->getName() : juce::String();
    if (plugin != nullptr)
        name = pluginName;
    const bool organ = engine.isChannelOrgan(c);
    const bool stageLayer = engine.hasNordLayerBound(c);
    const auto* layer = engine.nordLayers().layer(c);
    const bool padLike = isPadLikeChannel(engine.channelSources(), c);
    // The stage-keyboard program: its primary channel speaks for the program.
    const auto& session = engine.stageSession();
    const auto& record = session.record();
    const bool programActive = session.isActive() && record.channelMask != 0;
    const bool programPrimary = programActive && record.carrierChannel == c;
    // One bit per channel: a mask of 6 makes channels 1 and 2 members.
    const bool programMember = programActive && (record.channelMask & (1u << c)) != 0;
    // Empty on channels other than the primary; the primary falls back to the sound's name when
    // the program has none.
    const auto programName = programPrimary && record.program.name.isNotEmpty() ? record.program.name
                             : programPrimary                                   ? name
                                                                                : juce::String();
    // A SoundFont's second line is its bank ("TimGM6mb (SF2)") unless a name came with it.
    if (soundFont && plugin == nullptr && subtitle.isEmpty())
        subtitle = tavrelsf2::soundFontDisplayName(juce::File(fontPath));

    // A program member other than the primary counts as filled only through a sound, plug-in,
    // organ or layer of its own.
    s.hasContent =
        (engine.getSoundMask() & (1u << c)) != 0 || plugin != nullptr || organ || stageLayer || programPrimary;
    s.showsRotary = organ;
    // A SoundFont opens its preset menu, a pad or ambience sound the host's pad
    // editor, from the same button.
    s.hasEditor = plugin != nullptr || organ || soundFont || stageLayer || programMember || padLike;

    // The kind caption.
    juce::String caption;
    // A plug-in outranks the program, and the program's primary outranks its layer type. A channel
    // with nothing on it gets an empty caption.
    if (pluginName.isNotEmpty())
        caption = "PLUGIN";
    else if (programPrimary)
        caption = "STAGE";
    else if (stageLayer || programMember)
        caption = layer != nullptr ? (layer->kind() == tavreldaw::nord::NordLayerInstance::synth ? "SYNTH" : "PIANO")
                  : organ          ? utf8("\xc3\x93RG\xc3\x83O")
                                   : juce::String("STAGE");
    else
        caption = captionText(soundFont ? subtitle : s.hasContent ? channelKindLabel(engine, name) : juce::String());
    s.nameLabel.setText(caption, juce::dontSendNotification);

    // The chooser: the sound's entry; a sound the list does not hold, a
    // SoundFont preset and a stage-keyboard sound show their own name.
    s.instrumentChooser.setSelectedId(juce::jmax(0, in.chooserId), juce::dontSendNotification);
    const bool unlisted = in.chooserId <= 0 && s.hasContent && plugin == nullptr;
    // Must follow setSelectedId, which writes the box's text itself and would undo this.
    if (programPrimary && programName.isNotEmpty())
        s.instrumentChooser.setText(programName, juce::dontSendNotification);
    else if (name.isNotEmpty() && plugin == nullptr && (unlisted || soundFont || stageLayer))
        s.instrumentChooser.setText(timbreDisplayName(name), juce::dontSendNotification);

    // The picture: a stage-keyboard piano or program shows the photographed
    // piano, a plug-in its own family's tile, anything else its kind's glyph.
    const bool pianoLayer = layer != nullptr && layer->kind() == tavreldaw::nord::NordLayerInstance::piano;
    juce::String artworkName;
    if (pluginName.isEmpty() && pianoLayer && layer->getName().isNotEmpty())
        artworkName = layer->getName();
    else if (pluginName.isEmpty() && programMember)
    {
        // A program's piano: the piano of the layer this channel plays, or on the
        // primary channel the first piano layer the program plays at all.
        for (int l = 0; l < 2; ++l)
        {
            // Entries 2 and 3 hold the channels of the two piano layers; a negative one is passed
            // over. With -1 and 5, a primary on channel 0 skips layer 0 and takes layer 1.
            const int bound = record.sectionChannel[(size_t) (2 + l)];
            if (bound != c && !(programPrimary && bound >= 0))
                continue;
            const auto& piano = record.program.piano.layers[(size_t) l];
            if (const auto resolver = engine.nordLibrary().getNordLibraryResolver())
                artworkName = resolver->getPianoDisplayName(piano.pianoId, piano.pianoType);
            break;
        }
    }
    // The program and piano tests come before the plug-in's, so a primary channel shows kind 9
    // even with a plug-in on it.
    const int glyphKind = programPrimary || (pianoLayer && !isElectricPianoName(name)) ? 9
                          : artworkName.isNotEmpty() && TavrelDAWArtwork::imageForInstrumentName(artworkName).isValid()
                              ? 9
                          : pluginName.isNotEmpty() ? (pluginName.toLowerCase().contains("kontakt") ? 10 : 11)
                                                    : timbreArtworkKind(name);
    s.timbreGlyph.setKindAndActive(glyphKind, s.hasContent);
    s.timbreGlyph.setKey(pluginName.isNotEmpty()    ? pluginName
                         : artworkName.isNotEmpty() ? artworkName
                         : programName.isNotEmpty() ? programName
                                                    : name);
    s.timbreGlyph.setVisible(s.hasContent);

    s.openButton.setButtonText(stageLayer || programMember ? "Stage"
                               : organ                     ? utf8("\xc3\x93rg\xc3\xa3o")
                               : soundFont                 ? "SF2"
                               : padLike                   ? "Editar"
                                                           : "Abrir");

    // The empty strip's add button. A channel whose sound failed to load (a
    // restored setup naming a sound that is not here, a file that does not read)
    // keeps saying so until it takes a sound again; channel 1 invites the first
    // choice while nothing is loaded anywhere.
    if (failed && !s.hasContent)
    {
        // The failure text goes here only while the strip is empty; a channel that kept its old
        // sound reports through `statusLine`.
        s.addButton.setButtonText(failure);
        setButtonTextColour(s.addButton, stripcolours::errorText);
    }
    else if (in.offerLibraries)
    {
        s.addButton.setButtonText("Abrir bibliotecas");
        setButtonTextColour(s.addButton, juce::Colours::white);
    }
    else if (c == 0 && !in.anyLoaded)
    {
        s.addButton.setButtonText("Escolher timbre");
        setButtonTextColour(s.addButton, juce::Colours::white);
    }
    else
    {
        s.addButton.setButtonText("Adicionar");
        setButtonTextColour(s.addButton, stripcolours::dimText);
    }
    // Only the call to the libraries stands on a face of its own.
    s.addButton.setColour(juce::TextButton::buttonColourId, in.offerLibraries && !(failed && !s.hasContent)
                                                                ? juce::Colour(0xff5a1420)
                                                                : juce::Colours::transparentBlack);
    // What shows for the sound; the layout places these and may hide them again.
    s.addButton.setVisible(!s.hasContent);
    s.openButton.setVisible(s.hasContent && s.hasEditor);
    s.clearButton.setVisible(s.hasContent);
    s.zoneEditButton.setVisible(s.hasContent);
    s.extraActionButton.setVisible(s.hasContent);

    // The source line.
    const auto dot = utf8(" \xc2\xb7 ");
    const auto source = pluginName.isNotEmpty()   ? pluginName
                        : programPrimary          ? juce::String("Nord Stage 4")
                        : organ                   ? juce::String(programMember ? "Nord Stage 4 Organ" : "Tavrel Organ")
                        : soundFont || stageLayer ? subtitle
                        : s.hasContent
                            ? "Nativo" + dot + (subtitle.isNotEmpty() ? subtitle : juce::String("Tavrel Live"))
                            : juce::String();
    s.extraActionButton.setButtonText(source);
    s.extraActionButton.setTooltip(source);

    // The knobs take the sound's accent colour.
    const int kind = programPrimary            ? 1
                     : pluginName.isNotEmpty() ? (pluginName.toLowerCase().contains("kontakt") ? 10 : 11)
                                               : timbreArtworkKind(name);
    // Chosen apart from the glyph: a program's primary uses kind 1 here though its glyph is 9, and
    // a piano layer keeps the kind of its name.
    const auto accent = accentColourForKind(kind);
    for (int k = 0; k < ChannelStrip::numKnobs; ++k)
        s.knob(k).setColour(juce::Slider::rotarySliderFillColourId, accent);

    // A null list leaves the chooser's items and its selection as they are.
    if (in.midiDevices != nullptr)
        fillMidiInputs(s, *in.midiDevices, midiInput);
    const auto& r = engine.getChannelRouting().routing(c);
    const int midiChannel = r.midiChannel.load();
    // Item ids are one above the stored value: 0 selects 1 and 16 selects 17. Values outside 0 to
    // 16 are pulled to the nearest end.
    s.midiChannelChooser.setSelectedId(midiChannel < 0    ? 1
                                       : midiChannel > 16 ? 17
                                                          : midiChannel + 1,
                                       juce::dontSendNotification);
    selectZone(s, r.noteLow.load(), r.noteHigh.load());
}

// The first change refreshes at once and opens a window of `periodMs`; later ones just mark
// `pending`. One change at the start and two within the window make two refreshes, one at once and
// one at its end.
void Throttle::changed()
{
    if (isTimerRunning())
    {
        pending = true;
        return;
    }
    pending = false;
    // Started before the refresh, so a change raised from inside it is held as pending instead of
    // recursing.
    startTimer(periodMs);
    if (refresh)
        refresh();
}

void Throttle::timerCallback()
{
    if (!pending)
        return stopTimer();
    // Cleared before the refresh so that a change made during it is kept for the next tick.
    pending = false;
    if (refresh)
        refresh();
}

bool anyChannelLoaded(TimbresProcessor& engine)
{
    for (int c = 0; c < TimbresProcessor::numTimbreChannels; ++c)
        if (engine.getChannelProcessor(c) != nullptr || engine.hasNordLayerBound(c)
            || engine.getChannelSoundName(c).isNotEmpty())
            return true;
    return false;
}

LibraryStatus libraryStatus(TimbresProcessor& engine, bool anyLoaded, bool soundsOffered)
{
    LibraryStatus status;
    status.ready = soundsOffered || anyLoaded;
    // While the scan is still running neither flag is set, which `statusLine` shows as reading.
    status.missing = !status.ready && engine.soundList().isScanned();
    return status;
}

StatusLine statusLine(TimbresProcessor& engine, const LibraryStatus& library)
{
    // Earlier tests win: a load under way hides a failure, and a failure hides the ready message.
    if (engine.getTimbreLoader().pendingLoads() >= 1 || engine.soundFontLoads().channelsLoading() >= 1)
        return { "Carregando timbre...", juce::Colour(0xffe0a83a) };
    auto& sources = engine.channelSources();
    // The lowest failed channel supplies the text. Its flag is atomic and read without the lock;
    // the text is a string and is copied while the lock is held.
    for (int c = 0; c < TimbresProcessor::numTimbreChannels; ++c)
        if (sources[(size_t) c].loadFailed.load())
        {
            std::lock_guard<std::mutex> lock(sources.soundLock());
            return { sources[(size_t) c].loadFailureText, stripcolours::errorText };
        }
    if (library.ready)
        return { "Pronto", juce::Colour(0xff6fcf6f) };
    if (library.missing)
        return { utf8("Biblioteca n\xc3\xa3o instalada \xe2\x80\x94 abra Bibliotecas"), stripcolours::errorText };
    return { "Lendo biblioteca...", juce::Colour(0xffe0a83a) };
}
} // namespace striprefresh
