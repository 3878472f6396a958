#pragma once
// The components of the update window and the copying of the run's values
// into them. Texts: fixed Korean texts from code page 949, file names from
// the ANSI code page, so both read correctly whatever the system locale.
#include <vector>

#include "core/update_entry.h"
#include "sys/locale_format.h"
#include "window/bar_scale.h"
#include "window/gdi_handles_win.h"
#include "window/window_model.h"

namespace vx {

inline constexpr int kCancelButtonId = IDCANCEL;
inline constexpr int kFileListId = 1001;

struct WindowControls {
  HWND Image = nullptr;
  HWND PrgPanel = nullptr;
  HWND PrgCurrentLabel = nullptr;
  HWND PrgCurrentFile = nullptr;
  HWND PrgCurrentCount = nullptr;
  HWND PrgTotalLabel = nullptr;
  HWND PrgCurrent = nullptr;
  HWND PrgTotal = nullptr;
  HWND FileList = nullptr;
  HWND Bevel = nullptr;
  HWND CommentLabel = nullptr;
  HWND CancelButton = nullptr;
  HIMAGELIST ImageList = nullptr;
};

class MainWindowView {
 public:
  // Makes every component as a child of `form`, every figure scaled to `dpi`.
  bool Create(HWND form, int dpi);

  // The bars only: what a transfer report changes.
  void ShowBars(const WindowModel& model);
  // Everything: labels, bars, list rows and the selected row.
  void ShowAll(const WindowModel& model, const TimeDesignators& designators);

  const WindowControls& Controls() const { return controls_; }
  HFONT Font() const { return static_cast<HFONT>(font_.Get()); }
  int Dpi() const { return dpi_; }
  // Height of the labels that size themselves: the designed 12 pixels, or
  // one line of the font in use when that is taller.
  int LabelHeight() const;

 private:
  HWND MakeChild(HWND parent, const wchar_t* className, const std::wstring& text, DWORD style, DWORD exStyle,
                 int left, int top, int width, int height, int id = 0);
  void MakeFileList(HWND form);
  void ShowBar(HWND bar, const ProgressBarModel& model, ControlBarValues& shown);
  void ShowLabels(const WindowModel& model);
  void ShowRows(const std::vector<UpdateEntry>& rows, const TimeDesignators& designators);
  void ShowSelection(int row);
  void FitCurrentFileLabel();
  void FitLabelHeight(HWND label);
  int MeasureTextHeight(HWND window) const;

  WindowControls controls_;
  ScopedGdiObject font_;
  ScopedGdiObject sidePicture_;
  ScopedImageList imageList_;
  int dpi_ = 96;
  int textHeight_ = 0;
  ControlBarValues shownCurrent_{100, 0};
  ControlBarValues shownTotal_{100, 0};
  int shownSelection_ = -1;
};

}  // namespace vx
