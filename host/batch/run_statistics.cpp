/*
 * Reduces a set of runs to success rate, Wilson interval, quartiles and PAR-2. Runs enter one by
 * one through add, or as whole accumulators through absorb, and finish computes everything from
 * the counts and samples kept. Unsolved runs leave no sample, only a difference between the two
 * counts. Since finish clears nothing, more runs may be added afterwards and finish called again.
 */
#include "host/batch/run_statistics.hpp"

#include "host/batch/wilson_interval.hpp"

#include <algorithm>
#include <cassert>
#include <cstdint>
#include <numeric>

namespace vek::host {

// Sorts the solved values and reads three ranks counted over all runs. With 5 runs and 3 solved
// the ranks are 2, 3 and 4, so the third quartile is censored.
template <class T>
Quartiles<T> censored_quartiles(std::vector<T>& solved, std::size_t runs) {
    assert(runs > 0 && solved.size() <= runs);
    std::sort(solved.begin(), solved.end());
    // The value of rank r (from 1) among all runs: a solved one's, or censored.
    const auto at_rank = [&](std::size_t rank) -> std::optional<T> {
        if (rank > solved.size()) {
            return std::nullopt;
        }
        return solved[rank - 1];
    };
    // ceil(q n) in integers, so that no rounding moves a rank.
    return {at_rank((runs + 3) / 4), at_rank((runs + 1) / 2), at_rank((3 * runs + 3) / 4)};
}

// The template body is visible only here, so each type used elsewhere must be instantiated
// explicitly to link.
template Quartiles<std::int64_t> censored_quartiles(std::vector<std::int64_t>&, std::size_t);
template Quartiles<double> censored_quartiles(std::vector<double>&, std::size_t);

void RunStatisticsAccumulator::add(bool solved, std::optional<std::int64_t> fuel,
                                   std::optional<double> cpu_seconds) {
    ++runs_;
    if (!solved) {
        return;
    }
    ++solved_;
    if (fuel) {
        solved_fuel_.push_back(*fuel);
    } else {
        // One gap drops the whole fuel statistic: the sample would be shorter than the solved
        // count, and the quartiles would take this run for a censored one.
        fuel_missing_ = true;
    }
    if (cpu_seconds) {
        solved_cpu_.push_back(*cpu_seconds);
    } else {
        cpu_missing_ = true;
    }
}

void RunStatisticsAccumulator::absorb(const RunStatisticsAccumulator& other) {
    runs_ += other.runs_;
    solved_ += other.solved_;
    solved_fuel_.insert(solved_fuel_.end(), other.solved_fuel_.begin(), other.solved_fuel_.end());
    solved_cpu_.insert(solved_cpu_.end(), other.solved_cpu_.begin(), other.solved_cpu_.end());
    fuel_missing_ = fuel_missing_ || other.fuel_missing_;
    cpu_missing_ = cpu_missing_ || other.cpu_missing_;
}

RunStatistics RunStatisticsAccumulator::finish(std::optional<std::int64_t> fuel_budget,
                                               std::optional<double> timeout_seconds) {
    RunStatistics s;
    s.runs = runs_;
    s.solved = solved_;
    // Returning here keeps the defaults, and avoids a division by zero and the assertion in
    // censored_quartiles.
    if (runs_ == 0) {
        return s;
    }
    s.success_rate = static_cast<double>(s.solved) / static_cast<double>(runs_);
    const Interval interval = wilson_interval_95(s.solved, runs_);
    s.success_low = interval.low;
    s.success_high = interval.high;
    const double unsolved = static_cast<double>(runs_ - s.solved);
    const double n = static_cast<double>(runs_);
    if (!fuel_missing_) {
        s.fuel_to_solve = censored_quartiles(solved_fuel_, runs_);
        // 2^63 - 1 is vek's "unlimited": no limit to double.
        if (fuel_budget && *fuel_budget > 0 && *fuel_budget < INT64_MAX) {
            // Summed as double, because adding large 64-bit counts could overflow.
            double sum = 0;
            for (const std::int64_t f : solved_fuel_) {
                sum += static_cast<double>(f);
            }
            // Fuels 40 and 60 plus one unsolved run under a budget of 100 give (100 + 200) / 3 =
            // 100.
            s.par2_fuel = (sum + unsolved * 2.0 * static_cast<double>(*fuel_budget)) / n;
        }
    }
    if (!cpu_missing_) {
        s.cpu_seconds_to_solve = censored_quartiles(solved_cpu_, runs_);
        if (timeout_seconds && *timeout_seconds > 0) {
            const double sum = std::accumulate(solved_cpu_.begin(), solved_cpu_.end(), 0.0);
            s.par2_cpu_seconds = (sum + unsolved * 2.0 * *timeout_seconds) / n;
        }
    }
    return s;
}

} // namespace vek::host
