// Statistics of repeated runs (one instance under many seeds, or a whole family): how
// often they solve, with the 95% Wilson interval, the quartiles of the fuel and of the CPU
// time to solve, and the penalised average runtime PAR-2.
//
// A run that did not solve (any outcome but solved) has no fuel or time to solve: it is
// censored, its cost to solve is more than the run could spend. The quartiles are by
// nearest rank over every run, the unsolved ones ranked after all solved ones: quartile
// q is the value of rank ceil(q n) (from 1) among the n runs, which is a solved run's
// value when that rank is at most the number solved, and censored (unknown, beyond the
// limit) otherwise. This is the quantile of the empirical run-length distribution (the
// fraction of all runs solved within x).
//
// PAR-2 is the mean over every run of its cost, a run that did not solve counting twice
// the limit: twice the fuel budget in fuel, twice the timeout in CPU seconds. Without a
// limit (no timeout, unlimited fuel, a plug-in without a fuel budget) it is not defined.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace vek::host {

// The first, second and third quartile; each absent when censored.
template <class T>
struct Quartiles {
    std::optional<T> q1;
    std::optional<T> median;
    std::optional<T> q3;
};

struct RunStatistics {
    std::size_t runs = 0;
    std::size_t solved = 0;
    double success_rate = 0; // solved / runs (0 for no runs)
    // The 95% Wilson interval of the success rate ([0, 1] for no runs).
    double success_low = 0;
    double success_high = 1;
    // Absent when some solved run has no count (a plug-in without a fuel word, a record
    // without CPU times) or there are no runs.
    std::optional<Quartiles<std::int64_t>> fuel_to_solve;
    std::optional<Quartiles<double>> cpu_seconds_to_solve;
    std::optional<double> par2_fuel;
    std::optional<double> par2_cpu_seconds;
};

// The runs of an instance or family as they are added, keeping only what the statistics
// need: the solved runs' fuel and CPU time, and counts.
class RunStatisticsAccumulator {
public:
    // Takes one run: whether it solved, its fuel used and its CPU time (user + system),
    // where recorded.
    void add(bool solved, std::optional<std::int64_t> fuel, std::optional<double> cpu_seconds);
    void absorb(const RunStatisticsAccumulator& other);
    std::size_t runs() const { return runs_; }

    // Takes the limits of the runs: the fuel budget (absent: unknown or none) and the
    // timeout in seconds (absent or 0: none). Returns the statistics (reorders the samples).
    RunStatistics finish(std::optional<std::int64_t> fuel_budget,
                         std::optional<double> timeout_seconds);

private:
    std::size_t runs_ = 0;
    std::size_t solved_ = 0;
    std::vector<std::int64_t> solved_fuel_;
    std::vector<double> solved_cpu_;
    bool fuel_missing_ = false; // some solved run has no fuel count
    bool cpu_missing_ = false;  // some solved run has no CPU time
};

// Takes the solved runs' values and the number of runs (at least their number, not 0);
// returns the quartiles of the cost to solve with the others censored (sorts `solved`).
template <class T>
Quartiles<T> censored_quartiles(std::vector<T>& solved, std::size_t runs);

} // namespace vek::host
