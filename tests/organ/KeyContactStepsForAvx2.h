#pragma once

#include "organ/engine/KeyContactModel.h"

// One sample of the model's eight-lane stepping, built for AVX2
// (KeyContactStepsForAvx2.cpp): for x86-64 with GCC or clang, and to be
// called only where __builtin_cpu_supports("avx2").
#if (defined(__GNUC__) || defined(__clang__)) && defined(__x86_64__)
#define TAVREL_CONTACT_STEPS_FOR_AVX2 1
namespace tavreldaw::organ
{
void advanceEightWideForAvx2(KeyContactModel& model) noexcept;
} // namespace tavreldaw::organ
#endif
