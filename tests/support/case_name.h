// SPDX-License-Identifier: MIT
// The name of a parameterised test case: the name field of its table row.
#pragma once

#include <gtest/gtest.h>

#include <string>

namespace testsupport {

struct CaseName {
    template <class Row>
    std::string operator()(const ::testing::TestParamInfo<Row>& row) const {
        return row.param.name;
    }
};

}  // namespace testsupport
