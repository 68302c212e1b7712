#pragma once

// What the benchmarks need to run a reference LV2 plug-in in-process through
// lilv (Debian package liblilv-dev): a world and the URID map every plug-in asks for.
#include <lilv/lilv.h>
#include <lv2/urid/urid.h>

#include <map>
#include <string>

namespace tavrelbench
{
// Maps URIs to integers, the feature most plug-ins require.
struct UridMap
{
    std::map<std::string, LV2_URID> ids;
    LV2_URID_Map map { this, [](LV2_URID_Map_Handle h, const char* uri) -> LV2_URID {
                          auto& ids = static_cast<UridMap*>(h)->ids;
                          return ids.emplace(uri, (LV2_URID) ids.size() + 1).first->second;
                      } };
    LV2_Feature feature { LV2_URID__map, &map };
};

struct LilvWorldHolder
{
    LilvWorld* world = lilv_world_new();
    ~LilvWorldHolder() { lilv_world_free(world); }
};
} // namespace tavrelbench
