#pragma once
// What the entry forms (the entry tab and the form that corrects a past entry) share: the
// widths of their fields and how the contents box wraps.

#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QString>
#include <string>
#include <string_view>

#include "platform/qt/MemoText.h"
#include "platform/qt/ShiftJisCodec.h"

namespace Sumirel {

namespace EntryFieldWidths {
inline constexpr int kDate = 92;
inline constexpr int kWeather = 53;
// The weather field is never narrower than this weather needs.
inline constexpr char kWeatherSample[] = "曇りのち雨";
inline constexpr int kTitle = 148;
}  // namespace EntryFieldWidths

// Wrapped, the contents box breaks its lines at its width and needs no horizontal scroll bar.
inline void SetContentsWrap(QPlainTextEdit& contents, bool wrap) {
    contents.setLineWrapMode(wrap ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
    contents.setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    contents.setHorizontalScrollBarPolicy(wrap ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOn);
    contents.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
}

// A stored field as the forms show it: the character references that stand for characters
// Shift-JIS lacks (an emoji typed into the form is stored as "&#x1F389;") become those
// characters again. Only a reference the form would store again byte for byte is turned back,
// so that writing the field unchanged gives the bytes it had; any other stays as written.
inline QString RestoreReferences(QString text) {
    static const QRegularExpression reference(QStringLiteral("&#x([0-9A-F]{1,6});"));
    QString out;
    qsizetype done = 0;
    for (auto match = reference.globalMatch(text); match.hasNext();) {
        const QRegularExpressionMatch m = match.next();
        bool ok = false;
        const char32_t code = m.captured(1).toUInt(&ok, 16);
        const QString character = QString::fromUcs4(&code, 1);
        if (!ok || ToShiftJis(character) != m.captured(0).toStdString()) {
            continue;
        }
        out += QStringView(text).mid(done, m.capturedStart() - done);
        out += character;
        done = m.capturedEnd();
    }
    out += QStringView(text).mid(done);
    return out;
}

inline QString FieldText(const std::string& stored) {
    return RestoreReferences(FromShiftJis(stored));
}

inline QString ContentsText(std::string_view stored) {
    return RestoreReferences(MemoDisplayText(stored));
}

}  // namespace Sumirel
