// The block's work built for processors with AVX2 (see TonewheelOrganBlock.h):
// this file alone is compiled with -mavx2, without FMA and without
// contraction, and TonewheelOrganEngine::process runs it only where prepare
// found the processor has AVX2.
#include "organ/engine/TonewheelOrganBlock.h"

#if defined(TONEWHEEL_EIGHT_LANES)
#if !defined(__AVX2__) || defined(__FMA__)
#error "this file is compiled with -mavx2 and without FMA (organ/CMakeLists.txt)"
#endif

namespace tavreldaw::organ
{
bool TonewheelOrganEngine::processEightWide(const OrganRenderBlock& block) noexcept
{
    return processWith<true>(block);
}
} // namespace tavreldaw::organ
#endif
