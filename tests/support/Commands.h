#pragma once

#include <optional>
#include <string>

namespace test {

// What a command (run by the shell) printed on its standard output, or none when it did not exit
// with 0.
std::optional<std::string> commandOutput(const std::string& command);

} // namespace test
