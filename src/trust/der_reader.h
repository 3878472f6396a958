#pragma once
// A strict reader of DER, the distinguished encoding of ASN.1, for bytes that
// come from outside (keys in settings, signatures from the server). Every
// length is checked against what is left, only the shortest length form is
// accepted (no indefinite lengths, no padded long forms), and nothing is ever
// read past the end of the input: a hostile input yields "no", never a crash.
// Only the single-byte tags the key and signature forms use are supported.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vx::der {

inline constexpr std::uint8_t kInteger = 0x02;
inline constexpr std::uint8_t kBitString = 0x03;
inline constexpr std::uint8_t kOctetString = 0x04;
inline constexpr std::uint8_t kObjectId = 0x06;
inline constexpr std::uint8_t kSequence = 0x30;
// [n] EXPLICIT, constructed context-specific tags.
constexpr std::uint8_t ContextTag(int number) { return static_cast<std::uint8_t>(0xA0 | number); }

class Reader {
 public:
  explicit Reader(std::string_view bytes) : rest_(bytes) {}

  // The content of the next element when its tag is `tag` and its length is
  // well formed; the reader moves past it. Otherwise nullopt and the reader
  // stays put, so an OPTIONAL element can be probed.
  std::optional<std::string_view> Read(std::uint8_t tag);
  // The next element's tag byte, when any byte is left.
  std::optional<std::uint8_t> PeekTag() const;
  bool AtEnd() const { return rest_.empty(); }

 private:
  std::string_view rest_;
};

// The magnitude of a non-negative INTEGER in its minimal form, without the
// sign byte DER adds before a value with the top bit set (so 0 gives "").
// nullopt for an empty, negative or non-minimal content.
std::optional<std::string_view> UnsignedIntegerMagnitude(std::string_view content);

// Writing: tag, minimal length, content.
std::string Element(std::uint8_t tag, std::string_view content);
// A non-negative INTEGER from big-endian bytes: leading zeros stripped, a
// sign byte added when the top bit is set.
std::string UnsignedInteger(std::string_view bigEndian);

}  // namespace vx::der
