#pragma once

#include <cstddef>
#include <string>
#include <vector>

// How the command-line faces read their words: "--name" or "--name=value".
namespace kestrova {

// `arg` is the option `name`, alone or with "=value".
bool IsOption(const std::string& arg, const std::string& name);

// The value of the option `name` at args[i]: after its "=", or the next argument (then i
// moves past it). False with "NAME needs a value" in `error` when there is none.
bool TakeOptionValue(const std::vector<std::string>& args, std::size_t& i,
                     const std::string& name, std::string& value, std::string& error);

} // namespace kestrova
