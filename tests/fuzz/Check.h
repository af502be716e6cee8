#pragma once

#include <cstdio>
#include <cstdlib>

// A property that must hold for every input. A failure names the property and stops the run,
// so that libFuzzer keeps the input that broke it.
#define KVL_CHECK(condition, what)                                                           \
    do {                                                                                     \
        if (!(condition)) {                                                                  \
            std::fprintf(stderr, "property failed: %s (%s:%d)\n", what, __FILE__, __LINE__); \
            std::abort();                                                                    \
        }                                                                                    \
    } while (0)
