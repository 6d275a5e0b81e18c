#pragma once

// Shared by the libFuzzer targets: a broken invariant stops the run like a crash, so that
// libFuzzer keeps the input.
inline void fuzzCheck(bool condition)
{
    if (!condition)
        __builtin_trap();
}
