#include "app/run_wiring_win.h"

#include <commctrl.h>
#include <objbase.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <utility>

#include "alias/tns_names.h"
#include "core/app_paths.h"
#include "core/manifest_problem.h"
#include "core/run_log_block.h"
#include "core/settings_loader.h"
#include "finish/close_time_steps.h"
#include "sys/code_page.h"
#include "sys/error_boundary.h"
#include "sys/run_log.h"
#include "sys/text_rules.h"
#include "vx_version.h"
#include "worker/install/install_journal.h"

namespace vx {
namespace {

// With WINDOW=work, a check still running after this long gets its window,
// so a slow server never leaves the user with nothing on the screen. The
// check of 200 current files takes 0.02-0.1 s on a quiet link (signed list
// or HEADs sent ahead); half a second is well clear of it and still reads
// as an immediate answer.
constexpr std::chrono::milliseconds kQuietCheckLimit{500};

// An install cut short by a kill or a power cut is finished before anything
// else, the settings included (the settings file may be one of its files),
// and without the server. What it put in place counts as installed by this
// run, for the main program's fallback.
void PrepareRun(RunSettings& settings, RunResults& results, CancelRequest& cancel, const std::string& exePath,
                const std::vector<std::string>& arguments, const std::string& noFolderLock) {
  // Without the folder's lock another updater may be installing: the
  // journal is its business.
  std::vector<std::string> completed;
  if (noFolderLock.empty()) {
    completed = RecoverInterruptedInstall(paths::FolderOfPath(exePath), FileNamePart(exePath));
  }
  // The log is the run's first write in its folder, and tells whether the
  // folder can be written, so no test file is made and deleted there. A run
  // without the folder's lock writes nothing there.
  const bool logBeside = noFolderLock.empty() && OpenRunLogBesideProgram(exePath);
  LoadRunSettings(settings, cancel, exePath, arguments, logBeside);
  results.InstalledNames = std::move(completed);
  if (!noFolderLock.empty() && settings.UnwritableFolder.empty()) {
    settings.UnwritableFolder = noFolderLock;
    cancel.Request();
  }
}

// The worker's host when no window can be made at all: its boxes still
// reach the user, without an owner; the rest has nowhere to go.
class BoxesOnlyHost final : public WorkerHost {
 public:
  explicit BoxesOnlyHost(RunMessageBoxes& boxes) : boxes_(boxes) {}
  void FileChecked(const CheckedFile&) override {}
  void EntryReached(std::size_t, bool) override {}
  void ServerUnreachable() override { boxes_.ShowServerUnreachable(); }
  void ConnectionRefusedFor(net::HttpError cause) override { boxes_.ShowConnectionRefused(cause); }
  void ManifestRefused(ManifestProblem problem) override { boxes_.ShowManifestProblem(problem); }
  void TransferBegin(std::int64_t) override {}
  void TransferProgress(std::int64_t) override {}

 private:
  RunMessageBoxes& boxes_;
};

// The worker's host in the update-only mode: no one may be at the desk (a
// scheduled task under SYSTEM has none), and a box there would wait for
// ever. What a window would show goes to the run log.
class LogOnlyHost final : public WorkerHost {
 public:
  void FileChecked(const CheckedFile&) override {}
  void EntryReached(std::size_t, bool) override {}
  void ServerUnreachable() override { Log(LogSeverity::Error, kArea, "the server cannot be reached"); }
  void ConnectionRefusedFor(net::HttpError cause) override {
    Log(LogSeverity::Error, kArea, "the connection was refused: " + net::to_string(cause));
  }
  void ManifestRefused(ManifestProblem problem) override {
    Log(LogSeverity::Error, kArea, std::string("nothing updated: ") + ManifestProblemText(problem));
  }
  void TransferBegin(std::int64_t) override {}
  void TransferProgress(std::int64_t) override {}

 private:
  static constexpr char kArea[] = "run";
};

const char* WindowReason(WorkerFactRelay::Wake wake) {
  switch (wake) {
    case WorkerFactRelay::Wake::WindowWanted:
      return "window shown: there is a file to fetch or a message to show";
    case WorkerFactRelay::Wake::DeadlinePassed:
      return "window shown: the check takes longer than 0.5 s";
    case WorkerFactRelay::Wake::WorkerEnded:
      break;
  }
  return "window not shown: nothing to update";
}

}  // namespace

ComApartment::ComApartment() : initialised_(SUCCEEDED(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) {}

ComApartment::~ComApartment() {
  if (initialised_) ::CoUninitialize();
}

ProgramRun::ProgramRun()
    : ownerlessBoxes_([this] {
        return settings_.Caption == texts::kApplicationTitle.Text() ? WideFromKorean(settings_.Caption)
                                                                    : WideFromAnsi(settings_.Caption);
      }) {}

ProgramRun::~ProgramRun() = default;

void ProgramRun::Run(const std::string& exePath, const std::vector<std::string>& arguments,
                     const OwnSwitches& own) {
  if (own.UpdateOnly) {
    StopErrorsAtBoundary([&] { Prepare(exePath, arguments); },
                         [](const std::string& error) { Log(LogSeverity::Error, "run", error); });
    RunUpdateOnly();
    return;
  }
  StopErrorsAtBoundary([&] { Prepare(exePath, arguments); },
                       [this](const std::string& error) { boxes_.ShowStandardError(error); });
  // A locked folder shows no box of its own, not even the database alias's
  // (whose client folder is as locked, or its box would come at every
  // start): the main program is all the user gets.
  if (!settings_.UnwritableFolder.empty()) {
    FinishStoringNothing();
    return;
  }
  // The database alias's box comes before the window is shown, owned by it
  // (made hidden for the box), as at every start.
  CheckDatabaseAlias(boxes_);
  if (settings_.Window == WindowPolicy::Always) {
    // The window of every start. The check starts first and runs while the
    // system brings the window up (a good part of a second under Wine): the
    // relay keeps what it reports, and the window shows it all once made,
    // as if it had been up from the start. A box the check needs waits for
    // the window.
    StartWorker();
    if (!MakeWindow()) {
      FinishWithoutWindow();
      return;
    }
  }
  const auto checkStarted = std::chrono::steady_clock::now();
  StartWorker();

  if (!window_) {
    const WorkerFactRelay::Wake wake = relay_.WaitForReason(checkStarted + kQuietCheckLimit);
    Log(LogSeverity::Info, "window", WindowReason(wake));
    if (wake == WorkerFactRelay::Wake::WorkerEnded) {
      FinishUnseen();
      return;
    }
  }
  if (!MakeWindow()) {
    FinishWithoutWindow();
    return;
  }
  window_->Show();
  RunMessageLoop(*window_);
}

void ProgramRun::Prepare(const std::string& exePath, const std::vector<std::string>& arguments) {
  if (prepared_) return;
  prepared_ = true;
  exePath_ = exePath;
  arguments_ = arguments;
  PrepareRun(settings_, work_.Results, cancel_, exePath, arguments, noFolderLock_);
  OpenRunLogBlock(settings_, cancel_, arguments, VX_VERSION_TEXT);
}

void ProgramRun::CheckDatabaseAlias(UserMessages& messages) {
  if (aliasChecked_) return;
  aliasChecked_ = true;
  StopErrorsAtBoundary([&] { CheckTnsNames(settings_, messages); },
                       [&](const std::string& error) { messages.ShowStandardError(error); });
}

void ProgramRun::StartWorker() {
  if (worker_) return;
  // The settings bound every request of the run, and a cancel ends the one
  // under way.
  net::RequestLimits limits = settings_.Limits;
  limits.Cancel = cancel_.Flag();
  http_.SetLimits(limits);
  http_.SetNetworkOptions(settings_.Network);
  worker_ = std::make_unique<UpdateWorker>(settings_, work_, cancel_, relay_, http_);
  worker_->Start([this] { relay_.WorkerEnded(); });
}

bool ProgramRun::MakeWindow() {
  if (window_) return true;
  com_.emplace();
  INITCOMMONCONTROLSEX controls{sizeof controls,
                                ICC_LISTVIEW_CLASSES | ICC_PROGRESS_CLASS | ICC_STANDARD_CLASSES};
  ::InitCommonControlsEx(&controls);
  window_ = std::make_unique<MainWindow>(settings_, cancel_, StepsForWindow());
  if (window_->Create(exePath_, arguments_)) return true;
  window_.reset();
  return false;
}

UserMessages& ProgramRun::WindowMessages() {
  if (!window_) {
    if (!MakeWindow()) return ownerlessBoxes_;
    // After an unseen run the window shows the run as it ended, the box on it.
    if (workerEndedUnseen_) {
      Log(LogSeverity::Info, "window", "window shown: a message of the close-time steps");
      relay_.Attach(*window_, {});
      window_->ShowEndedRun();
    }
  }
  return window_->Messages();
}

void ProgramRun::FinishUnseen() {
  worker_->Join();
  workerEndedUnseen_ = true;
  // A box of these steps makes the window; it closes with the run.
  FinishRun(settings_, work_.Results, boxes_);
  KeepOutcomeForReport();
  CloseRunLogBlock();
}

void ProgramRun::FinishWithoutWindow() {
  Log(LogSeverity::Error, "window", "the window could not be made: the run goes on without it");
  // The worker may be waiting for the window: it gets a host that shows
  // only the boxes, and the run ends as it would have with a window.
  BoxesOnlyHost host(ownerlessBoxes_);
  relay_.Attach(host, {});
  worker_->Join();
  FinishRun(settings_, work_.Results, ownerlessBoxes_);
  KeepOutcomeForReport();
  CloseRunLogBlock();
}

void ProgramRun::FinishStoringNothing() {
  // Nothing is checked, so there is nothing to show: the main program is
  // started at once, as if the run had found nothing to update.
  Log(LogSeverity::Info, "window", "window not shown: the folders cannot be written");
  FinishRun(settings_, work_.Results, boxes_);
  CloseRunLogBlock();
}

void ProgramRun::RunUpdateOnly() {
  Log(LogSeverity::Info, "run",
      std::string("update-only mode (") + kUpdateOnlySwitch + "): no window, no message, no main program");
  if (settings_.UnwritableFolder.empty()) {
    LogOnlyHost host;
    StartWorker();
    relay_.Attach(host, {});
    worker_->Join();
    FinishUpdateOnlyRun(settings_, work_.Results);
    KeepOutcomeForReport();
  }
  CloseRunLogBlock();
}

// After the main program has started: the next run's report is no reason
// to keep the user waiting.
void ProgramRun::KeepOutcomeForReport() {
  if (worker_) worker_->KeepOutcome();
}

WindowSteps ProgramRun::StepsForWindow() {
  WindowSteps steps;
  steps.LoadSettings = [this](const std::string& exePath, const std::vector<std::string>& arguments) {
    Prepare(exePath, arguments);
  };
  steps.CheckDatabaseAlias = [this](UserMessages& messages) { CheckDatabaseAlias(messages); };
  // A worker already running is caught up with: the window gets what it
  // reported so far, then each fact as it comes.
  steps.StartWorker = [this](WorkerHost& host, std::function<void()> whenDone) {
    StartWorker();
    relay_.Attach(host, std::move(whenDone));
  };
  steps.JoinWorker = [this] {
    if (worker_) worker_->Join();
  };
  steps.CloseRun = [this](UserMessages& messages) {
    FinishRun(settings_, work_.Results, messages);
    KeepOutcomeForReport();
    CloseRunLogBlock();
  };
  return steps;
}

}  // namespace vx
