// SPDX-License-Identifier: MIT
// The VESA/VGA display: display memory behind the 64 KB window A, the VESA
// mode and window calls, the VGA colour registers behind ports 0x3C8/0x3C9.
#pragma once
#include <cstddef>
#include <cstdint>

constexpr size_t VRAM_BYTES = 1024 * 1024;   // 1 MB card
constexpr size_t VGA_WINDOW_BYTES = 64 * 1024;
constexpr size_t DAC_BYTES = 768;
// Display memory in blocks of this size, for what a write changed.
constexpr size_t VGA_BLOCK_BYTES = 4096;

// Interrupt 10h, AX=4F02h: set VESA mode (0x101: 640x480x256, clears memory).
void vesa_set_mode(uint16_t mode);
// Interrupt 10h, AH=00h: set VGA BIOS mode (3: text).
void vga_set_mode(uint8_t mode);
// Interrupt 10h, AX=4F05h, BX=0: position window A (64 KB units).
void vesa_set_window(uint16_t position);
// The window's address as the program sees it (0xA0000 on the original).
uint8_t* vga_window();
// A string move of `bytes` (at most the window's size) from `src` to the
// window's start: what a write through vga_window() does, for whole banks.
void vga_window_copy(const uint8_t* src, size_t bytes);
// The same move for a caller that knows which of the source's 4 KB blocks it
// has written since it last moved these bytes here: bit i of `may_differ`
// for the block at src + i * 4 KB. A block outside it, whose display memory
// still holds what the last move from the same place left there, is taken as
// it stands, without reading it; any other is compared and copied as above.
void vga_window_copy_since(const uint8_t* src, size_t bytes, uint16_t may_differ);
// Port output.
void outp(uint16_t port, uint8_t value);
