// Whether this build runs under the address or the thread sanitizer, which slow a program
// several times and reserve much of the address space: tests leave out their largest cases
// and their address-space limits there.
#pragma once

namespace support {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr bool sanitized = true;
#else
inline constexpr bool sanitized = false;
#endif

}  // namespace support
