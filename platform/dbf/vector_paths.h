#pragma once

// The bulk reads' 512-bit paths (AVX-512 with byte permutes and byte
// compression), taken where the processor has them; everywhere else the
// same results come from the 128-bit or the byte-at-a-time paths. Internal
// to the table store.

#include <atomic>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define KB_WIDE_VECTORS 1
// The instruction sets a function of the 512-bit paths may use.
#define KB_WIDE_TARGET                                                                                               \
    __attribute__((target("avx512f,avx512bw,avx512vl,avx512dq,avx512vbmi,avx512vbmi2,bmi,bmi2,popcnt")))
// GCC 12's 512-bit intrinsics fill their unused lanes from a variable
// left uninitialized on purpose, which its warnings then report.
#if defined(__clang__)
#define KB_WIDE_WARNINGS_OFF
#define KB_WIDE_WARNINGS_ON
#else
#define KB_WIDE_WARNINGS_OFF                                                                                         \
    _Pragma("GCC diagnostic push") _Pragma("GCC diagnostic ignored \"-Wuninitialized\"")                           \
        _Pragma("GCC diagnostic ignored \"-Wmaybe-uninitialized\"")
#define KB_WIDE_WARNINGS_ON _Pragma("GCC diagnostic pop")
#endif
#endif

namespace kb::dbf::Internal {

extern std::atomic<bool> wideVectorsOn;

// The 512-bit paths run.
inline bool wideVectors()
{
    return wideVectorsOn.load(std::memory_order_relaxed);
}

// For tests, to check the other paths on a processor that has these: turns
// them off, or back on where the processor has them. Returns the setting
// before.
bool setWideVectors(bool on);

} // namespace kb::dbf::Internal
