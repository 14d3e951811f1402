/*
 * Runs the context builder on a new pthread with an 8 MiB stack and waits for it to finish. Job
 * lives on the caller's stack: it carries the builder in and the result or error text out, and
 * pthread_join makes the worker's writes visible before run reads them. A failed creation or a
 * missing result ends the program through stopWithFatalError.
 */
#include "context_thread.h"

#include "fatal_error.h"

#include <cstring>
#include <exception>
#include <optional>
#include <string>

namespace quorvel {

namespace {

struct Job {
    // Points at the caller's function object; it stays valid because run joins the thread before
    // returning.
    const std::function<ApplicationContext()> *build;
    std::optional<ApplicationContext> result;
    std::string error;
};

void *runJob(void *argument)
{
    auto *job = static_cast<Job *>(argument);
    // "app-context" fits the 15-character limit that thread names have on Linux.
    pthread_setname_np(pthread_self(), ContextThread::kName);
    // Any exception is caught, because one escaping the thread's start routine would call
    // std::terminate and no message would be printed.
    try {
        job->result = (*job->build)();
    } catch (const std::exception &e) {
        job->error = e.what();
    } catch (...) {
        job->error = "unknown error";
    }
    return nullptr;
}

} // namespace

ApplicationContext ContextThread::run(const std::function<ApplicationContext()> &build,
                                      CreateThread create)
{
    Job job{&build, std::nullopt, {}};
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    // If the stack size cannot be set, thread creation is skipped and that error code is reported
    // the same way.
    int status = pthread_attr_setstacksize(&attributes, kStackSize);
    pthread_t thread{};
    if (status == 0)
        status = create(&thread, &attributes, &runJob, &job);
    pthread_attr_destroy(&attributes);
    if (status != 0)
        stopWithFatalError(std::string("unable to create thread with 8MiB stack: ") + std::strerror(status));

    pthread_join(thread, nullptr);
    if (!job.result)
        stopWithFatalError("creating the generated application context failed: " + job.error);
    return std::move(*job.result);
}

} // namespace quorvel
