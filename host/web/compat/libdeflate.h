// libdeflate's CRC-32, for the page's build (the browser build has no
// libdeflate): the same values as zlib's crc32.
#pragma once
#include <stddef.h>
#include <stdint.h>
#ifdef __cplusplus
extern "C" {
#endif
uint32_t libdeflate_crc32(uint32_t crc, const void* buffer, size_t len);
#ifdef __cplusplus
}
#endif
