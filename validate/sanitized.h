// VALIDATE_SANITIZED: defined where AddressSanitizer is compiled in. Its
// allocator ends the process instead of throwing when the address-space
// limit is reached, so the checks ask it to say so first and count its own
// reserve beside the limit.
#ifndef VALIDATE_SANITIZED_H
#define VALIDATE_SANITIZED_H

#if defined(__SANITIZE_ADDRESS__)
#define VALIDATE_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VALIDATE_SANITIZED 1
#endif
#endif

#endif
