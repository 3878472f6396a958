// The resume record as it lies on the desk's disk: only the exact text the
// updater writes for the object wanted now gives back its validator.
#include "worker/fetch/resume_record.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "trust/sha256.h"

namespace vx {
namespace {

// Takes one record that ResumeRecordText writes, checks its bytes, then hands it and altered
// copies of it to RecordedValidator with the same entry. The two records written whole with a
// usable validator give it back character for character; a change to a line end, a field or the
// number of lines gives nothing.
TEST(ResumeRecord, GivesTheValidatorOnlyForTheExactRecordOfTheWantedObject) {
  ManifestEntry line;
  line.Size = 1000;
  line.Digest = *Sha256Of(std::string("object"));
  const std::string hex = DigestHex(line.Digest);
  const std::string written = ResumeRecordText(line, "\"5f3c-1a2b\"");
  // Four lines, each ended by CR LF: header, digest in hex, size in decimal, validator with its
  // own quotes. A mismatch stops the test here because the cases below cut and extend this text.
  ASSERT_EQ(written, "VxUpdate resume\r\n" + hex + "\r\n1000\r\n\"5f3c-1a2b\"\r\n");
  struct Case {
    const char* Name;
    std::string Text;
    // nullopt means the record is refused; a record written with an empty validator expects this
    // too, not an empty string.
    std::optional<std::string> Validator;
  } const cases[] = {
      {"as written", written, "\"5f3c-1a2b\""},
      {"a date", ResumeRecordText(line, "Wed, 16 Dec 2026 10:01:00 GMT"), "Wed, 16 Dec 2026 10:01:00 GMT"},
      {"no last line end", written.substr(0, written.size() - 2), std::nullopt},
      {"bare line feeds", "VxUpdate resume\n" + hex + "\n1000\n\"5f3c-1a2b\"\n", std::nullopt},
      {"a fifth line", written + "more\r\n", std::nullopt},
      {"an empty fifth line", written + "\r\n", std::nullopt},
      {"no validator", ResumeRecordText(line, ""), std::nullopt},
      {"another object", "VxUpdate resume\r\n" + std::string(64, 'a') + "\r\n1000\r\n\"x\"\r\n",
       std::nullopt},
      {"the digest in upper case", "VxUpdate resume\r\n" + std::string(64, 'A') + "\r\n1000\r\n\"x\"\r\n",
       std::nullopt},
      {"another size", "VxUpdate resume\r\n" + hex + "\r\n999\r\n\"x\"\r\n", std::nullopt},
      {"the size with a leading zero", "VxUpdate resume\r\n" + hex + "\r\n01000\r\n\"x\"\r\n", std::nullopt},
      {"a control byte in the validator", ResumeRecordText(line, "\"a\tb\x01\""), std::nullopt},
      {"a validator over the cap", ResumeRecordText(line, std::string(net::kMaxValidatorBytes + 1, 'v')),
       std::nullopt},
      {"another header", "VxUpdate Resume\r\n" + hex + "\r\n1000\r\n\"x\"\r\n", std::nullopt},
      {"empty", "", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(RecordedValidator(c.Text, line), c.Validator) << c.Name;
}

}  // namespace
}  // namespace vx
