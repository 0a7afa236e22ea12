// SPDX-License-Identifier: MIT
// A Matroska stream of raw yuv420p (I420) frames: the header, then before
// each frame the bytes that give it its time.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

// Stream header: one raw video track of I420 frames, times in microseconds.
std::string mkv_header(int width, int height);

// What goes before a frame of `bytes` bytes at `us` microseconds: a cluster
// of its own (of unknown size) holding one key-frame block.
std::string mkv_frame_header(uint64_t us, size_t bytes);
