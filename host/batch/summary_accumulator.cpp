#include "host/batch/summary_accumulator.hpp"

#include <algorithm>
#include <optional>

namespace vek::host {

namespace {

std::optional<double> cpu_seconds(const ResultRecord& r) {
    if (!r.user_seconds || !r.system_seconds) {
        return std::nullopt;
    }
    return *r.user_seconds + *r.system_seconds;
}

std::optional<double> timeout_of(const ResultRecord& r) {
    return r.timeout_seconds && *r.timeout_seconds ? std::optional(**r.timeout_seconds)
                                                   : std::nullopt;
}

} // namespace

void SummaryAccumulator::add(const ResultRecord& r) {
    ++counts_.instances;
    const std::optional<Outcome> known = r.known_outcome();
    if (known) {
        ++counts_.per_outcome[*known];
    } else {
        ++counts_.other_outcomes;
    }
    const bool solved = known == Outcome::solved;
    runs_.add(solved, r.fuel_used, cpu_seconds(r));
    if (r.file) {
        InstanceAccumulator& instance = instances_[*r.file];
        if (known) {
            ++instance.per_outcome[*known];
        } else {
            ++instance.other_outcomes;
        }
        instance.runs.add(solved, r.fuel_used, cpu_seconds(r));
    }
    if (!limits_.seen) {
        limits_ = {true, false, r.fuel_budget, timeout_of(r)};
    } else if (limits_.fuel_budget != r.fuel_budget || limits_.timeout_seconds != timeout_of(r)) {
        limits_.mixed = true;
    }
    counts_.unverified += r.verified ? 0 : 1;
    counts_.zero_flip_budget += r.flip_budget == std::uint64_t{0} ? 1 : 0;
    if (r.wall_seconds) {
        wall_.push_back(*r.wall_seconds);
    }
    if (r.fuel_used) {
        fuel_.push_back(*r.fuel_used);
    }
    if (r.memory_peak) {
        counts_.memory_peak = std::max(counts_.memory_peak.value_or(0), *r.memory_peak);
    }
}

void SummaryAccumulator::absorb(SummaryAccumulator&& other) {
    counts_.instances += other.counts_.instances;
    for (std::size_t i = 0; i < outcome_count; ++i) {
        counts_.per_outcome.values[i] += other.counts_.per_outcome.values[i];
    }
    counts_.other_outcomes += other.counts_.other_outcomes;
    counts_.unverified += other.counts_.unverified;
    counts_.zero_flip_budget += other.counts_.zero_flip_budget;
    counts_.duplicates += other.counts_.duplicates;
    if (other.counts_.memory_peak) {
        counts_.memory_peak = std::max(counts_.memory_peak.value_or(0), *other.counts_.memory_peak);
    }
    wall_.insert(wall_.end(), other.wall_.begin(), other.wall_.end());
    fuel_.insert(fuel_.end(), other.fuel_.begin(), other.fuel_.end());
    runs_.absorb(other.runs_);
    for (auto& [file, theirs] : other.instances_) {
        InstanceAccumulator& ours = instances_[file];
        for (std::size_t i = 0; i < outcome_count; ++i) {
            ours.per_outcome.values[i] += theirs.per_outcome.values[i];
        }
        ours.other_outcomes += theirs.other_outcomes;
        ours.runs.absorb(theirs.runs);
    }
    if (other.limits_.seen) {
        if (!limits_.seen) {
            limits_ = other.limits_;
        } else if (other.limits_.mixed || limits_.fuel_budget != other.limits_.fuel_budget ||
                   limits_.timeout_seconds != other.limits_.timeout_seconds) {
            limits_.mixed = true;
        }
    }
}

ResultsSummary SummaryAccumulator::finish() {
    ResultsSummary s = counts_;
    if (s.instances > 0) {
        s.solved_fraction =
            static_cast<double>(s.per_outcome[Outcome::solved]) / static_cast<double>(s.instances);
    }
    if (!wall_.empty()) {
        s.wall_seconds = spread_of(wall_);
    }
    if (!fuel_.empty()) {
        s.fuel_used = spread_of(fuel_);
    }
    // Runs under other limits (records of an older vek joined to a newer family) have no
    // one limit to double: PAR-2 is then not defined.
    const std::optional<std::int64_t> budget = limits_.mixed ? std::nullopt : limits_.fuel_budget;
    const std::optional<double> timeout = limits_.mixed ? std::nullopt : limits_.timeout_seconds;
    s.runs = runs_.finish(budget, timeout);
    for (auto& [file, instance] : instances_) {
        s.per_instance.push_back({file, instance.per_outcome, instance.other_outcomes,
                                  instance.runs.finish(budget, timeout)});
    }
    return s;
}

SummaryAccumulator& FamilySummaries::of(const ResultRecord& record) {
    constexpr std::size_t kept = 8;
    for (std::size_t i = 0; i < recent_.size(); ++i) {
        if (in_family(recent_[i]->first, record)) {
            const Families::iterator found = recent_[i];
            recent_.erase(recent_.begin() + static_cast<std::ptrdiff_t>(i));
            recent_.insert(recent_.begin(), found);
            return found->second;
        }
    }
    const Families::iterator found = by_family_.try_emplace(family_of(record)).first;
    if (recent_.size() == kept) {
        recent_.pop_back();
    }
    recent_.insert(recent_.begin(), found);
    return found->second;
}

void FamilySummaries::add(const ResultRecord& record) {
    of(record).add(record);
}

void FamilySummaries::add_duplicate(const ResultRecord& record) {
    ++of(record).duplicates();
}

std::vector<FamilySummary> FamilySummaries::finish() {
    recent_.clear();
    for (auto it = by_family_.begin(); it != by_family_.end();) {
        auto match = by_family_.end();
        int matches = 0;
        for (auto other = by_family_.begin(); other != by_family_.end(); ++other) {
            if (answers_for(it->first, other->first)) {
                match = other;
                ++matches;
            }
        }
        if (matches != 1) {
            ++it;
            continue;
        }
        match->second.absorb(std::move(it->second));
        it = by_family_.erase(it);
    }
    std::vector<FamilySummary> out;
    for (auto& [family, members] : by_family_) {
        out.push_back({family, members.finish()});
    }
    return out;
}

} // namespace vek::host
