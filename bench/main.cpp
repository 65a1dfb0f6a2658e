// Times the library beside its peers, in one run with the repetitions interleaved, and prints the ratios.

#include "bench/comparison.h"
#include "tests/rig/rig.h"

#include <fmt/core.h>
#include <map>
#include <unistd.h>

namespace {

struct Comparison {
    std::string work, peer;
    double at_most;
};

std::vector<Comparison> comparisons;
std::vector<std::string> other_rows;

class MedianCollector : public benchmark::BenchmarkReporter {
public:
    bool ReportContext(const Context &) override { return true; }
    void ReportRuns(const std::vector<Run> &runs) override {
        for (const Run &run : runs)
            if (run.aggregate_name == "median")
                microseconds[run.run_name.function_name] = run.GetAdjustedRealTime();
    }

    std::map<std::string, double> microseconds;
};

std::string row(const std::string &work, const std::string &against, double measured, double at_most) {
    return fmt::format("| {} | {} | {:.3g} | {:.3g}{} |\n", work, against, measured, at_most,
                       measured > at_most ? " (missed)" : "");
}

std::string with_time(const std::string &name, double microseconds) {
    return microseconds < 1000 ? fmt::format("{} ({:.3g} µs)", name, microseconds)
                               : fmt::format("{} ({:.3g} ms)", name, microseconds / 1000);
}

void print_table(std::map<std::string, double> &times) {
    fmt::print("| Work | Against | Measured | At most |\n|---|---|---|---|\n");
    for (const auto &[work, peer, at_most] : comparisons)
        if (times[work] > 0 && times[peer] > 0)
            fmt::print("{}", row(with_time(work, times[work]), with_time(peer, times[peer]),
                                 times[work] / times[peer], at_most));
    for (const std::string &other : other_rows)
        fmt::print("{}", other);
}

} // namespace

void bench::measure(const std::string &name, Work work) {
    benchmark::RegisterBenchmark(name.c_str(), std::move(work))
        ->UseRealTime()
        ->Unit(benchmark::kMicrosecond)
        ->MinTime(0.1)
        ->Repetitions(9);
}

void bench::compare(const std::string &work, const std::string &peer, double at_most) {
    comparisons.push_back({work, peer, at_most});
}

void bench::report(const std::string &work, const std::string &unit, double measured, double at_most) {
    other_rows.push_back(row(work, unit, measured, at_most));
}

void bench::require(bool done, const char *what) {
    if (done)
        return;
    fmt::print(stderr, "bench: {} failed\n", what);
    std::exit(1);
}

void bench::let_files_settle() { usleep(70'000); }

int main(int count, char **arguments) {
    rig::require_unit();
    std::string interleave = "--benchmark_enable_random_interleaving=true";
    std::vector<char *> options(arguments, arguments + count);
    options.push_back(interleave.data());
    benchmark::Initialize(&++count, options.data());

    bench::add_ini_comparisons();
    bench::add_process_comparisons();
    bench::add_share_comparisons();
    bench::add_notify_comparisons();
    bench::add_netservices_comparisons();
    bench::add_ip_filter_comparisons();
    bench::add_vpn_comparisons();
    bench::add_apps_comparisons();
    bench::add_accounts_comparisons();
    bench::add_storage_comparisons();
    bench::add_rsync_comparisons();
    bench::add_backup_comparisons();
    MedianCollector collector;
    benchmark::RunSpecifiedBenchmarks(&collector);
    print_table(collector.microseconds);
}
