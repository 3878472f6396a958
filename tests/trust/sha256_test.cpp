/*
 * Checks SHA-256 against known digests, and then the incremental Sha256 object against the
 * one-call Sha256Of. Once the fixed vectors hold, the one-call result serves as the reference for
 * messages fed in pieces. The last tests cover the object's life: Finish gives one digest, and a
 * move takes the unfinished state along.
 */
#include "trust/sha256.h"

#include <gtest/gtest.h>

#include <string>

namespace vx {
namespace {

// "failed" can equal no 64-digit digest, so a failed hash shows up as an ordinary mismatch in the
// caller's comparison.
std::string HexOf(std::string_view bytes) {
  const auto digest = Sha256Of(bytes);
  return digest ? DigestHex(*digest) : "failed";
}

TEST(Sha256, KnownVectors) {
  struct Case {
    std::string input;
    const char* hex;
  };
  // Padding adds a 0x80 byte and an 8-byte length to the message. 55 + 9 = 64 just fills one
  // block, while 56 bytes already need a second.
  const Case cases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {"abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnopqrsmnopq"
       "rst"
       "nopqrstu",
       "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1"},
      {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
      // The padding's edges: the length still fits the block, just does not,
      // a whole block, one byte past it (digests from sha256sum).
      {std::string(55, 'q'), "85528b5baff5639cb8e7daca79d085ac29ac0978e873ed7527158616b2b6c379"},
      {std::string(56, 'q'), "f8ce2f8d6990c639668fe404262f35ed72d8bb145ad6bae786af7284447386df"},
      {std::string(64, 'q'), "ee8e658590c9a5e119400a774415a01db104de1ee6e2c29ec69aa73ef46544d2"},
      {std::string(65, 'q'), "2b6c3f7f12b1b12fc5409626dc4e5302d8d37082cbeddea7755eac43aba039c8"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(HexOf(c.input), c.hex) << "input of " << c.input.size() << " bytes";
  }
}

// Every way of cutting a message into two or three pieces gives the digest of
// the whole: the incremental use by the download sink.
TEST(Sha256, PiecesGiveTheDigestOfTheWhole) {
  std::string message;
  // Since 7 is odd, the 200 bytes all differ modulo 256, so a piece that is lost, repeated or
  // swapped changes the message. 200 bytes are three whole blocks and 8 bytes more.
  for (int i = 0; i < 200; ++i) message += static_cast<char>(i * 7 + 3);
  const std::string whole = HexOf(message);
  // The cuts at 0 and at 200 are included, so an empty Update before or after the data must change
  // nothing.
  for (std::size_t cut = 0; cut <= message.size(); ++cut) {
    Sha256 hash;
    hash.Update(message.substr(0, cut));
    hash.Update(message.substr(cut));
    const auto digest = hash.Finish();
    ASSERT_TRUE(digest);
    ASSERT_EQ(DigestHex(*digest), whole) << "cut at " << cut;
  }
  for (std::size_t a = 0; a <= message.size(); a += 13) {
    // Starting b at a makes the middle piece empty on the first round. This loop uses the pointer
    // and length form of Update.
    for (std::size_t b = a; b <= message.size(); b += 17) {
      Sha256 hash;
      hash.Update(message.data(), a);
      hash.Update(message.data() + a, b - a);
      hash.Update(message.data() + b, message.size() - b);
      const auto digest = hash.Finish();
      ASSERT_TRUE(digest);
      ASSERT_EQ(DigestHex(*digest), whole) << "cuts at " << a << " and " << b;
    }
  }
}

TEST(Sha256, BlockEdgesMatchByteByByteFeeding) {
  // The lengths sit around both padding edges: 119 + 9 = 128 still fits two blocks, 120 needs a
  // third.
  for (std::size_t length : {55u, 56u, 63u, 64u, 65u, 119u, 120u, 128u}) {
    const std::string message(length, 'q');
    Sha256 hash;
    for (char c : message) hash.Update(&c, 1);
    const auto digest = hash.Finish();
    ASSERT_TRUE(digest);
    EXPECT_EQ(DigestHex(*digest), HexOf(message)) << length;
  }
}

TEST(Sha256, FinishEndsTheHash) {
  Sha256 hash;
  hash.Update("abc");
  ASSERT_TRUE(hash.Finish());
  // Updating a finished hash must be harmless; the refusal is reported by the next Finish.
  hash.Update("more");
  EXPECT_FALSE(hash.Finish()) << "a finished hash must not hand out a second digest";
}

// "ab" is less than a block, so the bytes still waiting must move along with the state for the
// result to be the digest of "abc". The last check uses the moved-from object on purpose: it must
// report failure and not give a digest.
TEST(Sha256, MovedHashContinues) {
  Sha256 first;
  first.Update("ab");
  Sha256 second(std::move(first));
  second.Update("c");
  const auto digest = second.Finish();
  ASSERT_TRUE(digest);
  EXPECT_EQ(DigestHex(*digest), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_FALSE(first.Finish());
}

}  // namespace
}  // namespace vx
