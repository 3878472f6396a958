#pragma once
// Starting processes with the options the close-time steps need.
#include <memory>
#include <optional>
#include <string>

namespace vx {

enum class ProcessPriority { Normal, Idle };
enum class StartWindow { Hide, Show };  // STARTF_USESHOWWINDOW with SW_HIDE / SW_SHOW

// A started process; its process and thread handles are closed on destruction.
class StartedProcess {
 public:
  StartedProcess(StartedProcess&&) noexcept;
  StartedProcess& operator=(StartedProcess&&) noexcept;
  ~StartedProcess();

  // Waits with no time limit until the process is idle waiting for input.
  void WaitForInputIdle();
  unsigned long Id() const;

 private:
  friend std::optional<StartedProcess> StartProcess(const std::string&, ProcessPriority, StartWindow);
  struct Impl;
  explicit StartedProcess(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

// CreateProcess with no application name (the program is taken from the
// command line), no handle inheritance, the environment and current folder of
// this process. nullopt when the start fails.
std::optional<StartedProcess> StartProcess(const std::string& commandLine, ProcessPriority priority,
                                           StartWindow window);

// The system's command interpreter by its full path (the system folder's
// cmd.exe): a bare "cmd.exe" would be searched for in this program's own
// folder first.
std::string CommandInterpreterPath();

}  // namespace vx
