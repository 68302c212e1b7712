#pragma once

// A function marked TAVREL_AVX_CLONES is built twice, for processors with AVX
// and for the rest, and the one to run is picked once when the program loads.
// AVX adds nothing to the arithmetic (no fused multiply-add, which would round
// a product and a sum once and change the bits; so no FMA target belongs in
// the list): it gives the same operations three operands, which saves the
// register copies, and eight float lanes to vectors that ask for them.
// GCC on x86-64 only. Not in the sanitizer builds: the loader picks the clone
// while it relocates the program, before the sanitizer's runtime is ready,
// and that build would not start.
#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__) && !defined(__SANITIZE_THREAD__) && !defined(__SANITIZE_ADDRESS__)
#define TAVREL_AVX_CLONES __attribute__((target_clones("avx", "default")))
#else
#define TAVREL_AVX_CLONES
#endif
