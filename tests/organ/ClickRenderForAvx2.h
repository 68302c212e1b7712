#pragma once

#include "organ/engine/KeyClickGenerator.h"

// One sample of the key click's voices, built for AVX2
// (ClickRenderForAvx2.cpp) as the tonewheel block for AVX2 builds it: for
// x86-64 with GCC or clang, and to be called only where
// __builtin_cpu_supports("avx2").
#if (defined(__GNUC__) || defined(__clang__)) && defined(__x86_64__)
#define TAVREL_CLICK_RENDER_FOR_AVX2 1
namespace tavreldaw::organ
{
float renderClickForAvx2(KeyClickGenerator& click) noexcept;
} // namespace tavreldaw::organ
#endif
