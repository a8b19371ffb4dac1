// Kernels compiled twice, for AVX2 and for the baseline, picked at load
// time. ThreadSanitizer builds get only the baseline: the picking function
// runs before the sanitizer's run time is up and crashes there.
#pragma once

#if defined(__SANITIZE_THREAD__)
#define QON_AVX2_CLONES
#else
#define QON_AVX2_CLONES __attribute__((target_clones("avx2", "default")))
#endif
