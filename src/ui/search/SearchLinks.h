#pragma once

#include <QString>

namespace pelorin::ui {

// The outside fraud-report service ("더치트") and its pages.
inline const QString kCheatServiceHost = QStringLiteral("https://thecheat.co.kr");
QString CheatLookupUrl(const QString& text);         // the search type "더치트"
QString CheatNumberLookupUrl(const QString& number); // the row menu
QString CheatReportUrl();                            // rbbCheat1
QString CheatCorrectionUrl();                        // rbbCheat2

// Listings of two boards of one outside market cannot be linked directly;
// such a row opens the home page of another market site instead.
bool IsUnlinkableBoard(const QString& itemUrl);
inline const QString kUnlinkableBoardHost = QStringLiteral("hungryboard.example.kr");
inline const QString kFallbackMarketHome = QStringLiteral("http://www.usedmarket.example.kr/");

// The state text that confirms "게시물 주소를 클립보드로 복사", and how long it stays.
inline const QString kLinkCopiedText = QStringLiteral("주소를 복사했습니다.");
inline constexpr int kLinkCopiedMs = 2500;

} // namespace pelorin::ui
