// SPDX-License-Identifier: MIT
// The frame pipeline of a busy main-part frame against plain copies of the
// same traffic, its stages one by one, and the worst set-up (the bus stop's
// cast load).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "bench/bench.h"
#include "bench/pair.h"
#include "bench/rgba.h"
#include "driver/demo.h"
#include "gfx/gfx.h"
#include "host/common/argb.h"
#include "platform/host.h"

namespace {

// The five actors of the frame: image slot, picture, size, position. The
// bus stop stage with two more figures, one cut by the left edge and one by
// the right edge.
struct Cast {
    int actor;
    int image;
    const char* file;
    int width, height;
    int column, row;
};
constexpr Cast FRAME_CAST[] = {
    {1, 16, "DRU2.gif", 174, 256, -40, 100},  {2, 15, "DRU1.gif", 174, 256, 200, 180},
    {3, 21, "VOLEM2.gif", 185, 247, 10, 200}, {4, 42, "B3.GIF", 174, 228, 400, 230},
    {5, 43, "B4.GIF", 174, 228, 520, 250},
};

bool show_ready = false;

void setup_frame() {
    bench_init_show();
    load_gif("Busdeco.gif", background, BUFFER_BYTES, palette, &gif_width, &gif_height);
    for (const Cast& c : FRAME_CAST) {
        free_sprite_image(c.image);
        load_sprite(c.file, c.image, c.width, c.height);
        SpriteSlot* a = sprite_table[c.actor];
        a->first_frame = a->last_frame = a->frame = c.image;
        a->frame_delay = 5;
        a->clip_left = 0;
        a->clip_top = 0;
        a->clip_right = 640;
        a->clip_bottom = 480;
    }
    upload_palette();
    vga_end_burst();
}

// Bytes written per stage, for the memcpy reference.
size_t sprite_bytes(const Cast& c) {
    const int left = std::max(0, c.column), right = std::min(640, c.column + c.width);
    const int top = std::max(0, c.row), bottom = std::min(480, c.row + c.height);
    return size_t(std::max(0, right - left)) * size_t(std::max(0, bottom - top));
}

struct HostSide {
    DisplaySnapshot snap;
    uint32_t rgba[640 * 480];
};

void draw_cast() {
    for (const Cast& c : FRAME_CAST) draw_sprite(c.actor, c.column, c.row);
}

// The window's conversion: the host's own (vector lookups where the
// processor has them), the host's portable form, the plain per-byte form.
enum class Conversion { host, portable, plain };
const char* conversion_name(Conversion c) {
    return c == Conversion::host       ? "host-rgba"
           : c == Conversion::portable ? "portable-rgba"
                                       : "plain-rgba";
}

void convert(Conversion c, HostSide& host) {
    if (c == Conversion::plain)
        rgba_convert_plain(host.snap, host.rgba);
    else
        rgba_convert_host(host.snap, host.rgba);
}

// The host's conversion as asked for while it lives.
struct ConversionChoice {
    explicit ConversionChoice(Conversion c) { argb_vector_lookups(c == Conversion::host); }
    ~ConversionChoice() { argb_vector_lookups(true); }
};

// One frame: the shot's compose and presentation, then the host's side of
// the retrace (the timer thread's snapshot, the window's conversion).
template <Conversion C>
void frame_once(HostSide& host) {
    std::memcpy(back_buffer, background, SCREEN_BYTES);
    draw_cast();
    present_frame();
    vga_snapshot(host.snap);
    convert(C, host);
    benchmark::DoNotOptimize(host.rgba);
}

// The reference's widening of bytes into 32-bit words, built for the
// instruction set the pipeline's conversion uses (AVX-512 VBMI where the
// processor has it), so that the two compare like with like.
void widen_plain(const uint8_t* src, uint32_t* dst, size_t n) {
    for (size_t i = 0; i < n; ++i) dst[i] = uint32_t(src[i]) * 0x01010101u;
}
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
__attribute__((target("avx512f,avx512bw,avx512vbmi"))) void widen_vbmi(const uint8_t* src,
                                                                       uint32_t* dst, size_t n) {
    for (size_t i = 0; i < n; ++i) dst[i] = uint32_t(src[i]) * 0x01010101u;
}
#else
void widen_vbmi(const uint8_t* src, uint32_t* dst, size_t n) { widen_plain(src, dst, n); }
#endif

// The same traffic moved by plain copies: the background copy, each drawn
// rectangle, the five bank copies, the snapshot, and the 32-bit pixels
// written from the snapshot's bytes (one read of 300 KB, 1.2 MB written, as
// the conversion does, but without its colour lookup).
struct CopyRef {
    std::vector<uint8_t> window = std::vector<uint8_t>(SCREEN_BYTES);
    std::vector<uint8_t> snap = std::vector<uint8_t>(SCREEN_BYTES + 768);
    std::vector<uint8_t> dac = std::vector<uint8_t>(768);
    std::vector<uint32_t> rgba = std::vector<uint32_t>(SCREEN_BYTES);
    std::vector<uint8_t> sprite_dst = std::vector<uint8_t>(256 * 256);
    // The widening for the pipeline's instruction set: the host conversion's
    // when it uses the vector lookups, else the plain build's.
    void (*widen)(const uint8_t*, uint32_t*, size_t) = argb_vector_lookups(true) ? widen_vbmi
                                                                                 : widen_plain;
    size_t bytes() const {
        size_t sprite_total = 0;
        for (const Cast& c : FRAME_CAST) sprite_total += sprite_bytes(c);
        return SCREEN_BYTES * 3 + 768 + sprite_total + SCREEN_BYTES * 4;
    }
    void once() {
        std::memcpy(back_buffer, background, SCREEN_BYTES);
        for (const Cast& c : FRAME_CAST)
            std::memcpy(sprite_dst.data(), sprite_table[c.image]->pixels, sprite_bytes(c));
        for (size_t bank = 0; bank < 5; ++bank) {
            const size_t n = bank < 4 ? 65536 : 45056;
            std::memcpy(window.data() + bank * 65536, back_buffer + bank * 65536, n);
        }
        std::memcpy(snap.data(), window.data(), SCREEN_BYTES);
        std::memcpy(snap.data() + SCREEN_BYTES, dac.data(), 768);
        widen(snap.data(), rgba.data(), SCREEN_BYTES);
        benchmark::DoNotOptimize(rgba.data());
        benchmark::DoNotOptimize(sprite_dst.data());
        benchmark::ClobberMemory();
    }
};

template <Conversion C>
void BM_FramePipeline(benchmark::State& st) {
    setup_frame();
    const ConversionChoice choice(C);
    auto host = std::make_unique<HostSide>();
    for (auto _ : st) frame_once<C>(*host);
    vga_end_burst();
}

void BM_FrameMemcpy(benchmark::State& st) {
    setup_frame();
    CopyRef ref;
    for (auto _ : st) ref.once();
    st.counters["bytes"] = double(ref.bytes());
}

// The frame and its memcpy reference in turn.
template <Conversion C>
void BM_FramePair(benchmark::State& st) {
    setup_frame();
    CopyRef ref;   // before the choice: it asks what the processor has
    if (C != Conversion::host) ref.widen = widen_plain;
    const ConversionChoice choice(C);
    auto host = std::make_unique<HostSide>();
    const PairTimes t = time_in_turn(
        st,
        [&] {
            frame_once<C>(*host);
            vga_end_burst();
        },
        [&] { ref.once(); });
    st.counters["frame_us"] = t.a * 1e6;
    st.counters["memcpy_us"] = t.b * 1e6;
    st.counters["ratio"] = t.a / t.b;
    keep_best(frame_pairs()[conversion_name(C)], t);
}

void BM_StageBackground(benchmark::State& st) {
    setup_frame();
    for (auto _ : st) {
        std::memcpy(back_buffer, background, SCREEN_BYTES);
        benchmark::ClobberMemory();
    }
}

void BM_StageSprites(benchmark::State& st) {
    setup_frame();
    std::memcpy(back_buffer, background, SCREEN_BYTES);
    for (auto _ : st) {
        draw_cast();
        benchmark::ClobberMemory();
    }
}

void BM_StagePresent(benchmark::State& st) {
    setup_frame();
    for (auto _ : st) {
        present_frame();
        benchmark::ClobberMemory();
    }
    vga_end_burst();
}

void BM_StageSnapshot(benchmark::State& st) {
    setup_frame();
    auto host = std::make_unique<HostSide>();
    for (auto _ : st) {
        vga_snapshot(host->snap);
        benchmark::DoNotOptimize(host->snap.vram);
    }
}

template <Conversion C>
void BM_StageRgba(benchmark::State& st) {
    setup_frame();
    const ConversionChoice choice(C);
    auto host = std::make_unique<HostSide>();
    vga_snapshot(host->snap);
    host->snap.mode = 0x101;
    for (auto _ : st) {
        convert(C, *host);
        benchmark::DoNotOptimize(host->rgba);
    }
}

// The bus stop's cast load: thirteen sprite pictures and the background,
// each slot freed first as the scene does.
struct CastPicture {
    const char* file;
    int slot;   // 0: the background
    int width, height;
};
constexpr CastPicture BUS_STOP_CAST[] = {
    {"B1.GIF", 40, 174, 228},     {"B2.GIF", 41, 174, 228},     {"B3.GIF", 42, 174, 228},
    {"B4.GIF", 43, 174, 228},     {"B5.GIF", 44, 174, 228},     {"B6.GIF", 45, 174, 228},
    {"DRU1.gif", 15, 174, 256},   {"DRU2.gif", 16, 174, 256},   {"DRU3.gif", 17, 174, 256},
    {"DRU4.gif", 18, 174, 256},   {"VOLEM1.gif", 20, 185, 247}, {"VOLEM2.gif", 21, 185, 247},
    {"VOLEM3.gif", 22, 185, 247}, {"Busdeco.gif", 0, 640, 480},
};

void cast_load() {
    for (const CastPicture& c : BUS_STOP_CAST) {
        if (c.slot == 0) {
            gif_width = c.width;
            gif_height = c.height;
            load_gif(c.file, background, BUFFER_BYTES, palette, &gif_width, &gif_height);
            continue;
        }
        free_sprite_image(c.slot);
        load_sprite(c.file, c.slot, c.width, c.height);
    }
}

void BM_CastLoad(benchmark::State& st) {
    bench_init_show();
    for (auto _ : st) {
        cast_load();
        benchmark::ClobberMemory();
    }
}

// The cast load and giflib reading and decoding the same files by name, in
// turn. Ours also makes the sprite slots and keeps the background's palette;
// giflib only decodes.
void BM_CastLoadPair(benchmark::State& st) {
    bench_init_show();
    bool read = true;
    const PairTimes t = time_in_turn(
        st,
        [] {
            cast_load();
            benchmark::ClobberMemory();
        },
        [&] {
            for (const CastPicture& c : BUS_STOP_CAST) read &= giflib_decode_file(c.file);
        });
    if (!read) st.SkipWithError("giflib cannot read the cast");
    st.counters["ours_ms"] = t.a * 1e3;
    st.counters["giflib_ms"] = t.b * 1e3;
    st.counters["ratio"] = t.a / t.b;
    keep_best(frame_pairs()["cast-load"], t);
}

}   // namespace

std::map<std::string, PairTimes>& frame_pairs() {
    static std::map<std::string, PairTimes> p;
    return p;
}

void bench_init_show() {
    if (show_ready) return;
    if (chdir(bench_options.kit.c_str()) != 0) {
        std::fprintf(stderr, "vzdemo-bench: cannot enter the kit %s\n", bench_options.kit.c_str());
        std::exit(2);
    }
    init_demo();
    vga_end_burst();
    show_ready = true;
}

bool verify_sprite_draw() {
    bench_init_show();
    std::mt19937 rng(20261220);
    std::vector<uint8_t> expect(BUFFER_BYTES);
    SpriteSlot* a = sprite_table[5];
    SpriteSlot* img = sprite_table[99];
    std::free(img->pixels);
    for (int round = 0; round < 3000; ++round) {
        const int w = 1 + int(rng() % 70), h = 1 + int(rng() % 40);
        img->width = w;
        img->height = h;
        img->pixels = static_cast<uint8_t*>(std::malloc(size_t(w) * size_t(h)));
        const int zeros = int(rng() % 4);   // how transparent: none to mostly
        for (int i = 0; i < w * h; ++i)
            img->pixels[i] = int(rng() % 4) < zeros ? 0 : uint8_t(1 + rng() % 255);
        a->first_frame = a->last_frame = a->frame = 99;
        a->frame_delay = 1000;
        a->clip_left = int(rng() % 100);
        a->clip_top = int(rng() % 100);
        a->clip_right = 640 - int(rng() % 100);
        a->clip_bottom = 480 - int(rng() % 100);
        const int x = int(rng() % 800) - 80, y = int(rng() % 600) - 60;
        for (size_t i = 0; i < SCREEN_BYTES; ++i) back_buffer[i] = uint8_t(rng());
        std::memcpy(expect.data(), back_buffer, BUFFER_BYTES);
        for (int r = 0; r < h; ++r)
            for (int c = 0; c < w; ++c) {
                const int sx = x + c, sy = y + r;
                const uint8_t p = img->pixels[r * w + c];
                if (p != 0 && sx >= a->clip_left && sx < a->clip_right && sy >= a->clip_top &&
                    sy < a->clip_bottom)
                    expect[size_t(sy) * 640 + size_t(sx)] = p;
            }
        draw_sprite(5, x, y);
        std::free(img->pixels);
        img->pixels = nullptr;
        if (std::memcmp(expect.data(), back_buffer, BUFFER_BYTES) != 0) return false;
    }
    a->clip_left = a->clip_top = 0;
    a->clip_right = 640;
    a->clip_bottom = 480;
    return true;
}

void register_frame_benchmarks() {
    benchmark::RegisterBenchmark("frame/pair/plain-rgba", BM_FramePair<Conversion::plain>)
        ->UseManualTime()
        ->MinTime(0.5)
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("frame/pair/portable-rgba", BM_FramePair<Conversion::portable>)
        ->UseManualTime()
        ->MinTime(0.5)
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("frame/pair/host-rgba", BM_FramePair<Conversion::host>)
        ->UseManualTime()
        ->MinTime(0.5)
        ->Unit(benchmark::kMicrosecond);
    with_min(benchmark::RegisterBenchmark("frame/pipeline", BM_FramePipeline<Conversion::host>))
        ->Unit(benchmark::kMicrosecond);
    with_min(benchmark::RegisterBenchmark("frame/memcpy", BM_FrameMemcpy))
        ->Unit(benchmark::kMicrosecond);
    with_min(benchmark::RegisterBenchmark("frame/pipeline-plain-rgba",
                                          BM_FramePipeline<Conversion::plain>))
        ->Unit(benchmark::kMicrosecond);
    with_min(benchmark::RegisterBenchmark("frame/stage/background", BM_StageBackground))
        ->Unit(benchmark::kMicrosecond);
    with_min(benchmark::RegisterBenchmark("frame/stage/sprites", BM_StageSprites))
        ->Unit(benchmark::kMicrosecond);
    with_min(benchmark::RegisterBenchmark("frame/stage/present", BM_StagePresent))
        ->Unit(benchmark::kMicrosecond);
    with_min(benchmark::RegisterBenchmark("frame/stage/snapshot", BM_StageSnapshot))
        ->Unit(benchmark::kMicrosecond);
    with_min(
        benchmark::RegisterBenchmark("frame/stage/rgba-plain", BM_StageRgba<Conversion::plain>))
        ->Unit(benchmark::kMicrosecond);
    with_min(benchmark::RegisterBenchmark("frame/stage/rgba-portable",
                                          BM_StageRgba<Conversion::portable>))
        ->Unit(benchmark::kMicrosecond);
    with_min(benchmark::RegisterBenchmark("frame/stage/rgba-host", BM_StageRgba<Conversion::host>))
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("setup/pair/cast-load", BM_CastLoadPair)
        ->UseManualTime()
        ->MinTime(0.5)
        ->Unit(benchmark::kMillisecond);
    with_min(benchmark::RegisterBenchmark("setup/cast-load", BM_CastLoad))
        ->Unit(benchmark::kMillisecond);
}
