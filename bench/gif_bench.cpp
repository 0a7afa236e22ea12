// SPDX-License-Identifier: MIT
// GIF decoding: our decoder against giflib's DGifSlurp on the same files, both
// from memory (and both from file), in the same run.
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <gif_lib.h>
#include <strings.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

#include "bench/bench.h"
#include "bench/pair.h"
#include "gfx/gfx.h"

#if defined(VZ_GIF_BASELINE)
// The other version's decoder over bytes in memory (bench/CMakeLists.txt).
int baseline_decode_gif(const uint8_t* data, size_t size, uint8_t* destination,
                        size_t destination_size, uint8_t* palette_sink, int32_t* width_word,
                        int32_t* height_word, size_t* decoded);
#endif

namespace {

// The length test keeps the pointer arithmetic inside the string and also rejects a file called
// just ".gif". Case is ignored, so "A.GIF" passes.
bool is_gif_name(const std::string& n) {
    return n.size() > 4 && strcasecmp(n.c_str() + n.size() - 4, ".gif") == 0;
}

// Bare names, sorted because readdir promises no order. An empty or unopenable directory gives an
// empty list, not an error.
std::vector<std::string> gif_names(const std::string& dir) {
    std::vector<std::string> out;
    if (dir.empty()) return out;
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d))
            if (is_gif_name(e->d_name)) out.push_back(e->d_name);
        closedir(d);
    }
    std::sort(out.begin(), out.end());
    return out;
}

// A file that cannot be opened comes back as an empty vector, which the size test in
// bench_gif_files then drops.
std::vector<unsigned char> slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A cursor over bytes owned by the GifFile. It must outlive the giflib handle that reads through
// it.
struct MemReader {
    const unsigned char* p;
    size_t left;
};

// giflib's read callback. A short count is how giflib learns that the data has ended: asked for
// 100 bytes with 30 left, it copies 30 and returns 30, and the next call returns 0.
int mem_read(GifFileType* g, GifByteType* buf, int n) {
    auto* r = static_cast<MemReader*>(g->UserData);
    const size_t k = std::min(size_t(n), r->left);
    std::memcpy(buf, r->p, k);
    r->p += k;
    r->left -= k;
    return int(k);
}

// giflib: the whole file through DGifSlurp; the first image's raster.
bool giflib_decode(const GifFile& f, std::vector<unsigned char>* raster) {
    MemReader r{f.bytes.data(), f.bytes.size()};
    int err = 0;
    GifFileType* g = DGifOpen(&r, mem_read, &err);
    if (!g) return false;
    // DGifSlurp can succeed on a file without pictures, so the count is tested before
    // SavedImages[0] is touched.
    const bool ok = DGifSlurp(g) == GIF_OK && g->ImageCount >= 1;
    if (ok && raster) {
        const SavedImage& im = g->SavedImages[0];
        // The pixels are copied out here because DGifCloseFile below frees the saved images. The
        // timed callers pass a null raster and so skip this copy.
        raster->assign(im.RasterBits,
                       im.RasterBits + size_t(im.ImageDesc.Width) * im.ImageDesc.Height);
    }
    benchmark::DoNotOptimize(g->SavedImages);
    DGifCloseFile(g, &err);
    return ok;
}

// The pictures timed together. pixels is their sum, for throughput, and largest is the biggest
// single picture, so one buffer of that size serves each file in turn. The file pointers lead into
// the static vector of bench_gif_files.
struct Group {
    std::string name;
    std::vector<const GifFile*> files;
    size_t pixels = 0;
    size_t largest = 0;
};

// Static because the registered benchmarks hold pointers to these groups and run after
// register_gif_benchmarks has returned.
std::vector<Group>& groups() {
    static std::vector<Group> g;
    return g;
}

void BM_OursMemory(benchmark::State& st, const Group* g) {
    // Allocated before the loop, so our decoder's time holds no buffer allocation here.
    std::vector<uint8_t> dest(g->largest), pal(768);
    for (auto _ : st) {
        for (const GifFile* f : g->files) {
            int32_t w = 0, h = 0;
            decode_gif(f->bytes.data(), f->bytes.size(), dest.data(), dest.size(), pal.data(), &w,
                       &h);
            benchmark::DoNotOptimize(dest.data());
        }
    }
    // An item is a pixel, so the reported rate is pixels per second over the whole group.
    st.SetItemsProcessed(int64_t(st.iterations()) * int64_t(g->pixels));
}

void BM_GiflibMemory(benchmark::State& st, const Group* g) {
    for (auto _ : st)
        for (const GifFile* f : g->files) giflib_decode(*f, nullptr);
    st.SetItemsProcessed(int64_t(st.iterations()) * int64_t(g->pixels));
}

// Both decoders in turn on the same files.
void BM_Pair(benchmark::State& st, const Group* g) {
    std::vector<uint8_t> dest(g->largest), pal(768);
    const PairTimes t = time_in_turn(
        st,
        [&] {
            for (const GifFile* f : g->files) {
                int32_t w = 0, h = 0;
                decode_gif(f->bytes.data(), f->bytes.size(), dest.data(), dest.size(), pal.data(),
                           &w, &h);
                benchmark::DoNotOptimize(dest.data());
            }
        },
        [&] {
            for (const GifFile* f : g->files) giflib_decode(*f, nullptr);
        });
    st.counters["ours_ms"] = t.a * 1e3;
    st.counters["giflib_ms"] = t.b * 1e3;
    // Above 1 means our decoder is faster: 2 ms against giflib's 5 ms gives 2.5.
    st.counters["ratio"] = t.b / t.a;
    keep_best(gif_pairs()[g->name], t);
}

#if defined(VZ_GIF_BASELINE)
// The tree's decoder and the baseline in turn on the same files, which goes
// first changing from iteration to iteration; the counters give the median
// of the iterations' time ratios (tree / baseline) and each one's best time.
void BM_Versus(benchmark::State& st, const Group* g) {
    using Clock = std::chrono::steady_clock;
    std::vector<uint8_t> dest(g->largest), pal(768);
    // One pass over the group with the chosen decoder, in seconds. Both share the same buffers, so
    // neither gains from a different memory placement.
    auto run = [&](bool tree) {
        const auto t0 = Clock::now();
        for (const GifFile* f : g->files) {
            int32_t w = 0, h = 0;
            if (tree)
                decode_gif(f->bytes.data(), f->bytes.size(), dest.data(), dest.size(), pal.data(),
                           &w, &h);
            else
                baseline_decode_gif(f->bytes.data(), f->bytes.size(), dest.data(), dest.size(),
                                    pal.data(), &w, &h, nullptr);
            benchmark::DoNotOptimize(dest.data());
        }
        return std::chrono::duration<double>(Clock::now() - t0).count();
    };
    std::vector<double> ratios;
    double best_tree = 1e9, best_base = 1e9;
    bool tree_first = true;
    for (auto _ : st) {
        // The two declarators are evaluated left to right, so the passes run one after the other
        // in the order tree_first asks for.
        const double first = run(tree_first), second = run(!tree_first);
        // Puts the times back under their decoders: when tree_first is false, first holds the
        // baseline's time and second the tree's.
        const double tree = tree_first ? first : second, base = tree_first ? second : first;
        tree_first = !tree_first;
        ratios.push_back(tree / base);
        best_tree = std::min(best_tree, tree);
        best_base = std::min(best_base, base);
        // The benchmark is registered with UseManualTime, so the two passes count and the
        // bookkeeping around them does not.
        st.SetIterationTime(tree + base);
    }
    std::sort(ratios.begin(), ratios.end());
    st.counters["tree_ms"] = best_tree * 1e3;
    st.counters["baseline_ms"] = best_base * 1e3;
    // The middle of the sorted ratios, the upper one for an even count: four ratios give index 2,
    // the third. It need not equal tree_ms / baseline_ms, since those best times may come from
    // different iterations.
    st.counters["tree_per_baseline"] = ratios.empty() ? 0 : ratios[ratios.size() / 2];
}

// Both give the same result and bytes on every file, or the group is not
// timed.
bool same_as_baseline(const Group& g) {
    for (const GifFile* f : g.files) {
        // Both buffers start with the same fill and have 64 bytes beyond the size told to the
        // decoders. Comparing them whole therefore also shows a difference in bytes past the
        // picture or past the stated end.
        std::vector<uint8_t> a(g.largest + 64, 0xEE), b(g.largest + 64, 0xEE), pal(768);
        int32_t w = 0, h = 0;
        const int ra =
            decode_gif(f->bytes.data(), f->bytes.size(), a.data(), g.largest, pal.data(), &w, &h);
        const int rb = baseline_decode_gif(f->bytes.data(), f->bytes.size(), b.data(), g.largest,
                                           pal.data(), &w, &h, nullptr);
        if (ra != rb || a != b) {
            std::fprintf(stderr, "vzdemo-bench: the baseline decodes %s otherwise; %s not timed\n",
                         f->name.c_str(), g.name.c_str());
            return false;
        }
    }
    return true;
}
#endif

// Rebuilds the path from the group, since GifFile keeps the bare name; both kit groups lie in the
// kit directory.
std::string path_of(const GifFile& f) {
    return (f.group == "extra" ? bench_options.extra : bench_options.kit) + "/" + f.name;
}

void BM_OursFile(benchmark::State& st, const Group* g) {
    std::vector<uint8_t> dest(g->largest), pal(768);
    // The paths are built ahead of the loop, so string work stays out of the file timings.
    std::vector<std::string> paths;
    for (const GifFile* f : g->files) paths.push_back(path_of(*f));
    for (auto _ : st) {
        for (const std::string& p : paths) {
            int32_t w = 0, h = 0;
            load_gif(p.c_str(), dest.data(), dest.size(), pal.data(), &w, &h);
            benchmark::DoNotOptimize(dest.data());
        }
    }
    st.SetItemsProcessed(int64_t(st.iterations()) * int64_t(g->pixels));
}

void BM_GiflibFile(benchmark::State& st, const Group* g) {
    std::vector<std::string> paths;
    for (const GifFile* f : g->files) paths.push_back(path_of(*f));
    for (auto _ : st)
        for (const std::string& p : paths) giflib_decode_file(p);
    st.SetItemsProcessed(int64_t(st.iterations()) * int64_t(g->pixels));
}

}   // namespace

// Unlike giflib_decode, this opens the file by path and accepts one with no pictures. The handle
// is closed even when the slurp fails, so nothing leaks across iterations.
bool giflib_decode_file(const std::string& path) {
    int err = 0;
    GifFileType* g = DGifOpenFileName(path.c_str(), &err);
    if (!g) return false;
    const bool ok = DGifSlurp(g) == GIF_OK;
    benchmark::DoNotOptimize(g->SavedImages);
    DGifCloseFile(g, &err);
    return ok;
}

// Filled by BM_Pair under the group's name, so a group has no entry until its pair benchmark has
// run.
std::map<std::string, PairTimes>& gif_pairs() {
    static std::map<std::string, PairTimes> p;
    return p;
}

// Loads on the first call and returns the same vector afterwards, so bench_options must be set
// before then. Groups keep pointers to its elements, so it must not grow once they are built.
const std::vector<GifFile>& bench_gif_files() {
    static std::vector<GifFile> files;
    static bool loaded = false;
    if (loaded) return files;
    // A separate flag, because an empty result is valid and would otherwise cause another scan on
    // each call.
    loaded = true;
    auto add_dir = [&](const std::string& dir, bool extra) {
        for (const std::string& n : gif_names(dir)) {
            GifFile f;
            f.name = n;
            f.bytes = slurp(dir + "/" + n);
            // The length is tested first: it guards both the memcmp and the fixed offsets read
            // below.
            if (f.bytes.size() < 792 || std::memcmp(f.bytes.data(), "GIF", 3) != 0) continue;
            // Low byte first: 0x80 then 0x02 gives 128 + 512 = 640. The offsets are fixed, so a
            // file laid out differently gets a wrong size here; if its pixel count then differs
            // from giflib's raster, the comparison below leaves it out.
            f.width = f.bytes[786] | f.bytes[787] << 8;
            f.height = f.bytes[788] | f.bytes[789] << 8;
            f.full_screen = f.width >= 640 && f.height >= 480;
            f.group = extra ? "extra" : (f.full_screen ? "kit-full" : "kit-sprite");
            // Only pictures of the subset the show reads, where both decoders
            // agree on every pixel, are timed.
            std::vector<unsigned char> ref;
            if (!giflib_decode(f, &ref)) {
                std::fprintf(stderr, "vzdemo-bench: giflib cannot read %s; left out\n", n.c_str());
                continue;
            }
            std::vector<uint8_t> ours(size_t(f.width) * f.height), pal(768);
            int32_t w = 0, h = 0;
            // Vectors of different lengths compare unequal, so this checks the pixel count as well
            // as the pixels.
            if (decode_gif(f.bytes.data(), f.bytes.size(), ours.data(), ours.size(), pal.data(), &w,
                           &h) != 1 ||
                ours != ref) {
                std::fprintf(stderr,
                             "vzdemo-bench: %s is outside the subset (decoders differ); left out\n",
                             n.c_str());
                continue;
            }
            files.push_back(std::move(f));
        }
    };
    add_dir(bench_options.kit, false);
    add_dir(bench_options.extra, true);
    return files;
}

void register_gif_benchmarks() {
    const auto& files = bench_gif_files();
    auto& gs = groups();
    // Room for every group: an extra file adds one group of its own and joins neither kit group,
    // so the three shared names still fit. Five extra files make at most six groups, with seven
    // reserved.
    gs.reserve(files.size() + 2);
    auto add_group = [&](const std::string& name, auto pred) {
        Group g;
        g.name = name;
        for (const GifFile& f : files)
            if (pred(f)) {
                g.files.push_back(&f);
                const size_t px = size_t(f.width) * f.height;
                g.pixels += px;
                g.largest = std::max(g.largest, px);
            }
        // Empty groups are dropped, so no benchmark runs with nothing to decode or a zero-size
        // buffer.
        if (!g.files.empty()) gs.push_back(std::move(g));
    };
    add_group("kit-full", [](const GifFile& f) { return f.group == "kit-full"; });
    add_group("kit-sprites", [](const GifFile& f) { return f.group == "kit-sprite"; });
    // This overlaps the other groups: a 32x32 kit sprite is timed here and in kit-sprites, and a
    // small extra picture also counts.
    add_group("kit-tiny", [](const GifFile& f) { return f.width < 64 && f.height < 64; });
    for (const GifFile& f : files)
        if (f.group == "extra")
            add_group("extra-" + f.name, [&f](const GifFile& x) { return &x == &f; });

    // Registration starts after the last add_group because it hands out &g, and a later push_back
    // could move the groups.
    for (const Group& g : gs)
        benchmark::RegisterBenchmark(("gif/pair/" + g.name).c_str(), BM_Pair, &g)
            ->UseManualTime()
            ->MinTime(0.5)
            ->Unit(benchmark::kMillisecond);
#if defined(VZ_GIF_BASELINE)
    // The comparison decodes each file of the group now, at registration, so its cost stays
    // outside the timings.
    for (const Group& g : gs)
        if (same_as_baseline(g))
            benchmark::RegisterBenchmark(("gif/versus/" + g.name).c_str(), BM_Versus, &g)
                ->UseManualTime()
                ->MinTime(0.5)
                ->Unit(benchmark::kMillisecond);
#endif
    for (const Group& g : gs) {
        with_min(
            benchmark::RegisterBenchmark(("gif/memory/ours/" + g.name).c_str(), BM_OursMemory, &g));
        with_min(benchmark::RegisterBenchmark(("gif/memory/giflib/" + g.name).c_str(),
                                              BM_GiflibMemory, &g));
    }
    for (const Group& g : gs) {
        with_min(
            benchmark::RegisterBenchmark(("gif/file/ours/" + g.name).c_str(), BM_OursFile, &g));
        with_min(
            benchmark::RegisterBenchmark(("gif/file/giflib/" + g.name).c_str(), BM_GiflibFile, &g));
    }
}
