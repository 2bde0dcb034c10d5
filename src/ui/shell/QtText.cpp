/*
 * Converts between the core's code page 949 byte strings and QString by way of UTF-8, and turns
 * carriage-return line breaks into Qt ones.
 */
#include "ui/shell/QtText.h"

#include "core/common/Cp949.h"

namespace pelorin::ui {

QString FromCp949(std::string_view cp949) {
    const std::string utf8 = Cp949ToUtf8(cp949);
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

std::string ToCp949(const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    return Utf8ToCp949(std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())));
}

QString WithQtLineBreaks(QString text) {
    // "\r\n" is replaced first so it becomes one break, not two.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(u'\r', u'\n');
    return text;
}

} // namespace pelorin::ui
