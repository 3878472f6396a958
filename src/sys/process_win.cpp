/*
 * Starts a program with CreateProcessA and keeps its process and thread handles and its id in an
 * Impl. StartProcess fills the Impl only after the start has succeeded, then hands it to the
 * StartedProcess it returns. Moving that object moves the Impl, and a moved-from one waits for
 * nothing and reports id 0.
 */
#include "sys/process.h"

#include <vector>

#include "sys/scoped_handles_win.h"

namespace vx {

struct StartedProcess::Impl {
  ScopedKernelHandle Process;
  ScopedKernelHandle Thread;
  DWORD Id = 0;
};

StartedProcess::StartedProcess(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
// Defaulted here and not in the header because unique_ptr needs the complete Impl to delete it.
StartedProcess::StartedProcess(StartedProcess&&) noexcept = default;
StartedProcess& StartedProcess::operator=(StartedProcess&&) noexcept = default;
StartedProcess::~StartedProcess() = default;

void StartedProcess::WaitForInputIdle() {
  if (impl_ && impl_->Process) ::WaitForInputIdle(impl_->Process.Get(), INFINITE);
}

unsigned long StartedProcess::Id() const { return impl_ ? impl_->Id : 0; }

std::optional<StartedProcess> StartProcess(const std::string& commandLine, ProcessPriority priority,
                                           StartWindow window) {
  // CreateProcessA may write into the command line, so it gets its own copy.
  std::vector<char> line(commandLine.begin(), commandLine.end());
  line.push_back('\0');

  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  // Without this flag Windows ignores wShowWindow.
  startup.dwFlags = STARTF_USESHOWWINDOW;
  startup.wShowWindow = static_cast<WORD>(window == StartWindow::Hide ? SW_HIDE : SW_SHOW);
  const DWORD flags = priority == ProcessPriority::Idle ? IDLE_PRIORITY_CLASS : NORMAL_PRIORITY_CLASS;

  PROCESS_INFORMATION info{};
  if (!::CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, flags, nullptr, nullptr, &startup,
                        &info)) {
    return std::nullopt;
  }
  auto impl = std::make_unique<StartedProcess::Impl>();
  impl->Process.Reset(info.hProcess);
  impl->Thread.Reset(info.hThread);
  impl->Id = info.dwProcessId;
  return StartedProcess(std::move(impl));
}

std::string CommandInterpreterPath() {
  char folder[MAX_PATH] = {};
  const UINT length = ::GetSystemDirectoryA(folder, MAX_PATH);
  // A result of MAX_PATH or more is the buffer size needed, not a length written, so the folder
  // text cannot be used.
  if (length == 0 || length >= MAX_PATH) return "cmd.exe";
  return std::string(folder, length) + "\\cmd.exe";
}

}  // namespace vx
