// The instruction sets that the code of an Euler step is compiled for.
//
// The fast potential search and the plain Euler update are each compiled
// twice: for every x86-64 processor (SSE2), and for processors with AVX2,
// whose three-operand encodings of the same scalar operations need fewer
// register copies. Both are the same IEEE operations on the same doubles in
// the same order (no contraction into fused multiply-add, which AVX2 alone
// does not bring and -ffp-contract=off forbids anyway; the C library's exp
// is the same function), so they give the same bits; the run takes the
// AVX2 one where the processor has it.
#pragma once

namespace cell {

enum class InstructionSet { kBaseline, kAvx2 };

namespace detail {
// Found once, when the program starts: a constant read without the guard of
// a function's static. Before that (from another constructor) it reads
// kBaseline, whose code gives the same results.
inline const InstructionSet kBestInstructionSet = [] {
#if defined(__x86_64__) && defined(__GNUC__)
  __builtin_cpu_init();  // may run before the C library's own constructors
  return __builtin_cpu_supports("avx2") ? InstructionSet::kAvx2 : InstructionSet::kBaseline;
#else
  return InstructionSet::kBaseline;
#endif
}();
}  // namespace detail

// kAvx2 where the processor and the operating system support AVX2,
// kBaseline elsewhere and on other architectures.
inline InstructionSet BestInstructionSet() { return detail::kBestInstructionSet; }

}  // namespace cell

// Compiles a function for AVX2 (x86-64 only). Only its own code: the
// functions it calls are compiled for every processor, as they are
// elsewhere, unless inlined into it, and it inlines all it can (flatten), so
// that its callees are compiled for AVX2 too. CELL_FOR_BASELINE inlines in
// the same way for the baseline version.
#if defined(__x86_64__) && defined(__GNUC__)
#define CELL_FOR_AVX2 __attribute__((target("avx2"), flatten))
#else
#define CELL_FOR_AVX2 __attribute__((flatten))
#endif
#define CELL_FOR_BASELINE __attribute__((flatten))
