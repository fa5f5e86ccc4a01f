// Whether the tests run under the address sanitizer, as GCC and clang each say it.
#pragma once

#if defined(__SANITIZE_ADDRESS__)
#define SHOWPLAYER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define SHOWPLAYER_ASAN 1
#endif
#endif
