#pragma once

#include <juce_core/juce_core.h>

#include <initializer_list>

// Names of library sounds and sample files: the category a name suggests, the
// organ and keyboard tests, the cleaned display name and the three sample-file
// naming rules (note, velocity and layer read from a file's base name).
// Thread: any; pure functions of their arguments.

// Whether the text contains any of the words (UTF-8), case as given.
bool containsAny(const juce::String& text, std::initializer_list<const char*> words);

// Category code suggested by the words of a name ("PADS", "ORGAOS", ...), or empty.
juce::String categoryFromKeywords(const juce::String& name);

// True for organ sounds: the lower-cased name and category hold an organ keyword.
bool isOrganName(const juce::String& name, const juce::String& category);

// True for acoustic and electric piano sounds (the category given, else the one the
// name suggests).
bool isKeyboardTimbre(const juce::String& name, const juce::String& category);
bool isPianoLikeTimbre(const juce::String& name, const juce::String& category);

// True for pad and ambience sounds: the category is "PADS" or "AMBIENCIAS" (ignoring
// case), else the lower-cased name, a blank and the subtitle hold one of the pad words.
bool isPadLikeSound(const juce::String& name, const juce::String& subtitle, const juce::String& category);

// The display form of a raw sound name (renames, suffix clean-up, capitalisation).
juce::String timbreDisplayName(const juce::String& raw);

// Reads a note name ("C3", "F#", "Bb-1", "C3-2"): key = pitch class + 12 x octave + 24,
// or pitch class + 60 without an octave. True when the key is 0..127.
bool parseSampleNoteName(const juce::String& baseName, int& key);

// Reads name-note-velocity-anything ("Piano-C3-V80-1", "Piano-C#-1-V80-2").
bool parseSampleNameNoteAndVLayer(const juce::String& baseName, juce::String& displayName, int& key, int& velocity);

// Reads name<sep>key<sep>velocity ("Piano 48 127", "Piano_48_0").
bool parseSampleNameNoteAndVelocity(const juce::String& baseName, juce::juce_wchar separator,
                                    juce::String& displayName, int& key, int& velocity);
