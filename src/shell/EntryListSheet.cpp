/*
 * Builds the past-entries tab and keeps its rows in step with entries_. Reload reads the diary
 * into entries_, ShowEntries makes one row per entry and stores that entry's index in the row,
 * ApplySearch hides the rows that no field matches, and CurrentEntry maps the current visible row
 * back to entries_. The stored index is the only link from a row to its entry, so entries_ must
 * not change without ShowEntries rebuilding the rows. The open and delete buttons are enabled only
 * while a visible row is current.
 */
#include "shell/EntryListSheet.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <optional>

#include "diary/FormatError.h"
#include "platform/Errors.h"
#include "platform/FileIO.h"
#include "platform/qt/ShiftJisCodec.h"
#include "platform/widgets/DesignedSize.h"
#include "shell/EntryFields.h"

namespace Sumirel {

namespace {

QString U(const char* utf8) {
    return QString::fromUtf8(utf8);
}

// How much of the contents a row shows.
constexpr int kFirstWordsLength = 60;

// The first words of the contents on one line.
QString FirstWords(const std::string& contents) {
    // simplified() folds line breaks and runs of spaces into single spaces, so the contents fit
    // one row; 61 characters become the first 60 plus "…", 61 in all.
    QString text = ContentsText(contents).simplified();
    if (text.size() > kFirstWordsLength) {
        text = text.left(kFirstWordsLength) + U("…");
    }
    return text;
}

// Listing reports nothing in boxes: a damaged diary is said in the tab itself.
class QuietReporter final : public Reporter {
public:
    // Each message replaces the previous one in last; nothing is shown in a box.
    void ShowError(const std::string& message) override { last = message; }
    void ShowEngineMessage(const std::string& message) override { last = message; }
    std::string last;
};

}  // namespace

EntryListSheet::EntryListSheet(QWidget* parent) : QWidget(parent) {
    SearchEdit = new QLineEdit;
    SearchEdit->setObjectName("SearchEdit");
    SearchEdit->setClearButtonEnabled(true);
    SearchEdit->setPlaceholderText(U("日付・天気・題名・内容から探す"));
    SearchLabel = new QLabel(U("検索(&S)"));
    SearchLabel->setObjectName("SearchLabel");
    // As buddy, the label's Alt+S moves the focus into the search field.
    SearchLabel->setBuddy(SearchEdit);

    EntryList = new QTreeWidget;
    EntryList->setObjectName("EntryList");
    // The list is flat, so no branch decoration; the date and title columns fit their text and the
    // contents column takes the rest.
    EntryList->setRootIsDecorated(false);
    EntryList->setUniformRowHeights(true);
    EntryList->setAllColumnsShowFocus(true);
    EntryList->setHeaderLabels({U("日付"), U("題名"), U("内容")});
    EntryList->header()->setStretchLastSection(true);
    EntryList->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    EntryList->header()->setSectionResizeMode(1, QHeaderView::ResizeToContents);

    ListNote = new QLabel;
    ListNote->setObjectName("ListNote");
    ListNote->setWordWrap(true);
    ListNote->hide();

    OpenButton = new DesignedButton(U("開く(&O)"), {104, 27});
    OpenButton->setObjectName("OpenButton");
    OpenButton->setStatusTip(U("選んだ日記を開いて直します"));
    DeleteButton = new DesignedButton(U("削除(&L)"), {104, 27});
    DeleteButton->setObjectName("DeleteButton");
    DeleteButton->setStatusTip(U("選んだ日記を日記ファイルから削除します"));

    auto* search = new QHBoxLayout;
    search->setContentsMargins(9, 9, 9, 0);
    search->setSpacing(4);
    search->addWidget(SearchLabel);
    search->addWidget(SearchEdit, 1);

    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(0, 11, 16, 9);
    buttons->setSpacing(4);
    buttons->addStretch(1);
    buttons->addWidget(DeleteButton);
    buttons->addWidget(OpenButton);

    auto* sheet = new QVBoxLayout(this);
    sheet->setContentsMargins(0, 0, 0, 0);
    sheet->setSpacing(0);
    sheet->addLayout(search);
    sheet->addSpacing(8);
    sheet->addWidget(ListNote);
    sheet->addWidget(EntryList, 1);
    sheet->addLayout(buttons);

    connect(SearchEdit, &QLineEdit::textChanged, this, &EntryListSheet::ApplySearch);
    connect(EntryList, &QTreeWidget::currentItemChanged, this, &EntryListSheet::UpdateButtons);
    connect(EntryList, &QTreeWidget::itemActivated, this, &EntryListSheet::OpenRequested);
    connect(OpenButton, &QPushButton::clicked, this, &EntryListSheet::OpenRequested);
    connect(DeleteButton, &QPushButton::clicked, this, &EntryListSheet::DeleteRequested);
    // With a widget context the shortcut fires only while the list has focus, so Delete typed in
    // the search field still edits its text.
    auto* deleteKey = new QShortcut(QKeySequence::Delete, EntryList);
    deleteKey->setContext(Qt::WidgetShortcut);
    connect(deleteKey, &QShortcut::activated, this, [this] {
        // Checked here because the key can be pressed with no current row or a hidden one.
        if (CurrentEntry() != nullptr) {
            emit DeleteRequested();
        }
    });
    // The list starts empty, so both buttons start disabled.
    UpdateButtons();
}

void EntryListSheet::Reload(const Settings& settings) {
    // The anchor is copied before entries_ is cleared, since selected points into entries_ and
    // would dangle afterwards.
    const PastEntry* selected = CurrentEntry();
    const std::string selectedAnchor = selected != nullptr ? selected->Anchor : std::string();
    entries_.clear();
    QString note;
    // With no diary named, the list is empty and no note is shown.
    if (!settings.DiaryFileName.empty()) {
        QuietReporter reporter;
        try {
            // A diary that does not exist yet reads as nothing: no entries and no note.
            if (const std::optional<std::string> text = ReadFileIfPresent(settings.DiaryFileName)) {
                entries_ = ListPastEntries(*text, settings.Separators, reporter);
            }
        } catch (const FormatError& error) {
            // The error text is Shift-JIS and becomes the note above the list.
            note = FromShiftJis(error.what());
        } catch (const PlatformError& error) {
            note = FromShiftJis(error.what());
        }
    }
    // ShowEntries also applies the current search text, so hidden rows are known before a row is
    // chosen.
    ShowEntries(note);
    // The entry selected before stays selected; otherwise the newest shown is, so that Enter
    // opens it at once.
    QTreeWidgetItem* chosen = nullptr;
    for (int row = 0; row < EntryList->topLevelItemCount(); ++row) {
        QTreeWidgetItem* item = EntryList->topLevelItem(row);
        const auto index = item->data(0, Qt::UserRole).toULongLong();
        // A match of the old anchor replaces any earlier choice, while the first visible row is
        // taken only if nothing is chosen yet; with rows A, B, C and B selected before, A is
        // chosen first and B then replaces it.
        if (entries_[index].Anchor == selectedAnchor || (chosen == nullptr && !item->isHidden())) {
            chosen = item;
        }
    }
    // A null item clears the selection; the currentItemChanged signal updates the buttons either
    // way.
    EntryList->setCurrentItem(chosen);
}

void EntryListSheet::ShowEntries(const QString& note) {
    ListNote->setText(note);
    ListNote->setVisible(!note.isEmpty());
    // clear() deletes the old items.
    EntryList->clear();
    QList<QTreeWidgetItem*> items;
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        const SDiary& entry = entries_[i].Entry;
        auto* item = new QTreeWidgetItem(
            {FieldText(entry.Date), FieldText(entry.Title), FirstWords(entry.Contents)});
        // Column 0 keeps the entry's index in entries_, which ApplySearch and CurrentEntry read
        // back.
        item->setData(0, Qt::UserRole, qulonglong(i));
        item->setToolTip(0, QString::fromStdString(entries_[i].Anchor));
        items << item;
    }
    EntryList->addTopLevelItems(items);
    ApplySearch();
}

void EntryListSheet::ApplySearch() {
    // Trimmed, so spaces alone show every row.
    const QString wanted = SearchEdit->text().trimmed();
    for (int row = 0; row < EntryList->topLevelItemCount(); ++row) {
        QTreeWidgetItem* item = EntryList->topLevelItem(row);
        const SDiary& entry = entries_[item->data(0, Qt::UserRole).toULongLong()].Entry;
        // An empty search shows the row at once; otherwise each field is decoded like the shown
        // text, so a typed emoji matches its stored reference, and case is ignored.
        bool shown = wanted.isEmpty();
        for (const std::string* field :
             {&entry.Date, &entry.Wheather, &entry.Title, &entry.Contents}) {
            shown = shown || FieldText(*field).contains(wanted, Qt::CaseInsensitive);
        }
        item->setHidden(!shown);
    }
    QTreeWidgetItem* current = EntryList->currentItem();
    // A row hidden by the search stops being current, so open and delete never act on an entry out
    // of sight.
    if (current != nullptr && current->isHidden()) {
        EntryList->setCurrentItem(nullptr);
    }
    UpdateButtons();
}

void EntryListSheet::UpdateButtons() {
    const bool any = CurrentEntry() != nullptr;
    OpenButton->setEnabled(any);
    DeleteButton->setEnabled(any);
}

const PastEntry* EntryListSheet::CurrentEntry() const {
    const QTreeWidgetItem* item = EntryList->currentItem();
    // A hidden row counts as no selection.
    if (item == nullptr || item->isHidden()) {
        return nullptr;
    }
    return &entries_[item->data(0, Qt::UserRole).toULongLong()];
}

}  // namespace Sumirel
