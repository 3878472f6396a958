#include "window/run_message_boxes_win.h"

#include "core/texts.h"
#include "sys/code_page.h"
#include "sys/message_box.h"
#include "sys/run_log.h"
#include "sys/utf8.h"
#include "window/run_presenter.h"

namespace vx {

void RunMessageBoxes::ShowRunMessage(const std::wstring& text) {
  LogUtf8(LogSeverity::Warn, "window", "message box: " + Utf8FromWide(text));
  ShowErrorBox(owner_, text, caption_());
}

void RunMessageBoxes::ShowStandardError(const std::string& errorText) {
  Log(LogSeverity::Error, "window", "error box: " + StandardErrorText(errorText));
  ShowErrorBox(owner_, WideFromAnsi(StandardErrorText(errorText)), WideFromKorean(texts::kApplicationTitle));
}

void RunMessageBoxes::ShowServerUnreachable() {
  ShowRunMessage(WideFromKorean(texts::kConnectFailedLine1) + L"\r" + texts::ConnectFailedAdvice());
}

void RunMessageBoxes::ShowConnectionRefused(net::HttpError cause) {
  const char* reason = texts::kSecureConnectionFailed;
  switch (cause) {
    case net::HttpError::CertificateUntrusted:
    case net::HttpError::CertificateRevocationUnknown:
      reason = texts::kCertificateUntrusted;
      break;
    case net::HttpError::CertificateName:
      reason = texts::kCertificateName;
      break;
    case net::HttpError::CertificateExpired:
      reason = texts::kCertificateExpired;
      break;
    case net::HttpError::CertificateRevoked:
      reason = texts::kCertificateRevoked;
      break;
    case net::HttpError::Proxy:
      reason = texts::kProxyRefused;
      break;
    default:
      break;
  }
  ShowRunMessage(WideFromKorean(texts::kConnectFailedLine1) + L"\r" + WideFromKorean(reason));
}

// Under the fixed title, like the error box: the list speaks for the
// publisher, not for the program the desk runs. Logged like every box, so
// the log shows what the user was told beside the check's reason.
void RunMessageBoxes::ShowManifestProblem(ManifestProblem problem) {
  const std::wstring text = WideFromKorean(ManifestProblemText(problem));
  LogUtf8(LogSeverity::Warn, "window", "message box: " + Utf8FromWide(text));
  ShowErrorBox(owner_, text, WideFromKorean(texts::kApplicationTitle));
}

}  // namespace vx
