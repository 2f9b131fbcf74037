/*
 * Decides once at start-up whether the 512-bit paths run and keeps the answer in an atomic flag
 * that wideVectors() reads and tests may switch.
 */
#include "platform/dbf/vector_paths.h"

namespace kb::dbf::Internal {

namespace {

bool processorHasThem()
{
#ifdef KB_WIDE_VECTORS
    // The runtime's check includes the system saving the 512-bit registers.
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
           __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512dq") &&
           __builtin_cpu_supports("avx512vbmi") && __builtin_cpu_supports("avx512vbmi2") &&
           __builtin_cpu_supports("bmi") && __builtin_cpu_supports("bmi2") && __builtin_cpu_supports("popcnt");
#else
    return false;
#endif
}

} // namespace

std::atomic<bool> wideVectorsOn{processorHasThem()};

bool setWideVectors(bool on)
{
    // Asking for true on a processor without the instructions stores false, so the flag can't
    // enable them there.
    return wideVectorsOn.exchange(on && processorHasThem(), std::memory_order_relaxed);
}

} // namespace kb::dbf::Internal
