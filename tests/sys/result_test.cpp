// The result shape of fallible parsing: a value or a typed error with its
// detail, and misuse caught rather than read as data.
#include "sys/result.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <variant>

namespace vx {
namespace {

enum class DigitError { Empty, NotADigit };

Result<int, DigitError> ReadDigit(const std::string& text) {
  if (text.empty()) return Fail(DigitError::Empty, "nothing to read");
  if (text[0] < '0' || text[0] > '9') return Fail(DigitError::NotADigit, "\"" + text + "\" is no digit");
  return text[0] - '0';
}

// A failure handed on to a result of another value type keeps kind and detail.
Result<std::string, DigitError> DigitName(const std::string& text) {
  const auto digit = ReadDigit(text);
  if (!digit.Ok()) return digit.AsFailure();
  return std::string(static_cast<std::size_t>(digit.Value()), '*');
}

TEST(Result, HoldsTheValueOrTheErrorWithItsDetail) {
  const auto three = ReadDigit("3");
  ASSERT_TRUE(three.Ok());
  EXPECT_EQ(three.Value(), 3);
  EXPECT_EQ(three.ValueOr(9), 3);

  const auto letter = ReadDigit("x");
  ASSERT_FALSE(letter.Ok());
  EXPECT_EQ(letter.Error(), DigitError::NotADigit);
  EXPECT_EQ(letter.Detail(), "\"x\" is no digit");
  EXPECT_EQ(letter.ValueOr(9), 9);

  const auto handedOn = DigitName("");
  ASSERT_FALSE(handedOn.Ok());
  EXPECT_EQ(handedOn.Error(), DigitError::Empty);
  EXPECT_EQ(handedOn.Detail(), "nothing to read");
  EXPECT_EQ(DigitName("2").Value(), "**");
}

TEST(Result, AskingTheWrongSideThrows) {
  EXPECT_THROW((void)ReadDigit("x").Value(), std::bad_variant_access);
  EXPECT_THROW((void)ReadDigit("1").Error(), std::bad_variant_access);
  EXPECT_THROW((void)ReadDigit("1").Detail(), std::bad_variant_access);
}

TEST(Result, AValueThatOnlyMovesCanBeTakenOut) {
  Result<std::unique_ptr<int>, DigitError> held(std::make_unique<int>(7));
  const std::unique_ptr<int> taken = std::move(held).Value();
  ASSERT_NE(taken, nullptr);
  EXPECT_EQ(*taken, 7);
}

}  // namespace
}  // namespace vx
