// SPDX-License-Identifier: MIT
// A Matroska stream of raw yuv420p frames, the form in which the pictures
// reach the encoder with their times.
#include "host/ideal/matroska.h"

namespace {

void put_id(std::string& out, uint32_t id) {
    for (int shift = 24; shift >= 0; shift -= 8)
        if ((id >> shift) || shift == 0) out.push_back(char(id >> shift));
}
// An element size, in the 8-byte form (any size fits).
void put_size(std::string& out, uint64_t n) {
    out.push_back(char(0x01));
    for (int shift = 48; shift >= 0; shift -= 8) out.push_back(char(n >> shift));
}
void put_element(std::string& out, uint32_t id, const std::string& data) {
    put_id(out, id);
    put_size(out, data.size());
    out += data;
}
void put_uint(std::string& out, uint32_t id, uint64_t v) {
    std::string data;
    for (int shift = 56; shift >= 0; shift -= 8)
        if ((v >> shift) || !data.empty() || shift == 0) data.push_back(char(v >> shift));
    put_element(out, id, data);
}
const char unknown_size[8] = {0x01,       char(0xFF), char(0xFF), char(0xFF),
                              char(0xFF), char(0xFF), char(0xFF), char(0xFF)};

}   // namespace

// Stream header: one raw video track of I420 frames, times in microseconds.
std::string mkv_header(int width, int height) {
    std::string ebml, out, info, video, track, tracks;
    put_uint(ebml, 0x4286, 1);
    put_uint(ebml, 0x42F7, 1);
    put_uint(ebml, 0x42F2, 4);
    put_uint(ebml, 0x42F3, 8);
    put_element(ebml, 0x4282, "matroska");
    put_uint(ebml, 0x4287, 4);
    put_uint(ebml, 0x4285, 2);
    put_element(out, 0x1A45DFA3, ebml);
    put_id(out, 0x18538067);   // the segment, of unknown size: a stream
    out.append(unknown_size, 8);
    put_uint(info, 0x2AD7B1, 1000);   // timestamps count microseconds
    put_element(info, 0x4D80, "vzdemo-render");
    put_element(info, 0x5741, "vzdemo-render");
    put_element(out, 0x1549A966, info);
    put_uint(video, 0xB0, uint64_t(width));
    put_uint(video, 0xBA, uint64_t(height));
    put_element(video, 0x2EB524, "I420");
    put_uint(track, 0xD7, 1);
    put_uint(track, 0x73C5, 1);
    put_uint(track, 0x83, 1);
    put_element(track, 0x86, "V_UNCOMPRESSED");
    put_element(track, 0xE0, video);
    put_element(tracks, 0xAE, track);
    put_element(out, 0x1654AE6B, tracks);
    return out;
}

// What goes before a frame of `bytes` bytes at `us` microseconds: a cluster
// of its own (of unknown size) holding one key-frame block.
std::string mkv_frame_header(uint64_t us, size_t bytes) {
    std::string out;
    put_id(out, 0x1F43B675);
    out.append(unknown_size, 8);
    put_uint(out, 0xE7, us);
    put_id(out, 0xA3);
    put_size(out, bytes + 4);
    out += std::string("\x81\x00\x00\x80", 4);   // track 1, time +0, key frame
    return out;
}
