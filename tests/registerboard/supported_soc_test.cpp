// SPDX-License-Identifier: MIT
#include "supported_soc.h"

#include <gtest/gtest.h>

#include <string>

#include "case_name.h"

namespace {

using namespace std::string_literals;

// One device tree compatible list and the two answers expected for it. The list goes to the
// functions as a string, so these cases need neither root nor a mounted device tree.
struct CompatibleCase {
    // A distinct word of letters and digits in each row, the form GoogleTest demands of a
    // parameter's test name.
    const char* name;
    // Holds NUL-separated names, so a row needs the s suffix: a plain literal would end at the
    // first NUL, and Pi5's 35 bytes would shrink to the 21 of its board name, losing the SoC.
    std::string compatible;
    bool driven;
    // The list's first string, expected for refused boards too; empty for an empty list.
    const char* boardName;
};

class CompatibleListTest : public ::testing::TestWithParam<CompatibleCase> {};

TEST_P(CompatibleListTest, LetsThroughOnlyTheSocsTheLibraryKnows) {
    // Whole names must match: in the Prefix row one name is a digit longer than brcm,bcm2711 and
    // the other a digit shorter, and neither may count.
    EXPECT_EQ(socguard::namesDrivenSoc(GetParam().compatible), GetParam().driven);
    EXPECT_EQ(socguard::boardName(GetParam().compatible), GetParam().boardName);
}

INSTANTIATE_TEST_SUITE_P(
    Boards, CompatibleListTest,
    ::testing::Values(CompatibleCase{"Pi5", "raspberrypi,5-model-b\0brcm,bcm2712\0"s, false,
                                     "raspberrypi,5-model-b"},
                      CompatibleCase{"Pi4", "raspberrypi,4-model-b\0brcm,bcm2711\0"s, true,
                                     "raspberrypi,4-model-b"},
                      CompatibleCase{"Zero2W", "raspberrypi,model-zero-2-w\0brcm,bcm2837\0"s, true,
                                     "raspberrypi,model-zero-2-w"},
                      CompatibleCase{"Pi1OldKernel", "raspberrypi,model-b\0brcm,bcm2708\0"s, true,
                                     "raspberrypi,model-b"},
                      // One row for each name the library's SoCs go by.
                      CompatibleCase{"Pi1", "raspberrypi,model-b-plus\0brcm,bcm2835\0"s, true,
                                     "raspberrypi,model-b-plus"},
                      CompatibleCase{"Pi2", "raspberrypi,2-model-b\0brcm,bcm2836\0"s, true,
                                     "raspberrypi,2-model-b"},
                      CompatibleCase{"Pi2OldKernel", "raspberrypi,2-model-b\0brcm,bcm2709\0"s, true,
                                     "raspberrypi,2-model-b"},
                      CompatibleCase{"Pi3OldKernel", "raspberrypi,3-model-b\0brcm,bcm2710\0"s, true,
                                     "raspberrypi,3-model-b"},
                      // A name that merely starts like a known one is another SoC.
                      CompatibleCase{"Prefix", "board,x\0brcm,bcm27110\0brcm,bcm271\0"s, false,
                                     "board,x"},
                      // The last string may lack its NUL when the file was cut short.
                      CompatibleCase{"Unterminated", "raspberrypi,3-model-b\0brcm,bcm2837"s, true,
                                     "raspberrypi,3-model-b"},
                      CompatibleCase{"Empty", ""s, false, ""}),
    testsupport::CaseName());

}  // namespace
