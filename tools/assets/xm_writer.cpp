// SPDX-License-Identifier: MIT
#include <algorithm>

#include "xm.h"

namespace {

// Turns a song in memory into the bytes of an XM file. write_xm appends everything to one Out
// buffer in file order: song header, patterns, then each instrument with its sample header and
// sample data. Out stores numbers low byte first and gives text a fixed width. pack_pattern works
// in a buffer of its own, because a pattern's packed size has to be written before its cells.
struct Out {
    std::vector<uint8_t> b;
    // The mask keeps the low byte, so negative values go out in two's complement: a finetune of -1
    // becomes 0xFF.
    void u8(int v) { b.push_back(uint8_t(v & 0xFF)); }
    void u16(int v) { u8(v), u8(v >> 8); }
    void u32(uint32_t v) { u16(int(v & 0xFFFF)), u16(int(v >> 16)); }
    void text(const std::string& s, size_t n) {
        // Longer text is cut at n bytes and shorter text padded with zeros, so the fields behind
        // it keep their offsets.
        for (size_t i = 0; i < n; ++i) u8(i < s.size() ? s[i] : 0);
    }
    void zeros(size_t n) { b.insert(b.end(), n, 0); }
};

std::vector<uint8_t> pack_pattern(const XmPattern& p) {
    std::vector<uint8_t> o;
    for (int r = 0; r < p.rows; ++r)
        for (int ch = 0; ch < p.channels; ++ch) {
            const XmCell& c = p.at(r, ch);
            // The high bit marks a packed cell. A plain cell starts with its note, at most 97, so
            // a reader can tell the two apart. An empty cell is the single byte 0x80.
            uint8_t flags = 0x80;
            if (c.note) flags |= 1;
            if (c.instrument) flags |= 2;
            if (c.volume) flags |= 4;
            if (c.effect) flags |= 8;
            if (c.param) flags |= 16;
            if (flags == 0x9F) {   // all five present: the plain form is as short
                o.insert(o.end(), {c.note, c.instrument, c.volume, c.effect, c.param});
                continue;
            }
            o.push_back(flags);
            if (c.note) o.push_back(c.note);
            if (c.instrument) o.push_back(c.instrument);
            if (c.volume) o.push_back(c.volume);
            if (c.effect) o.push_back(c.effect);
            if (c.param) o.push_back(c.param);
        }
    return o;
}

}   // namespace

std::vector<uint8_t> write_xm(const XmModule& m) {
    Out o;
    o.text("Extended Module: ", 17);
    o.text(m.name, 20);
    o.u8(0x1A);
    o.text("vzdemo-assets", 20);
    o.u16(0x0104);
    // 4 bytes for this field, 8 two-byte fields and the 256-byte order table: 4 + 16 + 256 = 276.
    o.u32(276);   // header size, counted from this field
    o.u16(int(m.order.size()));
    o.u16(m.restart);
    o.u16(m.channels);
    o.u16(int(m.patterns.size()));
    o.u16(int(m.instruments.size()));
    o.u16(1);   // linear frequency table
    o.u16(m.speed);
    o.u16(m.bpm);
    for (size_t i = 0; i < 256; ++i) o.u8(i < m.order.size() ? m.order[i] : 0);

    for (const XmPattern& p : m.patterns) {
        std::vector<uint8_t> packed = pack_pattern(p);
        // Pattern header size: 4 + 1 + 2 + 2 = 9, without the packed cells.
        o.u32(9);
        o.u8(0);
        o.u16(p.rows);
        o.u16(int(packed.size()));
        o.b.insert(o.b.end(), packed.begin(), packed.end());
    }

    for (const XmInstrument& ins : m.instruments) {
        const size_t start = o.b.size();
        o.u32(263);
        o.text(ins.name, 22);
        o.u8(0);
        o.u16(1);   // one sample
        o.u32(40);
        o.zeros(96);   // every key plays sample 0
        const XmEnvelope* envs[2] = {&ins.volume_envelope, &ins.panning_envelope};
        for (const XmEnvelope* env : envs)
            for (size_t i = 0; i < 12; ++i) {
                o.u16(i < env->points.size() ? env->points[i].first : 0);
                o.u16(i < env->points.size() ? env->points[i].second : 0);
            }
        for (const XmEnvelope* env : envs) o.u8(int(std::min<size_t>(env->points.size(), 12)));
        for (const XmEnvelope* env : envs) {
            // An unset index of -1 is stored as 0; the type bits written below tell a reader
            // whether it counts.
            o.u8(std::max(env->sustain, 0));
            o.u8(std::max(env->loop_start, 0));
            o.u8(std::max(env->loop_end, 0));
        }
        for (const XmEnvelope* env : envs) {
            int type = env->points.empty() ? 0 : 1;
            if (!env->points.empty() && env->sustain >= 0) type |= 2;
            if (!env->points.empty() && env->loop_start >= 0) type |= 4;
            o.u8(type);
        }
        o.u8(ins.vibrato_type);
        o.u8(ins.vibrato_sweep);
        o.u8(ins.vibrato_depth);
        o.u8(ins.vibrato_rate);
        o.u16(ins.fadeout);
        // The fields so far take 241 bytes, which leaves 22 zeros.
        o.zeros(263 - (o.b.size() - start));   // reserved up to the declared header size

        const XmSample& s = ins.sample;
        const uint32_t frames = uint32_t(s.data.size());
        // Length and loop points are held in frames but stored in bytes, two per 16-bit frame.
        o.u32(frames * 2);
        o.u32(uint32_t(s.loop_start) * 2);
        o.u32(uint32_t(s.loop_length) * 2);
        o.u8(s.volume);
        o.u8(s.finetune);
        o.u8((s.loop_length > 0 ? 1 : 0) | 0x10);   // forward loop, 16-bit data
        o.u8(s.panning);
        o.u8(s.relative_note);
        o.u8(0);
        o.text(s.name, 22);
        int16_t prev = 0;
        for (int16_t v : s.data) {
            // Samples are stored as differences that wrap at 16 bits: from 30000 to -30000 is
            // -60000, stored as 5536, and 30000 + 5536 wraps back to -30000.
            o.u16(uint16_t(v - prev));
            prev = v;
        }
    }
    return o.b;
}
