/*
 * Stands in for Sumirel's dialogs for as long as it lives, answering from scripted queues and
 * recording what would have been shown. Each question adds a line to `shown` and takes the front
 * of its own queue. An empty queue adds "unexpected question" and gives the refusing answer:
 * false, Cancel or nullopt. Messages and errors are only recorded. File dialogs log the request
 * and return `chosenFiles`.
 */
#pragma once
// Stands in for every message box and file dialog: answers from a script, records what the
// windows would have shown.

#include <QStringList>
#include <QUrl>
#include <deque>
#include <optional>

#include "platform/widgets/UserDialogs.h"

namespace SumirelTest {

class FakeDialogs : public Sumirel::UserDialogs {
public:
    // Registration follows the object's lifetime, and destroying any instance hands nullptr to
    // SetDialogs, even if a later instance had registered itself.
    FakeDialogs() { Sumirel::SetDialogs(this); }
    ~FakeDialogs() override { Sumirel::SetDialogs(nullptr); }

    bool AskYesNo(QWidget*, const QString& caption, const QString& text) override {
        shown << "ask[" + caption + "]:" + text;
        // A question the test did not script shows up in `shown` and gets "no", so the code under
        // test goes on rather than crashing.
        if (answers.empty()) {
            shown << "unexpected question";
            return false;
        }
        const bool answer = answers.front();
        answers.pop_front();
        return answer;
    }
    SaveAnswer AskSaveDiscardCancel(QWidget*, const QString& caption,
                                    const QString& text) override {
        shown << "ask3[" + caption + "]:" + text;
        if (saveAnswers.empty()) {
            shown << "unexpected question";
            return SaveAnswer::Cancel;
        }
        const SaveAnswer answer = saveAnswers.front();
        saveAnswers.pop_front();
        return answer;
    }
    void ShowMessage(QWidget*, const QString& title, const QString& text) override {
        shown << "message[" + title + "]:" + text;
    }
    void ShowError(QWidget*, const QString& caption, const QString& text) override {
        shown << "error[" + caption + "]:" + text;
    }
    std::optional<PasswordAnswer> AskPassword(QWidget*, const QString& caption, const QString& text,
                                              const QString& keepCaption) override {
        // The keep caption is added only when it is non-empty: caption "A", text "B" and keep
        // caption "Keep" give "password[A]:B|Keep".
        shown << "password[" + caption + "]:" + text +
                     (keepCaption.isEmpty() ? "" : "|" + keepCaption);
        if (passwordAnswers.empty()) {
            shown << "unexpected question";
            return std::nullopt;
        }
        // A scripted nullopt stands for a cancelled prompt and is returned without the "unexpected
        // question" line that an empty queue adds.
        const std::optional<PasswordAnswer> answer = passwordAnswers.front();
        passwordAnswers.pop_front();
        return answer;
    }
    QStringList OpenFiles(QWidget*, const OpenRequest& request) override {
        requests.push_back(request);
        // The same list is returned on every call, because it is never consumed.
        return chosenFiles;
    }
    void OpenExternal(const QUrl& url) override { opened << url; }

    // Answers are used front first, one per question of the matching kind.
    std::deque<bool> answers;
    std::deque<SaveAnswer> saveAnswers;
    std::deque<std::optional<PasswordAnswer>> passwordAnswers;
    QStringList shown;
    QStringList chosenFiles;
    std::vector<OpenRequest> requests;
    QList<QUrl> opened;
};

}  // namespace SumirelTest
