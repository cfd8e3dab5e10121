#pragma once

// VORTIL_ADDRESS_SANITIZER is defined when AddressSanitizer instruments this build, under GCC
// (__SANITIZE_ADDRESS__) and clang (__has_feature) alike.
#if defined(__SANITIZE_ADDRESS__)
#define VORTIL_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VORTIL_ADDRESS_SANITIZER 1
#endif
#endif
