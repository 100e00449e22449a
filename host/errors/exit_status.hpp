// vek's exit statuses: one meaning each, in every command.
#pragma once

namespace vek::host {

// A satisfying assignment was reported; for a batch, every instance has its record.
inline constexpr int exit_solved = 0;
// No satisfying assignment was reported, or a report failed verification.
inline constexpr int exit_not_solved = 1;
// Bad usage or input (InputError): nothing was run.
inline constexpr int exit_bad_input = 2;
// The plug-in ended the child because its fuel ran out.
inline constexpr int exit_fuel_exhausted = 3;
// The run itself failed: a crash, a timeout, a plug-in that did not load or returned an
// error, a result that could not be written (RunFailure).
inline constexpr int exit_run_failed = 4;

} // namespace vek::host
