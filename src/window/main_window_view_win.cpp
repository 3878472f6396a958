/*
 * Creates the child controls of the update window and copies the window model into them, one way
 * only. Create sets the DPI and the font before the first control, since each control is scaled
 * and given its font as it is made. The Show methods then compare the model with what a control
 * holds, or with the values remembered from the last call, and send messages mainly for
 * differences, which keeps repainting low. The view owns the font, the picture and the image list;
 * the controls just use their handles.
 */
#include "window/main_window_view_win.h"

#include <algorithm>
#include <cstdint>
#include <string>

#include "core/texts.h"
#include "sys/code_page.h"
#include "sys/local_time.h"
#include "window/date_text.h"
#include "window/form_layout.h"
#include "window/panel_classes_win.h"
#include "window/resource_ids.h"

namespace vx {
namespace {

int ColumnFormat(layout::ColumnAlign align) {
  switch (align) {
    case layout::ColumnAlign::Right:
      return LVCFMT_RIGHT;
    case layout::ColumnAlign::Centre:
      return LVCFMT_CENTER;
    case layout::ColumnAlign::Left:
      break;
  }
  // Left and any value outside the enum end up here, so a column gets a valid format in every
  // case.
  return LVCFMT_LEFT;
}

// Reads at most 511 characters. The buffer starts zeroed, so a failed read gives an empty string.
std::wstring ItemText(HWND list, int row, int column) {
  wchar_t buffer[512] = {};
  LVITEMW item{};
  item.iSubItem = column;
  item.pszText = buffer;
  item.cchTextMax = 512;
  ::SendMessageW(list, LVM_GETITEMTEXTW, row, reinterpret_cast<LPARAM>(&item));
  return buffer;
}

void SetItemText(HWND list, int row, int column, const std::wstring& text) {
  // Unchanged cells are left alone so a step does not repaint the whole list.
  if (ItemText(list, row, column) == text) return;
  LVITEMW item{};
  item.iSubItem = column;
  // The structure serves reading and writing alike and so wants a non-const pointer; setting a
  // text only reads through it.
  item.pszText = const_cast<wchar_t*>(text.c_str());
  ::SendMessageW(list, LVM_SETITEMTEXTW, row, reinterpret_cast<LPARAM>(&item));
}

std::wstring WindowText(HWND control) {
  wchar_t buffer[512] = {};
  const int length = ::GetWindowTextW(control, buffer, 512);
  // A length of 0 stands for an empty text as well as a failed call; both give an empty string.
  return std::wstring(buffer, length > 0 ? length : 0);
}

// True when the text changed.
bool SetTextIfChanged(HWND control, const std::wstring& text) {
  // The result lets the caller redo its measuring only when the text is new.
  if (WindowText(control) == text) return false;
  ::SetWindowTextW(control, text.c_str());
  return true;
}

// Runs `measure` on a device context of `window` with `font` selected.
template <typename Measure>
void WithFontSelected(HWND window, HGDIOBJ font, Measure&& measure) {
  HDC dc = ::GetDC(window);
  // Without a device context measure is not called, so callers preset their results to zero.
  if (!dc) return;
  // The old font is selected back before the release, because a font must not be deleted while a
  // device context holds it.
  const HGDIOBJ old = ::SelectObject(dc, font);
  measure(dc);
  ::SelectObject(dc, old);
  ::ReleaseDC(window, dc);
}

}  // namespace

// Takes the box in 96-DPI figures and scales it here, so callers must not scale it first. Children
// show only if style includes WS_VISIBLE.
HWND MainWindowView::MakeChild(HWND parent, const wchar_t* className, const std::wstring& text, DWORD style,
                               DWORD exStyle, int left, int top, int width, int height, int id) {
  HWND child = ::CreateWindowExW(
      exStyle, className, text.c_str(), WS_CHILD | style, layout::Scale(left, dpi_), layout::Scale(top, dpi_),
      layout::Scale(width, dpi_), layout::Scale(height, dpi_), parent,
      reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), ::GetModuleHandleW(nullptr), nullptr);
  // A control does not inherit its parent's font, so each one is told. FALSE skips a redraw.
  if (child) ::SendMessageW(child, WM_SETFONT, reinterpret_cast<WPARAM>(font_.Get()), FALSE);
  return child;
}

bool MainWindowView::Create(HWND form, int dpi) {
  // Stored first: the font, the picture and all controls below are scaled by it.
  dpi_ = dpi;
  // The panel and the bevel use these window classes, which must exist before MakeChild names
  // them.
  RegisterPanelClasses();
  const std::wstring face = WideFromKorean(texts::kFontName);
  // Negative height: 12 pixels of character height, as the design gives it.
  font_.Reset(::CreateFontW(-layout::Scale(layout::kFontHeight, dpi_), 0, 0, 0, FW_NORMAL, FALSE, FALSE,
                            FALSE, HANGUL_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                            DEFAULT_PITCH | FF_DONTCARE, face.c_str()));
  ::SendMessageW(form, WM_SETFONT, reinterpret_cast<WPARAM>(font_.Get()), FALSE);
  // Measured once, after the font is made; LabelHeight relies on it.
  textHeight_ = MeasureTextHeight(form);

  using namespace layout;
  const HINSTANCE module = ::GetModuleHandleW(nullptr);
  // Loaded at the scaled size: at 144 DPI, 100 by 202 becomes 150 by 303. The static control does
  // not take ownership of the bitmap, so sidePicture_ has to outlive its use.
  sidePicture_.Reset(::LoadImageW(module, MAKEINTRESOURCEW(VX_IDB_SIDE_PICTURE), IMAGE_BITMAP,
                                  Scale(kImage.Width, dpi_), Scale(kImage.Height, dpi_), 0));
  controls_.Image = MakeChild(form, L"STATIC", L"", WS_VISIBLE | SS_BITMAP | SS_REALSIZECONTROL, 0,
                              kImage.Left, kImage.Top, kImage.Width, kImage.Height);
  ::SendMessageW(controls_.Image, STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(sidePicture_.Get()));
  // The static control resizes itself to the picture; keep the designed box.
  ::SetWindowPos(controls_.Image, nullptr, 0, 0, Scale(kImage.Width, dpi_), Scale(kImage.Height, dpi_),
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);

  // The labels and bars below have this panel as parent, so their boxes count from its corner: a
  // bar at 29 sits 114 + 29 = 143 pixels into the form at 96 DPI.
  const HWND panel = MakeChild(form, kPanelClassName, L"", WS_VISIBLE | WS_CLIPCHILDREN, 0, kPrgPanel.Left,
                               kPrgPanel.Top, kPrgPanel.Width, kPrgPanel.Height);
  controls_.PrgPanel = panel;
  // SS_NOPREFIX keeps an ampersand in a file name visible instead of turning it into an underline.
  const DWORD label = WS_VISIBLE | SS_LEFT | SS_NOPREFIX;
  controls_.PrgCurrentLabel =
      MakeChild(panel, L"STATIC", WideFromKorean(texts::kCurrentFileLabel), label, 0, kPrgCurrentLabel.Left,
                kPrgCurrentLabel.Top, kPrgCurrentLabel.Width, kPrgCurrentLabel.Height);
  // Starts with width 0; FitCurrentFileLabel widens it once there is a text.
  controls_.PrgCurrentFile = MakeChild(panel, L"STATIC", L"", label, 0, kPrgCurrentFile.Left,
                                       kPrgCurrentFile.Top, kPrgCurrentFile.Width, kPrgCurrentFile.Height);
  controls_.PrgCurrentCount =
      MakeChild(panel, L"STATIC", L"", WS_VISIBLE | SS_RIGHT | SS_NOPREFIX, 0, kPrgCurrentCount.Left,
                kPrgCurrentCount.Top, kPrgCurrentCount.Width, kPrgCurrentCount.Height);
  controls_.PrgTotalLabel =
      MakeChild(panel, L"STATIC", WideFromKorean(texts::kTotalFilesLabel), label, 0, kPrgTotalLabel.Left,
                kPrgTotalLabel.Top, kPrgTotalLabel.Width, kPrgTotalLabel.Height);
  controls_.PrgCurrent = MakeChild(panel, PROGRESS_CLASSW, L"", WS_VISIBLE, 0, kPrgCurrent.Left,
                                   kPrgCurrent.Top, kPrgCurrent.Width, kPrgCurrent.Height);
  controls_.PrgTotal = MakeChild(panel, PROGRESS_CLASSW, L"", WS_VISIBLE, 0, kPrgTotal.Left, kPrgTotal.Top,
                                 kPrgTotal.Width, kPrgTotal.Height);
  // A starting range, in force until ShowBar sends one taken from the model.
  for (HWND bar : {controls_.PrgCurrent, controls_.PrgTotal}) ::SendMessageW(bar, PBM_SETRANGE32, 0, 100);

  // Created before the cancel button, so Tab goes from the list to the button.
  MakeFileList(form);
  controls_.Bevel = MakeChild(form, kBevelClassName, L"", WS_VISIBLE, 0, kBevel.Left, kBevel.Top,
                              kBevel.Width, kBevel.Height);
  // Made without WS_VISIBLE: it stays hidden until ShowLabels finds CommentVisible set.
  controls_.CommentLabel =
      MakeChild(form, L"STATIC", WideFromKorean(texts::kWorkingComment), SS_LEFT | SS_NOPREFIX, 0,
                kCommentLabel.Left, kCommentLabel.Top, kCommentLabel.Width, kCommentLabel.Height);
  // Labels that size themselves are at least one line of text high: a
  // substitute for the design's font may be taller than 12 pixels.
  for (HWND autoSized : {controls_.PrgCurrentLabel, controls_.PrgTotalLabel, controls_.CommentLabel})
    FitLabelHeight(autoSized);

  // Default and cancel button at once: Enter and Esc both press it.
  controls_.CancelButton = MakeChild(
      form, L"BUTTON", WideFromKorean(texts::kCancelCaption), WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 0,
      kCancelButton.Left, kCancelButton.Top, kCancelButton.Width, kCancelButton.Height, kCancelButtonId);
  // The panel, the list and the button alone decide the result.
  return controls_.PrgPanel && controls_.FileList && controls_.CancelButton;
}

void MainWindowView::MakeFileList(HWND form) {
  using namespace layout;
  // LVS_SHOWSELALWAYS keeps the current row highlighted while another control, such as the cancel
  // button, has the focus.
  controls_.FileList = MakeChild(
      form, WC_LISTVIEWW, L"",
      WS_VISIBLE | WS_TABSTOP | LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS | LVS_NOSORTHEADER,
      WS_EX_STATICEDGE, kFileList.Left, kFileList.Top, kFileList.Width, kFileList.Height, kFileListId);
  const HWND list = controls_.FileList;
  ::SendMessageW(list, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_FULLROWSELECT, LVS_EX_FULLROWSELECT);

  // The order must match kColumns and the column numbers in ShowRows. The widths add up to 360 of
  // the list's 380 pixels at 96 DPI.
  const char* captions[4] = {texts::kColumnFile, texts::kColumnSize, texts::kColumnDate, texts::kColumnState};
  for (int i = 0; i < 4; ++i) {
    // A local copy, because pszText needs a writable pointer that stays valid during the message.
    std::wstring caption = WideFromKorean(captions[i]);
    LVCOLUMNW column{};
    column.mask = LVCF_FMT | LVCF_WIDTH | LVCF_TEXT | LVCF_SUBITEM;
    column.fmt = ColumnFormat(kColumns[i].Align);
    column.cx = Scale(kColumns[i].Width, dpi_);
    column.pszText = caption.data();
    column.iSubItem = i;
    ::SendMessageW(list, LVM_INSERTCOLUMNW, i, reinterpret_cast<LPARAM>(&column));
  }

  const int icon = Scale(kStateIconSize, dpi_);
  imageList_.Reset(::ImageList_Create(icon, icon, ILC_COLOR32 | ILC_MASK, 3, 0));
  const HINSTANCE module = ::GetModuleHandleW(nullptr);
  // Index = EntryState: Pending, Done, Skipped.
  for (int id : {VX_IDI_STATE_PENDING, VX_IDI_STATE_DONE, VX_IDI_STATE_SKIPPED}) {
    HICON picture = static_cast<HICON>(
        ::LoadImageW(module, MAKEINTRESOURCEW(id), IMAGE_ICON, icon, icon, LR_DEFAULTCOLOR));
    ::ImageList_AddIcon(imageList_.Get(), picture);
    // The image list keeps its own copy of the picture, so the icon can go.
    if (picture) ::DestroyIcon(picture);
  }
  // A borrowed handle; imageList_ remains the owner.
  controls_.ImageList = imageList_.Get();
  // The list must not destroy the image list it does not own.
  ::SetWindowLongPtrW(list, GWL_STYLE, ::GetWindowLongPtrW(list, GWL_STYLE) | LVS_SHAREIMAGELISTS);
  ::SendMessageW(list, LVM_SETIMAGELIST, LVSIL_SMALL, reinterpret_cast<LPARAM>(imageList_.Get()));
}

// For a maximum of 4294967294 and a position of 1000, the divisor is 2 and the control gets
// 2147483647 and 500.
void MainWindowView::ShowBar(HWND bar, const ProgressBarModel& model, ControlBarValues& shown) {
  const ControlBarValues wanted = ScaleBarForControl(model);
  // The range goes first, because the control holds a position within its current range: 2500 sent
  // while the range is still 0 to 100 would stop at 100.
  if (wanted.Max != shown.Max) ::SendMessageW(bar, PBM_SETRANGE32, 0, wanted.Max);
  // The position is sent again after a range change even if it is the same, since the old range
  // may have cut it.
  if (wanted.Position != shown.Position || wanted.Max != shown.Max)
    ::SendMessageW(bar, PBM_SETPOS, wanted.Position, 0);
  shown = wanted;
}

// Refreshes the bars alone, without the cell-by-cell reading that ShowRows does.
void MainWindowView::ShowBars(const WindowModel& model) {
  ShowBar(controls_.PrgCurrent, model.CurrentBar, shownCurrent_);
  ShowBar(controls_.PrgTotal, model.OverallBar, shownTotal_);
}

int MainWindowView::MeasureTextHeight(HWND window) const {
  // Stays zero if no device context can be had; LabelHeight then uses the designed height.
  TEXTMETRICW metrics{};
  WithFontSelected(window, font_.Get(), [&](HDC dc) { ::GetTextMetricsW(dc, &metrics); });
  return metrics.tmHeight;
}

int MainWindowView::LabelHeight() const {
  // textHeight_ comes from the scaled font and is already in screen pixels, so only the designed
  // height is scaled. At 96 DPI a text height of 15 wins over 12.
  return std::max(layout::Scale(layout::kPrgCurrentLabel.Height, dpi_), textHeight_);
}

void MainWindowView::FitLabelHeight(HWND label) {
  // These are screen coordinates, which is fine for the width; SWP_NOMOVE keeps them from being
  // used as a position.
  RECT box;
  ::GetWindowRect(label, &box);
  ::SetWindowPos(label, nullptr, 0, 0, box.right - box.left, LabelHeight(),
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// Measures the text the control now holds, so it must run after the text is set. The left edge
// stays put, and an empty text gives width 0.
void MainWindowView::FitCurrentFileLabel() {
  const HWND label = controls_.PrgCurrentFile;
  const std::wstring text = WindowText(label);
  SIZE extent{0, 0};
  WithFontSelected(label, font_.Get(), [&](HDC dc) {
    ::GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &extent);
  });
  ::SetWindowPos(label, nullptr, 0, 0, extent.cx, LabelHeight(), SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void MainWindowView::ShowLabels(const WindowModel& model) {
  const std::wstring current =
      model.ServerBusy ? WideFromKorean(texts::kServerBusy) : WideFromAnsi(model.CurrentFileName);
  if (SetTextIfChanged(controls_.PrgCurrentFile, current)) FitCurrentFileLabel();
  SetTextIfChanged(controls_.PrgCurrentCount, WideFromAnsi(model.CurrentCounter));
  // Also false while the form itself is hidden. A wanted label is then told to show each time,
  // which marks it to appear together with the form.
  const bool visible = ::IsWindowVisible(controls_.CommentLabel) != FALSE;
  if (visible != model.CommentVisible)
    ::ShowWindow(controls_.CommentLabel, model.CommentVisible ? SW_SHOW : SW_HIDE);
}

// Matches entries to list rows by index, adding or updating rows but removing none, so the vector
// is expected not to shrink.
void MainWindowView::ShowRows(const std::vector<UpdateEntry>& rows, const TimeDesignators& designators) {
  const HWND list = controls_.FileList;
  const int count = static_cast<int>(rows.size());
  for (int row = 0; row < count; ++row) {
    const UpdateEntry& entry = rows[row];
    const std::wstring name = WideFromAnsi(entry.Name);
    // Asked again for each row because an insertion raises the count; a new row therefore lands at
    // the end.
    const int shownRows = static_cast<int>(::SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
    LVITEMW item{};
    item.mask = LVIF_TEXT | LVIF_IMAGE;
    item.iItem = row;
    item.pszText = const_cast<wchar_t*>(name.c_str());
    item.iImage = static_cast<int>(entry.State);
    if (row >= shownRows) {
      ::SendMessageW(list, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item));
    } else {
      // Reads the present icon first, so an unchanged state causes no repaint.
      LVITEMW current{};
      current.mask = LVIF_IMAGE;
      current.iItem = row;
      ::SendMessageW(list, LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&current));
      if (current.iImage != item.iImage) {
        // Narrowed to the image; SetItemText below decides whether the name needs writing.
        item.mask = LVIF_IMAGE;
        ::SendMessageW(list, LVM_SETITEMW, 0, reinterpret_cast<LPARAM>(&item));
      }
      SetItemText(list, row, 0, name);
    }
    // Reached by new and existing rows alike; the cells of a new row are still empty and get
    // filled here.
    SetItemText(list, row, 1, WideFromAnsi(FormatThousands(entry.RemoteSize)));
    SetItemText(list, row, 2, WideFromAnsi(FormatDateText(UtcToLocal(entry.RemoteDate), designators)));
    // Status texts are the program's fixed Korean texts.
    SetItemText(list, row, 3, WideFromKorean(entry.StatusText));
  }
}

void MainWindowView::ShowSelection(int row) {
  // Compares with the row set last, not with the list itself, so a selection made by the user goes
  // unnoticed here.
  if (row == shownSelection_) return;
  const HWND list = controls_.FileList;
  LVITEMW item{};
  // Limits the change to these two state bits.
  item.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
  // A negative row means no selection. Going from 2 to 3 clears row 2 and marks row 3; going from
  // 2 to -1 just clears.
  if (shownSelection_ >= 0) {
    item.state = 0;
    ::SendMessageW(list, LVM_SETITEMSTATE, shownSelection_, reinterpret_cast<LPARAM>(&item));
  }
  // The highlight moves; the list is not scrolled to it.
  if (row >= 0) {
    item.state = LVIS_SELECTED | LVIS_FOCUSED;
    ::SendMessageW(list, LVM_SETITEMSTATE, row, reinterpret_cast<LPARAM>(&item));
  }
  shownSelection_ = row;
}

void MainWindowView::ShowAll(const WindowModel& model, const TimeDesignators& designators) {
  ShowLabels(model);
  ShowBars(model);
  ShowRows(model.Rows, designators);
  // Comes after the rows, because the row must exist to be marked. ShowSelection remembers it
  // either way and would not try again.
  ShowSelection(model.SelectedRow);
}

}  // namespace vx
