// The x86 branch filter: unfiltering gives back every buffer exactly, fed
// whole or in pieces, with calls and jumps anywhere (at the very end too);
// and a call to the same place reads the same wherever it moved, which is
// what makes a rebuilt program's patch small.
#include "trust/x86_branch_filter.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace vx {
namespace {

using Bytes = std::vector<char>;

// Random bytes, about one in `every` of them a call or jump opcode whose
// operand is near (top byte 00 or FF) about half of the time.
Bytes CodeLike(std::size_t size, unsigned seed, int every = 8) {
  std::mt19937 random(seed);
  Bytes bytes(size);
  for (char& c : bytes) c = static_cast<char>(random() & 0xFF);
  for (std::size_t i = 0; i + 5 <= size; ++i) {
    if (random() % every != 0) continue;
    bytes[i] = static_cast<char>(random() % 2 ? 0xE8 : 0xE9);
    if (random() % 2) bytes[i + 4] = static_cast<char>(random() % 2 ? 0x00 : 0xFF);
  }
  return bytes;
}

// Converts `bytes` as a stream in pieces of `piece` bytes, the undecided
// tail of each carried to the next, as the patch decoder does.
Bytes Streamed(const Bytes& bytes, std::size_t piece, bool filter) {
  Bytes out;
  Bytes pending;
  std::uint64_t position = 0;
  for (std::size_t at = 0; at < bytes.size(); at += piece) {
    pending.insert(pending.end(), bytes.begin() + at, bytes.begin() + std::min(bytes.size(), at + piece));
    const std::size_t ready =
        filter ? FilterX86Branches(pending, position) : UnfilterX86Branches(pending, position);
    out.insert(out.end(), pending.begin(), pending.begin() + ready);
    pending.erase(pending.begin(), pending.begin() + ready);
    position += ready;
  }
  EXPECT_LE(pending.size(), 4u);
  out.insert(out.end(), pending.begin(), pending.end());
  return out;
}

Bytes Whole(Bytes bytes, bool filter) {
  if (filter) {
    FilterX86Branches(bytes, 0);
  } else {
    UnfilterX86Branches(bytes, 0);
  }
  return bytes;
}

TEST(X86BranchFilter, UnfilterGivesBackTheBytesWholeOrInPieces) {
  struct Case {
    const char* name;
    Bytes bytes;
  };
  const Bytes e8 = {'\xE8'};
  const std::vector<Case> cases = {
      {"code_like", CodeLike(100000, 1)},
      {"dense_opcodes", CodeLike(20000, 2, 2)},
      {"all_e8", Bytes(1000, '\xE8')},
      {"all_e9_ff",
       [] {
         Bytes b(1000, '\xFF');
         for (std::size_t i = 0; i < b.size(); i += 3) b[i] = '\xE9';
         return b;
       }()},
      {"empty", {}},
      {"one_opcode", e8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes filtered = Whole(c.bytes, true);
    EXPECT_EQ(Whole(filtered, false), c.bytes);
    for (std::size_t piece : {1u, 3u, 5u, 4093u}) {
      SCOPED_TRACE("piece " + std::to_string(piece));
      EXPECT_EQ(Streamed(c.bytes, piece, true), filtered);
      EXPECT_EQ(Streamed(filtered, piece, false), c.bytes);
    }
  }
}

TEST(X86BranchFilter, OpcodeAtTheEndStaysAsItIs) {
  // A call or jump in the last four bytes has no whole operand: it is left
  // alone, and reported as not yet final for a stream to carry.
  for (std::size_t tail = 1; tail <= 5; ++tail) {
    for (const char opcode : {'\xE8', '\xE9'}) {
      SCOPED_TRACE("opcode " + std::to_string(static_cast<unsigned char>(opcode)) + ", " +
                   std::to_string(tail) + " bytes from the end");
      Bytes bytes(32, '\x00');
      bytes[bytes.size() - tail] = opcode;
      Bytes filtered = bytes;
      const std::size_t ready = FilterX86Branches(filtered, 1000);
      if (tail < 5) {
        EXPECT_EQ(filtered, bytes);
        EXPECT_EQ(ready, bytes.size() - tail);
      } else {
        EXPECT_NE(filtered, bytes);  // a whole operand: converted
        EXPECT_EQ(ready, bytes.size());
      }
      UnfilterX86Branches(filtered, 1000);
      EXPECT_EQ(filtered, bytes);
    }
  }
}

TEST(X86BranchFilter, TheSameTargetReadsTheSameWhereverTheCallMoved) {
  // call rel32 to absolute 0x10000, at offsets 0x400 and 0x1400: the
  // relative operands differ, the filtered ones do not.
  auto call_at = [](std::uint32_t at) {
    Bytes bytes(0x2000, '\x90');
    const std::uint32_t rel = 0x10000 - (at + 5);
    bytes[at] = '\xE8';
    for (int i = 0; i < 4; ++i) bytes[at + 1 + i] = static_cast<char>(rel >> (8 * i));
    FilterX86Branches(bytes, 0);
    return Bytes(bytes.begin() + at, bytes.begin() + at + 5);
  };
  EXPECT_EQ(call_at(0x400), call_at(0x1400));
  EXPECT_EQ(call_at(0x400), (Bytes{'\xE8', '\x00', '\x00', '\x01', '\x00'}));
  // A backward jump: a negative operand becomes the target, modulo 2^25.
  Bytes back(0x100, '\x90');
  const std::int32_t rel = -0x80;
  back[0x90] = '\xE9';
  for (int i = 0; i < 4; ++i) back[0x91 + i] = static_cast<char>(static_cast<std::uint32_t>(rel) >> (8 * i));
  FilterX86Branches(back, 0x5000);
  EXPECT_EQ(Bytes(back.begin() + 0x90, back.begin() + 0x95), (Bytes{'\xE9', '\x15', '\x50', '\x00', '\x00'}));
}

}  // namespace
}  // namespace vx
