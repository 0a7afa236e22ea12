// The VESA/VGA display: display memory behind the 64 KB window A, the VESA
// mode and window calls, the VGA colour registers behind ports 0x3C8/0x3C9.
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>

constexpr size_t VRAM_BYTES = 1024 * 1024;        // 1 MB card
constexpr size_t VGA_WINDOW_BYTES = 64 * 1024;
constexpr size_t DAC_BYTES = 768;

// Interrupt 10h, AX=4F02h: set VESA mode (0x101: 640x480x256, clears memory).
void vesa_set_mode(uint16_t mode);
// Interrupt 10h, AH=00h: set VGA BIOS mode (3: text).
void vga_set_mode(uint8_t mode);
// Interrupt 10h, AX=4F05h, BX=0: position window A (64 KB units).
void vesa_set_window(uint16_t position);
// The window's address as the program sees it (0xA0000 on the original).
uint8_t* vga_window();
// Port output.
void outp(uint16_t port, uint8_t value);

// Host side of the display.
struct DisplaySnapshot {
    uint8_t vram[640 * 480];
    uint8_t dac[DAC_BYTES];
    uint16_t mode;
};
int vga_current_mode();
// Copy what the display shows now (first 307,200 bytes and the registers).
// Waits for a presentation in progress on the show thread to finish.
void vga_snapshot(DisplaySnapshot& out);
// Like vga_snapshot, but copies only when the display differs from `last`;
// returns whether it copied. `last` must be what the display showed at the
// previous call (the picture it copied then, or the one it matched): a call
// with nothing written since returns false without comparing. The first call
// after vga_reset always compares.
bool vga_snapshot_if_changed(DisplaySnapshot& out, const DisplaySnapshot& last);
// Reset display memory, colour registers and mode to power-on state.
void vga_reset();
// True (and cleared) when display memory or colour registers were written
// since the last call.
bool vga_take_dirty();
// Ends a write burst of the show thread (called by every other service).
void vga_end_burst();
// Direct access for tests and the single-threaded host.
const uint8_t* vga_vram();
const uint8_t* vga_dac();
