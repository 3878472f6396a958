#include "finish/self_update_script.h"

namespace vx {

std::string QuoteScriptPath(const std::string& path) {
  std::string out = "\"";
  for (char c : path) {
    out += c;
    if (c == '%') out += '%';
  }
  out += '"';
  return out;
}

std::string SelfUpdateScriptText(const std::string& stagedCopy, const std::string& exePath,
                                 const std::string& scriptPath) {
  const std::string s = QuoteScriptPath(stagedCopy);
  const std::string e = QuoteScriptPath(exePath);
  const std::string b = QuoteScriptPath(scriptPath);
  std::string text;
  text += ":TRY\r\n";
  text += "DEL " + e + "\r\n";
  text += "IF EXIST " + e + " GOTO TRY\r\n";
  text += "COPY " + s + " " + e + "\r\n";
  text += "DEL " + s + "\r\n";
  text += "DEL " + b + "\r\n";
  return text;
}

}  // namespace vx
