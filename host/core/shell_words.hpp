// Words of a command line that a POSIX shell reads back unchanged: the commands that vek
// prints for people to run (a record's rerun, a batch's producing command, the commands of
// a job folder). Every word comes back as the very bytes it was, whatever they are.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vek::host {

// Takes any bytes; returns them quoted for the shell: in single quotes ('\'' for each
// single quote) when they are valid UTF-8 without control characters, otherwise in the
// $'...' form, each control character and each byte that is not UTF-8 written as \xHH
// (bash, zsh, ksh and POSIX.1-2024 shells read it), so that the text is always valid
// UTF-8 and names the same bytes.
std::string shell_quoted(std::string_view text);

// The same, but a word of only letters, digits and _ / . , : = + @ % - (not empty) comes
// back as it is.
std::string shell_word(std::string_view text);

// Takes words; returns them as one command line, each through shell_word, separated by
// spaces.
std::string shell_line(const std::vector<std::string>& words);

} // namespace vek::host
