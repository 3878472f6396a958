#include "sys/process.h"

#include <spawn.h>
#include <sys/types.h>

extern char** environ;

// The host starts the command through the shell; there is no input-idle state
// to wait for, and children are left to run (host tests only).

namespace vx {

struct StartedProcess::Impl {
  pid_t Pid = 0;
};

StartedProcess::StartedProcess(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
StartedProcess::StartedProcess(StartedProcess&&) noexcept = default;
StartedProcess& StartedProcess::operator=(StartedProcess&&) noexcept = default;
StartedProcess::~StartedProcess() = default;

void StartedProcess::WaitForInputIdle() {}

unsigned long StartedProcess::Id() const { return impl_ ? static_cast<unsigned long>(impl_->Pid) : 0; }

std::optional<StartedProcess> StartProcess(const std::string& commandLine, ProcessPriority, StartWindow) {
  const char* argv[] = {"/bin/sh", "-c", commandLine.c_str(), nullptr};
  pid_t pid = 0;
  if (::posix_spawn(&pid, "/bin/sh", nullptr, nullptr, const_cast<char* const*>(argv), environ) != 0) {
    return std::nullopt;
  }
  auto impl = std::make_unique<StartedProcess::Impl>();
  impl->Pid = pid;
  return StartedProcess(std::move(impl));
}

std::string CommandInterpreterPath() { return "cmd.exe"; }

}  // namespace vx
