/*
 * Converts text between the console's UTF-8 and the engine's Shift-JIS through QString, normalises
 * the line breaks of standard input, and fills program messages for printing.
 */
#include "cli/ConsoleText.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringDecoder>
#include <filesystem>

#include "platform/FileIO.h"
#include "platform/qt/ShiftJisCodec.h"
#include "publish/UploadMessages.h"

namespace SumirelCli {

std::optional<std::string> ShiftJisFromConsole(std::string_view localeText) {
    // Stateless, with hasError checked after decoding, so any invalid byte yields nothing instead
    // of a replacement character.
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    const QString text = decoder.decode(
        QByteArrayView(localeText.data(), static_cast<qsizetype>(localeText.size())));
    if (decoder.hasError()) {
        return std::nullopt;
    }
    return Sumirel::ToShiftJis(text);
}

std::string ConsoleFromShiftJis(std::string_view shiftJis) {
    const QByteArray utf8 = Sumirel::FromShiftJis(shiftJis).toUtf8();
    return std::string(utf8.constData(), static_cast<std::size_t>(utf8.size()));
}

std::string ContentsFromInput(std::string_view input) {
    std::string contents;
    // Leaves room for some line breaks that grow from one byte to two.
    contents.reserve(input.size() + input.size() / 16);
    for (std::size_t i = 0; i < input.size(); ++i) {
        const char c = input[i];
        if (c == '\r') {
            if (i + 1 < input.size() && input[i + 1] == '\n') {
                ++i;
            }
            // "a" CR LF "b" LF becomes "a" CR LF "b" CR LF here and "a" CR LF "b" after the trim
            // below; "a" LF LF keeps one break.
            contents += "\r\n";
        } else if (c == '\n') {
            contents += "\r\n";
        } else {
            contents += c;
        }
    }
    if (contents.ends_with("\r\n")) {
        contents.resize(contents.size() - 2);
    }
    return contents;
}

std::string FileNameFromConsole(std::string_view localeName) {
    return Sumirel::TextFromNativePath(std::filesystem::path(std::string(localeName)));
}

std::string Say(const char* text, std::initializer_list<std::string> values) {
    return ConsoleFromShiftJis(Sumirel::UploadMessages::Fill(text, values));
}

std::string Sjis(std::string_view console) {
    // Unlike ShiftJisFromConsole it does not refuse invalid UTF-8, which QString::fromUtf8 turns
    // into replacement characters.
    return Sumirel::ToShiftJis(
        QString::fromUtf8(console.data(), static_cast<qsizetype>(console.size())));
}

}  // namespace SumirelCli
