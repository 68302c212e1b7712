#include "engine/sources/SampleSetBuilder.h"
#include "platform/OutsideBytesAudio.h"

#include "library/SoundNames.h"
#include "library/TimbreProfile.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <map>
#include <set>
#include <thread>

namespace
{
bool stopRequested(const std::atomic<bool>& shutdown, const std::atomic<bool>& cancel)
{
    return shutdown.load() || cancel.load();
}

// "01 Strings" is key 24, "02 Strings" key 27: numbered files spaced a minor third apart.
bool numberedFileRoot(const juce::String& base, int& root)
{
    int digits = 0;
    while (digits < base.length() && juce::CharacterFunctions::isDigit(base[digits]))
        ++digits;
    if (digits < 1 || base.length() <= digits || digits > 6)
        return false;
    const int n = base.substring(0, digits).getIntValue();
    const auto rest = base.substring(digits).trim();
    if (n <= 0 || rest.isEmpty() || !juce::CharacterFunctions::isLetter(rest[0]))
        return false;
    if (3 * n + 21 >= 128)
        return false;
    root = 3 * n + 21;
    return true;
}

// Key range of root r between its neighbours (the midpoints, truncated toward zero).
void rangeBetween(const int* previous, int r, const int* next, int& low, int& high)
{
    low = previous == nullptr ? 0 : (*previous + r - 1) / 2 + 1;
    high = next == nullptr ? 127 : (r + *next - 1) / 2;
}
} // namespace

int SampleSetBuilder::workerCount(int fileCount)
{
    const int hardware = (int) std::thread::hardware_concurrency();
    return std::min({ 4, std::max(1, hardware / 2), std::max(1, fileCount) });
}

bool SampleSetBuilder::rootFromFileName(const juce::String& base, int& rootKey, int& velocity)
{
    juce::String name;
    int key = 60, vel = 127;
    if (parseSampleNameNoteAndVLayer(base, name, key, vel)
        || (base.containsChar(' ') && parseSampleNameNoteAndVelocity(base, ' ', name, key, vel))
        || parseSampleNameNoteAndVelocity(base, '_', name, key, vel))
    {
        rootKey = key;
        velocity = vel;
        return true;
    }
    if (numberedFileRoot(base, key) || parseSampleNoteName(base, key))
    {
        rootKey = key;
        return true;
    }
    return false;
}

std::unique_ptr<SampleSetBuilder::Zone> SampleSetBuilder::buildZone(const juce::File& file, juce::AudioFormatManager& formats)
{
    int root = 60, velocity = 127;
    const bool fromName = rootFromFileName(file.getFileNameWithoutExtension(), root, velocity);

    if (!file.existsAsFile())
        return nullptr;
    auto reader = tavrel::outside::createAudioReader(formats, file);
    if (reader == nullptr || reader->lengthInSamples <= 0)
        return nullptr;

    auto zone = std::make_unique<Zone>();
    zone->name = file.getFileName();
    zone->rootKey = root;
    zone->rootFromName = fromName;
    zone->lowVelocity = 0;
    zone->highVelocity = juce::jlimit(1, 127, velocity);
    zone->velocityCentre = 64.0f;
    const double rate = reader->sampleRate;
    zone->sampleRate = (rate > 0.0 && rate <= 384000.0) ? rate : 44100.0;
    auto frames = [&](double seconds) { return (std::int64_t) (zone->sampleRate * seconds); };

    const auto total = std::min<std::int64_t>(frames(120.0), reader->lengthInSamples);
    const int channels = juce::jlimit(1, 2, (int) reader->numChannels);
    const int head = (int) std::min(frames(0.75), total);
    juce::AudioBuffer<float> temp(channels, std::max(head, 1));
    temp.clear();
    if (head > 0 && !reader->read(&temp, 0, head, 0, true, channels > 1))
        return nullptr;
    // Float files may carry NaN or infinite values: they would poison a voice's filter.
    for (int ch = 0; ch < channels; ++ch)
    {
        auto* x = temp.getWritePointer(ch);
        for (int i = 0; i < head; ++i)
            if (!std::isfinite(x[i]))
                x[i] = 0.0f;
    }

    // Lead-in trim: the first audible frame within the first 0.12 s.
    int trim = 0;
    const int window = (int) std::min<std::int64_t>(frames(0.12), head);
    bool found = false;
    for (int i = 0; i < window && !found; ++i)
        for (int ch = 0; ch < channels && !found; ++ch)
            if (std::abs(temp.getSample(ch, i)) >= 0.001f)
            {
                trim = i;
                found = true;
            }
    trim = std::min(trim, std::max(head - 1, 0));
    const int remainingHead = head - trim;

    // Level of the first half second of sound in the first channel.
    zone->levelDb = -100.0f;
    {
        const float* x = temp.getReadPointer(0, trim);
        int first = -1;
        for (int i = 0; i < remainingHead; ++i)
            if (std::abs(x[i]) >= 0.001f)
            {
                first = i;
                break;
            }
        if (first >= 0)
        {
            const int n = (int) std::min<std::int64_t>(frames(0.5), remainingHead - first);
            if (n > 0)
            {
                double sum = 0.0;
                for (int i = 0; i < n; ++i)
                    sum += (double) x[first + i] * (double) x[first + i];
                const double rms = std::sqrt(sum / n);
                if (rms > 1e-7)
                    zone->levelDb = (float) (20.0 * std::log10(rms));
            }
        }
    }

    const int copy = std::max(1, (int) std::min<std::int64_t>(frames(0.75), remainingHead));
    zone->buffer.setSize(channels, copy);
    zone->buffer.clear();
    for (int ch = 0; ch < channels; ++ch)
        zone->buffer.copyFrom(ch, 0, temp, ch, trim, std::min(copy, std::max(remainingHead, 0)));

    zone->length = (int) (total - trim);
    zone->streamed = zone->length > copy;
    auto source = std::make_shared<SampleStreamer::Source>();
    source->file = file;
    source->length = zone->length;
    source->channelCount = channels;
    source->startOffset = trim;
    zone->source = std::move(source);
    return zone;
}

SampleSetBuilder::ZoneList SampleSetBuilder::build(const std::vector<juce::File>& files, const std::atomic<bool>& shutdown,
                                                   const std::atomic<bool>& cancel)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    ZoneList zones;
    for (auto& file : files)
    {
        if (stopRequested(shutdown, cancel))
            break;
        if (auto zone = buildZone(file, formats))
            zones.push_back(std::move(zone));
        else
            juce::Logger::writeToLog("BIBLIOTECA: amostra ignorada (arquivo ausente, vazio ou em formato desconhecido): "
                                     + file.getFullPathName());
    }
    return zones;
}

SampleSetBuilder::ZoneList SampleSetBuilder::buildZones(const std::vector<juce::File>& files, const std::atomic<bool>& shutdown,
                                                        const std::atomic<bool>& cancel)
{
    if (stopRequested(shutdown, cancel))
        return {};
    const int n = (int) files.size();
    const int w = workerCount(n);
    ZoneList zones;
    if (w >= 2 && n >= 64)
    {
        std::vector<std::vector<juce::File>> buckets((size_t) w);
        for (int j = 0; j < n; ++j)
            buckets[(size_t) std::min((int) ((std::int64_t) w * j / n), w - 1)].push_back(files[(size_t) j]);
        std::vector<ZoneList> results((size_t) w);
        std::vector<std::exception_ptr> errors((size_t) w);
        std::vector<std::thread> threads;
        threads.reserve((size_t) w);
        for (int b = 0; b < w; ++b)
            threads.emplace_back([&, b] {
                try
                {
                    results[(size_t) b] = build(buckets[(size_t) b], shutdown, cancel);
                }
                catch (...)
                {
                    errors[(size_t) b] = std::current_exception();
                }
            });
        for (auto& t : threads)
            t.join();
        for (auto& e : errors)
            if (e != nullptr)
                std::rethrow_exception(e);
        for (auto& r : results)
            for (auto& z : r)
                zones.push_back(std::move(z));
    }
    else
    {
        zones = build(files, shutdown, cancel);
    }
    if (stopRequested(shutdown, cancel))
        return {};
    assignRanges(zones);
    TimbreProfile::load(zones, files);
    computeLayerTilt(zones);
    return zones;
}

void SampleSetBuilder::assignRanges(ZoneList& zones)
{
    if (zones.empty())
        return;
    std::set<int> distinct;
    for (auto& z : zones)
        distinct.insert(juce::jlimit(0, 127, z->highVelocity));
    const int maximum = *distinct.rbegin();

    if (maximum <= 16 && distinct.size() >= 2)
    {
        // Layer numbers 1..16: each root's layers share the velocity range evenly.
        std::map<int, std::set<int>> layersByRoot;
        for (auto& z : zones)
            layersByRoot[z->rootKey].insert(juce::jlimit(0, 127, z->highVelocity));
        std::map<int, std::map<int, std::pair<int, int>>> bounds; // root -> layer value -> (low, high)
        for (auto& [root, values] : layersByRoot)
        {
            const int count = (int) values.size();
            std::vector<int> k((size_t) count);
            int previous = -1, l = 0;
            for (int v : values)
            {
                int upper = 127;
                if (l < count - 1)
                {
                    const int y = (int) std::lround((double) (l + 1) * 127.0 / count);
                    upper = y >= previous + 1 ? std::min(y, 126) : previous + 1;
                }
                bounds[root][v] = { previous + 1, upper };
                previous = upper;
                ++l;
            }
        }
        for (auto& z : zones)
        {
            const auto b = bounds[z->rootKey][juce::jlimit(0, 127, z->highVelocity)];
            z->lowVelocity = b.first;
            z->highVelocity = b.second;
        }
        std::vector<int> roots;
        for (auto& [root, values] : layersByRoot)
            roots.push_back(root);
        for (auto& z : zones)
        {
            const auto it = std::find(roots.begin(), roots.end(), z->rootKey);
            const size_t j = (size_t) (it - roots.begin());
            rangeBetween(j == 0 ? nullptr : &roots[j - 1], z->rootKey, j + 1 == roots.size() ? nullptr : &roots[j + 1],
                         z->lowKey, z->highKey);
        }
    }
    else
    {
        // Velocities from the names (or a single layer).
        for (auto& z : zones)
        {
            const int v = juce::jlimit(0, 127, z->highVelocity);
            const auto it = distinct.lower_bound(v);
            z->lowVelocity = it == distinct.begin() ? 0 : *std::prev(it) + 1;
        }
        for (int value : distinct)
        {
            std::vector<Zone*> layer;
            for (auto& z : zones)
                if (juce::jlimit(0, 127, z->highVelocity) == value)
                    layer.push_back(z.get());
            std::stable_sort(layer.begin(), layer.end(), [](Zone* a, Zone* b) { return a->rootKey < b->rootKey; });
            for (size_t j = 0; j < layer.size(); ++j)
                rangeBetween(j == 0 ? nullptr : &layer[j - 1]->rootKey, layer[j]->rootKey,
                             j + 1 == layer.size() ? nullptr : &layer[j + 1]->rootKey, layer[j]->lowKey, layer[j]->highKey);
        }
        for (auto& z : zones)
            if (juce::jlimit(0, 127, z->highVelocity) == maximum)
                z->highVelocity = 127;
    }

    for (auto& z : zones)
        if (!z->rootFromName)
        {
            z->lowKey = std::max(z->lowKey, z->rootKey - 6);
            z->highKey = std::min(z->highKey, z->rootKey + 6);
        }
}

void SampleSetBuilder::computeLayerTilt(ZoneList& zones)
{
    struct Layer
    {
        int low = 127, high = 0;
        double sum = 0.0;
        int count = 0;
    };
    std::map<int, std::map<int, Layer>> groups; // root -> highVelocity -> layer
    for (auto& z : zones)
    {
        z->velocityCentre = (float) ((z->lowVelocity + z->highVelocity) * 0.5);
        z->lowEdgeGainDb = z->highEdgeGainDb = 0.0f;
        auto& layer = groups[z->rootKey][z->highVelocity];
        layer.low = std::min(layer.low, z->lowVelocity);
        layer.high = std::max(layer.high, z->highVelocity);
        if (z->levelDb > -99.0f)
        {
            layer.sum += z->levelDb;
            ++layer.count;
        }
    }
    for (auto& [root, layers] : groups)
    {
        if (layers.size() < 2)
            continue;
        std::vector<Layer> used;
        for (auto& [hv, layer] : layers)
            if (layer.count > 0)
                used.push_back(layer);
        for (size_t i = 0; i < used.size(); ++i)
        {
            const auto& layer = used[i];
            const double f = (layer.low + layer.high) * 0.5;
            const double a = layer.sum / layer.count;
            double g = 0.0, h = 0.0;
            if (i > 0)
            {
                const auto& below = used[i - 1];
                const double v = below.sum / below.count - a;
                const double w = f - (below.low + below.high) * 0.5;
                if (v < 0.0 && w > 0.0)
                    g = juce::jlimit(-6.0, 0.0, (f - layer.low) * v / w);
            }
            if (i + 1 < used.size())
            {
                const auto& above = used[i + 1];
                const double u = above.sum / above.count - a;
                const double b = (above.low + above.high) * 0.5 - f;
                if (u > 0.0 && b > 0.0)
                    h = juce::jlimit(0.0, 6.0, (layer.high - f) * u / b);
            }
            for (auto& z : zones)
                if (z->rootKey == root && z->highVelocity == layer.high)
                {
                    z->velocityCentre = (float) f;
                    z->lowEdgeGainDb = (float) g;
                    z->highEdgeGainDb = (float) h;
                }
        }
    }
}
