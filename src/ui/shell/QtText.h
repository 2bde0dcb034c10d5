#pragma once

#include <QString>
#include <string>
#include <string_view>

namespace pelorin::ui {

// The widget edge: code page 949 bytes of the core <-> QString.
QString FromCp949(std::string_view cp949);
std::string ToCp949(const QString& text);

// Carriage-return line breaks ("\r", "\r\n") as Qt line breaks.
QString WithQtLineBreaks(QString text);

} // namespace pelorin::ui
