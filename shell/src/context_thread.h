// Builds the application context on a dedicated thread with an 8 MiB stack, named for its
// job, and waits for it. Either failure stops the program (see fatal_error.h):
//   the thread cannot be created: "unable to create thread with 8MiB stack: <reason>"
//   building throws: "creating the generated application context failed: <reason>"
#pragma once

#include "application_context.h"

#include <pthread.h>

#include <cstddef>
#include <functional>

namespace quorvel {

class ContextThread {
public:
    static constexpr std::size_t kStackSize = 8 * 1024 * 1024;
    static constexpr const char *kName = "app-context";

    using CreateThread = int (*)(pthread_t *, const pthread_attr_t *, void *(*)(void *), void *);

    static ApplicationContext run(const std::function<ApplicationContext()> &build,
                                  CreateThread create = &pthread_create);
};

} // namespace quorvel
