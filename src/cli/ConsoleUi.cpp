/*
 * Prints engine texts on the console and answers its questions. WriteLines converts a Shift-JIS
 * text to UTF-8 and prints each of its lines. AskYesNo answers yes to everything except the
 * engine's duplicate and drop questions, which it refuses when force_ is false and records for
 * RefusedDuplicate and RefusedDrop.
 */
#include "cli/ConsoleUi.h"

#include <string>

#include "cli/ConsoleText.h"
#include "diary/Messages.h"

namespace SumirelCli {

void WriteLines(std::ostream& stream, std::string_view shiftJis) {
    const std::string text = ConsoleFromShiftJis(shiftJis);
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find_first_of("\r\n", start);
        if (end == std::string::npos) {
            stream << std::string_view(text).substr(start) << '\n';
            break;
        }
        stream << std::string_view(text).substr(start, end - start) << '\n';
        // A CR LF pair is skipped as one break, so "a" CR LF "b" prints two lines; a break at the
        // very end adds no empty line.
        start = end + (text.compare(end, 2, "\r\n") == 0 ? 2 : 1);
    }
    // An empty text still prints one empty line.
    if (text.empty()) {
        stream << '\n';
    }
    stream.flush();
}

bool ConsoleUi::AskYesNo(const std::string& question) {
    if (question == Sumirel::Messages::kAskDuplicate && !force_) {
        refusedDuplicate_ = true;
        return false;
    }
    const std::string_view before = Sumirel::Messages::kAskDropBefore;
    const std::string_view after = Sumirel::Messages::kAskDropAfter;
    if (question.starts_with(before) && question.ends_with(after) && !force_) {
        // The count is the text between the fixed prefix and suffix: prefix, "3", suffix gives
        // refusedDrop_ 3.
        const std::string count =
            question.substr(before.size(), question.size() - before.size() - after.size());
        refusedDrop_ = static_cast<std::size_t>(std::stoull(count));
        return false;
    }
    return true;
}

void ConsoleUi::ShowClosingMessage(const std::string& message) {
    WriteLines(out_, message);
}

void ConsoleUi::ShowError(const std::string& message) {
    WriteLines(err_, message);
}

void ConsoleUi::ShowEngineMessage(const std::string& message) {
    WriteLines(err_, message);
}

}  // namespace SumirelCli
