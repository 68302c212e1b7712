#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// Stable names and small classification rules shared by every part of the
// program that hosts plug-ins. Pure functions, or functions that touch only a
// juce::KnownPluginList (whose own lock guards it). Thread: message thread
// (the pure ones are safe on any thread).

// "hosted:v2:" + lower-case hex SHA-256 of the canonical text of the
// description's format, file, unique id and deprecated unique id.
juce::String hostedPluginId(const juce::PluginDescription& description);

// The canonical text hashed by hostedPluginId (exposed for tests and logs).
juce::String hostedPluginCanonicalText(const juce::PluginDescription& description);

// Brings a stored processor identifier into its current scheme: the
// framework's legacy "Format-Name-hash-uid" strings become "hosted:v1:hash:uid";
// everything else is returned unchanged.
juce::String classifyProcessorId(const juce::String& id);

// True when the category, split at | , ; / (quoted text is not split), holds one
// of the instrument tokens as a whole word.
bool categoryMeansInstrument(const juce::String& category);

// Marks descriptions whose category means instrument as instruments; returns
// how many changed. Never marks anything as an effect.
int normaliseInstrumentRoles(juce::KnownPluginList& list);

// Apple's own mixer, panner and generator units, never offered to the user.
bool isNonMusicalSystemAudioUnitId(const juce::String& identifier);

// Removes such identifiers from the list's blacklist; returns how many.
int removeSystemAudioUnitsFromList(juce::KnownPluginList& list);

// A copy of the array without such identifiers.
juce::StringArray withoutNonMusicalSystemAudioUnits(const juce::StringArray& identifiers);

// True when the text (a fileOrIdentifier) is on the list's blacklist.
bool isPluginQuarantined(const juce::KnownPluginList& list, const juce::String& fileOrIdentifier, bool ignoreCase);

// The channel-strip name of a plug-in: its name, qualified by format and
// manufacturer when another known description has the same name.
juce::String describePluginForStrip(const juce::PluginDescription& description,
                                    const juce::Array<juce::PluginDescription>& allDescriptions);
