#include "fatal_error.h"

#include <cstdio>
#include <cstdlib>

namespace quorvel {

void stopWithFatalError(std::string_view message)
{
    std::fprintf(stderr, "%.*s\n", static_cast<int>(message.size()), message.data());
    std::fflush(stderr);
    std::exit(kFatalExitStatus);
}

} // namespace quorvel
