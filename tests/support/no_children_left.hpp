// A test environment that fails a test program which ends with child
// processes still running (they would outlive it as orphans). Killed
// decodes are reaped on background threads, so it waits for them briefly.
#pragma once

#include <gtest/gtest.h>

#include "../preview/children.hpp"

namespace testing_support {

class NoChildrenLeft : public ::testing::Environment {
public:
    void TearDown() override {
        bool gone = preview_testing::eventually([] { return preview_testing::child_pids().empty(); },
                                                std::chrono::seconds(10));
        EXPECT_TRUE(gone) << preview_testing::child_pids().size() << " child processes are still running";
    }
};

}  // namespace testing_support
