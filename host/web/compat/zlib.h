// The zlib routines the ideal machine's trace uses, for the page's build (the
// browser build has no zlib): CRC-32 and the combination of two CRCs, with
// zlib's values.
#pragma once
#ifdef __cplusplus
extern "C" {
#endif
typedef unsigned long uLong;
typedef unsigned int uInt;
typedef unsigned char Bytef;
typedef long z_off_t;
uLong crc32(uLong crc, const Bytef* buf, uInt len);
// The operator that appends len2 bytes' worth of CRC to another CRC.
uLong crc32_combine_gen(z_off_t len2);
uLong crc32_combine_op(uLong crc1, uLong crc2, uLong op);
#ifdef __cplusplus
}
#endif
