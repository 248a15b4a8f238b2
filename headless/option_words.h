#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// How the command-line faces read their words: "--name" or "--name=value".
namespace kestrova {

// `arg` is the option `name`, alone or with "=value".
bool IsOption(const std::string& arg, const std::string& name);

// Any of `args` is the option `name`.
bool HasOption(const std::vector<std::string>& args, const std::string& name);

// The value of the option `name` at args[i]: after its "=", or the next argument (then i
// moves past it). False with "NAME needs a value" in `error` when there is none.
bool TakeOptionValue(const std::vector<std::string>& args, std::size_t& i,
                     const std::string& name, std::string& value, std::string& error);

// The longest wait for a results store an option takes, in seconds: a day.
inline constexpr std::uint64_t kMaxResultsWait = 24 * 3600;

// A whole number from `least` to `most`, all of `text`; `count` is left alone otherwise.
bool ReadCount(const std::string& text, std::uint64_t least, std::uint64_t most,
               std::uint64_t& count);

} // namespace kestrova
