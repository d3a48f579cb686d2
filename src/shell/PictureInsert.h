#pragma once
// Pictures into the entry: the command 画像を挿入 (a file dialog) and image files dropped onto
// the contents box. Each file is prepared into the settings' picture folder, named after the
// entry's date, and the HTML that shows it is put into the contents at the cursor (at the
// drop point for a drop), one line a picture.

#include <QObject>
#include <QStringList>
#include <functional>

#include "settings/Settings.h"

class QAction;
class QLineEdit;
class QPlainTextEdit;
class QTextCursor;
class QWidget;

namespace Sumirel {

class PictureInsert : public QObject {
    Q_OBJECT
public:
    // `settings` gives the window's settings as they stand when a picture comes.
    PictureInsert(QPlainTextEdit* contents, QLineEdit* date,
                  std::function<const Settings&()> settings, QWidget* parent);

    // The command, for the menu and the button.
    QAction* Action;

    // Asks for pictures, then inserts them at the contents' cursor.
    void ChooseAndInsert();
    // Prepares the files and inserts their HTML at `at`; a refused file is named in one
    // error box after the others were inserted.
    void Insert(const QStringList& files, QTextCursor at);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPlainTextEdit* contents_;
    QLineEdit* date_;
    std::function<const Settings&()> settings_;
    QWidget* window_;
};

}  // namespace Sumirel
