// SPDX-License-Identifier: MIT
#include "host/ideal/ideal_host.h"

#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "host/common/console.h"
#include "host/common/crc32.h"
#include "host/common/retrace_mix.h"
#include "platform/host.h"
#include "platform/music.h"

namespace {

// Thrown when --max-retraces is reached.
struct RunCut {};

// Mixes the music of each retrace on a thread of its own. The show's thread
// queues how many frames each retrace adds; whatever changes what is mixed
// (a module played, stopped or freed) takes the audio lock, which waits here
// until everything queued before it is mixed, so the samples are those of a
// mix made in step with the show.
class MixerThread {
public:
    explicit MixerThread(std::function<void(const int16_t*, size_t)> out)
        : out_(std::move(out)), thread_([this] { loop(); }) {}
    ~MixerThread() {
        {
            std::lock_guard<std::mutex> g(m_);
            quit_ = true;
        }
        work_.notify_one();
        thread_.join();
    }
    MixerThread(const MixerThread&) = delete;
    MixerThread& operator=(const MixerThread&) = delete;

    void post(size_t frames) {
        bool wake;
        {
            std::lock_guard<std::mutex> g(m_);
            wake = queue_.empty() && !busy_;
            queue_.push_back(frames);
        }
        if (wake) work_.notify_one();
    }
    // Returns once everything posted has been mixed and handed on.
    void drain() {
        std::unique_lock<std::mutex> g(m_);
        idle_.wait(g, [this] { return queue_.empty() && !busy_; });
    }

private:
    void loop() {
        std::unique_lock<std::mutex> g(m_);
        for (;;) {
            work_.wait(g, [this] { return quit_ || !queue_.empty(); });
            if (queue_.empty()) return;   // quit, with nothing left
            const size_t frames = queue_.front();
            queue_.pop_front();
            busy_ = true;
            g.unlock();
            buf_.resize(frames * 2);
            music_render(buf_.data(), frames);
            out_(buf_.data(), frames);
            g.lock();
            busy_ = false;
            if (queue_.empty()) idle_.notify_all();
        }
    }

    std::function<void(const int16_t*, size_t)> out_;
    std::vector<int16_t> buf_;
    std::mutex m_;
    std::condition_variable work_, idle_;
    std::deque<size_t> queue_;
    bool busy_ = false;
    bool quit_ = false;
    std::thread thread_;   // last: starts once the rest is there
};

class IdealMachine final : public Machine {
public:
    explicit IdealMachine(const IdealOptions& o) : opt_(o) {
        if (!o.trace_path.empty()) {
            trace_ = std::fopen(o.trace_path.c_str(), "wb");
            if (!trace_)
                std::fprintf(stderr, "vzdemo-render: cannot write %s: %s\n", o.trace_path.c_str(),
                             std::strerror(errno));
        }
        shown_ = std::make_unique<DisplaySnapshot>();
        utf8_out_ = !o.console && console_wants_utf8(STDOUT_FILENO);
        utf8_err_ = !o.errors && console_wants_utf8(STDERR_FILENO);
        if (o.on_audio && o.audio_thread) mixer_ = std::make_unique<MixerThread>(o.on_audio);
    }
    ~IdealMachine() override {
        mixer_.reset();
        if (trace_) std::fclose(trace_);
    }

    bool trace_ok() const { return opt_.trace_path.empty() || trace_ != nullptr; }

    bool key_waiting() override {
        if (timer_running_) {
            time_ += opt_.refresh;
            while ((fired_ + 1) * 1000 <= time_) fire();
        }
        return key_;
    }
    uint32_t timer_ticks() override { return uint32_t(fired_); }
    void idle_until_tick(uint32_t ticket) override {
        if (uint32_t(fired_) != ticket) return;
        time_ = (fired_ + 1) * 1000;
        fire();
    }
    void timer_start() override { timer_running_ = true; }
    void timer_stop() override { timer_running_ = false; }
    int refresh_rate() override { return opt_.refresh; }
    bool audio_open(int) override { return true; }
    void audio_close() override {}
    void audio_lock() override {
        if (mixer_) mixer_->drain();
    }
    void audio_unlock() override {}

    // The show's CP437 text: the characters it stands for on a UTF-8
    // terminal, the bytes themselves anywhere else.
    void console_write(const char* b, size_t n) override {
        if (opt_.console)
            opt_.console->append(b, n);
        else
            write_text(stdout, utf8_out_, b, n);
    }
    void error_write(const char* b, size_t n) override {
        if (opt_.errors)
            opt_.errors->append(b, n);
        else {
            write_text(stderr, utf8_err_, b, n);
            std::fflush(stderr);
        }
    }
    static void write_text(std::FILE* to, bool utf8, const char* b, size_t n) {
        if (!utf8) {
            std::fwrite(b, 1, n, to);
            return;
        }
        const std::string s = cp437_to_utf8(b, n);
        std::fwrite(s.data(), 1, s.size(), to);
    }
    void on_mode_set(int mode) override { event("mode %x", mode); }
    void on_music_event(const std::string& what, const std::string& file, int ok) override {
        if (what == "load" || what == "free")
            event("music %s %s %s", what.c_str(), file.c_str(), ok ? "ok" : "fail");
        else
            event("music %s %s", what.c_str(), file.c_str());
    }

    // False (with a message) when the trace could not be written in full.
    bool finish(int status) {
        mixer_.reset();   // the music is all handed on
        event("exit %d", status);
        std::fflush(stdout);
        if (!trace_) return true;
        if (std::fflush(trace_) != 0) trace_error(errno);
        if (std::fclose(trace_) != 0) trace_error(errno);
        trace_ = nullptr;
        if (trace_errno_ == 0) return true;
        std::fprintf(stderr, "vzdemo-render: writing %s failed: %s\n", opt_.trace_path.c_str(),
                     std::strerror(trace_errno_));
        return false;
    }
    int64_t fired() const { return fired_; }
    const uint64_t* changed_blocks() const { return changed_blocks_; }
    int64_t display_writes() {
        absorb_dirty();
        return writes_;
    }
    void stop() { stop_ = true; }
    void press_key() { key_pressed_ = true; }

private:
    template <typename... A>
    void event(const char* fmt, A... args) {
        if (!trace_) return;
        if (std::fprintf(trace_, "%lld ", static_cast<long long>(fired_)) < 0 ||
            std::fprintf(trace_, fmt, args...) < 0 || std::fputc('\n', trace_) == EOF)
            trace_error(errno);
    }
    void trace_error(int e) {
        if (trace_errno_ == 0) trace_errno_ = e ? e : EIO;
    }

    void fire() {
        const int64_t n = ++fired_;
        // (1) the picture shown for this retrace: the display is compared in
        // place with the last picture shown (display memory and colour
        // registers; a mode switch alone shows nothing new) and copied only
        // when it differs.
        absorb_dirty();
        const bool written = dirty_ || n == 1;
        dirty_ = false;
        std::memset(changed_blocks_, 0, sizeof changed_blocks_);
        if (written && take_new_picture(n == 1)) {
            const uint32_t d = crc32_update(0, shown_->dac, sizeof shown_->dac);
            event("show %08lx %08lx", static_cast<unsigned long>(vram_crc()),
                  static_cast<unsigned long>(d));
        }
        if (opt_.on_retrace) opt_.on_retrace(n, *shown_);
        if (opt_.on_audio) render_audio(n);
        // (2) the timer interrupt
        music_timer_interrupt();
        // (3) the key
        if (!key_ && (opt_.key_at_retrace == n || key_pressed_)) {
            key_ = true;
            event("key");
        }
        if (stop_ || (opt_.max_retraces > 0 && n >= opt_.max_retraces)) throw RunCut{};
    }

    // Copies what differs of the display into shown_ (everything when
    // `always`); returns whether anything differed. Display memory goes in
    // blocks, each with its own CRC, so that a picture costs a compare, a copy
    // and a CRC only of the blocks the show wrote since the last one. The
    // show runs on this thread, so the display is read directly, between its
    // write bursts.
    bool take_new_picture(bool always) {
        const uint8_t* vram = vga_vram();
        uint64_t written[VGA_BLOCK_WORDS];
        vga_take_written_blocks(written);
        bool changed = false;
        for (size_t b = 0; b < BLOCKS; ++b) {
            if (!always && !(written[b / 64] >> (b % 64) & 1)) continue;
            const size_t at = b * BLOCK;
            if (!always && std::memcmp(vram + at, shown_->vram + at, BLOCK) == 0) continue;
            std::memcpy(shown_->vram + at, vram + at, BLOCK);
            block_crc_[b] = crc32_update(0, shown_->vram + at, BLOCK);
            changed_blocks_[b / 64] |= uint64_t(1) << (b % 64);
            changed = true;
        }
        if (always || std::memcmp(vga_dac(), shown_->dac, sizeof shown_->dac) != 0) {
            std::memcpy(shown_->dac, vga_dac(), sizeof shown_->dac);
            changed = true;
        }
        if (changed) shown_->mode = uint16_t(vga_current_mode());
        return changed;
    }

    // The CRC-32 of the whole of shown_'s display memory, from its blocks'
    // by way of the CRCs of groups of them, each worked out again only when
    // one of its blocks changed.
    uint32_t vram_crc() {
        static const uint32_t block_shift = crc32_shift(BLOCK);
        static const uint32_t group_shift = crc32_shift(BLOCK * GROUP);
        for (size_t g = 0; g < GROUPS; ++g) {
            bool changed = !group_known_;
            for (size_t b = g * GROUP; b < (g + 1) * GROUP && !changed; ++b)
                changed = changed_blocks_[b / 64] >> (b % 64) & 1;
            if (!changed) continue;
            uint32_t crc = block_crc_[g * GROUP];
            for (size_t b = g * GROUP + 1; b < (g + 1) * GROUP; ++b)
                crc = crc32_combine(crc, block_crc_[b], block_shift);
            group_crc_[g] = crc;
        }
        group_known_ = true;
        uint32_t crc = group_crc_[0];
        for (size_t g = 1; g < GROUPS; ++g) crc = crc32_combine(crc, group_crc_[g], group_shift);
        return crc;
    }

    // Takes the display's write flag into dirty_ (the flag is read only here,
    // so that readers between retraces do not steal it from the trace).
    void absorb_dirty() {
        if (vga_take_dirty()) {
            ++writes_;
            dirty_ = true;
        }
    }

    void render_audio(int64_t n) {
        const int64_t upto = music_frames_before(n, opt_.refresh);
        const size_t frames = size_t(upto - samples_done_);
        samples_done_ = upto;
        if (frames == 0) return;
        if (mixer_) {
            mixer_->post(frames);
            return;
        }
        audio_buf_.resize(frames * 2);
        music_render(audio_buf_.data(), frames);
        opt_.on_audio(audio_buf_.data(), frames);
    }

    IdealOptions opt_;
    std::FILE* trace_ = nullptr;
    int64_t time_ = 0;
    int64_t fired_ = 0;
    int64_t samples_done_ = 0;
    int64_t writes_ = 0;
    bool dirty_ = false;
    bool stop_ = false;
    bool timer_running_ = false;
    bool key_ = false;
    bool key_pressed_ = false;
    int trace_errno_ = 0;
    static constexpr size_t BLOCK = VGA_BLOCK_BYTES;
    static constexpr size_t BLOCKS = sizeof(DisplaySnapshot::vram) / BLOCK;
    static_assert(BLOCKS * BLOCK == sizeof(DisplaySnapshot::vram));
    std::unique_ptr<DisplaySnapshot> shown_;     // the last picture shown
    bool utf8_out_ = false, utf8_err_ = false;   // the console is a UTF-8 terminal
    uint32_t block_crc_[BLOCKS] = {};
    static constexpr size_t GROUP = 15;
    static constexpr size_t GROUPS = BLOCKS / GROUP;
    static_assert(GROUPS * GROUP == BLOCKS);
    uint32_t group_crc_[GROUPS] = {};
    bool group_known_ = false;
    uint64_t changed_blocks_[VGA_BLOCK_WORDS] = {};   // of this retrace's picture
    std::vector<int16_t> audio_buf_;
    std::unique_ptr<MixerThread> mixer_;   // with IdealOptions::audio_thread
};

IdealMachine* current = nullptr;
bool trace_failed = false;

}   // namespace

int64_t ideal_retraces() { return current ? current->fired() : 0; }
const uint64_t* ideal_changed_blocks() { return current ? current->changed_blocks() : nullptr; }
int64_t ideal_display_writes() { return current ? current->display_writes() : 0; }
void ideal_stop_run() {
    if (current) current->stop();
}
void ideal_press_key() {
    if (current) current->press_key();
}
bool ideal_trace_failed() { return trace_failed; }

int run_ideal(const IdealOptions& options) {
    IdealMachine m(options);
    if (!m.trace_ok()) return 2;
    current = &m;
    install_machine(&m);
    int status;
    try {
        status = run_show();
    } catch (const RunCut&) {
        status = 0;
    }
    try {
        music_close();
    } catch (...) {}
    trace_failed = !m.finish(status);
    install_machine(nullptr);
    current = nullptr;
    return status;
}
