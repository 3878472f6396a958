/*
 * Settles once which source decides the way out, then gives each server a list of proxies or
 * direct connections to try. Decide either fills config_ at once or, when a script is wanted,
 * notes the script and holds a fallback back until the script drops out. ChoicesFor keeps its
 * results in servers_, keyed by scheme and authority, so later requests to a server skip the
 * script. Ways found by automatic detection may also be kept in a file, and ConnectionFailed
 * discards them when they stop working. KeepDetectionIn has to come before the first question,
 * because Decide reads that file only once.
 */
#include "net/proxy_plan.h"

#include <utility>

#include "net/request_log.h"
#include "sys/run_log.h"

namespace vx::net {
namespace {

constexpr char kArea[] = "proxy";

// An Error counts as naming a server, so a broken user setting is reported instead of being passed
// over for the machine's.
bool NamesAServer(const ProxyConfig& config) { return config.Http || config.Https || !config.Error.empty(); }

std::string Describe(const ProxyConfig& config) {
  if (!config.Error.empty()) return "unusable: " + config.Error;
  if (!config.Http && !config.Https) return "direct";
  std::string text;
  // Equal also means both are set, since the case of neither has returned above; Http can
  // therefore be dereferenced.
  if (config.Http == config.Https) {
    text = config.Http->Authority();
  } else {
    text = "http " + (config.Http ? config.Http->Authority() : std::string("direct")) + ", https " +
           (config.Https ? config.Https->Authority() : std::string("direct"));
  }
  if (!config.Bypass.empty()) text += ", bypass \"" + config.Bypass + "\"";
  return text;
}

}  // namespace

std::string_view ProxySourceName(ProxySource source) {
  switch (source) {
    case ProxySource::Setting:
      return "setting";
    case ProxySource::User:
      return "user";
    case ProxySource::Machine:
      return "machine";
    case ProxySource::Pac:
      return "PAC";
    case ProxySource::None:
      break;
  }
  return "none";
}

ProxyPlan::ProxyPlan(std::string setting, SettingsReader read, ScriptOpener open)
    : setting_(std::move(setting)), read_(std::move(read)), open_(std::move(open)) {}

// Only the first call does anything. A PROXY setting with a value ends the search before read_ is
// called. Otherwise the fallback is worked out ahead of the script question, because both outcomes
// need it: at once without a script, later if the script drops out.
void ProxyPlan::Decide() {
  if (decided_) return;
  decided_ = true;
  if (auto fromSetting = ProxyConfigFromSetting(setting_)) {
    source_ = ProxySource::Setting;
    config_ = std::move(*fromSetting);
    Log(LogSeverity::Info, kArea, "Proxy source: setting (PROXY): " + Describe(config_));
    return;
  }
  SystemProxySettings system = read_();
  if (!system.Problem.empty()) Log(LogSeverity::Warn, kArea, "Proxy settings: " + system.Problem);
  if (NamesAServer(system.User)) {
    fallbackSource_ = ProxySource::User;
    fallback_ = system.User;
  } else if (NamesAServer(system.Machine)) {
    fallbackSource_ = ProxySource::Machine;
    fallback_ = system.Machine;
  }
  if (system.AutoDetect && !memoryFile_.empty()) {
    // Loaded before the source is chosen, because a remembered NoScript can remove the only reason
    // to choose Pac.
    memory_ = ReadDetectedProxies(memoryFile_);
    // Detection found no script earlier today: as if it were switched off.
    if (memory_ && memory_->NoScript) system.AutoDetect = false;
  }
  if (!system.AutoConfigUrl.empty() || system.AutoDetect) {
    // The script is not opened here; ChoicesFor does that for the first server whose way is not
    // remembered.
    source_ = ProxySource::Pac;
    scriptUrl_ = system.AutoConfigUrl;
    autoDetect_ = system.AutoDetect;
    // Detection alone is named only once it has found a script.
    if (!scriptUrl_.empty()) LogSource();
    return;
  }
  // When neither the user nor the machine named a server, this is None with an empty config_,
  // which means direct.
  source_ = fallbackSource_;
  config_ = std::move(fallback_);
  // Moving from an optional leaves it engaged, so fallback_ is reset outright.
  fallback_ = {};
  LogSource();
}

// Also settles quiet_, which ChoicesFor checks before its line for each server. It can run twice:
// once in Decide for a script with a URL, and again when that source gives way to the fallback.
void ProxyPlan::LogSource() {
  sourceLogged_ = true;
  // Nothing set anywhere: every server goes direct, and the log stays quiet.
  quiet_ = source_ == ProxySource::None;
  if (quiet_) return;
  if (source_ == ProxySource::Pac) {
    std::string script =
        scriptUrl_.empty() ? std::string("automatic detection") : "script " + UrlForLog(scriptUrl_);
    if (!scriptUrl_.empty() && autoDetect_) script = "automatic detection, then " + script;
    Log(LogSeverity::Info, kArea,
        "Proxy source: PAC (" + script + "), then " + std::string(ProxySourceName(fallbackSource_)));
    return;
  }
  Log(LogSeverity::Info, kArea,
      "Proxy source: " + std::string(ProxySourceName(source_)) + ": " + Describe(config_));
}

ProxySource ProxyPlan::Source() {
  Decide();
  return source_;
}

// Empty while a script is in use, since config_ is filled only when the fallback takes over. A
// ChoicesFor call can therefore turn an empty Error into a set one.
const std::string& ProxyPlan::Error() {
  Decide();
  return config_.Error;
}

// Puts the fallback in the script's place for the rest of the run. The line is logged first, while
// fallback_ still holds what Describe prints. Servers the script has already answered for keep
// their entries in servers_.
void ProxyPlan::GiveUpScript(const std::string& why) {
  Log(LogSeverity::Warn, kArea,
      "The proxy configuration script " +
          (scriptUrl_.empty() ? std::string("(automatic detection)") : UrlForLog(scriptUrl_)) +
          " cannot be used (" + why + "): proxy source " + std::string(ProxySourceName(fallbackSource_)) +
          " for the rest of the run: " + Describe(fallback_));
  script_.reset();
  source_ = fallbackSource_;
  config_ = std::move(fallback_);
  fallback_ = {};
}

// Looks in servers_, then in the remembered answers, then asks the script, and uses config_ when
// the source is not, or is no longer, Pac. The returned reference points into servers_: adding
// other servers leaves it valid, but ConnectionFailed for the same server can erase it.
const std::vector<ProxyChoice>& ProxyPlan::ChoicesFor(const ParsedUrl& url) {
  Decide();
  const std::string server = (url.Tls ? "https://" : "http://") + url.Authority();
  if (const auto known = servers_.find(server); known != servers_.end()) return known->second;
  std::vector<ProxyChoice> choices;
  if (source_ == ProxySource::Pac && memory_ && memory_->Answers.count(server)) {
    // Detected earlier today: the kept answer, read as hostile when loaded.
    const std::string& answer = memory_->Answers[server];
    if (!sourceLogged_) LogSource();
    if (answer != "DIRECT") {
      choices = ParsePacAnswer(answer).value_or(std::vector<ProxyChoice>{});
      detectedServers_.insert(server);
    }
    // Still empty for a kept "DIRECT" and for a kept answer without a usable choice; one direct
    // entry keeps the list from being empty.
    if (choices.empty()) choices.emplace_back(std::nullopt);
    // This mark lets ConnectionFailed tell a remembered way from one found in this run.
    rememberedServers_.insert(server);
    if (!quiet_)
      Log(LogSeverity::Info, kArea,
          "Proxy for " + server + ": " + PacChoicesText(choices) + " (PAC, detected earlier today)");
    return servers_.emplace(server, std::move(choices)).first->second;
  }
  if (source_ == ProxySource::Pac) {
    if (!script_) script_ = open_(scriptUrl_, autoDetect_);
    std::string error;
    const std::optional<std::string> answer = script_->Answer(url.AbsoluteTarget(), error);
    if (!answer && error.empty()) {
      // Detection found no script: as if none had been set.
      if (autoDetect_) RememberNoScript();
      script_.reset();
      source_ = fallbackSource_;
      config_ = std::move(fallback_);
      fallback_ = {};
      LogSource();
    } else if (!answer) {
      GiveUpScript(error);
    } else {
      if (!sourceLogged_) LogSource();
      const bool detected = autoDetect_ && script_->FoundByDetection();
      // With both, a script from the fixed URL means detection found none.
      if (autoDetect_ && !detected) RememberNoScript();
      // Blanks and semicolons alone mean direct. This has to be tested before ParsePacAnswer,
      // whose nullopt for such text would give up the script. It is kept as "DIRECT", the form the
      // memory branch above looks for.
      if (answer->find_first_not_of(" \t;") == std::string::npos) {
        choices.emplace_back(std::nullopt);
        if (detected) Remember(server, "DIRECT");
      } else if (auto parsed = ParsePacAnswer(*answer)) {
        choices = std::move(*parsed);
        if (detected) {
          detectedServers_.insert(server);
          Remember(server, *answer);
        }
      } else {
        // The cut at 200 characters bounds the log line, as the answer is whatever the script
        // returned.
        GiveUpScript("its answer \"" + answer->substr(0, 200) + "\" names no usable proxy");
      }
    }
  }
  // Tested anew rather than as an else: if the script was dropped above, source_ has changed and
  // this same request already takes the fallback's way.
  if (source_ != ProxySource::Pac) choices.push_back(ProxyFor(config_, url));
  std::string way = PacChoicesText(choices);
  // An unusable config has no servers, so ProxyFor returned direct; the log must not show that as
  // the way taken.
  if (source_ != ProxySource::Pac && !config_.Error.empty()) way = "none usable";
  if (!quiet_)
    Log(LogSeverity::Info, kArea,
        "Proxy for " + server + ": " + way + " (" + std::string(ProxySourceName(source_)) + ")");
  return servers_.emplace(server, std::move(choices)).first->second;
}

// Adds one answer and writes the whole memory again. An answer that could not be written is taken
// out, so it does not burden the next write.
void ProxyPlan::Remember(const std::string& server, const std::string& answer) {
  if (memoryFile_.empty()) return;
  if (!memory_ || memory_->NoScript) memory_ = DetectedProxies{};
  memory_->Day = TodayForProxyMemory();
  memory_->Answers[server] = answer;
  // An answer too long to keep is asked for again at the next start.
  if (!WriteDetectedProxies(memoryFile_, *memory_)) memory_->Answers.erase(server);
}

// Writes a separate value holding the mark alone and leaves memory_ as it is; the mark takes
// effect when Decide reads the file at a later start.
void ProxyPlan::RememberNoScript() {
  if (memoryFile_.empty()) return;
  DetectedProxies none;
  none.Day = TodayForProxyMemory();
  none.NoScript = true;
  WriteDetectedProxies(memoryFile_, none);
}

void ProxyPlan::ConnectionFailed(const ParsedUrl& url) {
  const std::string server = (url.Tls ? "https://" : "http://") + url.Authority();
  // Does nothing for a way that did not come from the kept detection, nor for a second failure of
  // the same server, whose mark is already gone.
  if (!rememberedServers_.erase(server)) return;
  Log(LogSeverity::Info, kArea,
      "Proxy for " + server + ": the way detected earlier today failed; detecting again");
  ForgetDetectedProxies(memoryFile_);
  // The copy in memory has to go as well as the file, or ChoicesFor would pick the same answer
  // again. Other servers keep the ways they have in servers_.
  memory_.reset();
  servers_.erase(server);
  detectedServers_.erase(server);
}

bool ProxyPlan::FoundByDetection(const ParsedUrl& url) {
  // Called for its side effect: it fills detectedServers_, and may open and run the script to do
  // so.
  ChoicesFor(url);
  return detectedServers_.count((url.Tls ? "https://" : "http://") + url.Authority()) != 0;
}

}  // namespace vx::net
