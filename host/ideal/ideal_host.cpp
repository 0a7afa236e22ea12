#include "host/ideal/ideal_host.h"

#include <zlib.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "driver/demo.h"
#include "platform/machine.h"
#include "platform/music.h"
#include "platform/vga.h"

namespace {

// Thrown when --max-retraces is reached.
struct RunCut {};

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
        previous_ = std::make_unique<DisplaySnapshot>();
    }
    ~IdealMachine() override {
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
    void audio_lock() override {}
    void audio_unlock() override {}

    void console_write(const char* b, size_t n) override {
        if (opt_.console) opt_.console->append(b, n);
        else std::fwrite(b, 1, n, stdout);
    }
    void error_write(const char* b, size_t n) override {
        if (opt_.errors) opt_.errors->append(b, n);
        else {
            std::fwrite(b, 1, n, stderr);
            std::fflush(stderr);
        }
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
        // (1) the picture shown for this retrace
        absorb_dirty();
        const bool changed_memory = dirty_ || n == 1;
        dirty_ = false;
        if (changed_memory) vga_snapshot(*shown_);
        if (n == 1 || (changed_memory &&
                       (std::memcmp(shown_->vram, previous_->vram, sizeof shown_->vram) != 0 ||
                        std::memcmp(shown_->dac, previous_->dac, sizeof shown_->dac) != 0))) {
            const uLong v = crc32(0L, shown_->vram, sizeof shown_->vram);
            const uLong d = crc32(0L, shown_->dac, sizeof shown_->dac);
            event("show %08lx %08lx", static_cast<unsigned long>(v), static_cast<unsigned long>(d));
            std::memcpy(previous_.get(), shown_.get(), sizeof(DisplaySnapshot));
        }
        if (opt_.on_retrace) opt_.on_retrace(n, *previous_);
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

    // Takes the display's write flag into dirty_ (the flag is read only here,
    // so that readers between retraces do not steal it from the trace).
    void absorb_dirty() {
        if (vga_take_dirty()) {
            ++writes_;
            dirty_ = true;
        }
    }

    void render_audio(int64_t n) {
        const int64_t upto = n * MUSIC_SAMPLE_RATE / opt_.refresh;
        const size_t frames = size_t(upto - samples_done_);
        samples_done_ = upto;
        if (frames == 0) return;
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
    std::unique_ptr<DisplaySnapshot> shown_;
    std::unique_ptr<DisplaySnapshot> previous_;
    std::vector<int16_t> audio_buf_;
};

IdealMachine* current = nullptr;
bool trace_failed = false;

}  // namespace

int64_t ideal_retraces() { return current ? current->fired() : 0; }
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
    machine = &m;
    vga_reset();
    int status;
    try {
        status = show_main();
    } catch (const ShowExit& e) {
        status = e.status;
    } catch (const RunCut&) {
        status = 0;
    }
    vga_end_burst();
    try {
        music_close();
    } catch (...) {
    }
    trace_failed = !m.finish(status);
    machine = nullptr;
    current = nullptr;
    return status;
}
