#include <benchmark/benchmark.h>
#include "bench/organ/OrganBenchSupport.h"

#if TAVREL_HAVE_LILV
#include "support/Lv2Host.h"
#include <lv2/atom/util.h>
#include <lv2/midi/midi.h>
#include <lv2/worker/worker.h>
#endif

#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

// setBfree's tonewheel organ (Debian package setbfree, its LV2 plug-in b_synth)
// at the same polyphony as BM_OrganLayerTonewheelTenKeysFull: 10 held keys on the
// upper manual, every upper drawbar out, percussion, vibrato C3 on the upper
// manual and its rotary speaker (on by default), per 128-frame block at 48 kHz.
// lv2bench cannot drive notes (nor give b_synth the worker it requires), so
// b_synth is loaded into this process through lilv and played by MIDI on its
// control port, with setBfree's default controller map (upper drawbars on
// CC 70..78, percussion CC 80, vibrato knob CC 83 and routing CC 92).
namespace
{
#if TAVREL_HAVE_LILV
constexpr double rate = 48000.0;
constexpr uint32_t block = 128;

// The worker b_synth requires, run in place: work at once, responses after the block.
struct InPlaceWorker
{
    const LV2_Worker_Interface* iface = nullptr;
    LV2_Handle handle = nullptr;
    std::vector<std::vector<uint8_t>> responses;
    LV2_Worker_Schedule schedule { this, [](LV2_Worker_Schedule_Handle h, uint32_t size, const void* data) -> LV2_Worker_Status {
                                      auto* w = static_cast<InPlaceWorker*>(h);
                                      if (w->iface == nullptr)
                                          return LV2_WORKER_ERR_UNKNOWN;
                                      return w->iface->work(
                                          w->handle,
                                          [](LV2_Worker_Respond_Handle r, uint32_t s, const void* d) -> LV2_Worker_Status {
                                              auto* self = static_cast<InPlaceWorker*>(r);
                                              self->responses.emplace_back((const uint8_t*) d, (const uint8_t*) d + s);
                                              return LV2_WORKER_SUCCESS;
                                          },
                                          w, size, data);
                                  } };
    LV2_Feature feature { LV2_WORKER__schedule, &schedule };

    void afterRun()
    {
        if (iface == nullptr)
            return;
        for (auto& r : responses)
            iface->work_response(handle, (uint32_t) r.size(), r.data());
        responses.clear();
        if (iface->end_run != nullptr)
            iface->end_run(handle);
    }
};

using tavrelbench::LilvWorldHolder;
using tavrelbench::UridMap;

// A MIDI sequence for the plug-in's control port.
struct MidiIn
{
    alignas(8) unsigned char bytes[8192] = {};
    LV2_URID sequenceType = 0, midiType = 0;

    LV2_Atom_Sequence* seq() { return reinterpret_cast<LV2_Atom_Sequence*>(bytes); }
    void clear()
    {
        seq()->atom.type = sequenceType;
        seq()->atom.size = sizeof(LV2_Atom_Sequence_Body);
        seq()->body.unit = 0;
        seq()->body.pad = 0;
    }
    void add(uint8_t status, uint8_t d1, uint8_t d2)
    {
        struct
        {
            LV2_Atom_Event event;
            uint8_t msg[3];
        } e {};
        e.event.time.frames = 0;
        e.event.body.type = midiType;
        e.event.body.size = 3;
        e.msg[0] = status;
        e.msg[1] = d1;
        e.msg[2] = d2;
        lv2_atom_sequence_append_event(seq(), sizeof(bytes) - sizeof(LV2_Atom), &e.event);
    }
};
#endif

void BM_SetBfreeTenKeysFull(benchmark::State& state)
{
#if TAVREL_HAVE_LILV
    LilvWorldHolder w;
    lilv_world_load_all(w.world);
    LilvNode* uri = lilv_new_uri(w.world, "http://gareus.org/oss/lv2/b_synth");
    const LilvPlugin* plugin = lilv_plugins_get_by_uri(lilv_world_get_all_plugins(w.world), uri);
    lilv_node_free(uri);
    if (plugin == nullptr)
    {
        state.SkipWithError("setBfree is not installed (Debian package setbfree)");
        return;
    }
    UridMap urids;
    InPlaceWorker worker;
    const LV2_Feature* features[] = { &urids.feature, &worker.feature, nullptr };
    LilvInstance* instance = lilv_plugin_instantiate(plugin, rate, features);
    if (instance == nullptr)
    {
        state.SkipWithError("b_synth failed to instantiate");
        return;
    }
    worker.handle = lilv_instance_get_handle(instance);
    worker.iface = static_cast<const LV2_Worker_Interface*>(lilv_instance_get_extension_data(instance, LV2_WORKER__interface));

    MidiIn in;
    in.sequenceType = urids.map.map(urids.map.handle, LV2_ATOM__Sequence);
    in.midiType = urids.map.map(urids.map.handle, LV2_MIDI__MidiEvent);
    in.clear();
    alignas(8) unsigned char notifyAtoms[8192] = {};
    auto* notify = reinterpret_cast<LV2_Atom*>(notifyAtoms);
    const LV2_URID chunk = urids.map.map(urids.map.handle, LV2_ATOM__Chunk);
    std::vector<float> outL(block), outR(block);
    for (uint32_t p = 0; p < lilv_plugin_get_num_ports(plugin); ++p)
    {
        const std::string symbol = lilv_node_as_string(lilv_port_get_symbol(plugin, lilv_plugin_get_port_by_index(plugin, p)));
        void* where = nullptr;
        if (symbol == "control")
            where = in.bytes;
        else if (symbol == "notify")
            where = notifyAtoms;
        else if (symbol == "outL")
            where = outL.data();
        else if (symbol == "outR")
            where = outR.data();
        lilv_instance_connect_port(instance, p, where);
    }
    lilv_instance_activate(instance);
    auto run = [&] {
        notify->type = chunk;
        notify->size = sizeof(notifyAtoms) - sizeof(LV2_Atom);
        lilv_instance_run(instance, block);
        worker.afterRun();
        in.clear();
    };
    auto rmsOver = [&](int blocks) {
        double sum = 0;
        for (int b = 0; b < blocks; ++b)
        {
            run();
            for (uint32_t i = 0; i < block; ++i)
                sum += (double) outL[i] * outL[i];
        }
        return std::sqrt(sum / (blocks * (double) block));
    };
    auto drawbars = [&](uint8_t value) {
        for (uint8_t cc = 70; cc <= 78; ++cc)
            in.add(0xB0, cc, value);
        run();
        return rmsOver(375);
    };

    for (int b = 0; b < 375; ++b) // start-up (configuration work)
        run();
    for (int k : { 48, 52, 55, 60, 64, 67, 71, 72, 76, 79 })
        in.add(0x90, (uint8_t) k, 100);
    in.add(0xB0, 80, 127); // percussion on
    in.add(0xB0, 92, 127); // vibrato on the upper manual
    in.add(0xB0, 83, 127); // vibrato knob: C3
    run();
    // Whichever end of the drawbar controller pulls them out is the louder one.
    const double low = drawbars(0), high = drawbars(127);
    if (low > high)
        drawbars(0);
    if (std::max(low, high) < 1e-4)
    {
        state.SkipWithError("b_synth stayed silent");
        lilv_instance_free(instance);
        return;
    }
    for (auto _ : state)
    {
        run();
        benchmark::DoNotOptimize(outL.data());
        benchmark::DoNotOptimize(outR.data());
    }
    lilv_instance_deactivate(instance);
    lilv_instance_free(instance);
    organbench::setBlockFraction(state);
#else
    state.SkipWithError("built without lilv (Debian package liblilv-dev)");
#endif
}
} // namespace

BENCHMARK(BM_SetBfreeTenKeysFull);
