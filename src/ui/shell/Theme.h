#pragma once

#include <QColor>

namespace pelorin::ui::theme {

inline constexpr int kCornerEllipse = 9; // every window's rounded outline
inline const QColor kBorder{137, 137, 137};
inline const QColor kWindowBackground{236, 236, 236};
inline const QColor kDialogBackground{227, 227, 227};
inline const QColor kBodyTop{97, 134, 186};
inline const QColor kBodyBottom{63, 105, 165};
inline const QColor kTitleTop{52, 84, 132};
inline const QColor kTitleBottom{36, 62, 104};
inline const QColor kBarTop{246, 246, 246};
inline const QColor kBarBottom{214, 214, 214};
inline const QColor kSplashText{47, 97, 168};
inline const QColor kAlarmCount{255, 128, 0};

// The Korean face the program is drawn in when it is installed.
inline constexpr const char* kKoreanFontFamily = "NanumGothic";

} // namespace pelorin::ui::theme
