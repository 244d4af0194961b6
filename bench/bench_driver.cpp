// Times the tools against the floor program on each input, prints one
// Markdown table and judges every cell against the bounds below; it exits 1
// when any cell missed one, so a run is either all held or says what failed.
// Runs alternate (every command once per round), each in a fresh empty
// directory; peak memory comes from wait4. POSIX only: the benchmark runs
// where its numbers are quoted, not on every platform.
//
// Usage: bench_driver --bin DIR --floor PATH --scratch DIR [--rounds N] [--warmup N]
//          --input LABEL PATH RATIO ROUNDS ...
// RATIO is the most tool/floor may be on an ordinary input (for d88cut and
// the text and JSON reports), or - for a crafted one, which is judged by the
// absolute bounds alone. ROUNDS is the
// input's own number of measured rounds (with one warm-up round), or - for
// --rounds and --warmup.
#include <sys/resource.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// The bounds every tool keeps on any input, whatever its size.
constexpr double kCutSecondsBound = 2;
constexpr double kInfoSecondsBound = 5;
constexpr long kPeakKiBBound = 64 * 1024;            // peak RSS under 64 MiB
constexpr uintmax_t kOutputCap = 32000000;           // a report under 32 MB
constexpr uintmax_t kOutputFreeAllowance = 2000000;  // up to 2 MB on any input...
constexpr uintmax_t kOutputPerInputByte = 64;        // ...and above it under 64 bytes an input byte

// A runaway run is stopped rather than allowed to take the shared machine;
// these are far above the bounds, so they never decide a verdict.
constexpr rlim_t kAddressSpaceLimit = rlim_t{2} << 30;
constexpr rlim_t kCpuSecondsLimit = 30;
// A command none of whose runs can meet its time bound any more is not run
// again once a run has taken this many times that bound.
constexpr double kGiveUpFactor = 2;

enum class OutputKind {
    None,       // the floor: only its time counts
    Directory,  // d88cut: the bytes of the files it left in its directory
    Stdout,     // d88info: the bytes it printed
};

struct Command {
    std::string name;
    std::vector<std::string> argv;
    OutputKind output;
    double secondsBound;
    // The map was never held to the floor: it draws every track, which a
    // cutter never does, so it answers to the absolute bounds alone.
    bool heldToFloor;
};

struct Sample {
    double milliseconds;
    long peakKiB;
    uintmax_t outputBytes;
    std::string failure;  // empty when the run ended with status 0
};

struct Input {
    std::string label;
    std::string path;
    double ratioGoal;  // 0 for a crafted input
    int rounds;        // 0 for the default
};

// What the tool sends to the pipe, counted as it comes: the report is
// judged by the bytes a reader of it would receive.
uintmax_t drain(int fd)
{
    static char buffer[1 << 16];
    uintmax_t total = 0;
    for (;;) {
        const ssize_t got = read(fd, buffer, sizeof buffer);
        if (got > 0) {
            total += static_cast<uintmax_t>(got);
        } else if (got == 0 || errno != EINTR) {
            return total;
        }
    }
}

uintmax_t bytesInDirectory(const std::string& directory)
{
    uintmax_t total = 0;
    std::error_code error;
    for (std::filesystem::directory_iterator entry(directory, error), end; !error && entry != end;
         entry.increment(error)) {
        std::error_code sizeError;
        const uintmax_t size = entry->is_regular_file(sizeError) ? entry->file_size(sizeError) : 0;
        total += sizeError ? 0 : size;
    }
    return total;
}

// Every path the driver is given is made absolute, since each run starts in
// a directory of its own.
std::filesystem::path absolutePath(const char* path)
{
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(path, error);
    return error ? std::filesystem::path(path) : absolute;
}

Sample runOnce(const Command& command, const std::filesystem::path& scratch)
{
    std::error_code error;
    std::filesystem::create_directories(scratch, error);
    char pattern[4096];
    std::snprintf(pattern, sizeof pattern, "%s/run-XXXXXX", scratch.c_str());
    if (mkdtemp(pattern) == nullptr) {
        std::perror("bench_driver: mkdtemp");
        std::exit(1);
    }
    const std::string directory = pattern;
    std::vector<char*> argv;
    for (const std::string& arg : command.argv) {
        argv.push_back(const_cast<char*>(arg.c_str()));
    }
    argv.push_back(nullptr);
    int pipeEnds[2] = {-1, -1};
    if (command.output == OutputKind::Stdout && pipe(pipeEnds) != 0) {
        std::perror("bench_driver: pipe");
        std::exit(1);
    }

    const auto start = std::chrono::steady_clock::now();
    const pid_t child = fork();
    if (child == 0) {
        const int null = open("/dev/null", O_WRONLY);
        const int out = pipeEnds[1] >= 0 ? pipeEnds[1] : null;
        if (null < 0 || chdir(directory.c_str()) != 0 || dup2(out, 1) < 0 || dup2(null, 2) < 0) {
            _exit(126);
        }
        if (pipeEnds[0] >= 0) {
            close(pipeEnds[0]);
            close(pipeEnds[1]);
        }
        const rlimit memory{kAddressSpaceLimit, kAddressSpaceLimit};
        const rlimit cpu{kCpuSecondsLimit, kCpuSecondsLimit + 1};
        setrlimit(RLIMIT_AS, &memory);
        setrlimit(RLIMIT_CPU, &cpu);
        execv(argv[0], argv.data());
        _exit(127);
    }
    uintmax_t printed = 0;
    if (pipeEnds[0] >= 0) {
        close(pipeEnds[1]);
        printed = drain(pipeEnds[0]);
        close(pipeEnds[0]);
    }
    int status = 0;
    rusage usage{};
    pid_t waited = -1;
    while (child > 0 && (waited = wait4(child, &status, 0, &usage)) < 0 && errno == EINTR) {
    }
    const auto end = std::chrono::steady_clock::now();
    Sample sample{std::chrono::duration<double, std::milli>(end - start).count(), usage.ru_maxrss,
                  command.output == OutputKind::Directory ? bytesInDirectory(directory) : printed, ""};
    std::filesystem::remove_all(directory, error);
    char failure[64] = "";
    if (waited != child) {
        std::snprintf(failure, sizeof failure, "not started");
    } else if (WIFSIGNALED(status)) {
        std::snprintf(failure, sizeof failure, "killed by signal %d", WTERMSIG(status));
    } else if (WEXITSTATUS(status) != 0) {
        std::snprintf(failure, sizeof failure, "exit status %d", WEXITSTATUS(status));
    }
    sample.failure = failure;
    return sample;
}

double median(std::vector<double> values)
{
    if (values.empty()) {
        return 0;
    }
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// Decimal units, as the output bounds are stated in them.
std::string decimalSize(uintmax_t bytes)
{
    char text[32];
    const double value = static_cast<double>(bytes);
    if (bytes >= 1000000000) {
        std::snprintf(text, sizeof text, "%.2f GB", value / 1e9);
    } else if (bytes >= 1000000) {
        std::snprintf(text, sizeof text, "%.2f MB", value / 1e6);
    } else if (bytes >= 1000) {
        std::snprintf(text, sizeof text, "%.1f kB", value / 1e3);
    } else {
        std::snprintf(text, sizeof text, "%ju B", bytes);
    }
    return text;
}

// The most a report on an input of inputSize bytes may print: 2 MB on any
// input, 64 bytes an input byte above that, and in any case less than 32 MB.
uintmax_t outputAllowed(uintmax_t inputSize)
{
    const uintmax_t perInputByte =
        inputSize <= kOutputCap / kOutputPerInputByte ? inputSize * kOutputPerInputByte : kOutputCap;
    return std::min(kOutputCap - 1, std::max(kOutputFreeAllowance, perInputByte));
}

void usage()
{
    std::fprintf(stderr, "Usage: bench_driver --bin DIR --floor PATH --scratch DIR [--rounds N] [--warmup N]\n"
                         "         --input LABEL PATH RATIO ROUNDS ...\n");
    std::exit(2);
}

// One tool on one input. Times are of the measured rounds: a warm-up run
// may read from the disk what the others find in the page cache, which says
// more about the disk than about the tool. The peak and the output are over
// every run.
struct Cell {
    std::vector<double> times;
    long peakKiB = 0;
    uintmax_t outputBytes = 0;
    std::string failure;  // the first failed run's
    bool givenUp = false;
};

void record(Cell& cell, const Sample& sample, bool measured, double secondsBound)
{
    cell.peakKiB = std::max(cell.peakKiB, sample.peakKiB);
    cell.outputBytes = std::max(cell.outputBytes, sample.outputBytes);
    if (cell.failure.empty() && !sample.failure.empty()) {
        cell.failure = sample.failure;
    }
    if (measured) {
        cell.times.push_back(sample.milliseconds);
    }
    if (!sample.failure.empty() ||
        (measured && secondsBound > 0 && sample.milliseconds > kGiveUpFactor * secondsBound * 1000)) {
        cell.givenUp = true;
    }
}

}  // namespace

int main(int argc, char* argv[])
{
    std::filesystem::path bin;
    std::filesystem::path floorPath;
    std::filesystem::path scratch;
    int rounds = 15;
    int warmup = 2;
    std::vector<Input> inputs;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        auto value = [&](int count) {
            if (i + count >= argc) {
                usage();
            }
        };
        if (arg == "--bin") {
            value(1);
            bin = absolutePath(argv[++i]);
        } else if (arg == "--floor") {
            value(1);
            floorPath = absolutePath(argv[++i]);
        } else if (arg == "--scratch") {
            value(1);
            scratch = absolutePath(argv[++i]);
        } else if (arg == "--rounds") {
            value(1);
            rounds = std::atoi(argv[++i]);
        } else if (arg == "--warmup") {
            value(1);
            warmup = std::atoi(argv[++i]);
        } else if (arg == "--input") {
            value(4);
            const std::string ratio = argv[i + 3];
            const std::string ownRounds = argv[i + 4];
            inputs.push_back(Input{argv[i + 1], absolutePath(argv[i + 2]).string(),
                                   ratio == "-" ? 0 : std::atof(ratio.c_str()),
                                   ownRounds == "-" ? 0 : std::atoi(ownRounds.c_str())});
            i += 4;
        } else {
            usage();
        }
    }
    if (bin.empty() || floorPath.empty() || scratch.empty() || inputs.empty() || rounds < 1 || warmup < 0) {
        usage();
    }

    std::printf("| input | size | tool | median ms | slowest ms | floor ms | tool/floor | ratio goal | peak RSS | output "
                "| bounds |\n");
    std::printf("|---|---:|---|---:|---:|---:|---:|---|---:|---:|---|\n");
    std::fflush(stdout);
    std::vector<std::string> missed;
    for (const Input& input : inputs) {
        const std::string cutPath = (bin / "d88cut").string();
        const std::string infoPath = (bin / "d88info").string();
        const std::vector<Command> tools = {
            {"d88cut", {cutPath, input.path}, OutputKind::Directory, kCutSecondsBound, true},
            {"d88info", {infoPath, input.path}, OutputKind::Stdout, kInfoSecondsBound, true},
            {"d88info --json", {infoPath, "--json", input.path}, OutputKind::Stdout, kInfoSecondsBound, true},
            {"d88info --svg", {infoPath, "--svg", input.path}, OutputKind::Stdout, kInfoSecondsBound, false},
        };
        const Command floorCommand{"floor", {floorPath.string(), input.path}, OutputKind::None, 0, false};
        const int measuredRounds = input.rounds > 0 ? input.rounds : rounds;
        const int warmupRounds = input.rounds > 0 ? std::min(warmup, 1) : warmup;

        std::vector<Cell> cells(tools.size());
        Cell floorCell;
        for (int round = -warmupRounds; round < measuredRounds; ++round) {
            // The floor sits between d88cut and the reports, so drift falls
            // on all of them alike.
            for (size_t t = 0; t < tools.size(); ++t) {
                if (t == 1) {
                    const Sample floorSample = runOnce(floorCommand, scratch);
                    if (!floorSample.failure.empty()) {
                        std::fprintf(stderr, "bench_driver: the floor failed on %s (%s)\n", input.path.c_str(),
                                     floorSample.failure.c_str());
                        return 1;
                    }
                    record(floorCell, floorSample, round >= 0, 0);
                }
                if (!cells[t].givenUp) {
                    record(cells[t], runOnce(tools[t], scratch), round >= 0, tools[t].secondsBound);
                }
            }
        }
        const double floorMedian = median(floorCell.times);
        std::error_code error;
        const uintmax_t size = std::filesystem::file_size(input.path, error);
        for (size_t t = 0; t < tools.size(); ++t) {
            const Cell& cell = cells[t];
            const double toolMedian = median(cell.times);
            const double slowest = cell.times.empty() ? 0 : *std::max_element(cell.times.begin(), cell.times.end());
            const double ratio = floorMedian > 0 ? toolMedian / floorMedian : 0;
            // Time is judged by the slowest measured run: the bound is a
            // promise for every run, not for a typical one.
            std::string verdict;
            char part[160];
            const auto fail = [&](const char* text) { verdict += (verdict.empty() ? "" : "; ") + std::string(text); };
            if (!cell.failure.empty()) {
                std::snprintf(part, sizeof part, "a run failed (%s)", cell.failure.c_str());
                fail(part);
            }
            if (cell.times.size() < static_cast<size_t>(measuredRounds)) {
                std::snprintf(part, sizeof part, "stopped after %zu of %d rounds", cell.times.size(), measuredRounds);
                fail(part);
            }
            if (slowest > tools[t].secondsBound * 1000) {
                std::snprintf(part, sizeof part, "time %.2f s > %.0f s", slowest / 1000, tools[t].secondsBound);
                fail(part);
            }
            if (cell.peakKiB >= kPeakKiBBound) {
                std::snprintf(part, sizeof part, "RSS %.1f MiB ≥ 64 MiB", static_cast<double>(cell.peakKiB) / 1024);
                fail(part);
            }
            if (tools[t].output == OutputKind::Stdout && !error && cell.outputBytes > outputAllowed(size)) {
                std::snprintf(part, sizeof part, "output %s > %s allowed", decimalSize(cell.outputBytes).c_str(),
                              decimalSize(outputAllowed(size)).c_str());
                fail(part);
            }
            const bool ratioJudged = input.ratioGoal > 0 && tools[t].heldToFloor;
            if (ratioJudged && ratio > input.ratioGoal) {
                std::snprintf(part, sizeof part, "ratio %.3f > %.2f", ratio, input.ratioGoal);
                fail(part);
            }
            if (!verdict.empty()) {
                missed.push_back(input.label + ", " + tools[t].name + ": " + verdict);
            }
            char goal[32] = "—";
            if (ratioJudged) {
                std::snprintf(goal, sizeof goal, "≤ %.2f", input.ratioGoal);
            }
            std::printf("| %s | %s | `%s` | %.2f | %.2f | %.2f | %.2f | %s | %.1f MiB | %s | %s |\n", input.label.c_str(),
                        error ? "?" : decimalSize(size).c_str(), tools[t].name.c_str(), toolMedian, slowest,
                        floorMedian, ratio, goal,
                        static_cast<double>(cell.peakKiB) / 1024, decimalSize(cell.outputBytes).c_str(),
                        verdict.empty() ? "ok" : verdict.c_str());
            std::fflush(stdout);
        }
    }
    std::printf("\n");
    if (missed.empty()) {
        std::printf("Every bound held.\n");
        return 0;
    }
    std::printf("Bounds missed:\n");
    for (const std::string& line : missed) {
        std::printf("- %s\n", line.c_str());
    }
    return 1;
}
