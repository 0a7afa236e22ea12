// The one zlib routine the ideal machine's trace uses, for the page's build
// (the browser build has no zlib): CRC-32 as zlib computes it.
#pragma once
#ifdef __cplusplus
extern "C" {
#endif
typedef unsigned long uLong;
typedef unsigned int uInt;
typedef unsigned char Bytef;
uLong crc32(uLong crc, const Bytef* buf, uInt len);
#ifdef __cplusplus
}
#endif
