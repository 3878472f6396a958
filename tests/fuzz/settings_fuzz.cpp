// The settings file on any bytes, read through the host INI reader and the
// settings loading: no crash, and the settings always keep their promises
// (a usable or empty URL, bounded limits, a list without repeats that holds
// the updater and its settings file).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include <unistd.h>

#include "core/server_settings.h"
#include "core/settings_loader.h"
#include "net/url.h"
#include "sys/files.h"
#include "sys/text_rules.h"

namespace {

// One folder for the whole run, in the program's "\" form.
const std::string& AppDir() {
  static const std::string dir = [] {
    char pattern[] = "/tmp/vxfuzz-settings-XXXXXX";
    if (!::mkdtemp(pattern)) std::abort();
    std::string path = pattern;
    for (char& c : path) {
      if (c == '/') c = '\\';
    }
    return path + "\\";
  }();
  return dir;
}

bool Contains(const std::vector<std::string>& names, const std::string& name) {
  for (const std::string& n : names) {
    if (vx::SameNameIgnoringCase(n, name)) return true;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  if (!vx::WriteWholeFile(AppDir() + "Upd.ini", text)) std::abort();
  vx::RunSettings settings;
  vx::CancelRequest cancel;
  vx::LoadRunSettings(settings, cancel, AppDir() + "Upd.exe", {});

  if (settings.BaseURL.empty() || settings.BaseURL.back() != '/') std::abort();
  if (vx::net::HasControlByte(settings.BaseURL)) std::abort();
  const auto& l = settings.Limits;
  if (l.Silence.count() < 1000 || l.Silence.count() > vx::kMaxTimeoutSeconds * 1000) std::abort();
  if (l.Connect != l.Silence) std::abort();
  if (l.Floor.count() < 1000 || l.Floor.count() > vx::kMaxRequestFloorSeconds * 1000) std::abort();
  if (l.MinRate < 1 || l.MinRate > vx::kMaxMinRate) std::abort();
  if (cancel.Requested() != settings.MainProgram.empty()) std::abort();

  std::size_t nameBytes = 0;
  for (std::size_t i = 0; i < settings.FileNames.size(); ++i) {
    const std::string& name = settings.FileNames[i];
    if (name.empty()) std::abort();
    for (std::size_t j = 0; j < i; ++j) {
      if (vx::SameNameIgnoringCase(settings.FileNames[j], name)) std::abort();
    }
    nameBytes += name.size() + 1;
  }
  if (!Contains(settings.FileNames, "Upd.exe") || !Contains(settings.FileNames, "Upd.ini")) std::abort();
  // The LIST names share one 16 KB buffer; the two own names may come on top.
  if (nameBytes > 16384 + 16) std::abort();
  return 0;
}
