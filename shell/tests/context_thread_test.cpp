// The application context is built on its own 8 MiB thread; its failures stop the program
// with one line on standard error and status 101.
#include "application_context.h"
#include "build_settings.h"
#include "context_thread.h"

#include <gtest/gtest.h>

#include <pthread.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

using namespace quorvel;

namespace {

// One static table, so its address is stable and the test can compare context.assets against it.
const AssetTable &emptyTable()
{
    static const AssetTable table{std::span<const AssetEntry>()};
    return table;
}

// Has pthread_create's signature and always fails with EAGAIN, whose message text the death test
// expects.
int refuseThread(pthread_t *, const pthread_attr_t *, void *(*)(void *), void *)
{
    return EAGAIN;
}

class ContextThreadDeathTest : public testing::Test {
protected:
    // The threadsafe style re-runs the test binary for the child, which suits a process that
    // starts threads.
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

} // namespace

TEST(ContextThread, BuildsOnANamedThreadWithAn8MiBStack)
{
    size_t stackSize = 0;
    // Sixteen bytes hold the longest thread name Linux allows plus its terminator.
    char name[16] = {};
    bool onOtherThread = false;
    // The lambda records facts about the thread it runs on. The main thread's id equals the
    // process id, so a different gettid shows another thread.
    const ApplicationContext context = ContextThread::run([&] {
        pthread_attr_t attributes;
        pthread_getattr_np(pthread_self(), &attributes);
        pthread_attr_getstacksize(&attributes, &stackSize);
        pthread_attr_destroy(&attributes);
        pthread_getname_np(pthread_self(), name, sizeof name);
        onOtherThread = gettid() != getpid();
        return ApplicationContextBuilder::build(QStringLiteral("quorvel://app/login.html"), emptyTable());
    });
    // The range allows the library to round the requested 8 MiB up.
    EXPECT_GE(stackSize, 8u * 1024 * 1024);
    EXPECT_LT(stackSize, 9u * 1024 * 1024);
    EXPECT_STREQ(name, "app-context");
    EXPECT_TRUE(onOtherThread);
    EXPECT_EQ(context.window.startUrl, QUrl("quorvel://app/login.html"));
    EXPECT_EQ(context.assets, &emptyTable());
}

TEST(ContextThread, TheGeneratedContextCarriesTheBuildSettings)
{
    // The generated builder must reproduce the build settings and the default window values.
    const ApplicationContext context = ContextThread::run(&ApplicationContextBuilder::buildGenerated);
    EXPECT_EQ(context.window.startUrl.toString(), QString::fromUtf8(build_settings::kStartUrl));
    EXPECT_EQ(context.window.label, "main");
    EXPECT_EQ(context.window.title, "Quorvel");
    EXPECT_EQ(context.window.size, QSize(1280, 900));
    EXPECT_EQ(context.window.minimumSize, QSize(720, 560));
    EXPECT_EQ(context.identity.identifier, "com.quorvel.desktop");
    EXPECT_EQ(context.assets, &AssetTable::embedded());
}

TEST_F(ContextThreadDeathTest, AThreadThatCannotBeCreatedStopsTheProgram)
{
    // The thread-creation error becomes one line with the errno text and status 101.
    EXPECT_EXIT(ContextThread::run(&ApplicationContextBuilder::buildGenerated, &refuseThread),
                testing::ExitedWithCode(101),
                "^unable to create thread with 8MiB stack: Resource temporarily unavailable\n$");
}

TEST_F(ContextThreadDeathTest, AFailingBuildStopsTheProgramWithOneLine)
{
    // The exception's message follows the fixed prefix.
    EXPECT_EXIT(ContextThread::run([]() -> ApplicationContext { throw std::runtime_error("no table"); }),
                testing::ExitedWithCode(101),
                "^creating the generated application context failed: no table\n$");
    // A relative start address is rejected by build, and that rejection ends the program the same
    // way.
    EXPECT_EXIT(ContextThread::run([] {
                    return ApplicationContextBuilder::build(QStringLiteral("login.html"), emptyTable());
                }),
                testing::ExitedWithCode(101),
                "^creating the generated application context failed: the start address \"login.html\" is not an "
                "absolute URL\n$");
}
