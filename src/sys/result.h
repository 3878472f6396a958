#pragma once
// The one shape of a fallible parse or read in every layer: the value, or an
// error of the caller's own kind (an `enum class` with a `to_string`) and
// its detail, the text a person reads (what went wrong, with the input that
// caused it, as the log and the message boxes show it).
//
//   Result<ParsedUrl, UrlError> ParseUrl(std::string_view url);
//   ...
//   if (!r.Ok()) return Fail(UrlError::NoHost, "URL names no host: " + url);
//
// Value() is only for a result that is Ok(); Error() and Detail() only for
// one that is not. Each throws std::bad_variant_access otherwise, so a
// misuse is caught at the boundary rather than read as data.
//
// File and process operations of the OS layer keep returning bool, and the
// HTTP client its HttpResult: those carry more than a value or an error
// (the status, the length and date of a reply that failed).
#include <string>
#include <utility>
#include <variant>

namespace vx {

// A failure on its way into a Result; made by Fail().
template <typename E>
struct ResultError {
  E Kind;
  std::string Detail;
};

template <typename E>
ResultError<E> Fail(E kind, std::string detail) {
  return {kind, std::move(detail)};
}

template <typename T, typename E>
class Result {
 public:
  Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}  // NOLINT: implicit by design
  Result(ResultError<E> failure) : state_(std::in_place_index<1>, std::move(failure)) {}  // NOLINT

  bool Ok() const { return state_.index() == 0; }

  const T& Value() const& { return std::get<0>(state_); }
  T& Value() & { return std::get<0>(state_); }
  T&& Value() && { return std::get<0>(std::move(state_)); }
  // The value, or `fallback` when there is none.
  T ValueOr(T fallback) const { return Ok() ? Value() : std::move(fallback); }

  E Error() const { return std::get<1>(state_).Kind; }
  const std::string& Detail() const { return std::get<1>(state_).Detail; }
  // The failure as it is, to hand on from a result of another value type.
  const ResultError<E>& AsFailure() const { return std::get<1>(state_); }

 private:
  std::variant<T, ResultError<E>> state_;
};

}  // namespace vx
