// Start-up failures the program cannot go on after: one line on standard error, status 101.
#pragma once

#include <string_view>

namespace quorvel {

constexpr int kFatalExitStatus = 101;

[[noreturn]] void stopWithFatalError(std::string_view message);

} // namespace quorvel
