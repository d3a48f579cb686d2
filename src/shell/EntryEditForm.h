#pragma once
// The form that corrects a past entry: its date, weather, title and contents as the diary
// holds them. 書き込み hands the fields to the caller's command, which replaces the entry's
// block; the form closes once the command ran and stays open when a question was declined.

#include <QDialog>
#include <functional>

#include "diary/DiaryFile.h"

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace Sumirel {

class EditActions;

class TEntryEditForm : public QDialog {
    Q_OBJECT
public:
    // `write` runs the command on the fields and says whether it ran.
    TEntryEditForm(QWidget* parent, const SDiary& entry, bool wrap, EditActions* actions,
                   std::function<bool(const SDiary&)> write);

    // The fields as typed, as the diary stores text.
    SDiary Entry() const;
    void WriteButtonClick();

    QLabel* Label1;
    QLabel* Label2;
    QLabel* Label3;
    QLabel* Label4;
    QLineEdit* DateEdit;
    QLineEdit* WheatherEdit;
    QLineEdit* TitleEdit;
    QPlainTextEdit* ContentsEdit;
    QPushButton* WriteButton;
    QPushButton* CancelButton;

private:
    std::function<bool(const SDiary&)> write_;
};

}  // namespace Sumirel
