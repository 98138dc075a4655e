// SPDX-License-Identifier: GPL-3.0-or-later
// TONO_VECTOR_CLONES: a function built twice, for AVX2 and for any x86-64 processor, the loader
// choosing one when the program starts. Both builds give the same results: the arithmetic is
// written lane by lane, and only the width of the registers differs.
//
// The loader makes that choice before a sanitizer's runtime is ready, and a sanitized choice
// crashes there, so sanitized builds (and compilers without target clones) keep the portable
// build alone.
#pragma once

#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
#define TONO_SANITIZED_BUILD 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer) || __has_feature(address_sanitizer) || \
    __has_feature(memory_sanitizer)
#define TONO_SANITIZED_BUILD 1
#endif
#endif

#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) && !defined(TONO_SANITIZED_BUILD)
#define TONO_VECTOR_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define TONO_VECTOR_CLONES
#endif
