// GoogleTest fixture around the scripted processor: fill `cpu`, call
// install(), and the real processor is back after the test.
#pragma once
#include <gtest/gtest.h>
#include <memory>
#include "common/scripted_cpu.h"

namespace qvr_test {

class ScriptedCpuTest : public ::testing::Test {
protected:
    scripted_cpu cpu;
    void install() { guard_ = std::make_unique<scoped_cpu>(cpu); }
    void uninstall() { guard_.reset(); }
    void TearDown() override { guard_.reset(); }

private:
    std::unique_ptr<scoped_cpu> guard_;
};

}  // namespace qvr_test
