#pragma once
// The program's fixed texts: the Korean ones, stored in code page 949 (the
// users' ANSI code page), each with its reading above it, and one table that
// pairs each with its English text. The Korean texts are the default, byte
// for byte; [PROGRAM] LANGUAGE=en chooses the English ones for the run
// (UseTexts, called once as the settings are read, before any other thread
// starts). A text of the table converts to the chosen language's bytes; the
// English texts are ASCII, so they read the same in every code page.
#include <string>
#include <string_view>

namespace vx::texts {

enum class Language { Korean, English };

// Chooses the language and the contact named in the "cannot reach the
// server" box (empty: the fixed contact). Called once per run.
void UseTexts(Language language, std::string contact = {});
Language ChosenLanguage();

// One fixed text in both languages.
struct FixedText {
  const char* Korean;
  const char* English;
  const char* Text() const { return ChosenLanguage() == Language::English ? English : Korean; }
  operator const char*() const { return Text(); }  // NOLINT: used where a text is
  // Compared as the chosen language's bytes.
  friend bool operator==(const FixedText& text, std::string_view other) { return other == text.Text(); }
};

// The second line of the "cannot reach the server" box, in the chosen
// language, with [PROGRAM] CONTACT in place of the fixed contact; UTF-16.
std::wstring ConnectFailedAdvice();

namespace korean {

// 프로그램 업데이트
inline constexpr char kApplicationTitle[] =
    "\xc7\xc1\xb7\xce\xb1\xd7\xb7\xa5 \xbe\xf7\xb5\xa5\xc0\xcc\xc6\xae";
// 굴림
inline constexpr char kFontName[] = "\xb1\xbc\xb8\xb2";
// 파일
inline constexpr char kColumnFile[] = "\xc6\xc4\xc0\xcf";
// 크기
inline constexpr char kColumnSize[] = "\xc5\xa9\xb1\xe2";
// 등록한 날짜
inline constexpr char kColumnDate[] = "\xb5\xee\xb7\xcf\xc7\xd1 \xb3\xaf\xc2\xa5";
// 상태
inline constexpr char kColumnState[] = "\xbb\xf3\xc5\xc2";
// 완료
inline constexpr char kStatusDone[] = "\xbf\xcf\xb7\xe1";
// 파일없음
inline constexpr char kStatusNoFile[] = "\xc6\xc4\xc0\xcf\xbe\xf8\xc0\xbd";
// 현재 파일
inline constexpr char kCurrentFileLabel[] = "\xc7\xf6\xc0\xe7 \xc6\xc4\xc0\xcf";
// 전체 파일
inline constexpr char kTotalFilesLabel[] = "\xc0\xfc\xc3\xbc \xc6\xc4\xc0\xcf";
// 현재 작업 중입니다. 잠시 기다리십시오.
inline constexpr char kWorkingComment[] =
    "\xc7\xf6\xc0\xe7 \xc0\xdb\xbe\xf7 \xc1\xdf\xc0\xd4\xb4\xcf\xb4\xd9. \xc0\xe1\xbd\xc3 "
    "\xb1\xe2\xb4\xd9\xb8\xae\xbd\xca\xbd\xc3\xbf\xc0.";
// 취소
inline constexpr char kCancelCaption[] = "\xc3\xeb\xbc\xd2";
// 서버에 접속할 수 없습니다.
inline constexpr char kConnectFailedLine1[] =
    "\xbc\xad\xb9\xf6\xbf\xa1 \xc1\xa2\xbc\xd3\xc7\xd2 \xbc\xf6 \xbe\xf8\xbd\xc0\xb4\xcf\xb4\xd9.";
// LAN이 연결되어 있는지(인터넷 사용이 가능한지) 확인하고, 이상이 없을 경우 가온터에 문의하십시오.
inline constexpr char kConnectFailedLine2[] =
    "LAN\xc0\xcc \xbf\xac\xb0\xe1\xb5\xc7\xbe\xee \xc0\xd6\xb4\xc2\xc1\xf6(\xc0\xce\xc5\xcd\xb3\xdd "
    "\xbb\xe7\xbf\xeb\xc0\xcc \xb0\xa1\xb4\xc9\xc7\xd1\xc1\xf6) \xc8\xae\xc0\xce\xc7\xcf\xb0\xed, "
    "\xc0\xcc\xbb\xf3\xc0\xcc \xbe\xf8\xc0\xbb \xb0\xe6\xbf\xec \xb0\xa1\xbf\xc2\xc5\xcd\xbf\xa1 "
    "\xb9\xae\xc0\xc7\xc7\xcf\xbd\xca\xbd\xc3\xbf\xc0.";
//  프로그램이 없습니다.
inline constexpr char kProgramMissingSuffix[] =
    " \xc7\xc1\xb7\xce\xb1\xd7\xb7\xa5\xc0\xcc \xbe\xf8\xbd\xc0\xb4\xcf\xb4\xd9.";
//  프로그램을 실행할 수 없습니다.
inline constexpr char kProgramNotStartableSuffix[] =
    " \xc7\xc1\xb7\xce\xb1\xd7\xb7\xa5\xc0\xbb \xbd\xc7\xc7\xe0\xc7\xd2 \xbc\xf6 "
    "\xbe\xf8\xbd\xc0\xb4\xcf\xb4\xd9.";
// Oracle이 설치되어 있지 않거나, 8i 이전 버전입니다.
inline constexpr char kOracleMissingLine1[] =
    "Oracle\xc0\xcc \xbc\xb3\xc4\xa1\xb5\xc7\xbe\xee \xc0\xd6\xc1\xf6 \xbe\xca\xb0\xc5\xb3\xaa, 8i "
    "\xc0\xcc\xc0\xfc \xb9\xf6\xc0\xfc\xc0\xd4\xb4\xcf\xb4\xd9.";
// Oracle 9i를 설치한 후 다시 실행하십시오.
inline constexpr char kOracleMissingLine2[] =
    "Oracle 9i\xb8\xa6 \xbc\xb3\xc4\xa1\xc7\xd1 \xc8\xc4 \xb4\xd9\xbd\xc3 "
    "\xbd\xc7\xc7\xe0\xc7\xcf\xbd\xca\xbd\xc3\xbf\xc0.";
// 자체 업데이트 스크립트를 만들 수 없습니다.
inline constexpr char kSelfUpdateScriptFailed[] =
    "\xc0\xda\xc3\xbc \xbe\xf7\xb5\xa5\xc0\xcc\xc6\xae \xbd\xba\xc5\xa9\xb8\xb3\xc6\xae\xb8\xa6 "
    "\xb8\xb8\xb5\xe9 \xbc\xf6 \xbe\xf8\xbd\xc0\xb4\xcf\xb4\xd9.";
// midas.dll을 불러올 수 없습니다.
inline constexpr char kMidasLoadFailed[] =
    "midas.dll\xc0\xbb \xba\xd2\xb7\xaf\xbf\xc3 \xbc\xf6 \xbe\xf8\xbd\xc0\xb4\xcf\xb4\xd9.";
// midas.dll에 DllRegisterServer가 없습니다.
inline constexpr char kMidasNoExport[] =
    "midas.dll\xbf\xa1 DllRegisterServer\xb0\xa1 \xbe\xf8\xbd\xc0\xb4\xcf\xb4\xd9.";
// midas.dll을 등록하지 못했습니다.
inline constexpr char kMidasRegisterFailed[] =
    "midas.dll\xc0\xbb \xb5\xee\xb7\xcf\xc7\xcf\xc1\xf6 \xb8\xf8\xc7\xdf\xbd\xc0\xb4\xcf\xb4\xd9.";

// The second line of the box for a server whose https or proxy connection
// was refused, naming the cause.
// 인증서를 신뢰할 수 없습니다.
inline constexpr char kCertificateUntrusted[] =
    "\xc0\xce\xc1\xf5\xbc\xad\xb8\xa6 \xbd\xc5\xb7\xda\xc7\xd2 \xbc\xf6 \xbe\xf8\xbd\xc0\xb4\xcf\xb4\xd9.";
// 인증서가 서버의 이름과 맞지 않습니다.
inline constexpr char kCertificateName[] =
    "\xc0\xce\xc1\xf5\xbc\xad\xb0\xa1 \xbc\xad\xb9\xf6\xc0\xc7 \xc0\xcc\xb8\xa7\xb0\xfa \xb8\xc2\xc1\xf6 "
    "\xbe\xca\xbd\xc0\xb4\xcf\xb4\xd9.";
// 인증서의 유효 기간이 지났습니다.
inline constexpr char kCertificateExpired[] =
    "\xc0\xce\xc1\xf5\xbc\xad\xc0\xc7 \xc0\xaf\xc8\xbf \xb1\xe2\xb0\xa3\xc0\xcc "
    "\xc1\xf6\xb3\xb5\xbd\xc0\xb4\xcf\xb4\xd9.";
// 인증서가 폐기되었습니다.
inline constexpr char kCertificateRevoked[] =
    "\xc0\xce\xc1\xf5\xbc\xad\xb0\xa1 \xc6\xf3\xb1\xe2\xb5\xc7\xbe\xfa\xbd\xc0\xb4\xcf\xb4\xd9.";
// 보안 연결을 맺을 수 없습니다.
inline constexpr char kSecureConnectionFailed[] =
    "\xba\xb8\xbe\xc8 \xbf\xac\xb0\xe1\xc0\xbb \xb8\xce\xc0\xbb \xbc\xf6 \xbe\xf8\xbd\xc0\xb4\xcf\xb4\xd9.";
// 프록시 서버가 연결을 거부했습니다.
inline constexpr char kProxyRefused[] =
    "\xc7\xc1\xb7\xcf\xbd\xc3 \xbc\xad\xb9\xf6\xb0\xa1 \xbf\xac\xb0\xe1\xc0\xbb "
    "\xb0\xc5\xba\xce\xc7\xdf\xbd\xc0\xb4\xcf\xb4\xd9.";

// The signed update list (manifest mode): why nothing was updated.
// 업데이트 목록의 서명이 올바르지 않습니다.
inline constexpr char kManifestBadSignature[] =
    "\xbe\xf7\xb5\xa5\xc0\xcc\xc6\xae \xb8\xf1\xb7\xcf\xc0\xc7 \xbc\xad\xb8\xed\xc0\xcc "
    "\xbf\xc3\xb9\xd9\xb8\xa3\xc1\xf6 \xbe\xca\xbd\xc0\xb4\xcf\xb4\xd9.";
// 업데이트 목록의 유효 기간이 지났습니다.
inline constexpr char kManifestExpired[] =
    "\xbe\xf7\xb5\xa5\xc0\xcc\xc6\xae \xb8\xf1\xb7\xcf\xc0\xc7 \xc0\xaf\xc8\xbf \xb1\xe2\xb0\xa3\xc0\xcc "
    "\xc1\xf6\xb3\xb5\xbd\xc0\xb4\xcf\xb4\xd9.";
// 업데이트 목록이 이전에 받은 것보다 오래되었습니다.
inline constexpr char kManifestOlder[] =
    "\xbe\xf7\xb5\xa5\xc0\xcc\xc6\xae \xb8\xf1\xb7\xcf\xc0\xcc \xc0\xcc\xc0\xfc\xbf\xa1 \xb9\xde\xc0\xba "
    "\xb0\xcd\xba\xb8\xb4\xd9 \xbf\xc0\xb7\xa1\xb5\xc7\xbe\xfa\xbd\xc0\xb4\xcf\xb4\xd9.";
// 업데이트 목록의 서명 키가 폐기되었습니다.
inline constexpr char kManifestRevokedKey[] =
    "\xbe\xf7\xb5\xa5\xc0\xcc\xc6\xae \xb8\xf1\xb7\xcf\xc0\xc7 \xbc\xad\xb8\xed \xc5\xb0\xb0\xa1 "
    "\xc6\xf3\xb1\xe2\xb5\xc7\xbe\xfa\xbd\xc0\xb4\xcf\xb4\xd9.";
// 업데이트 목록을 받을 수 없습니다.
inline constexpr char kManifestUnavailable[] =
    "\xbe\xf7\xb5\xa5\xc0\xcc\xc6\xae \xb8\xf1\xb7\xcf\xc0\xbb \xb9\xde\xc0\xbb \xbc\xf6 "
    "\xbe\xf8\xbd\xc0\xb4\xcf\xb4\xd9.";
// 받은 파일이 업데이트 목록과 다릅니다.
inline constexpr char kManifestFileAltered[] =
    "\xb9\xde\xc0\xba \xc6\xc4\xc0\xcf\xc0\xcc \xbe\xf7\xb5\xa5\xc0\xcc\xc6\xae \xb8\xf1\xb7\xcf\xb0\xfa "
    "\xb4\xd9\xb8\xa8\xb4\xcf\xb4\xd9.";

// 서버가 바쁩니다. 잠시 후 다시 시도합니다.
inline constexpr char kServerBusy[] =
    "\xbc\xad\xb9\xf6\xb0\xa1 \xb9\xd9\xbb\xde\xb4\xcf\xb4\xd9. \xc0\xe1\xbd\xc3 \xc8\xc4 \xb4\xd9\xbd\xc3 "
    "\xbd\xc3\xb5\xb5\xc7\xd5\xb4\xcf\xb4\xd9.";

// 가온터
inline constexpr char kFixedContact[] = "\xb0\xa1\xbf\xc2\xc5\xcd";

}  // namespace korean

// The table: each Korean text beside its English one. The font is no text
// and stays the same.
inline constexpr const char* kFontName = korean::kFontName;
inline constexpr FixedText kApplicationTitle{korean::kApplicationTitle, "Program Update"};
inline constexpr FixedText kColumnFile{korean::kColumnFile, "File"};
inline constexpr FixedText kColumnSize{korean::kColumnSize, "Size"};
inline constexpr FixedText kColumnDate{korean::kColumnDate, "Date"};
inline constexpr FixedText kColumnState{korean::kColumnState, "State"};
inline constexpr FixedText kStatusDone{korean::kStatusDone, "Done"};
inline constexpr FixedText kStatusNoFile{korean::kStatusNoFile, "No file"};
inline constexpr FixedText kCurrentFileLabel{korean::kCurrentFileLabel, "Current file"};
inline constexpr FixedText kTotalFilesLabel{korean::kTotalFilesLabel, "All files"};
inline constexpr FixedText kWorkingComment{korean::kWorkingComment, "Working. Please wait."};
inline constexpr FixedText kCancelCaption{korean::kCancelCaption, "Cancel"};
inline constexpr FixedText kConnectFailedLine1{korean::kConnectFailedLine1, "Cannot connect to the server."};
inline constexpr FixedText kConnectFailedLine2{
    korean::kConnectFailedLine2,
    "Check that the LAN is connected (that the internet can be used); if it is, contact Gaonter."};
inline constexpr FixedText kProgramMissingSuffix{korean::kProgramMissingSuffix, " program is missing."};
inline constexpr FixedText kProgramNotStartableSuffix{korean::kProgramNotStartableSuffix,
                                                      " program cannot be started."};
inline constexpr FixedText kOracleMissingLine1{korean::kOracleMissingLine1,
                                               "Oracle is not installed, or is older than 8i."};
inline constexpr FixedText kOracleMissingLine2{korean::kOracleMissingLine2,
                                               "Install Oracle 9i, then run this again."};
inline constexpr FixedText kSelfUpdateScriptFailed{korean::kSelfUpdateScriptFailed,
                                                   "Cannot make the self-update script."};
inline constexpr FixedText kMidasLoadFailed{korean::kMidasLoadFailed, "Cannot load midas.dll."};
inline constexpr FixedText kMidasNoExport{korean::kMidasNoExport, "midas.dll has no DllRegisterServer."};
inline constexpr FixedText kMidasRegisterFailed{korean::kMidasRegisterFailed,
                                                "Could not register midas.dll."};
inline constexpr FixedText kCertificateUntrusted{korean::kCertificateUntrusted,
                                                 "The certificate is not trusted."};
inline constexpr FixedText kCertificateName{korean::kCertificateName,
                                            "The certificate does not match the server's name."};
inline constexpr FixedText kCertificateExpired{korean::kCertificateExpired, "The certificate has expired."};
inline constexpr FixedText kCertificateRevoked{korean::kCertificateRevoked,
                                               "The certificate has been revoked."};
inline constexpr FixedText kSecureConnectionFailed{korean::kSecureConnectionFailed,
                                                   "Cannot make a secure connection."};
inline constexpr FixedText kProxyRefused{korean::kProxyRefused, "The proxy server refused the connection."};
inline constexpr FixedText kManifestBadSignature{korean::kManifestBadSignature,
                                                 "The signature of the update list is not valid."};
inline constexpr FixedText kManifestExpired{korean::kManifestExpired, "The update list has expired."};
inline constexpr FixedText kManifestOlder{korean::kManifestOlder,
                                          "The update list is older than the one received before."};
inline constexpr FixedText kManifestRevokedKey{korean::kManifestRevokedKey,
                                               "The signing key of the update list has been revoked."};
inline constexpr FixedText kManifestUnavailable{korean::kManifestUnavailable,
                                                "Cannot receive the update list."};
inline constexpr FixedText kManifestFileAltered{korean::kManifestFileAltered,
                                                "A received file differs from the update list."};
inline constexpr FixedText kServerBusy{korean::kServerBusy, "The server is busy. Trying again shortly."};
inline constexpr FixedText kFixedContact{korean::kFixedContact, "Gaonter"};

}  // namespace vx::texts
