// Time from process start to the main menu shown, against a minimal Qt window, and the
// peak memory of both. Each program is started many times; medians are compared.
#include <QCoreApplication>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace
{
// One program's wall time from fork to exit, and its peak resident size as the kernel reports it
// in ru_maxrss, which is kilobytes on Linux.
struct Sample {
    double seconds;
    long peakKb;
};

Sample runOnce(const std::vector<std::string>& argv)
{
    // execv takes a null-terminated array of char pointers; these point into argv's strings, which
    // stay alive for the whole call.
    std::vector<char*> args;
    for (const auto& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    // The clock starts before fork, so the time includes process creation and exec as well as the
    // program's own start-up.
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        freopen("/dev/null", "w", stderr); // the offscreen platform's chatter
        execv(args[0], args.data());
        // Reached only when execv fails; the non-zero status makes the parent stop the whole
        // benchmark.
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    // wait4 reaps the child and also fills in its resource usage, so the peak memory belongs to
    // that one child.
    wait4(pid, &status, 0, &usage);
    const auto end = std::chrono::steady_clock::now();
    // An abnormal end or a non-zero exit ends the benchmark with exit code 1, so a failed run
    // never enters a median.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "%s failed\n", args[0]);
        std::exit(1);
    }
    return {std::chrono::duration<double>(end - start).count(), usage.ru_maxrss};
}

// Runs the program runs times and takes the middle of the sorted times, e.g. 15 runs give index 7,
// the eighth fastest; the memory is the largest peak of any run.
Sample median(const std::vector<std::string>& argv, int runs)
{
    std::vector<double> times;
    long peak = 0;
    for (int i = 0; i < runs; ++i) {
        const Sample s = runOnce(argv);
        times.push_back(s.seconds);
        peak = std::max(peak, s.peakKb);
    }
    std::sort(times.begin(), times.end());
    return {times[times.size() / 2], peak};
}
} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    // Set after the benchmark's own QCoreApplication exists, so it affects only the children,
    // which inherit the environment through fork and execv.
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // The first argument is the number of runs; without it each program runs 15 times.
    const int runs = argc > 1 ? std::atoi(argv[1]) : 15;
    QTemporaryDir dir;
    const std::string db = (dir.path() + QStringLiteral("/PLOMAR.db")).toStdString();
    const std::vector<std::string> plomar = {PLOMAR_BINARY, "--database", db, "--quit-when-shown"};
    const std::vector<std::string> minimal = {MINIMAL_BINARY};
    const std::string dvb = (dir.path() + QStringLiteral("/dvb.db")).toStdString();
    const std::vector<std::string> korvane = {KORVANE_BINARY, "--database", dvb,
                                              "--quit-when-shown"};

    runOnce(plomar); // creates the database; the runs measured open an existing one
    runOnce(korvane);
    runOnce(minimal);
    const Sample p = median(plomar, runs);
    const Sample m = median(minimal, runs);
    const Sample k = median(korvane, runs);
    // Both ratios divide by the minimal window's median, so each program is judged against the
    // same baseline.
    std::printf("start-up to main menu: plomar %.1f ms, minimal Qt window %.1f ms, ratio %.2f "
                "(goal <= 1.30)\n",
                p.seconds * 1000, m.seconds * 1000, p.seconds / m.seconds);
    std::printf("peak memory at the menu: plomar %ld KiB, minimal Qt window %ld KiB\n", p.peakKb,
                m.peakKb);
    std::printf(
        "start-up to its window: korvane %.1f ms, ratio %.2f (goal <= 1.30); peak memory %ld KiB\n",
        k.seconds * 1000, k.seconds / m.seconds, k.peakKb);
    return 0;
}
