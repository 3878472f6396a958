#pragma once
// Where every component of the update window sits, in pixels at 96 DPI. The
// view scales each figure to the screen's DPI when it creates the controls.
// Positions are relative to the parent: the window's client area, or the
// progress panel for the six components inside it.

namespace vx::layout {

struct Box {
  int Left, Top, Width, Height;
};

inline constexpr int kClientWidth = 500;
inline constexpr int kClientHeight = 212;
inline constexpr int kFontHeight = 12;
inline constexpr int kStateIconSize = 16;

inline constexpr Box kImage{6, 6, 100, 202};
inline constexpr Box kPrgPanel{114, 6, 380, 85};
// Inside kPrgPanel.
inline constexpr Box kPrgCurrentLabel{16, 9, 52, 12};
inline constexpr Box kPrgCurrentFile{82, 9, 0, 12};  // width follows the text
inline constexpr Box kPrgCurrentCount{249, 9, 114, 12};
inline constexpr Box kPrgTotalLabel{16, 46, 52, 12};
inline constexpr Box kPrgCurrent{29, 25, 335, 15};
inline constexpr Box kPrgTotal{29, 62, 335, 15};

inline constexpr Box kFileList{114, 95, 380, 71};
inline constexpr Box kBevel{114, 172, 380, 5};
inline constexpr Box kCommentLabel{123, 187, 216, 12};
inline constexpr Box kCancelButton{404, 180, 90, 27};

enum class ColumnAlign { Left, Right, Centre };
struct Column {
  int Width;
  ColumnAlign Align;
};
// Name, size, date, status; captions are in texts.h.
inline constexpr Column kColumns[4] = {
    {105, ColumnAlign::Left}, {65, ColumnAlign::Right}, {130, ColumnAlign::Centre}, {60, ColumnAlign::Left}};

// A 96-DPI figure at `dpi`, rounded to the nearest pixel.
constexpr int Scale(int value, int dpi) { return (value * dpi + 48) / 96; }

}  // namespace vx::layout
