// The key contacts' eight-lane stepping built for AVX2, as the tonewheel
// block for AVX2 builds it (organ/CMakeLists.txt): with the lane helpers'
// one-instruction tests of eight lanes. Compiled with -mavx2 alone
// (tests/organ/CMakeLists.txt) and called only where the processor has AVX2.
// Nothing but the stepping is here, so that no function the other tests use
// is built for AVX2.
#include "tests/organ/KeyContactStepsForAvx2.h"

#if defined(TAVREL_CONTACT_STEPS_FOR_AVX2)
#if !defined(__AVX2__) || defined(__FMA__)
#error "this file is compiled with -mavx2 and without FMA (tests/organ/CMakeLists.txt)"
#endif

namespace tavreldaw::organ
{
void advanceEightWideForAvx2(KeyContactModel& model) noexcept { model.advanceEightWide(); }
} // namespace tavreldaw::organ
#endif
