#pragma once
// The program's wiring and the composition root of a run: it owns the run's
// settings, the worker's results, the cancel request, the HTTP client, the
// worker and, once there is something to show, the window. Loading the
// settings, the database alias, the worker with its three passes and the
// close-time steps live in the layers below; only this file knows them all.
//
// The worker starts before any window exists and reports to a fact relay.
// The window is made at once ([PROGRAM] WINDOW=always) or only when the
// relay asks for it, a box must be shown, or the check runs long (WINDOW=
// work); made late, it catches up from the relay's copies. A run that ends
// with nothing to show runs the close-time steps without ever loading the
// windowing libraries (they are delay-loaded: see CMakeLists.txt).
//
// Two runs never make a window: one whose folders cannot be written (it
// only starts the main program) and one in the update-only mode (it only
// updates, and tells the run log what it would have shown).
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/cancel_request.h"
#include "core/command_line.h"
#include "core/run_results.h"
#include "core/run_settings.h"
#include "net/http_client.h"
#include "window/main_window_win.h"
#include "window/run_message_boxes_win.h"
#include "window/worker_fact_relay.h"
#include "worker/update_worker.h"
#include "worker/worker_state.h"

namespace vx {

// COM for the life of the window, apartment-threaded on the UI thread.
class ComApartment {
 public:
  ComApartment();
  ~ComApartment();
  ComApartment(const ComApartment&) = delete;
  ComApartment& operator=(const ComApartment&) = delete;

 private:
  bool initialised_;
};

// One run of the program, on the UI thread from start to end.
class ProgramRun {
 public:
  ProgramRun();
  ~ProgramRun();
  ProgramRun(const ProgramRun&) = delete;
  ProgramRun& operator=(const ProgramRun&) = delete;

  // Everything from the settings to the start of the main program; returns
  // once the window, if one was made, has closed. `own` are the updater's
  // own switches, already taken out of `arguments`: in the update-only mode
  // the run shows nothing and starts no main program.
  void Run(const std::string& exePath, const std::vector<std::string>& arguments,
           const OwnSwitches& own = {});

  // Before Run: this run holds no lock on the application folder (`why`),
  // so it stores nothing there, finishes no interrupted install and only
  // starts the main program, as a run in a locked folder does.
  void StoreNothing(std::string why) { noFolderLock_ = std::move(why); }

  // The window's steps over this run. Each does its part once: what Run has
  // done before the window was made is not done again, and a window that
  // drives the run itself (the tests' windows) gets the same run.
  WindowSteps StepsForWindow();

  const RunSettings& Settings() const { return settings_; }
  const WorkerState& Work() const { return work_; }
  CancelRequest& Cancel() { return cancel_; }

 private:
  // The message boxes of the run: the window's, the window made first when
  // there is none yet.
  class BoxesOfTheWindow final : public UserMessages {
   public:
    explicit BoxesOfTheWindow(ProgramRun& run) : run_(run) {}
    void ShowRunMessage(const std::wstring& text) override { run_.WindowMessages().ShowRunMessage(text); }
    void ShowStandardError(const std::string& errorText) override {
      run_.WindowMessages().ShowStandardError(errorText);
    }

   private:
    ProgramRun& run_;
  };

  void Prepare(const std::string& exePath, const std::vector<std::string>& arguments);
  void CheckDatabaseAlias(UserMessages& messages);
  void StartWorker();
  bool MakeWindow();
  UserMessages& WindowMessages();
  void FinishUnseen();
  void FinishWithoutWindow();
  void FinishStoringNothing();
  void KeepOutcomeForReport();
  void RunUpdateOnly();

  std::string exePath_;
  std::vector<std::string> arguments_;
  std::string noFolderLock_;
  RunSettings settings_;
  WorkerState work_;
  CancelRequest cancel_;
  net::HttpClient http_;
  WorkerFactRelay relay_;
  BoxesOfTheWindow boxes_{*this};
  RunMessageBoxes ownerlessBoxes_;
  bool prepared_ = false;
  bool aliasChecked_ = false;
  bool workerEndedUnseen_ = false;
  std::unique_ptr<UpdateWorker> worker_;
  std::optional<ComApartment> com_;
  std::unique_ptr<MainWindow> window_;  // last: closed first, waiting for the worker
};

}  // namespace vx
