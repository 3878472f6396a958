/*
 * Turns the user's Windows locale settings into formatted whole numbers and time designators. One
 * helper fetches each setting as text and gives an empty string on failure; FormatThousands packs
 * those texts into the structure GetNumberFormatA takes. When that call fails, the caller gets the
 * plain digits instead.
 */
#include "sys/locale_format.h"

#include <climits>
#include <string>

#include "sys/number_text.h"

#include "sys/scoped_handles_win.h"

namespace vx {
namespace {

std::string LocaleText(LCTYPE type) {
  char buffer[128];
  const int length = ::GetLocaleInfoA(LOCALE_USER_DEFAULT, type, buffer, sizeof buffer);
  if (length <= 0) return {};
  return std::string(buffer, static_cast<std::size_t>(length - 1));  // drop the NUL
}

// LOCALE_SGROUPING ("3;0", "3;2;0", "3") as NUMBERFMT wants it (3, 32, 30):
// a trailing ";0" means the last group repeats, otherwise it does not.
UINT GroupingValue(const std::string& grouping) {
  std::string digits;
  for (char c : grouping) {
    if (IsDecimalDigit(c)) digits += c;
  }
  if (digits.empty()) return 3;
  const bool repeats = grouping.size() >= 2 && grouping.compare(grouping.size() - 2, 2, ";0") == 0;
  // "3;2;0" leaves the digits "320", and dropping the last gives 32. "3" has no trailing ";0", so
  // the added zero gives 30.
  if (repeats) {
    digits.pop_back();
  } else {
    digits += '0';
  }
  return static_cast<UINT>(ParseDecimal(digits, UINT_MAX).value_or(0));
}

}  // namespace

TimeDesignators UserTimeDesignators() {
  return TimeDesignators{LocaleText(LOCALE_S1159), LocaleText(LOCALE_S2359), LocaleText(LOCALE_STIME)};
}

std::string FormatThousands(std::int64_t value) {
  // Neither string is const because NUMBERFMTA takes writable pointers; both must outlive the
  // GetNumberFormatA call, which reads through them.
  std::string decimal = LocaleText(LOCALE_SDECIMAL);
  std::string thousand = LocaleText(LOCALE_STHOUSAND);
  const std::string negative = LocaleText(LOCALE_INEGNUMBER);

  NUMBERFMTA format{};
  format.NumDigits = 0;
  format.LeadingZero = 1;
  format.Grouping = GroupingValue(LocaleText(LOCALE_SGROUPING));
  format.lpDecimalSep = decimal.data();
  format.lpThousandSep = thousand.data();
  // An unreadable setting falls back to 1, a minus sign directly before the number.
  format.NegativeOrder =
      negative.empty() ? 1 : static_cast<UINT>(ParseDecimal(negative.substr(0, 1)).value_or(0));

  const std::string digits = std::to_string(value);
  char buffer[128];
  const int length =
      ::GetNumberFormatA(LOCALE_USER_DEFAULT, 0, digits.c_str(), &format, buffer, sizeof buffer);
  if (length <= 0) return digits;
  return std::string(buffer, static_cast<std::size_t>(length - 1));
}

}  // namespace vx
