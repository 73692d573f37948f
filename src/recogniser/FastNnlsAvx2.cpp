// The solver again, for processors with AVX2: eight columns per operation.
//
// Only the functions defined below are built for AVX2. The standard headers
// come first so that their inline functions, which the linker may share
// with the rest of the program, keep the baseline instruction set.
#include "recogniser/FastNnls.h"
#include "recogniser/NnlsSteps.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#if defined(__clang__)
#pragma clang attribute push (__attribute__ ((target ("avx2"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target ("avx2")
#endif

#define NNLS_VARIANT avx2
#define NNLS_LANE_BYTES 32
#include "recogniser/FastNnlsBody.h"

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif
