// The key click's render built for AVX2, as the tonewheel block for AVX2
// builds it (organ/CMakeLists.txt): eight voices' noise words in two
// registers and their 32-bit multiplies. Compiled with -mavx2 alone
// (tests/organ/CMakeLists.txt) and called only where the processor has AVX2.
// Nothing but the render is here, so that no function the other tests use
// is built for AVX2.
#include "tests/organ/ClickRenderForAvx2.h"

#if defined(TAVREL_CLICK_RENDER_FOR_AVX2)
#if !defined(__AVX2__) || defined(__FMA__)
#error "this file is compiled with -mavx2 and without FMA (tests/organ/CMakeLists.txt)"
#endif

namespace tavreldaw::organ
{
float renderClickForAvx2(KeyClickGenerator& click) noexcept { return click.render(); }
} // namespace tavreldaw::organ
#endif
