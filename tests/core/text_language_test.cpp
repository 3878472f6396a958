// The language of the fixed texts: Korean by default, byte for byte; the
// English table complete; and the contact of the "cannot reach the server"
// box replaced by [PROGRAM] CONTACT in either language.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/texts.h"
#include "sys/code_page.h"

namespace vx {
namespace {

// Every text of the table, with its Korean literal.
const texts::FixedText* const kAll[] = {
    &texts::kApplicationTitle,
    &texts::kColumnFile,
    &texts::kColumnSize,
    &texts::kColumnDate,
    &texts::kColumnState,
    &texts::kStatusDone,
    &texts::kStatusNoFile,
    &texts::kCurrentFileLabel,
    &texts::kTotalFilesLabel,
    &texts::kWorkingComment,
    &texts::kCancelCaption,
    &texts::kConnectFailedLine1,
    &texts::kConnectFailedLine2,
    &texts::kProgramMissingSuffix,
    &texts::kProgramNotStartableSuffix,
    &texts::kOracleMissingLine1,
    &texts::kOracleMissingLine2,
    &texts::kSelfUpdateScriptFailed,
    &texts::kMidasLoadFailed,
    &texts::kMidasNoExport,
    &texts::kMidasRegisterFailed,
    &texts::kCertificateUntrusted,
    &texts::kCertificateName,
    &texts::kCertificateExpired,
    &texts::kCertificateRevoked,
    &texts::kSecureConnectionFailed,
    &texts::kProxyRefused,
    &texts::kManifestBadSignature,
    &texts::kManifestExpired,
    &texts::kManifestOlder,
    &texts::kManifestUnavailable,
    &texts::kManifestFileAltered,
    &texts::kServerBusy,
    &texts::kFixedContact,
};

class TextLanguage : public ::testing::Test {
 protected:
  void TearDown() override { texts::UseTexts(texts::Language::Korean); }
};

TEST_F(TextLanguage, KoreanByDefaultEnglishWhenChosen) {
  EXPECT_EQ(texts::ChosenLanguage(), texts::Language::Korean);
  for (const texts::FixedText* text : kAll) {
    EXPECT_STREQ(text->Text(), text->Korean);
    // The English text is plain ASCII, so it reads the same in every code page.
    ASSERT_GT(std::strlen(text->English), 0u) << text->Korean;
    for (const char* c = text->English; *c != '\0'; ++c)
      EXPECT_LT(static_cast<unsigned char>(*c), 0x80) << text->English;
  }
  EXPECT_STREQ(texts::kApplicationTitle.Korean, texts::korean::kApplicationTitle);
  texts::UseTexts(texts::Language::English);
  for (const texts::FixedText* text : kAll) EXPECT_STREQ(text->Text(), text->English);
  EXPECT_STREQ(static_cast<const char*>(texts::kCancelCaption), "Cancel");
}

TEST_F(TextLanguage, TheContactReplacesTheFixedOneInEitherLanguage) {
  const std::wstring koreanLine = WideFromKorean(texts::korean::kConnectFailedLine2);
  EXPECT_EQ(texts::ConnectFailedAdvice(), koreanLine);
  texts::UseTexts(texts::Language::Korean, "IT help desk 1234");
  std::wstring expected = koreanLine;
  const std::wstring fixed = WideFromKorean(texts::korean::kFixedContact);
  ASSERT_NE(expected.find(fixed), std::wstring::npos);
  expected.replace(expected.find(fixed), fixed.size(), L"IT help desk 1234");
  EXPECT_EQ(texts::ConnectFailedAdvice(), expected);
  texts::UseTexts(texts::Language::English, "IT help desk 1234");
  EXPECT_EQ(
      texts::ConnectFailedAdvice(),
      L"Check that the LAN is connected (that the internet can be used); if it is, contact IT help desk "
      L"1234.");
}

}  // namespace
}  // namespace vx
