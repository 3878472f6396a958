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
                                 const std::string& scriptPath, int tries) {
  const std::string s = QuoteScriptPath(stagedCopy);
  const std::string e = QuoteScriptPath(exePath);
  const std::string b = QuoteScriptPath(scriptPath);
  std::string text;
  text += "@ECHO OFF\r\n";
  // Delayed expansion, switched on for every script by the registry at some
  // sites, would expand "!" and drop "^" in the quoted paths below.
  text += "SETLOCAL DisableDelayedExpansion\r\n";
  text += "SET VXTRY=0\r\n";
  text += ":TRY\r\n";
  text += "IF NOT EXIST " + s + " GOTO DONE\r\n";
  text += "ATTRIB -R " + e + " >NUL 2>NUL\r\n";
  text += "MOVE /Y " + s + " " + e + " >NUL 2>NUL\r\n";
  text += "IF NOT EXIST " + s + " GOTO DONE\r\n";
  text += "SET /A VXTRY+=1\r\n";
  text += "IF %VXTRY% GEQ " + std::to_string(tries) + " GOTO DONE\r\n";
  text += "PING -n 2 127.0.0.1 >NUL\r\n";
  text += "GOTO TRY\r\n";
  text += ":DONE\r\n";
  text += "DEL /F " + b + " >NUL 2>NUL\r\n";
  return text;
}

}  // namespace vx
