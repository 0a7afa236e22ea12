// SPDX-License-Identifier: MIT
#include "tests/support/test_support.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "platform/host.h"

namespace fs = std::filesystem;

// Gives tests their files, child processes and a resettable in-process show. Most helpers build on
// temp_dir, read_file and write_file: run_program, for instance, captures a child's streams in a
// temporary directory and reads them back. The in-process helpers change state of the whole
// process, namely the working directory, the installed machine and the observer, so
// with_fresh_show and InDirectory put back what they changed.
std::string kit_dir() { return VZ_TEST_KIT; }

std::string temp_dir(const std::string& tag) {
    static std::atomic<int> counter{0};
    // The process id keeps parallel test programs apart and the counter keeps calls within one
    // apart. A reused id may find an old directory, hence the removal first.
    const fs::path p = fs::path(VZ_BUILD_DIR) / "test-tmp" /
                       (tag + "-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
    fs::remove_all(p);
    fs::create_directories(p);
    return p.string();
}

void copy_dir(const std::string& from, const std::string& to) {
    fs::create_directories(to);
    // Files already in the target are overwritten, but those with no counterpart in the source
    // stay.
    fs::copy(from, to, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
}

ProcResult run_program(const std::vector<std::string>& argv, const std::string& cwd,
                       const std::vector<std::string>& env) {
    // Output goes to files, so that neither stream can block the child.
    const std::string dir = temp_dir("proc");
    const std::string out_path = dir + "/out", err_path = dir + "/err";
    const pid_t pid = ::fork();
    if (pid == 0) {
        // Status 126 means the directory could not be entered, 127 that the program could not be
        // started. A relative program path is resolved after this change of directory.
        if (!cwd.empty() && ::chdir(cwd.c_str()) != 0) ::_exit(126);
        const int in = ::open("/dev/null", O_RDONLY);
        const int out = ::open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ::dup2(in, 0);
        ::dup2(out, 1);
        ::dup2(err, 2);
        // putenv keeps the pointer instead of copying, which works because env outlives the exec.
        for (const std::string& e : env) ::putenv(const_cast<char*>(e.c_str()));
        std::vector<char*> args;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        ::execv(args[0], args.data());
        ::_exit(127);
    }
    ProcResult r;
    int st = 0;
    ::waitpid(pid, &st, 0);
    // A child that exits with 3 gives 3; one killed by signal 9 gives 137.
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
    r.out = read_file(out_path);
    r.err = read_file(err_path);
    fs::remove_all(dir);
    return r;
}

// The old directory is recorded before the body changes it.
InDirectory::InDirectory(const std::string& dir) : back_(fs::current_path().string()) {
    ok_ = ::chdir(dir.c_str()) == 0;
}
InDirectory::~InDirectory() {
    // Later tests would run in the wrong directory, so failing to return ends the process.
    if (ok_ && ::chdir(back_.c_str()) != 0) std::abort();
}

std::string with_fresh_show(const std::function<std::string()>& body) {
    const std::string cwd = fs::current_path().string();
    // Kept so that the caller's machine can be installed again after the second reset.
    Machine* const machine = installed_machine();
    program_reset();
    std::string s;
    try {
        s = body();
    } catch (const std::exception& e) {
        s = std::string("FAILED: ") + e.what();
    } catch (...) {
        s = "FAILED: exception";
    }
    // The body's own machine and observer may be gone with it.
    install_machine(nullptr);
    set_show_observer(nullptr);
    program_reset();
    install_machine(machine);
    if (::chdir(cwd.c_str()) != 0) std::abort();
    return s;
}

std::vector<std::string> read_lines(const std::string& path) {
    std::vector<std::string> lines;
    // A file that cannot be opened gives no lines, the same as an empty one.
    std::ifstream in(path);
    std::string l;
    while (std::getline(in, l)) lines.push_back(l);
    return lines;
}

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

Measured run_measured(const std::vector<std::string>& args, const std::string& cwd) {
    // Built before the fork, so the child has only system calls left to make.
    std::vector<std::string> copy = args;
    std::vector<char*> argv;
    for (auto& a : copy) argv.push_back(a.data());
    argv.push_back(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int null = ::open("/dev/null", O_RDWR);
        if (null < 0 || ::chdir(cwd.c_str()) != 0) ::_exit(126);
        ::dup2(null, 0);
        ::dup2(null, 1);
        ::dup2(null, 2);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    Measured m;
    int st = 0;
    struct rusage ru {};
    // wait4 reports the usage of this child rather than of all children so far. If the fork or the
    // wait fails, status stays -1.
    if (pid > 0 && ::wait4(pid, &st, 0, &ru) == pid) {
        m.status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
        m.peak_kb = ru.ru_maxrss;
    }
    return m;
}

std::string without_data_warnings(const std::string& err) {
    std::string out;
    std::istringstream in(err);
    std::string l;
    while (std::getline(in, l)) {
        if (l.find(" (see vzdemo-assets --check ") != std::string::npos) continue;
        if (l.find("the free asset kit is there after `make play`") != std::string::npos) continue;
        out += l;
        // A last line without a newline sets eof, so none is added: "a\nb" comes back unchanged.
        if (!in.eof()) out += '\n';
    }
    return out;
}

void write_file(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
}

std::string tiny_xm() {
    std::string x = "Extended Module: ";
    x += std::string("test module") + std::string(9, '\0');
    x += char(0x1A);
    x += std::string("vzdemo tests") + std::string(8, '\0');
    // Low byte first, as XM stores numbers: 0x0104 becomes 04 01.
    auto u16 = [&](unsigned v) {
        x += char(v & 0xFF);
        x += char(v >> 8);
    };
    auto u32 = [&](unsigned v) {
        u16(v & 0xFFFF);
        u16(v >> 16);
    };
    u16(0x0104);
    // The header size counts itself: 4 bytes here, eight 16-bit fields and the 256-byte order
    // table make 276.
    u32(276);
    u16(1);                        // song length
    u16(0);                        // restart position
    u16(2);                        // channels
    u16(1);                        // patterns
    u16(0);                        // instruments
    u16(1);                        // linear frequencies
    u16(6);                        // tempo
    u16(125);                      // BPM
    x += std::string(256, '\0');   // order table: pattern 0
    // Also counts itself: 4 + 1 + 2 + 2 = 9. The last two fields are 64 rows and 128 bytes of
    // packed data.
    u32(9);                        // pattern header
    x += char(0);
    u16(64);
    u16(128);
    // One byte for each of 64 rows in 2 channels; 0x80 is a packed note with no fields following.
    x += std::string(128, char(0x80));
    return x;
}

// Forwards show events to plain functions; a null pointer skips its event.
struct CallbackObserver final : ShowObserver {
    void (*present)() = nullptr;
    void (*advance)(int32_t) = nullptr;
    void (*open)(const char*) = nullptr;
    void on_present() override {
        if (present) present();
    }
    void on_shot_advance(int32_t position) override {
        if (advance) advance(position);
    }
    void on_file_open(const char* name) override {
        if (open) open(name);
    }
};

CallbackObserver& observe_show(void (*present)(), void (*advance)(int32_t),
                               void (*open)(const char*)) {
    // Static, so the registered pointer stays valid after the return. A second call replaces all
    // three functions in the same object.
    static CallbackObserver observer;
    observer.present = present;
    observer.advance = advance;
    observer.open = open;
    set_show_observer(&observer);
    return observer;
}

void stop_observing_show() { set_show_observer(nullptr); }
