// Whether the tests run under AddressSanitizer or ThreadSanitizer, which
// reserve far more address space than any address-space limit a test sets
// allows. GCC defines __SANITIZE_ADDRESS__ / __SANITIZE_THREAD__; clang
// answers __has_feature instead.
#pragma once

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define ZYN_UNDER_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define ZYN_UNDER_SANITIZER 1
#endif
#endif
#ifndef ZYN_UNDER_SANITIZER
#define ZYN_UNDER_SANITIZER 0
#endif
