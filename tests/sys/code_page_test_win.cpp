#include <windows.h>

#include <gtest/gtest.h>

// The users' machines run with the Korean ANSI code page; the tests run in the
// same locale, so name handling is exercised on the bytes the users have.
TEST(TestLocale, AnsiCodePageIsKorean) { EXPECT_EQ(GetACP(), 949u); }
