// SPDX-License-Identifier: MIT
// vzdemo-render when things go wrong: outputs that cannot be written, names it
// refuses, an interrupted video, a WAV file at its size limit.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <set>

#include "host/ideal/capture.h"
#include "tests/support/need_tool.h"
#include "tests/support/test_support.h"

namespace fs = std::filesystem;

namespace {

// The show looks for its kit in the working directory, so `cwd` is the kit, or a copy of it,
// whenever the show has to run. Relative output names land there too.
ProcResult render_in(const std::string& cwd, const std::vector<std::string>& args,
                     const std::vector<std::string>& env = {}) {
    std::vector<std::string> argv = {VZ_RENDER_BIN};
    argv.insert(argv.end(), args.begin(), args.end());
    return run_program(argv, cwd, env);
}

// Lists one level only, with subdirectories and symbolic links under their own names. A set is
// returned because directory_iterator promises no order.
std::set<std::string> files_in(const std::string& dir) {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
    return names;
}

// ---- outputs that cannot be written ----------------------------------------------

struct OutputCase {
    // Ends up in both the directory name and the GoogleTest case name, so it must be unique and
    // hold only letters, digits and underscores.
    const char* name;
    std::vector<std::string> args;   // "@" stands for the test's directory
    // In the cases below, 2 means refused before the show starts and 3 means a write failed while
    // it ran.
    int status;
    const char* message;   // on stderr, "@" as above
    bool runs;             // whether the show runs at all
};
// GoogleTest finds this by its name and prints the case's name in place of its raw bytes.
void PrintTo(const OutputCase& c, std::ostream* os) { *os << c.name; }
class CaptureOutputFails : public ::testing::TestWithParam<OutputCase> {};

// /dev/full can be opened but fails each write with "No space left on device". Cases that use it
// therefore pass the opening checks and fail during the run, while a missing directory or a
// refused name stops the program before the show.
TEST_P(CaptureOutputFails, SaysWhatFailedExitsNonZeroAndAnnouncesNothing) {
    const OutputCase& c = GetParam();
    const std::string d = temp_dir(std::string("outfail-") + c.name);
    // Names that lead to a full disk.
    ASSERT_EQ(::symlink("/dev/full", (d + "/full.wav").c_str()), 0);
    ASSERT_EQ(::symlink("/dev/full", (d + "/full.y4m").c_str()), 0);
    ASSERT_EQ(::symlink("/dev/full", (d + "/full.png").c_str()), 0);
    auto at = [&](std::string s) {
        // Searches from the start again after each replacement, so the loop ends only because the
        // directory's path holds no "@" of its own.
        for (size_t p; (p = s.find('@')) != std::string::npos;) s.replace(p, 1, d);
        return s;
    };
    std::vector<std::string> args;
    for (const std::string& a : c.args) args.push_back(at(a));
    // With an encoder named, the .mp4 cases stay MP4. Without one the output would be renamed to
    // .y4m and the expected messages would not match.
    const ProcResult r = render_in(kit_dir(), args, {"VZDEMO_FFMPEG=ffmpeg"});
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_NE(r.err.find(at(c.message)), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("written to"), std::string::npos) << r.err;
    if (!c.runs) {
        EXPECT_EQ(r.out, "") << "the show ran although an output could not be opened";
        // Only the three links may remain. An output opened before the one that failed has to be
        // gone again, such as v.y4m in trace_missing_dir.
        EXPECT_EQ(files_in(d), (std::set<std::string>{"full.wav", "full.y4m", "full.png"}));
    }
}

// The full-disk runs are short but still write plenty: 700 retraces at 60 Hz are 700 x 800 x 4 =
// 2240000 bytes of samples, and 5 pictures are 5 x 921606 = 4608030 bytes of Y4M. The last pairs
// reach one file in different ways: by the same name, by a path with "./" in it, and by two links
// that both lead to /dev/full, so comparing the strings alone would not catch them.
INSTANTIATE_TEST_SUITE_P(
    Outputs, CaptureOutputFails,
    ::testing::Values(
        OutputCase{"trace_full",
                   {"--trace", "/dev/full", "--max-retraces", "700"},
                   3,
                   "writing /dev/full failed: No space left on device",
                   true},
        OutputCase{"audio_full",
                   {"--audio", "@/full.wav", "--max-retraces", "700"},
                   3,
                   "writing @/full.wav failed: No space left on device",
                   true},
        OutputCase{"y4m_full",
                   {"--video", "@/full.y4m", "--max-retraces", "5"},
                   3,
                   "writing @/full.y4m failed: No space left on device",
                   true},
        OutputCase{"sheet_missing_dir",
                   {"--contact-sheet", "@/sub/s.png", "--max-retraces", "5"},
                   2,
                   "cannot write @/sub/s.png: No such file or directory",
                   false},
        OutputCase{"mp4_then_sheet_missing_dir",
                   {"--video", "@/x.mp4", "--contact-sheet", "@/sub/s.png"},
                   2,
                   "cannot write @/sub/s.png: No such file or directory",
                   false},
        OutputCase{"mp4_missing_dir",
                   {"--video", "@/sub/x.mp4"},
                   2,
                   "cannot write @/sub/x.mp4: No such file or directory",
                   false},
        OutputCase{"y4m_missing_dir",
                   {"--video", "@/sub/x.y4m"},
                   2,
                   "cannot write @/sub/x.y4m: No such file or directory",
                   false},
        OutputCase{"audio_missing_dir",
                   {"--audio", "@/sub/x.wav"},
                   2,
                   "cannot write @/sub/x.wav: No such file or directory",
                   false},
        OutputCase{"trace_missing_dir",
                   {"--trace", "@/sub/t", "--video", "@/v.y4m"},
                   2,
                   "cannot write @/sub/t: No such file or directory",
                   false},
        OutputCase{
            "frames_in_a_file", {"--frames", "@/full.wav/f"}, 2, "cannot make @/full.wav/f", false},
        OutputCase{"forgotten_video_name",
                   {"--video", "--no-progress"},
                   2,
                   "vzdemo-render: --video needs a file name, not the option --no-progress (for a "
                   "file of that name, write ./--no-progress)\n",
                   false},
        OutputCase{"forgotten_trace_name",
                   {"--trace", "--video", "@/v.y4m"},
                   2,
                   "vzdemo-render: --trace needs a file name, not the option --video",
                   false},
        OutputCase{"trace_and_video_one_name",
                   {"--trace", "@/X.y4m", "--video", "@/X.y4m"},
                   2,
                   "vzdemo-render: --trace and --video both name the file @/X.y4m: give each "
                   "output a file of its own\n",
                   false},
        OutputCase{"audio_and_video_one_path",
                   {"--audio", "@/X.wav", "--video", "@/./X.wav"},
                   2,
                   "vzdemo-render: --video and --audio both name the file @/X.wav",
                   false},
        OutputCase{"audio_and_video_one_file",
                   {"--audio", "@/full.wav", "--video", "@/full.y4m"},
                   2,
                   "vzdemo-render: --video and --audio both name the file @/full.wav",
                   false},
        OutputCase{"sheet_is_a_directory",
                   {"--contact-sheet", "@"},
                   2,
                   "cannot write @: Is a directory",
                   false}),
    [](const auto& info) { return std::string(info.param.name); });

// Without ffmpeg the video goes to a Y4M name of its own: that file too is
// taken by one output only.
TEST(CaptureOutputFails, TheVideosY4mNameIsTakenByNoOtherOutput) {
    const std::string d = temp_dir("y4m-name");
    // X.mp4 turns into X.y4m here, which is the trace's name. The clash shows only once the
    // video's format has been chosen.
    const ProcResult r = render_in(kit_dir(), {"--trace", d + "/X.y4m", "--video", d + "/X.mp4"},
                                   {"VZDEMO_FFMPEG="});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "vzdemo-render: --trace and --video both name the file " + d +
                         "/X.y4m: give each output a file of its own\n");
    EXPECT_EQ(files_in(d), std::set<std::string>{});
}

// Output names that ffmpeg would take for options or protocols are files all
// the same, from the first encoder to the last mux.
TEST(CaptureNames, AVideoNameIsAFileWhateverItLooksLike) {
    if (find_ffmpeg().empty()) GTEST_SKIP() << "no ffmpeg";
    // A leading dash reads as an option to ffmpeg, and "pipe:" or "file:" as a protocol prefix.
    for (const std::string name : {"-dash.mp4", "--dashes.mp4", "pipe:1.mp4", "file:x.mp4"}) {
        SCOPED_TRACE(name);
        const std::string d = temp_dir("odd-name");
        // The names must reach the program bare, since a directory in front would hide the dash or
        // the prefix. The run therefore takes place in a copy of the kit, where the video can be
        // written.
        copy_dir(kit_dir(), d);
        const auto before = files_in(d);
        const ProcResult r = render_in(d, {"--video", name, "--max-retraces", "30"});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err,
                  "vzdemo-render: adding the music to the video\n"
                  "vzdemo-render: video written to " +
                      name + "\n");
        auto after = before;
        after.insert(name);
        // Exactly one new file under the literal name: no temporary file left over, and no "x.mp4"
        // in place of "file:x.mp4".
        EXPECT_EQ(files_in(d), after);
        EXPECT_GT(fs::file_size(d + "/" + name), 1000u);
    }
}

TEST(CaptureOutputFails, NoContactSheetAfterAFailedRun) {
    // The kit without its first module: the show fails (status 255).
    const std::string d = temp_dir("sheet-failed-run");
    // The kit sits in a subdirectory, so anything written beside it shows up in the final listing
    // of `d`.
    const std::string kit = d + "/kit";
    fs::create_directory(kit);
    for (const auto& e : fs::directory_iterator(kit_dir()))
        if (e.path().filename() != "Ruziv1.xm")
            fs::create_symlink(e.path(), kit + "/" + e.path().filename().string());
    const ProcResult r = render_in(kit, {"--contact-sheet", d + "/s.png"});
    // The show's own failure status is passed on as the program's, and the sheet is given up with
    // a message that names it.
    EXPECT_EQ(r.status, 255) << r.err;
    EXPECT_NE(r.err.find("MIDAS Error"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("no contact sheet written: the show ended with status 255"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(r.err.find("written to"), std::string::npos) << r.err;
    EXPECT_EQ(files_in(d), std::set<std::string>{"kit"});
}

// ---- what each output says ----------------------------------------------------------

TEST(CaptureMessages, AudioAndFramesSayWhatTheyWroteAndFramesEndTheRunAfterTo) {
    const std::string d = temp_dir("messages");
    const ProcResult a = render_in(kit_dir(), {"--max-retraces", "90", "--audio", d + "/a.wav"});
    ASSERT_EQ(a.status, 0) << a.err;
    // 90 retraces at 60 Hz last 1.5 s. The whole of stderr is compared, so an extra line fails the
    // test as well.
    EXPECT_EQ(a.err, "vzdemo-render: music written to " + d + "/a.wav (1.500 s)\n");
    // Frames alone: the run ends with the last frame (the show's sign-off
    // never comes), and says which files it wrote.
    const ProcResult f = render_in(kit_dir(), {"--frames", d + "/f", "--from", "10", "--to", "12"});
    ASSERT_EQ(f.status, 0) << f.err;
    EXPECT_EQ(f.out, "");
    // Both ends of the range count: 10 to 12 is 12 - 10 + 1 = 3 frames, each numbered by its
    // retrace in six digits.
    EXPECT_EQ(f.err, "vzdemo-render: 3 frames written to " + d +
                         "/f (frame-000010.png to frame-000012.png)\n");
    EXPECT_EQ(files_in(d + "/f"),
              (std::set<std::string>{"frame-000010.png", "frame-000011.png", "frame-000012.png"}));
}

// The tests start ffprobe by this fixed path, so finding it elsewhere on the PATH would not help
// them.
bool have_ffprobe() { return !find_ffmpeg().empty() && ::access("/usr/bin/ffprobe", X_OK) == 0; }

TEST(CaptureMessages, OnATerminalTheBarShowsTheTimeAndTheMuxHasALineOfItsOwn) {
    NEED_TOOL(have_ffprobe(), "ffmpeg (with ffprobe)");
    NEED_TOOL(::access("/usr/bin/script", X_OK) == 0, "script(1), for a terminal,");
    const std::string d = temp_dir("pty");
    // script(1) gives the program a terminal; what it shows comes out here.
    const ProcResult r = run_program(
        {"/usr/bin/script", "-qec",
         std::string(VZ_RENDER_BIN) + " --max-retraces 120 --video " + d + "/v.mp4", "/dev/null"},
        kit_dir());
    // The -e option makes script exit with the status of the command it ran. The terminal carries
    // both stdout and stderr, which is why the messages are looked for in r.out.
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    // 120 retraces at 60 Hz make 2 s of music, hence "0:02 of 0:02".
    for (const char* part : {"retrace 120/120", " elapsed, 0:00 left",
                             "adding the music: 0:02 of 0:02", "video written to "})
        EXPECT_NE(r.out.find(part), std::string::npos) << part << " in\n" << r.out;
}

TEST(CaptureMessages, RefusesNamesItCannotUse) {
    // Each row needs at least two entries, as the failure messages below print args[1]. The 1 Hz
    // row asks for far more than the 22369.6 s, about 6.2 hours, that a WAV file can hold.
    const std::vector<std::vector<std::string>> bad = {
        {"--trace", ""},
        {"--video", ""},
        {"--audio", ""},
        {"--frames", ""},
        {"--contact-sheet", ""},
        {"--audio", "music.mp3"},
        {"--audio", "wav"},
        // A whole show at 1 Hz: 22.8 hours of music, more than a WAV file holds.
        {"--refresh", "1", "--audio", "x.wav"},
    };
    // An empty directory without a kit: the refusal has to come before the show looks for its
    // files, and a relative name such as music.mp3 would be seen here if it were created.
    const std::string d = temp_dir("names");
    for (const auto& args : bad) {
        const ProcResult r = render_in(d, args, {"VZDEMO_FFMPEG="});
        EXPECT_EQ(r.status, 2) << args[0] << " " << args[1];
        EXPECT_NE(r.err.find("vzdemo-render: "), std::string::npos) << args[1];
        EXPECT_EQ(r.out, "") << args[1];
    }
    EXPECT_TRUE(files_in(d).empty());
}

// ---- the WAV file's size limit ----------------------------------------------------------

TEST(CaptureWav, StopsAtTheSizeLimitWithAValidHeader) {
    // The limit is the largest count of whole 4-byte frames whose RIFF size, data plus 36, fits in
    // 32 bits. That is 4294967256 bytes: adding 36 gives 4294967292, while one more frame would
    // reach 4294967296.
    static_assert(WavWriter::max_data_bytes % 4 == 0);
    static_assert(WavWriter::max_data_bytes + 36 <= 0xFFFFFFFFull);
    static_assert(WavWriter::max_data_bytes + 36 + 4 > 0xFFFFFFFFull);
    const std::string d = temp_dir("wav-limit");
    const std::string path = d + "/a.wav";
    const int16_t samples[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    {
        // A limit of 16 bytes stands in for the real one, so the test needs no 4 GB file.
        WavWriter w(16);   // four frames
        ASSERT_TRUE(w.open(path));
        w.add(samples, 3);
        EXPECT_FALSE(w.failed());
        // The second call brings 12 bytes when 4 are left. Its first frame is still written, the
        // other two are dropped, and the writer counts as failed from then on.
        w.add(samples + 6, 3);
        EXPECT_TRUE(w.failed());
        EXPECT_NE(w.error().find("writing " + path + " failed: a WAV file holds at most"),
                  std::string::npos)
            << w.error();
        EXPECT_FALSE(w.finish());
    }
    const std::string f = read_file(path);
    // Read after the writer's scope has closed, when the file is complete: a 44-byte header and
    // the four frames that fitted.
    ASSERT_EQ(f.size(), 44u + 16u);
    auto le32 = [&](size_t at) {
        // The bytes go through uint8_t because char may be signed, and a value of 0x80 or more
        // would then spread ones into the upper bits.
        return uint32_t(uint8_t(f[at])) | uint32_t(uint8_t(f[at + 1])) << 8 |
               uint32_t(uint8_t(f[at + 2])) << 16 | uint32_t(uint8_t(f[at + 3])) << 24;
    };
    // The RIFF size leaves out its own first 8 bytes: 60 - 8 = 52 = 36 + 16.
    EXPECT_EQ(le32(4), 36u + 16u);
    EXPECT_EQ(le32(40), 16u);
    // Three frames of 4 bytes come first, so byte 12 of the data is the low byte of the sample 7.
    EXPECT_EQ(f[44 + 12], 7);   // the fourth frame is the first of the second call
    EXPECT_NEAR(WavWriter::max_seconds(), 22369.6, 0.1);
}

// ---- an interrupted video ------------------------------------------------------------------

// vzdemo-render started in a process group of its own, as a shell starts a
// job; its stderr comes through a pipe.
struct Job {
    pid_t pid = -1;
    int err_fd = -1;
    // Keeps everything read so far, so wait_for also finds text that arrived during an earlier
    // wait.
    std::string err;

    Job(const std::string& cwd, const std::vector<std::string>& args,
        const std::vector<std::string>& env) {
        int fds[2];
        if (::pipe(fds) != 0) return;
        // Child and parent both call setpgid, so the group exists whichever of them runs first.
        // Without the parent's call, signal_group could come before the child had a group to
        // signal.
        pid = ::fork();
        if (pid == 0) {
            ::setpgid(0, 0);
            ::dup2(fds[1], 2);
            const int null = ::open("/dev/null", O_RDWR);
            ::dup2(null, 0);
            ::dup2(null, 1);
            ::close(fds[0]);
            ::close(fds[1]);
            // Statuses 126 and 127 follow the shell's habit for a command that could not be
            // started. _exit leaves the test program's exit handlers and buffered output, copied
            // by fork, alone.
            if (::chdir(cwd.c_str()) != 0) ::_exit(126);
            // putenv keeps the pointer instead of copying the text. The strings in `env` live on
            // until execv replaces the process.
            for (const std::string& e : env) ::putenv(const_cast<char*>(e.c_str()));
            std::vector<char*> argv = {const_cast<char*>(VZ_RENDER_BIN)};
            for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
            // execv finds the end of the arguments by this null pointer.
            argv.push_back(nullptr);
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
        ::setpgid(pid, pid);
        ::close(fds[1]);
        // The parent has just closed its write end. Otherwise its own open copy would keep read
        // from ever reporting the end of stderr.
        err_fd = fds[0];
    }
    // Reads stderr until it holds `text` (false at its end).
    bool wait_for(const std::string& text) {
        char buf[4096];
        while (err.find(text) == std::string::npos) {
            const ssize_t n = ::read(err_fd, buf, sizeof buf);
            // A signal that interrupts the read is not the end of the stream, so the read is tried
            // again.
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return false;
            err.append(buf, size_t(n));
        }
        return true;
    }
    // The terminal's Ctrl-C: a signal to the whole process group.
    void signal_group(int sig) { ::kill(-pid, sig); }
    // Has to be the last call on a job, since it reaps the process and closes the pipe. A death by
    // signal is reported as a shell does it: 128 + 2 = 130 for SIGINT, 128 + 15 = 143 for SIGTERM.
    int finish() {
        // The NUL byte does not occur in the messages, so the wait runs to the end of the stream.
        // Reading comes before waitpid because a child blocked on a full pipe could not exit.
        wait_for(std::string(1, '\0'));   // to the end of stderr
        int st = 0;
        while (::waitpid(pid, &st, 0) < 0 && errno == EINTR) {}
        ::close(err_fd);
        return WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
    }
};

TEST(CaptureInterrupted, CtrlCDuringAnMp4LeavesAPlayableVideoOfWhatWasRendered) {
    NEED_TOOL(have_ffprobe(), "ffmpeg (with ffprobe)");
    const std::string d = temp_dir("ctrl-c");
    // Files of the user's with the names the temporary files once had.
    write_file(d + "/show.mp4.audio.m4a", "mine");
    write_file(d + "/show.mp4.video.mp4", "mine too");
    // --progress is needed because stderr is a pipe here, where progress appears only on request.
    // The wait below depends on its "retrace " text.
    Job job(kit_dir(), {"--video", d + "/show.mp4", "--trace", d + "/t", "--progress"}, {});
    ASSERT_TRUE(job.wait_for("retrace ")) << job.err;   // the run is on
    job.signal_group(SIGINT);
    EXPECT_EQ(job.finish(), 130) << job.err;
    EXPECT_NE(job.err.find("video written to " + d + "/show.mp4"), std::string::npos) << job.err;
    // The show wound down after the key; the video has every retrace of it.
    const auto trace = read_lines(d + "/t");
    ASSERT_FALSE(trace.empty());
    const std::string last = trace.back();
    ASSERT_NE(last.find(" exit 0"), std::string::npos) << last;
    // The trace's last line begins with the retrace at which the show ended; stol stops at the
    // space after it.
    const long retraces = std::stol(last);
    // The interrupt must reach the show as a key press, which the trace records. That is how the
    // show gets to end by itself with "exit 0".
    bool key = false;
    for (const std::string& l : trace) key = key || l.find(" key") != std::string::npos;
    EXPECT_TRUE(key);
    const ProcResult probe =
        run_program({"/usr/bin/ffprobe", "-v", "error", "-show_entries",
                     "stream=codec_type,duration", "-of", "default=nw=1", d + "/show.mp4"},
                    d);
    ASSERT_EQ(probe.status, 0) << probe.err;
    char duration[64];
    // One frame a retrace at 60 Hz: 150 retraces would give "duration=2.500000". The two lines are
    // matched as one text, so the duration is known to be the video stream's and not the audio's.
    std::snprintf(duration, sizeof duration, "codec_type=video\nduration=%.6f\n",
                  double(retraces) / 60);
    EXPECT_NE(probe.out.find(duration), std::string::npos)
        << probe.out << " for " << retraces << " retraces";
    EXPECT_NE(probe.out.find("codec_type=audio"), std::string::npos) << probe.out;
    EXPECT_EQ(read_file(d + "/show.mp4.audio.m4a"), "mine");
    EXPECT_EQ(read_file(d + "/show.mp4.video.mp4"), "mine too");
    EXPECT_EQ(files_in(d),
              (std::set<std::string>{"show.mp4", "show.mp4.audio.m4a", "show.mp4.video.mp4", "t"}));
}

TEST(CaptureInterrupted, TwoSignalsEndItAtOnceEvenWithAStalledEncoder) {
    const std::string d = temp_dir("stalled");
    // An "ffmpeg" that says it started and then takes nothing.
    const std::string fifo = d + "/started";
    // Opening a FIFO for reading blocks until someone opens it for writing, so the test needs no
    // sleep to know that the encoder has started.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string script = d + "/stalled-ffmpeg";
    // The script writes its process ID into the FIFO. exec then turns that same process into
    // sleep, so the ID stays valid for the checks at the end.
    write_file(script, "#!/bin/sh\necho $$ > \"$STARTED\"\nexec sleep 100000\n");
    ::chmod(script.c_str(), 0755);
    // The video gets a directory apart from the script and the FIFO, so that it can be checked for
    // being empty.
    fs::create_directory(d + "/out");
    Job job(kit_dir(), {"--video", d + "/out/show.mp4"},
            {"VZDEMO_FFMPEG=" + script, "STARTED=" + fifo});
    pid_t encoder = -1;
    {
        const int fd = ::open(fifo.c_str(), O_RDONLY);   // returns once the encoder runs
        ASSERT_GE(fd, 0);
        // One byte more than is read, and all zero, so atol finds a terminated string.
        char b[16] = {};
        EXPECT_GT(::read(fd, b, sizeof b - 1), 0);
        ::close(fd);
        encoder = pid_t(std::atol(b));
    }
    // Guards the kill calls below: 0, -1 and 1 would address a process group, every process or
    // init instead of the encoder.
    ASSERT_GT(encoder, 1);
    // Two different signals, so that neither can merge into the other.
    job.signal_group(SIGINT);
    job.signal_group(SIGTERM);
    const int status = job.finish();
    // Either signal may be the one that decides the status: 130 for SIGINT, 143 for SIGTERM.
    EXPECT_TRUE(status == 130 || status == 143) << status << "\n" << job.err;
    EXPECT_NE(job.err.find("stopped at once: no video written to " + d + "/out/show.mp4"),
              std::string::npos)
        << job.err;
    EXPECT_TRUE(files_in(d + "/out").empty());
    // The stalled encoder is gone with it.
    EXPECT_EQ(::kill(encoder, 0), -1);
    // Keeps a failed test from leaving the long sleep running.
    if (::kill(encoder, 0) == 0) ::kill(encoder, SIGKILL);
}

}   // namespace
