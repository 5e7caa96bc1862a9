#include "platform/dos_errors.h"
#include "platform/dos_critical_error.h"

#include <gtest/gtest.h>

namespace {

struct dos_code_case {
    unsigned code;
    int error_number;
};

// 2 is the number the program reads as "not there"; every other number is
// shown as "DOS error N".
const dos_code_case dos_code_cases[] = {
    {1, 22},  {2, 2},   {3, 2},   {4, 24},  {5, 13},  {6, 9},   {7, 12},
    {8, 12},  {9, 12},  {10, 7},  {11, 8},  {12, 22}, {13, 22}, {14, -1},
    {15, 2},  {16, 13}, {17, 18}, {18, 2},  {19, -1}, {20, -1}, {31, -1},
    {32, 13}, {33, 13}, {34, -1}, {53, -1}, {87, -1}, {123, -1},
    {0, -1},  {0xFFFFFFFFu, -1},
};

TEST(DosErrorNumbers, EachCodeGivesItsNumber) {
    for (const dos_code_case& c : dos_code_cases)
        EXPECT_EQ(error_number_for_dos_code(c.code), c.error_number) << "DOS code " << c.code;
}

TEST(DosErrorNumbers, OnlyMissingFilesAndPathsReadAsNotThere) {
    for (unsigned code = 0; code < 300; ++code) {
        bool not_there = code == 2 || code == 3 || code == 15 || code == 18;
        EXPECT_EQ(error_number_for_dos_code(code) == 2, not_there) << "DOS code " << code;
    }
}

}  // namespace

// What the launcher's interrupt 24h handler answers, from the AH that DOS
// gives it: the call fails wherever DOS allows a failure, whatever else it
// allows (bit 4 retry, bit 5 ignore) and whatever the drive and the kind of
// access in the low bits; where it does not, DOS's own handler asks.
struct critical_case {
    unsigned char allowed_actions;
    int answer;
};

const critical_case critical_cases[] = {
    {0x08, critical_error_fail},   {0x38, critical_error_fail},
    {0x19, critical_error_fail},   {0xBF, critical_error_fail},
    {0x00, critical_error_to_dos}, {0x30, critical_error_to_dos},
    {0x37, critical_error_to_dos}, {0x80, critical_error_to_dos},
};

TEST(DosCriticalErrors, FailTheCallWhereDosAllowsIt) {
    for (const critical_case& c : critical_cases)
        EXPECT_EQ(critical_error_answer(c.allowed_actions), c.answer)
            << "AH " << static_cast<int>(c.allowed_actions);
}
