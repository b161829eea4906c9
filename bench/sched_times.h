// For benchmarks of threaded frames on a machine shared with other work: how many
// processors the process's threads actually got while the benchmark's loop ran.
#pragma once

#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <system_error>

namespace bench {

// Nanoseconds the process's threads have spent on a processor and waiting for one, from
// Linux's scheduler statistics (zero elsewhere). On a machine shared with other work a
// threaded timing is read against the processors the threads actually got.
struct SchedTimes {
    double runNs = 0, waitNs = 0;
};

inline SchedTimes schedTimes() {
    SchedTimes t;
    std::error_code error;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", error)) {
        std::ifstream in(task.path() / "schedstat");
        double run = 0, wait = 0;
        if (in >> run >> wait) {
            t.runNs += run;
            t.waitNs += wait;
        }
    }
    return t;
}

// Times the state's loop around render() and reports, besides the benchmark's own timing,
// cpus (processors in use on average) and cpu_wait (threads ready to run but waiting for a
// processor, on average).
template <class Render>
void timeFrames(benchmark::State& state, const Render& render) {
    const SchedTimes before = schedTimes();
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) render();
    const double wallNs =
        std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
    const SchedTimes after = schedTimes();
    if (wallNs > 0 && after.runNs > 0) {
        state.counters["cpus"] = (after.runNs - before.runNs) / wallNs;
        state.counters["cpu_wait"] = (after.waitNs - before.waitNs) / wallNs;
    }
}

}  // namespace bench
