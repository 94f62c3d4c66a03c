#ifndef ZEK_BASE_SANITIZER_H
#define ZEK_BASE_SANITIZER_H

// ZEK_ADDRESS_SANITIZER is defined when the compiler is built with
// AddressSanitizer (GCC says so with __SANITIZE_ADDRESS__, clang through
// __has_feature).
#if defined(__SANITIZE_ADDRESS__)
#define ZEK_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZEK_ADDRESS_SANITIZER 1
#endif
#endif

#endif
