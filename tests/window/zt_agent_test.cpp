// zt-agent as a user starts it: without a display it stops at once with the
// fatal start message; on a display it comes up and keeps running.
#include <gtest/gtest.h>

#include <csignal>

#include "support/run_program.hpp"

namespace zt {
namespace {

using testing::run_program;

TEST(ZtAgent, WithoutADisplayItStopsWithTheFatalStartMessage) {
    auto run = run_program({ZT_AGENT}, {.environment = {{"DISPLAY", std::nullopt}, {"WAYLAND_DISPLAY", std::nullopt}},
                                        .timeout_seconds = 30});
    EXPECT_EQ(run.signal, 0);
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_TRUE(run.err.starts_with("Unable to start ZT Agent: cannot open display")) << run.err;
}

TEST(ZtAgent, OnADisplayItOpensTheWindowAndKeepsRunningUntilClosed) {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "run under xvfb-run";
    // Still running when the test ends it: it neither failed to start nor crashed loading the page.
    auto run = run_program({ZT_AGENT}, {.timeout_seconds = 4});
    EXPECT_EQ(run.signal, SIGKILL) << run.err;
    EXPECT_EQ(run.err.find("Unable to start ZT Agent"), std::string::npos) << run.err;
}

}  // namespace
}  // namespace zt
