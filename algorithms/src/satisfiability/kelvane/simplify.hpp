// Simplification by unit propagation, pass by pass, to a fixpoint.
//
// A pass reads the clauses first to last and writes the surviving ones: clauses that hold
// a literal made true by a fixed variable or a literal together with its negation are
// discarded, false literals and all but the last copy of a repeated literal are dropped,
// and a clause left with one literal fixes its variable for every clause examined after
// it. The first pass reads the host's Challenge and validates the literals it reaches;
// later passes compact the solver's flat copy in place, which is safe because a pass
// never writes a clause or literal beyond the position it is reading.
//
// The copy is the offsets layout, or, when every input clause has at most three
// literals, one of the fixed-width layouts written directly (three slots, or three
// packed fields per clause): clause k's survivor is written at a position at most k.
#pragma once

#include "algorithms/src/satisfiability/kelvane/formula.hpp"
#include "algorithms/src/satisfiability/kelvane/packed_three.hpp"
#include "algorithms/src/satisfiability/kelvane/three_wide.hpp"
#include "challenges/satisfiability/challenge.hpp"
#include "runtime/failure.hpp"

#include <algorithm>
#include <array>
#include <cassert>
#include <cstdint>

namespace vek::kelvane {

// Per-variable state left by the simplification.
enum FixedValue : std::uint8_t { not_fixed = 0, fixed_true = 1, fixed_false = 2 };

enum class SimplifyOutcome { simplified, unsatisfiable };

namespace detail {

// Clauses longer than this find their later copies and negations through a sorted
// scratch list instead of a scan of the rest of the clause, so a long clause costs
// O(l log l) rather than O(l^2).
inline constexpr std::uint64_t short_clause_limit = 32;

inline constexpr std::uint8_t negation_later = 1;
inline constexpr std::uint8_t copy_later = 2;

// A literal's code and its position in a long clause, the scratch list's element.
struct CodeAt {
    std::uint32_t code;
    std::uint64_t position;
};

// The fixed-width layouts' storage as the simplification uses it: room for m clauses,
// clause k read as three codes (padding third for two literals) and written, and the
// first `kept` clauses kept with their storage cut to them. Inlined: in the instrumented
// plug-in every return from a call flushes the accounting.
template <class Index>
void make_room(ThreeWideFormula<Index>& f, std::uint64_t m) {
    f.literals = DynArray<std::uint32_t>::zeroed(3 * m);
}
template <class Index>
void make_room(PackedThreeFormula<Index>& f, std::uint64_t m) {
    f.words = DynArray<std::uint64_t>::zeroed(m);
}
template <class Index>
[[gnu::always_inline]] inline std::array<std::uint32_t, 3>
read_clause(const ThreeWideFormula<Index>& f, std::uint64_t k) noexcept {
    const std::uint32_t* in = f.literals.data() + 3 * k;
    return {in[0], in[1], in[2]};
}
template <class Index>
[[gnu::always_inline]] inline std::array<std::uint32_t, 3>
read_clause(const PackedThreeFormula<Index>& f, std::uint64_t k) noexcept {
    return PackedThreeFormula<Index>::unpack(f.words.data()[k]);
}
template <class Index>
[[gnu::always_inline]] inline void write_clause(ThreeWideFormula<Index>& f, std::uint64_t k,
                                                const std::array<std::uint32_t, 3>& codes) {
    std::uint32_t* out = f.literals.data() + 3 * k;
    out[0] = codes[0];
    out[1] = codes[1];
    out[2] = codes[2];
}
template <class Index>
[[gnu::always_inline]] inline void write_clause(PackedThreeFormula<Index>& f, std::uint64_t k,
                                                const std::array<std::uint32_t, 3>& codes) {
    f.words.data()[k] = PackedThreeFormula<Index>::pack(codes);
}
template <class Index>
void keep_clauses(ThreeWideFormula<Index>& f, std::uint64_t kept, bool last) {
    f.literals.truncate(3 * kept);
    if (last) {
        f.literals.shrink_to_fit();
    }
}
template <class Index>
void keep_clauses(PackedThreeFormula<Index>& f, std::uint64_t kept, bool last) {
    f.words.truncate(kept);
    if (last) {
        f.words.shrink_to_fit();
    }
}

template <class Clauses>
class Simplifier {
    using Index = typename Clauses::IndexType;

public:
    Simplifier(const satisfiability::Challenge& challenge, Clauses& formula,
               DynArray<std::uint8_t>& fixed)
        : challenge_(challenge), formula_(formula), fixed_(fixed) {}

    SimplifyOutcome run(std::uint64_t total_literals) {
        if constexpr (Clauses::slot_width == 3) {
            return run_fixed_width();
        } else {
            return run_offsets(total_literals);
        }
    }

private:
    // The passes into a fixed-width layout; every input clause has at most three literals.
    SimplifyOutcome run_fixed_width() {
        const std::uint64_t m = challenge_.clauses.size();
        make_room(formula_, m);
        bool changed = false;
        std::uint64_t kept = 0;
        for (std::uint64_t k = 0; k < m; ++k) {
            const satisfiability::Clause& clause = challenge_.clauses[k];
            assert(clause.size() <= 3);
            std::array<std::uint32_t, 3> out{};
            if (stands_as_it_is(clause, out)) {
                write_clause(formula_, kept++, out);
                continue;
            }
            std::uint64_t length = 0;
            if (!examine<true, true>(clause.data(), clause.size(), out.data(), length, changed)) {
                continue;
            }
            if (!commit_fixed_width(out, length, kept, changed)) {
                return SimplifyOutcome::unsatisfiable;
            }
        }
        bool last = !(changed && fixed_in_pass_ && kept != 0);
        keep_clauses(formula_, kept, last);
        while (!last) {
            changed = false;
            fixed_in_pass_ = false;
            const std::uint64_t count = kept;
            kept = 0;
            for (std::uint64_t k = 0; k < count; ++k) {
                const std::array<std::uint32_t, 3> in = read_clause(formula_, k);
                std::array<std::uint32_t, 3> out{};
                std::uint64_t length = 0;
                if (!examine<false, true>(in.data(), in[2] == Clauses::padding ? 2 : 3, out.data(),
                                          length, changed)) {
                    continue;
                }
                if (!commit_fixed_width(out, length, kept, changed)) {
                    return SimplifyOutcome::unsatisfiable;
                }
            }
            last = !(changed && fixed_in_pass_ && kept != 0);
            keep_clauses(formula_, kept, last);
        }
        return SimplifyOutcome::simplified;
    }

    // Takes an input clause of at most three literals; returns true, with its codes in
    // `out`, when examine would keep it unchanged because nothing can change it: three
    // literals of three distinct variables in range while no variable is fixed. The test
    // is one branch where examine takes several per literal (each a charged block in the
    // instrumented build), and it holds for nearly every clause of a random formula.
    [[gnu::always_inline]] bool stands_as_it_is(const satisfiability::Clause& clause,
                                                std::array<std::uint32_t, 3>& out) const noexcept {
        if (clause.size() != 3) {
            return false;
        }
        const satisfiability::Literal* in = clause.data();
        const auto var = [](std::int64_t literal) {
            return static_cast<std::uint64_t>(literal < 0 ? -literal : literal);
        };
        const std::uint64_t a = var(in[0]);
        const std::uint64_t b = var(in[1]);
        const std::uint64_t c = var(in[2]);
        const std::uint64_t n = challenge_.num_variables;
        // v - 1 < n rejects 0 too, which wraps around.
        const std::uint64_t stands = static_cast<std::uint64_t>(!any_fixed_) & (a - 1 < n) &
                                     (b - 1 < n) & (c - 1 < n) & (a != b) & (a != c) & (b != c);
        if (stands == 0) {
            return false;
        }
        out = {Lit::from_signed(in[0]).code, Lit::from_signed(in[1]).code,
               Lit::from_signed(in[2]).code};
        return true;
    }

    // Takes the new clause's codes; writes it as clause `kept` (at or before the one
    // read) or fixes its variable. Returns false when it is empty.
    [[gnu::always_inline]] bool commit_fixed_width(std::array<std::uint32_t, 3>& out,
                                                   std::uint64_t length, std::uint64_t& kept,
                                                   bool& changed) {
        if (length == 0) {
            return false;
        }
        if (length == 1) {
            fix(Lit::from_code(out[0]));
            changed = true;
            return true;
        }
        out[2] = length == 3 ? out[2] : Clauses::padding;
        write_clause(formula_, kept++, out);
        return true;
    }

    SimplifyOutcome run_offsets(std::uint64_t total_literals) {
        const std::uint64_t m = challenge_.clauses.size();
        formula_.literals = DynArray<std::uint32_t>::zeroed(total_literals);
        // Written through the array, one entry per clause kept, and cut to length after
        // the pass: in the instrumented plug-in every return from a call flushes the
        // accounting, and an append per clause would be one call each.
        formula_.clause_start = DynArray<Index>::zeroed(m + 1);
        kept_ = 0;
        bool changed = false;
        std::uint64_t written = 0;
        for (std::uint64_t k = 0; k < m; ++k) {
            const satisfiability::Clause& clause = challenge_.clauses[k];
            std::uint64_t length = 0;
            if (!examine<true>(clause.data(), clause.size(), formula_.literals.data() + written,
                               length, changed)) {
                continue;
            }
            if (!commit(written, length, changed)) {
                return SimplifyOutcome::unsatisfiable;
            }
        }
        formula_.clause_start.truncate(kept_ + 1);
        // A pass that fixed no variable leaves clauses with distinct, unfixed variables
        // and at least two literals: the next pass would change nothing, so it is skipped.
        while (changed && fixed_in_pass_ && formula_.num_clauses() != 0) {
            changed = false;
            fixed_in_pass_ = false;
            if (!compact_pass(changed)) {
                return SimplifyOutcome::unsatisfiable;
            }
        }
        formula_.literals.truncate(formula_.clause_start.back());
        return SimplifyOutcome::simplified;
    }

    // A later pass over the flat copy, writing the survivors over it from the front.
    bool compact_pass(bool& changed) {
        const std::uint64_t m = formula_.num_clauses();
        std::uint32_t* literals = formula_.literals.data();
        std::uint64_t written = 0;
        std::uint64_t start = 0;
        // clause_start entries beyond the output are still the input's: each end is read
        // before the output can reach it.
        Index* starts = formula_.clause_start.data();
        std::uint64_t kept = 0;
        for (std::uint64_t k = 0; k < m; ++k) {
            const std::uint64_t end = starts[k + 1];
            assert(written <= start && start <= end);
            std::uint64_t length = 0;
            const bool survives =
                examine<false>(literals + start, end - start, literals + written, length, changed);
            start = end;
            if (!survives) {
                continue;
            }
            if (length == 0) {
                return false;
            }
            if (length == 1) {
                fix(Lit::from_code(literals[written]));
                changed = true;
                continue;
            }
            written += length;
            starts[++kept] = static_cast<Index>(written);
        }
        formula_.clause_start.truncate(kept + 1);
        return true;
    }

    // Takes the new clause just written at `written`; returns false when it is empty.
    // Inlined, as examine is, so that the first pass makes no call per clause.
    [[gnu::always_inline]] bool commit(std::uint64_t& written, std::uint64_t length,
                                       bool& changed) {
        if (length == 0) {
            return false;
        }
        if (length == 1) {
            fix(Lit::from_code(formula_.literals[written]));
            changed = true;
            return true;
        }
        written += length;
        formula_.clause_start[++kept_] = static_cast<Index>(written);
        return true;
    }

    // Takes the only literal left in a clause; fixes its variable to make it true.
    void fix(Lit lit) {
        assert(lit.var() < fixed_.size());
        fixed_[lit.var()] = lit.is_negative() ? fixed_false : fixed_true;
        fixed_in_pass_ = true;
        any_fixed_ = true;
    }

    // Takes one input clause (signed literals in the first pass, the solver's stored codes
    // later) and an output position at or before it; writes the new clause's codes there.
    // Returns false when the clause is discarded; otherwise `length` is the new clause's
    // length.
    //
    // three_at_most: the caller guarantees length_in <= 3. The long-clause path is then
    // compiled out and the loops are bounded by 3, so they unroll into straight code: the
    // clause loop around them holds no call and no inner loop, which is the shape the
    // instrumented build charges once per trip.
    template <bool first_pass, bool three_at_most = false, class T>
    [[gnu::always_inline]] bool examine(const T* in, std::uint64_t length_in, std::uint32_t* out,
                                        std::uint64_t& length, bool& changed) {
        constexpr std::uint64_t bound = three_at_most ? 3 : ~std::uint64_t{0};
        assert(length_in <= bound);
        const bool long_clause = !three_at_most && length_in > short_clause_limit;
        if (long_clause) {
            mark_later<first_pass>(in, length_in);
        }
        for (std::uint64_t i = 0; i < length_in && i < bound; ++i) {
            Lit lit;
            if constexpr (first_pass) {
                const std::int64_t literal = in[i];
                const std::uint64_t v =
                    static_cast<std::uint64_t>(literal < 0 ? -literal : literal);
                if (v == 0 || v > challenge_.num_variables) {
                    fail("index out of range");
                }
                lit = Lit::from_signed(literal);
            } else {
                lit = Lit::from_code(in[i]);
            }
            // Until a unit has fixed a variable no lookup is needed (the common case for
            // formulas without unit clauses, where it would miss the cache per literal).
            const std::uint8_t fixed = any_fixed_ ? fixed_[lit.var()] : not_fixed;
            // Satisfied when the variable is fixed to the value that makes the literal true.
            if (fixed != not_fixed && (fixed == fixed_true) == lit.value_under(1)) {
                changed = true;
                return false;
            }
            std::uint8_t later = 0;
            if (long_clause) {
                later = flags_[i];
            } else {
                for (std::uint64_t j = i + 1; j < length_in && j < bound; ++j) {
                    if constexpr (first_pass) {
                        const std::int64_t other = in[j];
                        later |= other == -static_cast<std::int64_t>(in[i]) ? negation_later : 0;
                        later |= other == in[i] ? copy_later : 0;
                    } else {
                        later |= in[j] == lit.negated().code ? negation_later : 0;
                        later |= in[j] == lit.code ? copy_later : 0;
                    }
                }
            }
            if ((later & negation_later) != 0) {
                changed = true;
                return false;
            }
            if (fixed != not_fixed || (later & copy_later) != 0) {
                changed = true;
                continue;
            }
            out[length++] = lit.code;
        }
        return true;
    }

    // Sets flags_[i] for every position of a long clause: whether the negation, and
    // whether another copy, of the literal at i occurs at a later position. Literals out
    // of range are left out; they can equal no valid literal.
    template <bool first_pass, class T>
    void mark_later(const T* in, std::uint64_t length_in) {
        scratch_.truncate(0);
        scratch_.reserve(length_in);
        flags_.truncate(0);
        for (std::uint64_t i = 0; i < length_in; ++i) {
            flags_.push_back(0);
            if constexpr (first_pass) {
                const std::int64_t literal = in[i];
                const std::uint64_t v =
                    static_cast<std::uint64_t>(literal < 0 ? -literal : literal);
                if (v == 0 || v > challenge_.num_variables) {
                    continue;
                }
                scratch_.push_back(CodeAt{Lit::from_signed(literal).code, i});
            } else {
                scratch_.push_back(CodeAt{in[i], i});
            }
        }
        std::sort(scratch_.begin(), scratch_.end(), [](const CodeAt& a, const CodeAt& b) {
            return a.code != b.code ? a.code < b.code : a.position < b.position;
        });
        // A positive literal sorts just before its negation (codes 2k and 2k + 1).
        const std::uint64_t count = scratch_.size();
        std::uint64_t group = 0;
        while (group < count) {
            const Lit lit = Lit::from_code(scratch_[group].code);
            std::uint64_t end = group;
            while (end < count && scratch_[end].code == lit.code) {
                ++end;
            }
            // The last position of the negation's copies, if it occurs.
            bool has_negation = false;
            std::uint64_t negation_last = 0;
            if (!lit.is_negative()) {
                std::uint64_t n = end;
                while (n < count && scratch_[n].code == lit.negated().code) {
                    has_negation = true;
                    negation_last = scratch_[n].position;
                    ++n;
                }
            } else if (group > 0 && scratch_[group - 1].code == lit.negated().code) {
                has_negation = true;
                negation_last = scratch_[group - 1].position;
            }
            for (std::uint64_t k = group; k < end; ++k) {
                const std::uint64_t position = scratch_[k].position;
                std::uint8_t flags = k + 1 < end ? copy_later : 0;
                if (has_negation && negation_last > position) {
                    flags |= negation_later;
                }
                flags_[position] = flags;
            }
            group = end;
        }
    }

    const satisfiability::Challenge& challenge_;
    Clauses& formula_;
    DynArray<std::uint8_t>& fixed_;
    DynArray<CodeAt> scratch_;
    DynArray<std::uint8_t> flags_;
    std::uint64_t kept_ = 0; // clauses in clause_start during the offsets' first pass
    bool fixed_in_pass_ = false;
    bool any_fixed_ = false;
};

} // namespace detail

// Takes the Challenge and its total literal count; fills `formula` (the offsets layout,
// or a fixed-width one when no input clause has more than three literals and none of
// the literals equals the layout's padding) with the simplified clauses and `fixed`
// (num_variables entries) with the values that unit clauses forced.
// Returns unsatisfiable as soon as a clause loses all its literals. Fails with "index out
// of range" on a literal 0 or beyond num_variables that the first pass reaches.
// Holds after (simplified): every clause has two or more literals over distinct,
// unfixed variables, in their input order; clause order is the input's.
template <class Clauses>
SimplifyOutcome simplify(const satisfiability::Challenge& challenge, std::uint64_t total_literals,
                         Clauses& formula, DynArray<std::uint8_t>& fixed) {
    fixed = DynArray<std::uint8_t>::zeroed(challenge.num_variables);
    detail::Simplifier<Clauses> simplifier(challenge, formula, fixed);
    const SimplifyOutcome outcome = simplifier.run(total_literals);
#ifndef NDEBUG
    if (outcome == SimplifyOutcome::simplified) {
        for (std::uint64_t c = 0; c < formula.num_clauses(); ++c) {
            assert(formula.length(c) >= 2);
            for (std::uint64_t i = 0; i < formula.length(c); ++i) {
                assert(fixed[Lit::from_code(formula.clause(c)[i]).var()] == not_fixed);
            }
        }
    }
#endif
    return outcome;
}

} // namespace vek::kelvane
