#pragma once
// The tab of past entries: every entry of the diary, newest first, with its date, title and
// the first words of its contents, narrowed by a search text. An entry is opened to be
// corrected (a double click, Enter or 開く) or removed (削除 or the Delete key); the main
// window runs the commands.

#include <QWidget>
#include <string>
#include <vector>

#include "diary/PastEntries.h"
#include "settings/Settings.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidget;

namespace Sumirel {

class EntryListSheet : public QWidget {
    Q_OBJECT
public:
    explicit EntryListSheet(QWidget* parent = nullptr);

    // Reads the diary and shows its entries, keeping the selected entry selected. A diary that
    // cannot be read or is damaged shows no entries and says why.
    void Reload(const Settings& settings);
    // The selected entry, or nothing.
    const PastEntry* CurrentEntry() const;

    QLabel* SearchLabel;
    QLineEdit* SearchEdit;
    QTreeWidget* EntryList;
    QLabel* ListNote;  // why no entry is shown, when the diary could not be read
    QPushButton* OpenButton;
    QPushButton* DeleteButton;

signals:
    void OpenRequested();
    void DeleteRequested();

private:
    void ShowEntries(const QString& note);
    void ApplySearch();
    void UpdateButtons();

    std::vector<PastEntry> entries_;
};

}  // namespace Sumirel
