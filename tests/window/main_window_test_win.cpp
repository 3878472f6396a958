// The update window in this process, under Wine: real controls read back,
// steps handed over from a worker thread, keys, the close box, and the
// message boxes.
#include <windows.h>

#include <commctrl.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>

#include "app/run_wiring_win.h"
#include "core/texts.h"
#include "support/nginx_env.h"
#include "sys/code_page.h"
#include "sys/file_time.h"
#include "sys/local_time.h"
#include "sys/locale_format.h"
#include "window/date_text.h"
#include "window/form_layout.h"
#include "window/run_presenter.h"
#include "window_harness_win.h"

namespace vx::test {
namespace {

// MAINPROGRAM has to be present: without it the run is cancelled as soon as the window is created,
// as AbortedAtCreationClosesWithoutARequest shows. The scripts make no connection to the URL.
constexpr char kSettings[] =
    "[PROGRAM]\r\nPROGRAMNAME=Demo Program\r\nMAINPROGRAM=main.exe\r\n"
    "[SERVER]\r\nURL=http://127.0.0.1:9/\r\n[LIST]\r\na.dll=\r\n";

struct BarState {
  int Min, Max, Position;
};

// Asks the control itself and not the window's model, so the tests see the figures after scaling
// to int. PBM_GETRANGE fills the structure with both limits.
BarState ReadBar(HWND bar) {
  PBRANGE range{};
  ::SendMessageW(bar, PBM_GETRANGE, FALSE, reinterpret_cast<LPARAM>(&range));
  return {range.iLow, range.iHigh, static_cast<int>(::SendMessageW(bar, PBM_GETPOS, 0, 0))};
}

// The date is the same for each file. Its 42 seconds do not appear in the list, so the row test
// can build its expected text from 13:05:00.
CheckedFile Checked(const std::string& name, std::int64_t size, CheckOutcome outcome) {
  CheckedFile file;
  file.Name = name;
  file.Outcome = outcome;
  file.RemoteSize = size;
  file.RemoteDate = CivilToFileTime({2026, 3, 14, 13, 5, 42});
  return file;
}
constexpr CheckOutcome kNewer = CheckOutcome::Newer;
constexpr CheckOutcome kMissing = CheckOutcome::MissingOnServer;
constexpr CheckOutcome kCurrent = CheckOutcome::Current;

// The download pass reaching entry `index`, the one before it fetched.
void ShowFile(WorkerHost& host, int index) { host.EntryReached(index, true); }

// Holds one run, one scripted worker and one window at a time. The script runs on a worker thread
// while the test's thread is the window's thread. A stage flag tells the test that the script has
// reached a point; a gate then holds the script there while the test reads the controls. Steps
// handed to the window run only while the test pumps messages, so a test must pump and not just
// wait.
class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override { folder_.WriteSettings(kSettings); }
  void TearDown() override {
    // Never leave a worker blocked on a gate.
    for (auto* gate : {&gate1_, &gate2_}) *gate = true;
    form_.reset();
  }

  // A fresh run with `script` as its worker: the steps for the next window.
  WindowSteps Steps(WorkerScript script) {
    // The old window goes first, because the next lines replace the worker and the run that its
    // steps were made from.
    form_.reset();
    worker_ = std::make_unique<ScriptedWorker>(std::move(script));
    run_ = std::make_unique<ProgramRun>();
    // Takes the address of formPointer_ since the window does not exist yet; Make fills the
    // pointer in later.
    return RecordingSteps(recorder_, &formPointer_, *run_, *worker_);
  }
  // Creates the window over the run with `steps`.
  MainWindow& Make(WindowSteps steps) {
    // Uses run_, so Steps has to be called before this. A test may change single steps in between,
    // as the alias and abort tests do.
    form_ = std::make_unique<MainWindow>(run_->Settings(), run_->Cancel(), std::move(steps));
    // Set before Create, so that a recorded step can already reach the window while it is being
    // created.
    formPointer_ = form_.get();
    EXPECT_TRUE(form_->Create(folder_.ExePath(), {}));
    return *form_;
  }
  // Creates the window with the real settings loading and `script` as the worker.
  MainWindow& Make(WorkerScript script) { return Make(Steps(std::move(script))); }
  // False means that the limit passed with the window still open, so callers assert the result.
  bool PumpUntilClosed(std::chrono::milliseconds limit = std::chrono::seconds(20)) {
    return PumpUntil(
        *form_, [&] { return form_->IsClosed(); }, limit);
  }
  bool PumpUntilSet(const std::atomic<bool>& flag) {
    return PumpUntil(*form_, [&] { return flag.load(); });
  }
  const WindowControls& Controls() { return form_->View().Controls(); }

  InstallFolder folder_;
  StepRecorder recorder_;
  std::unique_ptr<ProgramRun> run_;  // outlives the window, as in the program
  std::unique_ptr<ScriptedWorker> worker_;
  MainWindow* formPointer_ = nullptr;
  // Declared after the run and the worker, so it would be destroyed before them even without the
  // reset in TearDown.
  std::unique_ptr<MainWindow> form_;
  // Shared between the script's thread and the test's thread, hence atomic. A test that opens
  // several windows has to set them back itself.
  std::atomic<bool> stage1_{false}, stage2_{false}, gate1_{false}, gate2_{false};
};

// Expected figures go through the same scaling as the window's, so the tests hold at other screen
// settings too: 500 becomes 750 at 144 DPI.
int Scaled(MainWindow& form, int value) { return layout::Scale(value, form.View().Dpi()); }

TEST_F(WindowTest, WindowAndComponentsFollowTheDesign) {
  // The window is created but not shown, which lets the test read the starting state before any
  // step of a run.
  MainWindow& form = Make([](WorkerHost&) {});
  const HWND window = form.Handle();
  ASSERT_NE(window, nullptr);

  wchar_t className[64] = {};
  ::GetClassNameW(window, className, 64);
  EXPECT_STREQ(className, L"TVxUpdateMainForm");
  EXPECT_EQ(WindowText(window), L"Demo Program") << "the caption comes from PROGRAMNAME";

  RECT client;
  ::GetClientRect(window, &client);
  EXPECT_EQ(client.right, Scaled(form, 500));
  EXPECT_EQ(client.bottom, Scaled(form, 212));

  const LONG_PTR style = ::GetWindowLongPtrW(window, GWL_STYLE);
  EXPECT_TRUE(style & WS_SYSMENU) << "close box";
  EXPECT_FALSE(style & WS_THICKFRAME) << "not resizable";
  EXPECT_FALSE(style & (WS_MINIMIZEBOX | WS_MAXIMIZEBOX));
  EXPECT_TRUE(::GetWindowLongPtrW(window, GWL_EXSTYLE) & WS_EX_DLGMODALFRAME);
  // No taskbar button: owned by a hidden window, never an app window.
  const HWND owner = ::GetWindow(window, GW_OWNER);
  ASSERT_NE(owner, nullptr);
  EXPECT_FALSE(::IsWindowVisible(owner));
  EXPECT_FALSE(::GetWindowLongPtrW(window, GWL_EXSTYLE) & WS_EX_APPWINDOW);

  const WindowControls& c = Controls();
  // Self-sizing labels may be taller than designed when the font in use is.
  const int labelHeight = form.View().LabelHeight();
  EXPECT_GE(labelHeight, Scaled(form, 12));
  struct Placed {
    const char* name;
    HWND control;
    HWND parent;
    layout::Box box;
    // For labels that size themselves the height is compared with LabelHeight and not with the
    // box.
    bool autoHeight;
  } placed[] = {
      {"Image", c.Image, window, {6, 6, 100, 202}, false},
      {"PrgPanel", c.PrgPanel, window, {114, 6, 380, 85}, false},
      {"PrgCurrentLabel", c.PrgCurrentLabel, c.PrgPanel, {16, 9, 52, 12}, true},
      {"PrgCurrentCount", c.PrgCurrentCount, c.PrgPanel, {249, 9, 114, 12}, false},
      {"PrgTotalLabel", c.PrgTotalLabel, c.PrgPanel, {16, 46, 52, 12}, true},
      {"PrgCurrent", c.PrgCurrent, c.PrgPanel, {29, 25, 335, 15}, false},
      {"PrgTotal", c.PrgTotal, c.PrgPanel, {29, 62, 335, 15}, false},
      {"FileList", c.FileList, window, {114, 95, 380, 71}, false},
      {"Bevel", c.Bevel, window, {114, 172, 380, 5}, false},
      {"CommentLabel", c.CommentLabel, window, {123, 187, 216, 12}, true},
      {"CancelButton", c.CancelButton, window, {404, 180, 90, 27}, false},
  };
  // Positions count from the parent, so those inside PrgPanel start at the panel's corner. Each
  // figure is scaled and rounded by itself: at 144 DPI the button's top of 180 becomes 270 and its
  // height of 27 becomes 41.
  for (const auto& p : placed) {
    ASSERT_NE(p.control, nullptr) << p.name;
    EXPECT_EQ(::GetParent(p.control), p.parent) << p.name;
    const RECT box = RectInParent(p.control);
    EXPECT_EQ(box.left, Scaled(form, p.box.Left)) << p.name;
    EXPECT_EQ(box.top, Scaled(form, p.box.Top)) << p.name;
    EXPECT_EQ(box.right - box.left, Scaled(form, p.box.Width)) << p.name;
    EXPECT_EQ(box.bottom - box.top, p.autoHeight ? labelHeight : Scaled(form, p.box.Height)) << p.name;
  }
  EXPECT_EQ(::GetParent(c.PrgCurrentFile), c.PrgPanel);
  // Only the position is checked, as this label takes its size from its text, which is empty here.
  const RECT fileBox = RectInParent(c.PrgCurrentFile);
  EXPECT_EQ(fileBox.left, Scaled(form, 82));
  EXPECT_EQ(fileBox.top, Scaled(form, 9));

  struct Captioned {
    HWND control;
    const char* korean;
  } captions[] = {{c.PrgCurrentLabel, texts::kCurrentFileLabel},
                  {c.PrgTotalLabel, texts::kTotalFilesLabel},
                  {c.CommentLabel, texts::kWorkingComment},
                  {c.CancelButton, texts::kCancelCaption}};
  for (const auto& cap : captions) EXPECT_EQ(WindowText(cap.control), WideFromKorean(cap.korean));
  EXPECT_EQ(WindowText(c.PrgCurrentFile), L"");
  EXPECT_EQ(WindowText(c.PrgCurrentCount), L"");
  // Reads the style bit because IsWindowVisible would report false for every control as long as
  // the form itself is hidden.
  EXPECT_FALSE(::GetWindowLongPtrW(c.CommentLabel, GWL_STYLE) & WS_VISIBLE) << "hidden at start";
  EXPECT_TRUE(::GetWindowLongPtrW(c.PrgCurrentCount, GWL_STYLE) & SS_RIGHT);

  // By the Windows dialog convention Esc is sent as IDCANCEL and Enter presses the default button,
  // so this id and style let both keys cancel. The low four style bits hold the button type, a
  // value and not a set of flags.
  EXPECT_EQ(::GetDlgCtrlID(c.CancelButton), IDCANCEL);
  EXPECT_EQ(::GetWindowLongPtrW(c.CancelButton, GWL_STYLE) & 0x0F, BS_DEFPUSHBUTTON);

  for (HWND bar : {c.PrgCurrent, c.PrgTotal}) {
    const BarState state = ReadBar(bar);
    EXPECT_EQ(state.Min, 0);
    EXPECT_EQ(state.Max, 100);
    EXPECT_EQ(state.Position, 0);
  }

  LOGFONTW font{};
  ASSERT_TRUE(::GetObjectW(form.View().Font(), sizeof font, &font));
  // A negative height asks for the height of the characters; a positive one would be taken as the
  // height of the whole cell.
  EXPECT_EQ(font.lfHeight, -Scaled(form, 12));
  EXPECT_EQ(font.lfCharSet, HANGUL_CHARSET);
  EXPECT_EQ(std::wstring(font.lfFaceName), WideFromKorean(texts::kFontName));
}

TEST_F(WindowTest, FileListIsAReadOnlyReportWithStateIcons) {
  MainWindow& form = Make([](WorkerHost&) {});
  const HWND list = Controls().FileList;
  const LONG_PTR style = ::GetWindowLongPtrW(list, GWL_STYLE);
  // The view type is a value within the mask, so it is compared and not tested as a single bit.
  EXPECT_EQ(style & LVS_TYPEMASK, LVS_REPORT);
  EXPECT_TRUE(style & LVS_SINGLESEL);
  EXPECT_TRUE(style & LVS_SHOWSELALWAYS);
  EXPECT_TRUE(style & LVS_NOSORTHEADER) << "headers not clickable";
  EXPECT_FALSE(style & LVS_EDITLABELS) << "read-only";
  EXPECT_FALSE(style & WS_BORDER);
  EXPECT_TRUE(::GetWindowLongPtrW(list, GWL_EXSTYLE) & WS_EX_STATICEDGE);
  EXPECT_TRUE(::SendMessageW(list, LVM_GETEXTENDEDLISTVIEWSTYLE, 0, 0) & LVS_EX_FULLROWSELECT);

  struct Column {
    const char* caption;
    int width;
    int format;
  } columns[] = {{texts::kColumnFile, 105, LVCFMT_LEFT},
                 {texts::kColumnSize, 65, LVCFMT_RIGHT},
                 {texts::kColumnDate, 130, LVCFMT_CENTER},
                 {texts::kColumnState, 60, LVCFMT_LEFT}};
  for (int i = 0; i < 4; ++i) {
    wchar_t caption[64] = {};
    LVCOLUMNW column{};
    column.mask = LVCF_FMT | LVCF_WIDTH | LVCF_TEXT;
    column.pszText = caption;
    column.cchTextMax = 64;
    ASSERT_TRUE(::SendMessageW(list, LVM_GETCOLUMNW, i, reinterpret_cast<LPARAM>(&column))) << i;
    EXPECT_EQ(std::wstring(caption), WideFromKorean(columns[i].caption)) << i;
    EXPECT_EQ(column.cx, Scaled(form, columns[i].width)) << i;
    // The format can carry other bits besides the alignment, so only the alignment part is
    // compared.
    EXPECT_EQ(column.fmt & LVCFMT_JUSTIFYMASK, columns[i].format) << i;
  }
  LVCOLUMNW fifth{};
  fifth.mask = LVCF_WIDTH;
  // Columns count from 0, so index 4 would be a fifth one, and the list refuses the request.
  EXPECT_FALSE(::SendMessageW(list, LVM_GETCOLUMNW, 4, reinterpret_cast<LPARAM>(&fifth)))
      << "four columns only";

  const HIMAGELIST images =
      reinterpret_cast<HIMAGELIST>(::SendMessageW(list, LVM_GETIMAGELIST, LVSIL_SMALL, 0));
  ASSERT_NE(images, nullptr);
  // The order matters: the row tests expect icon 0 for a pending file, 1 for a fetched one and 2
  // for a skipped one.
  EXPECT_EQ(::ImageList_GetImageCount(images), 3) << "Pending, Done, Skipped";
  int width = 0, height = 0;
  ::ImageList_GetIconSize(images, &width, &height);
  EXPECT_EQ(width, Scaled(form, 16));
  EXPECT_EQ(height, Scaled(form, 16));
}

// Entries come in through the hand-off from a worker thread; the real
// controls show rows, icons, counter, bars and the selected row.
TEST_F(WindowTest, HandedStepsFillTheListAndMoveTheBars) {
  // The script stops twice: at gate1_ after the check pass, when the rows are complete, and at
  // gate2_ with the third file reached but its transfer not begun. The test reads the controls at
  // both stops.
  MainWindow& form = Make([this](WorkerHost& host) {
    host.FileChecked(Checked("sub\\A.dll", 1'234'567, kNewer));
    host.FileChecked(Checked("b.ocx", 0, kMissing));
    host.FileChecked(Checked("c.txt", 2048, kNewer));
    host.FileChecked(Checked("current.exe", 99, kCurrent));
    stage1_ = true;
    WaitFor(gate1_);
    ShowFile(host, 0);
    host.TransferBegin(1'234'567);
    // Sends 1,234 reports, from 1,000 to 1,234,000, in quick succession; the call after the loop
    // brings the exact end.
    for (std::int64_t n = 1000; n < 1'234'567; n += 1000) host.TransferProgress(n);
    host.TransferProgress(1'234'567);
    // No wait here: the hand-off itself must bring the last position in
    // before ShowCurrentFile takes the overall bar's position as its base.
    ShowFile(host, 1);
    ShowFile(host, 2);
    stage2_ = true;
    WaitFor(gate2_);
    host.TransferBegin(0);
    host.TransferProgress(1024);
  });
  form.Show();
  const WindowControls& c = Controls();

  // Centred on the screen once shown.
  RECT box;
  ::GetWindowRect(form.Handle(), &box);
  EXPECT_NEAR((box.left + box.right) / 2, ::GetSystemMetrics(SM_CXSCREEN) / 2, 1);
  EXPECT_NEAR((box.top + box.bottom) / 2, ::GetSystemMetrics(SM_CYSCREEN) / 2, 1);
  EXPECT_TRUE(::IsWindowVisible(form.Handle()));

  ASSERT_TRUE(PumpUntilSet(stage1_));
  ASSERT_EQ(::SendMessageW(c.FileList, LVM_GETITEMCOUNT, 0, 0), 3) << "no row for a current file";
  const std::wstring date = WideFromAnsi(
      FormatDateText(UtcToLocal(CivilToFileTime({2026, 3, 14, 13, 5, 0})), UserTimeDesignators()));
  // Expects the local day to be that of UTC, which holds for time zones less than 10:55 ahead:
  // 13:05 UTC is 22:05 at nine hours ahead.
  EXPECT_EQ(date.substr(0, 11), L"2026-03-14 ");
  struct Row {
    std::vector<std::wstring> texts;
    int icon;
  } rows[] = {
      {{L"A.dll", L"1,234,567", date, L""}, 0},
      {{L"b.ocx", L"0", date, WideFromKorean(texts::kStatusNoFile)}, 2},
      {{L"c.txt", L"2,048", date, L""}, 0},
  };
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(RowTexts(c.FileList, i), rows[i].texts) << "row " << i;
    EXPECT_EQ(RowIcon(c.FileList, i), rows[i].icon) << "row " << i;
  }
  EXPECT_EQ(WindowText(c.PrgCurrentCount), L"0 / 3");
  EXPECT_EQ(SelectedRow(c.FileList), -1);
  const BarState total = ReadBar(c.PrgTotal);
  // Comes to 1,236,715. The missing file adds its size of 0, and the current one is left out.
  EXPECT_EQ(total.Max, 100 + 1'234'567 + 2048) << "the maximum starts at 100 and grows by pending sizes";
  EXPECT_EQ(total.Position, 0);

  gate1_ = true;
  ASSERT_TRUE(PumpUntilSet(stage2_));
  // A transfer reports positions within its own file, and the base holds the bytes of the files
  // before it. The missing b.ocx moved no bytes, so c.txt starts from the size of A.dll alone.
  EXPECT_EQ(form.Model().BaseProgress, 1'234'567);
  EXPECT_EQ(ReadBar(c.PrgTotal).Position, 1'234'567);
  // Still the figures of A.dll: reaching an entry leaves this bar alone until the next
  // TransferBegin.
  EXPECT_EQ(ReadBar(c.PrgCurrent).Max, 1'234'567);
  EXPECT_EQ(ReadBar(c.PrgCurrent).Position, 1'234'567);
  EXPECT_EQ(WindowText(c.PrgCurrentFile), L"c.txt");
  EXPECT_EQ(WindowText(c.PrgCurrentCount), L"3 / 3");
  EXPECT_EQ(SelectedRow(c.FileList), 2);
  EXPECT_EQ(RowIcon(c.FileList, 0), 1) << "the fetched file is Done";
  EXPECT_EQ(RowTexts(c.FileList, 0)[3], WideFromKorean(texts::kStatusDone));
  // The script reported this entry as fetched when it reached the next one, yet a row marked as
  // missing keeps its icon.
  EXPECT_EQ(RowIcon(c.FileList, 1), 2);
  const RECT fileLabel = RectInParent(c.PrgCurrentFile);
  EXPECT_GT(fileLabel.right - fileLabel.left, 0) << "the label is sized to its text";

  // At the close-time step the window shows the end of the run.
  BarState currentAtEnd{}, totalAtEnd{};
  // Starts as a text the label never shows, so the check for an empty label fails if the step
  // below does not run.
  std::wstring fileAtEnd = L"?";
  // The controls are read inside the step because they may be gone once the window has closed.
  recorder_.AtCloseQuery = [&] {
    currentAtEnd = ReadBar(c.PrgCurrent);
    totalAtEnd = ReadBar(c.PrgTotal);
    fileAtEnd = WindowText(c.PrgCurrentFile);
  };
  gate2_ = true;
  ASSERT_TRUE(PumpUntilClosed());
  EXPECT_EQ(recorder_.CloseQueries, 1);
  EXPECT_FALSE(recorder_.CloseQueryOverlappedWorker);
  EXPECT_EQ(currentAtEnd.Max, 0) << "a transfer without a length sets the maximum to 0";
  // 1,024 bytes were reported, but a control whose range is 0 to 0 can hold no other position.
  EXPECT_EQ(currentAtEnd.Position, 0);
  // The reports alone lead to 1,235,591 of 1,236,715, so the bar is full only because the end of
  // the run fills it.
  EXPECT_EQ(totalAtEnd.Position, totalAtEnd.Max);
  EXPECT_EQ(fileAtEnd, L"");
  EXPECT_EQ(recorder_.TnsChecks, 1);
}

TEST_F(WindowTest, TotalsPastTheControlRangeAreScaledIntoIt) {
  // Larger than an int by itself, so the current bar is scaled as well as the overall one, whose
  // maximum is 6,000,000,100.
  const std::int64_t big = 3'000'000'000;
  MainWindow& form = Make([&](WorkerHost& host) {
    host.FileChecked(Checked("one.bin", big, kNewer));
    host.FileChecked(Checked("two.bin", big, kNewer));
    ShowFile(host, 0);
    host.TransferBegin(big);
    host.TransferProgress(big);
    ShowFile(host, 1);
    host.TransferBegin(big);
    host.TransferProgress(big / 2);
    stage1_ = true;
    WaitFor(gate1_);
  });
  form.Show();
  ASSERT_TRUE(PumpUntilSet(stage1_));
  // The condition is never true, so this pumps for the full 200 ms. The script can pass stage1_
  // while its last progress report is still in the queue.
  PumpUntil(
      form, [] { return false; }, std::chrono::milliseconds(200));  // posted progress
  EXPECT_EQ(form.Model().OverallBar.Max, 100 + 2 * big);
  EXPECT_EQ(form.Model().OverallBar.Position, big + big / 2);
  const BarState total = ReadBar(Controls().PrgTotal);
  const BarState current = ReadBar(Controls().PrgCurrent);
  ASSERT_GT(total.Max, 0);
  // The exact share is 4,500,000,000 of 6,000,000,100. The initial 100 moves it from 0.75 by about
  // 1e-8, well within the tolerance.
  EXPECT_NEAR(static_cast<double>(total.Position) / total.Max, 0.75, 1e-6);
  EXPECT_NEAR(static_cast<double>(current.Position) / current.Max, 0.5, 1e-6);
  EXPECT_EQ(RowTexts(Controls().FileList, 0)[1], L"3,000,000,000");
  gate1_ = true;
  EXPECT_TRUE(PumpUntilClosed());
}

// Esc, Enter, the button and the close box all ask the worker to stop; the
// window stays until the worker ends, then closes through the close-time step.
TEST_F(WindowTest, CancelWaysStopTheRunAndTheWorkerEndClosesTheWindow) {
  enum class Way { Escape, Enter, EnterOnList, Button, CloseBox };
  struct Case {
    const char* what;
    Way way;
  } cases[] = {{"Esc", Way::Escape},
               {"Enter", Way::Enter},
               {"Enter with the list focused", Way::EnterOnList},
               {"button", Way::Button},
               {"close box", Way::CloseBox}};
  for (const auto& test : cases) {
    SCOPED_TRACE(test.what);
    // All rounds share the fixture, so the count and the flags must be cleared before the new
    // worker starts; a gate left open would let it run straight through.
    recorder_.CloseQueries = 0;
    stage1_ = stage2_ = gate1_ = gate2_ = false;
    std::atomic<bool> sawAbort{false};
    MainWindow& form = Make([&](WorkerHost& host) {
      host.FileChecked(Checked("a.dll", 10, kNewer));
      stage1_ = true;
      // The worker's check point: it stops once the cancel is requested.
      if (!WaitFor(run_->Cancel())) return;
      sawAbort = true;
      // Holds the worker after it has noticed the cancel, so the test can look at a window that
      // has been asked to close but has to wait.
      WaitFor(gate1_);
    });
    form.Show();
    ASSERT_TRUE(PumpUntilSet(stage1_));
    const WindowControls& c = Controls();
    switch (test.way) {
      case Way::Escape:
      case Way::Enter:
      case Way::EnterOnList: {
        // The list case shows that Enter cancels even when the button lacks the focus.
        HWND target = test.way == Way::EnterOnList ? c.FileList : c.CancelButton;
        ::SetFocus(target);
        // The keys are posted, not sent, so they pass through the message loop, where dialog keys
        // are handled. The key-up value 0xC0000001 means one repeat, key down before, now being
        // released.
        const WPARAM key = test.way == Way::Escape ? VK_ESCAPE : VK_RETURN;
        ::PostMessageW(target, WM_KEYDOWN, key, 1);
        ::PostMessageW(target, WM_KEYUP, key, 0xC0000001);
        break;
      }
      case Way::Button:
        ::PostMessageW(c.CancelButton, BM_CLICK, 0, 0);
        break;
      case Way::CloseBox:
        ::PostMessageW(form.Handle(), WM_SYSCOMMAND, SC_CLOSE, 0);
        break;
    }
    ASSERT_TRUE(PumpUntilSet(sawAbort));
    // Gives a window that closes too early the time to do so, which the checks below would then
    // notice.
    PumpUntil(
        form, [] { return false; }, std::chrono::milliseconds(100));
    EXPECT_TRUE(form.Model().CommentVisible);
    EXPECT_TRUE(::IsWindowVisible(c.CommentLabel));
    EXPECT_FALSE(form.IsClosed()) << "the window waits for the worker";
    EXPECT_EQ(recorder_.CloseQueries, 0);

    gate1_ = true;
    ASSERT_TRUE(PumpUntilClosed());
    EXPECT_EQ(recorder_.CloseQueries, 1);
    EXPECT_FALSE(recorder_.CloseQueryOverlappedWorker);
    // Destroyed inside the round, since the script refers to sawAbort, which ends with it.
    form_.reset();
  }
}

TEST_F(WindowTest, CloseBoxAfterAFailedShowRunsTheCloseStepWithoutAWorker) {
  // Has to exist before Show: a message box holds its caller until it is answered, and here the
  // caller is the test's own thread.
  MessageBoxWatcher boxes;
  WindowSteps steps = Steps([](WorkerHost&) {});
  // Replaces the recorded step, so the failure comes before the point where the worker would be
  // started.
  steps.CheckDatabaseAlias = [](UserMessages&) { throw std::runtime_error("TNSNames.ora cannot be read"); };
  Make(steps);
  ASSERT_NE(form_->Handle(), nullptr);
  form_->Show();

  ASSERT_EQ(boxes.Boxes().size(), 1u);
  EXPECT_EQ(boxes.Boxes()[0].Caption, WideFromKorean(texts::kApplicationTitle));
  // The exception's text has no full stop; the box adds one.
  EXPECT_EQ(boxes.Boxes()[0].Text, L"TNSNames.ora cannot be read.");
  EXPECT_EQ(recorder_.WorkerStarts, 0) << "the worker is not started";
  PumpUntil(
      *form_, [] { return false; }, std::chrono::milliseconds(300));
  EXPECT_TRUE(::IsWindowVisible(form_->Handle())) << "the window stays open, idle";
  EXPECT_EQ(recorder_.CloseQueries, 0);

  ::PostMessageW(form_->Handle(), WM_SYSCOMMAND, SC_CLOSE, 0);
  ASSERT_TRUE(PumpUntilClosed());
  // No worker is running, so the close request goes straight to the close-time step instead of
  // waiting as in the cancel test.
  EXPECT_EQ(recorder_.CloseQueries, 1);
}

TEST_F(WindowTest, ConnectionFailureBoxIsShownByTheWorkerOwnedByTheWindow) {
  MessageBoxWatcher boxes;
  MainWindow& form = Make([&](WorkerHost& host) {
    host.ServerUnreachable();
    // Reached only after the box has been answered, because the call runs on this thread and the
    // box blocks it.
    stage1_ = true;
  });
  form.Show();
  ASSERT_TRUE(PumpUntilSet(stage1_));
  ASSERT_TRUE(PumpUntilClosed());
  ASSERT_EQ(boxes.Boxes().size(), 1u);
  const auto box = boxes.Boxes()[0];
  // This box carries the program name from the settings, while the one for a failed alias step
  // carries the application title.
  EXPECT_EQ(box.Caption, L"Demo Program");
  EXPECT_EQ(box.Text,
            WideFromKorean(texts::kConnectFailedLine1) + L"\r" + WideFromKorean(texts::kConnectFailedLine2));
  EXPECT_TRUE(box.Owned);
}

TEST_F(WindowTest, AnErrorInAHandedStepGoesBackToTheWorker) {
  std::string caught;
  MainWindow& form = Make([&](WorkerHost& host) {
    try {
      // The cast is needed because the test calls the hand-off of MainWindow directly. The lambda
      // throws on the window's thread, and the exception has to come out of this call on the
      // worker's thread.
      static_cast<MainWindow&>(host).RunOnUiThread([] { throw std::runtime_error("step failed"); });
    } catch (const std::exception& e) {
      caught = e.what();
    }
    host.FileChecked(Checked("after.dll", 5, kNewer));
    stage1_ = true;
  });
  form.Show();
  ASSERT_TRUE(PumpUntilSet(stage1_));
  ASSERT_TRUE(PumpUntilClosed());
  EXPECT_EQ(caught, "step failed");
  EXPECT_EQ(form.Model().Rows.size(), 1u) << "the hand-off still works after a failed step";
}

// With the cancel requested at creation the real worker ends at once: the overall bar
// is filled and the window closes without a request.
TEST_F(WindowTest, AbortedAtCreationClosesWithoutARequest) {
  VX_REQUIRE_NGINX();
  // Replaces the settings from SetUp and leaves out MAINPROGRAM, which is what requests the cancel
  // at creation.
  folder_.WriteSettings("[SERVER]\r\nURL=" + NginxBaseUrl() + "\r\n[LIST]\r\nwindow_abort_probe.dll=\r\n");
  const auto before = ReadAccessLog().size();
  // Creates the run that StepsForWindow is called on next, so it must come first. There is no
  // script, as the run's real worker takes its place.
  WindowSteps steps = Steps(nullptr);
  const WindowSteps real = run_->StepsForWindow();
  // Counts the start and passes it on. The real step is copied into the lambda, so it does not
  // depend on the local `real`.
  steps.StartWorker = [&, start = real.StartWorker](WorkerHost& host, std::function<void()> done) {
    ++recorder_.WorkerStarts;
    start(host, std::move(done));
  };
  // Start and join have to come from the same worker; the recorded join belongs to the scripted
  // one, which is not started here.
  steps.JoinWorker = real.JoinWorker;
  Make(steps);
  ASSERT_NE(form_->Handle(), nullptr);
  ASSERT_TRUE(run_->Cancel().Requested()) << "no main program in the settings";
  form_->Show();
  ASSERT_TRUE(PumpUntilClosed());
  EXPECT_EQ(recorder_.WorkerStarts, 1);
  EXPECT_EQ(recorder_.CloseQueries, 1);
  // With no pending files the maximum stays at its initial 100, and the end of the run fills the
  // bar.
  EXPECT_EQ(form_->Model().OverallBar.Position, 100);
  EXPECT_EQ(form_->Model().OverallBar.Max, 100);
  EXPECT_TRUE(run_->Work().Entries.empty());
  EXPECT_TRUE(form_->Model().Rows.empty());
  const auto log = ReadAccessLog();
  EXPECT_EQ(log.size(), before) << "no request was sent";
  for (const auto& line : log) EXPECT_EQ(line.find("window_abort_probe"), std::string::npos);
}

// The window in mid-run. When VX_SCREENSHOT_SIGNAL is set (screenshot.sh),
// the test says when the window is ready and holds it until the picture has
// been taken.
TEST_F(WindowTest, MidRunWindowForTheScreenshot) {
  MainWindow& form = Make([&](WorkerHost& host) {
    host.FileChecked(Checked("VxUpdate.exe", 1'482'752, kNewer));
    host.FileChecked(Checked("Main.exe", 3'915'776, kNewer));
    host.FileChecked(Checked("Report\\\xb3\xaf\xc2\xa5.dll", 0, kMissing));
    host.FileChecked(Checked("help.txt", 88'064, kNewer));
    ShowFile(host, 0);
    host.TransferBegin(1'482'752);
    host.TransferProgress(1'482'752);
    ShowFile(host, 1);
    host.TransferBegin(3'915'776);
    // Leaves both bars partly filled: the current one at about 43 percent, the overall one at
    // 3,182,752 of 5,486,692, about 58 percent.
    host.TransferProgress(1'700'000);
    stage1_ = true;
    // Waits longer than the 30 seconds the test allows for the picture, so the worker does not
    // finish while the picture is being taken.
    WaitFor(gate1_, std::chrono::seconds(60));
  });
  form.Show();
  ASSERT_TRUE(PumpUntilSet(stage1_));
  PumpUntil(
      form, [] { return false; }, std::chrono::milliseconds(300));
  // The counter shows the entry's index plus one and counts the missing file in the total.
  EXPECT_EQ(WindowText(Controls().PrgCurrentCount), L"2 / 4");
  EXPECT_EQ(SelectedRow(Controls().FileList), 1);

  if (const char* signal = std::getenv("VX_SCREENSHOT_SIGNAL")) {
    const std::string ready = std::string(signal) + ".ready";
    const std::string taken = std::string(signal) + ".taken";
    std::ofstream(ready) << "ready\n";
    // Pumping keeps the window painted while the other side works. The result is not checked, so a
    // picture that never comes costs 30 seconds but does not fail the test.
    PumpUntil(
        form, [&] { return ::GetFileAttributesA(taken.c_str()) != INVALID_FILE_ATTRIBUTES; },
        std::chrono::seconds(30));
  }
  gate1_ = true;
  EXPECT_TRUE(PumpUntilClosed());
}

}  // namespace
}  // namespace vx::test
