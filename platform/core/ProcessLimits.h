#pragma once
// Limits a helper process sets on itself before it reads outside input, so that a file that
// makes it run away can take neither the machine's memory nor a processor for long, even when
// the program that started it is no longer there to end it.

#include <cstdint>

// AddressSanitizer reserves terabytes of address space for its shadow memory: a build with it
// leaves the address space unlimited.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kAddressSpaceLimited = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool kAddressSpaceLimited = false;
#else
inline constexpr bool kAddressSpaceLimited = true;
#endif
#else
inline constexpr bool kAddressSpaceLimited = true;
#endif

// Caps the calling process's address space at addressSpaceBytes (an allocation past it fails;
// see kAddressSpaceLimited) and its processor time at cpuSeconds (the system then kills it).
// False when the system refuses either.
bool LimitThisProcess(std::uint64_t addressSpaceBytes, unsigned cpuSeconds);
