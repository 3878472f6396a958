#include "core/texts.h"

#include <atomic>
#include <string_view>

#include "sys/code_page.h"

namespace vx::texts {
namespace {

// Written once as the settings are read, before the worker and the window's
// other threads exist; read by all of them afterwards.
std::atomic<Language> g_language{Language::Korean};
std::string g_contact;

}  // namespace

void UseTexts(Language language, std::string contact) {
  g_language.store(language);
  g_contact = std::move(contact);
}

Language ChosenLanguage() { return g_language.load(std::memory_order_relaxed); }

std::wstring ConnectFailedAdvice() {
  const std::string_view line = kConnectFailedLine2.Text();
  const std::string_view fixed = kFixedContact.Text();
  const std::size_t at = line.find(fixed);
  if (g_contact.empty() || at == std::string_view::npos) return WideFromKorean(std::string(line));
  // The fixed line is in code page 949, the contact as the settings file
  // wrote it, in the desk's ANSI code page.
  return WideFromKorean(std::string(line.substr(0, at))) + WideFromAnsi(g_contact) +
         WideFromKorean(std::string(line.substr(at + fixed.size())));
}

}  // namespace vx::texts
