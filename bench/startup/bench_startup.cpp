// pictavon-bench-startup [RUNS]: the time from exec to the first painted frame
// of the program's main window against a bare Qt window with one label, both
// built in this tree (pictavon-startup-program, pictavon-startup-bare beside
// this program) and started alternately RUNS times (default 15) with the same
// environment: a fresh settings and data folder per run, the platform of the
// environment (offscreen when there is no display). Prints each run, then the
// medians and their ratio:
//   program_ms=P bare_ms=B ratio=R runs=N platform=X
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

extern char** environ;

namespace
{

long long nowNs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

// Starts `program`, reads its first_frame_ns line and waits for it to end; the
// milliseconds from just before exec to its first frame, or -1 on failure.
double startOnce(const std::string& program, const std::string& home)
{
    int out[2];
    if (pipe(out) != 0)
        return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string var(*e);
        if (var.rfind("XDG_CONFIG_HOME=", 0) != 0 && var.rfind("XDG_DATA_HOME=", 0) != 0)
            env.push_back(var);
    }
    env.push_back("XDG_CONFIG_HOME=" + home + "/config");
    env.push_back("XDG_DATA_HOME=" + home + "/data");
    std::vector<char*> envp;
    for (std::string& v : env)
        envp.push_back(v.data());
    envp.push_back(nullptr);
    std::string arg0 = program;
    char* argv[] = {arg0.data(), nullptr};
    pid_t pid = 0;
    const long long start = nowNs();
    const int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    if (rc != 0) {
        close(out[0]);
        return -1;
    }
    std::string text;
    char buffer[4096];
    ssize_t n = 0;
    while ((n = read(out[0], buffer, sizeof buffer)) > 0)
        text.append(buffer, size_t(n));
    close(out[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    const size_t at = text.find("first_frame_ns=");
    if (at == std::string::npos)
        return -1;
    const long long frame = std::atoll(text.c_str() + at + std::strlen("first_frame_ns="));
    return (frame - start) / 1e6;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n == 0 ? 0 : n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

} // namespace

int main(int argc, char* argv[])
{
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
    const std::filesystem::path here = std::filesystem::read_symlink("/proc/self/exe").parent_path();
    const std::string program = (here / "pictavon-startup-program").string();
    const std::string bare = (here / "pictavon-startup-bare").string();
    if (!getenv("DISPLAY") && !getenv("WAYLAND_DISPLAY") && !getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    char pattern[] = "/tmp/pictavon-startup-XXXXXX";
    const char* top = mkdtemp(pattern);
    if (!top) {
        std::perror("mkdtemp");
        return 1;
    }
    // One start of each first: the files they read come into the cache for both alike.
    startOnce(program, std::string(top) + "/warm-p");
    startOnce(bare, std::string(top) + "/warm-b");
    std::vector<double> p, b;
    for (int r = 0; r < runs; ++r) {
        // Alternating which goes first, so neither always follows the other.
        const std::string home = std::string(top) + "/run" + std::to_string(r);
        double pm = 0, bm = 0;
        if (r % 2 == 0) {
            pm = startOnce(program, home + "p");
            bm = startOnce(bare, home + "b");
        } else {
            bm = startOnce(bare, home + "b");
            pm = startOnce(program, home + "p");
        }
        if (pm < 0 || bm < 0) {
            std::fprintf(stderr, "run %d: a window reported no first frame\n", r + 1);
            return 1;
        }
        p.push_back(pm);
        b.push_back(bm);
        std::printf("run=%d program_ms=%.1f bare_ms=%.1f\n", r + 1, pm, bm);
    }
    std::filesystem::remove_all(top);
    const char* platform = getenv("QT_QPA_PLATFORM");
    const double pm = median(p), bm = median(b);
    std::printf("program_ms=%.1f bare_ms=%.1f ratio=%.2f runs=%d platform=%s\n", pm, bm,
                bm > 0 ? pm / bm : 0.0, runs,
                platform ? platform : (getenv("WAYLAND_DISPLAY") ? "wayland" : "xcb"));
    return 0;
}
