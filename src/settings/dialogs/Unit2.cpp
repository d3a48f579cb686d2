/*
 * Builds the main settings dialog, with its file names, date separators, line insertions, backup
 * count, Atom feed, month pages and the images group, and moves these between the controls and the
 * settings file. The constructor lays out the groups, the tab order, Escape handling and the
 * browse buttons. Bindings pairs each key with its control, in the order OK writes them. FormShow
 * reads the file each time the dialog appears. OK checks the file names first, then prepares the
 * settings folder, takes the lock, writes every binding and the images group through one
 * SettingsWriter and commits; if anything throws, the error is shown and the dialog stays open.
 */
#include "settings/dialogs/Unit2.h"
#include "settings/dialogs/SettingsDialog.h"

#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QTextCursor>
#include <initializer_list>
#include <iterator>
#include <optional>
#include <utility>

#include "platform/Errors.h"
#include "platform/IniFile.h"
#include "platform/qt/MemoText.h"
#include "platform/qt/ShiftJisCodec.h"
#include "platform/widgets/DesignedSize.h"
#include "platform/widgets/HelpWindow.h"
#include "platform/widgets/SumirelApplication.h"
#include "platform/widgets/UserDialogs.h"
#include "settings/FileRoles.h"
#include "settings/LoadSettings.h"
#include "settings/Settings.h"
#include "settings/SettingsFile.h"
#include "settings/SettingsPlace.h"
#include "settings/SettingsTable.h"
#include "settings/dialogs/ImagesGroup.h"

namespace Sumirel {

namespace {

QString U(const char* utf8) {
    return QString::fromUtf8(utf8);
}

// The browse buttons' filters, as "description|pattern;pattern".
const char kTextFilter[] = "テキストファイル(*.txt)|*.txt";
const char kHtmlFilter[] = "HTMLファイル(*.html;*.htm)|*.html;*.htm";
const char kTemplateFilter[] = "テンプレートファイル(*.html;*.htm)|*.html;*.htm";
const char kFeedFilter[] = "Atomフィード(*.xml;*.atom)|*.xml;*.atom";

// After "'" and the text of a count field.
constexpr char kNotWholeNumber[] = "' は整数ではありません";
constexpr char kNegative[] = "' は0以上の整数ではありません";

// "description|*.a;*.b" in Qt's form "description (*.a *.b)". A description that already
// ends with its patterns in parentheses, as "テキストファイル(*.txt)", loses them, since Qt
// shows the patterns itself; any other description is kept whole.
QString QtFileFilter(const QString& filter) {
    // For kHtmlFilter the bar splits off "*.html;*.htm", which becomes "*.html *.htm". The
    // parentheses of the description hold the same patterns, so they are dropped, and the result
    // is "HTMLファイル (*.html *.htm)".
    const qsizetype bar = filter.indexOf(QLatin1Char('|'));
    if (bar < 0) {
        // A filter with no bar goes to Qt unchanged.
        return filter;
    }
    QString patterns = filter.mid(bar + 1);
    patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
    QString description = filter.left(bar);
    const qsizetype open = description.lastIndexOf(QLatin1Char('('));
    if (open >= 0 && description.endsWith(QLatin1Char(')'))) {
        // This takes the text between the parentheses, without either parenthesis.
        QString shown = description.mid(open + 1, description.size() - open - 2);
        shown.replace(QLatin1Char(';'), QLatin1Char(' '));
        // simplified() makes runs of spaces count as one in the comparison. A description whose
        // parentheses hold other text keeps them, and the patterns are still appended after it.
        if (shown.simplified() == patterns.simplified()) {
            description = description.left(open).trimmed();
        }
    }
    return description + QStringLiteral(" (") + patterns + QLatin1Char(')');
}

// The number in a count field, 0 or more; throws PlatformError naming the text otherwise.
std::int32_t Count(const QLineEdit* edit) {
    const std::string text = ToShiftJis(edit->text());
    std::int32_t count = 0;
    // For example, 'abc' fails the parse and throws with kNotWholeNumber, '-1' parses but throws
    // with kNegative, and '0' is accepted.
    if (!ParseIniInteger(text, count)) {
        throw PlatformError("'" + text + ToShiftJis(U(kNotWholeNumber)));
    }
    if (count < 0) {
        throw PlatformError("'" + text + ToShiftJis(U(kNegative)));
    }
    return count;
}

// The caret after the last character, so that the edit shows the end of a long path, and
// the whole text selected.
void ShowEndSelected(QLineEdit* edit) {
    edit->end(false);
    edit->selectAll();
}

}  // namespace

TSettingForm::TSettingForm(QWidget* parent, std::string iniFileName)
    : SettingsDialog(parent, U("設定")), iniFileName_(std::move(iniFileName)) {
    setObjectName("SettingForm");
    AddHelpKey(this, QStringLiteral("settings"));

    auto group = [this](const char* name, const QString& caption) {
        auto* g = new QGroupBox(caption, this);
        g->setObjectName(name);
        return g;
    };
    // A group's rows, inside the frame and below its caption.
    auto inGroup = [](QLayout* rows) {
        rows->setContentsMargins(8, 2, 8, 6);
        return rows;
    };
    auto label = [](QWidget* owner, const char* name, const QString& caption) {
        auto* l = new QLabel(caption, owner);
        l->setObjectName(name);
        l->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        return l;
    };
    auto edit = [](QWidget* owner, const char* name) {
        auto* e = new PlaceholderFitEdit(owner);
        e->setObjectName(name);
        return e;
    };
    // The date separators' edits keep their designed narrow width.
    auto narrow = [](QWidget* owner, const char* name) {
        auto* e = new DesignedEdit(60, owner);
        e->setObjectName(name);
        return e;
    };
    auto button = [](QWidget* owner, const char* name, const QString& caption) {
        auto* b = new QPushButton(caption, owner);
        b->setObjectName(name);
        return b;
    };

    // Each file: its caption above, the path (which widens with the dialog) and its browse
    // button below.
    FileGroupBox = group("FileGroupBox", U("ファイル"));
    auto* files = new QGridLayout(FileGroupBox);
    inGroup(files);
    files->setColumnStretch(0, 1);
    files->setVerticalSpacing(0);
    int fileRow = 0;
    auto addFile = [&](QLabel* caption, QWidget* path, QPushButton* browse) {
        if (fileRow > 0) {
            // From the second file on, a 3-pixel spacer row comes before the caption. fileRow
            // counts the rows as they are used: the four files take rows 0–1, spacer 2 and rows
            // 3–4, spacer 5 and rows 6–7, and spacer 8 and rows 9–10.
            files->setRowMinimumHeight(fileRow++, 3);
        }
        files->addWidget(caption, fileRow++, 0, 1, 2);
        files->addWidget(path, fileRow, 0);
        files->addWidget(browse, fileRow++, 1, Qt::AlignTop);
    };
    Label1 = label(FileGroupBox, "Label1", U("日記ファイル名"));
    DiaryFileNameEdit = edit(FileGroupBox, "DiaryFileNameEdit");
    Button3 = button(FileGroupBox, "Button3", U("参照"));
    addFile(Label1, DiaryFileNameEdit, Button3);
    Label2 = label(FileGroupBox, "Label2", U("出力HTMLファイル名"));
    HtmlFileNameEdit = edit(FileGroupBox, "HtmlFileNameEdit");
    Button4 = button(FileGroupBox, "Button4", U("参照"));
    addFile(Label2, HtmlFileNameEdit, Button4);
    Label3 = label(FileGroupBox, "Label3", U("テンプレートファイル"));
    TemplateFileNameEdit = edit(FileGroupBox, "TemplateFileNameEdit");
    Button5 = button(FileGroupBox, "Button5", U("参照"));
    addFile(Label3, TemplateFileNameEdit, Button5);
    Label4 = label(FileGroupBox, "Label4", U("外部対象ファイル"));
    OtherFileEdit = new QPlainTextEdit(FileGroupBox);
    OtherFileEdit->setObjectName("OtherFileEdit");
    OtherFileEdit->setLineWrapMode(QPlainTextEdit::NoWrap);
    OtherFileEdit->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Tab moves on to the next control, as in the single-line edits: a path holds no tab.
    OtherFileEdit->setTabChangesFocus(true);
    Button6 = button(FileGroupBox, "Button6", U("参照"));
    addFile(Label4, OtherFileEdit, Button6);
    // After the four files, fileRow is 11, so row 10 is stretched: the row of the other-files list
    // and its button, so that the multi-line list takes the group's spare height.
    files->setRowStretch(fileRow - 1, 1);
    AddRow(FileGroupBox, 1);

    // One row: year label, separator after the year, month label, and so on.
    DateGroupBox = group("DateGroupBox", U("日付"));
    auto* date = new QHBoxLayout(DateGroupBox);
    inGroup(date);
    Label5 = label(DateGroupBox, "Label5", U("年"));
    YearEdit = narrow(DateGroupBox, "YearEdit");
    Label6 = label(DateGroupBox, "Label6", U("月"));
    MonEdit = narrow(DateGroupBox, "MonEdit");
    Label7 = label(DateGroupBox, "Label7", U("日"));
    DayEdit = narrow(DateGroupBox, "DayEdit");
    for (auto [caption, field] :
         {std::pair<QLabel*, QLineEdit*>{Label5, YearEdit}, {Label6, MonEdit}, {Label7, DayEdit}}) {
        // Only the first pair, the year's, has no 12-pixel gap before it.
        if (caption != Label5) {
            date->addSpacing(12);
        }
        date->addWidget(caption);
        date->addWidget(field);
    }
    date->addStretch(1);
    AddRow(DateGroupBox);

    LineGroupBox = group("LineGroupBox", U("挿入"));
    auto* line = new QHBoxLayout(LineGroupBox);
    inGroup(line);
    Label8 = label(LineGroupBox, "Label8", U("行頭"));
    LenStartEdit = edit(LineGroupBox, "LenStartEdit");
    Label9 = label(LineGroupBox, "Label9", U("行末"));
    LenEndEdit = edit(LineGroupBox, "LenEndEdit");
    line->addWidget(Label8);
    line->addWidget(LenStartEdit, 1);
    line->addSpacing(12);
    line->addWidget(Label9);
    line->addWidget(LenEndEdit, 1);
    AddRow(LineGroupBox);

    BackupGroupBox = group("BackupGroupBox", U("バックアップ"));
    auto* backup = new QHBoxLayout(BackupGroupBox);
    inGroup(backup);
    Label10 = label(BackupGroupBox, "Label10", U("バックアップ数"));
    BackupCountEdit = narrow(BackupGroupBox, "BackupCountEdit");
    BackupCountEdit->setToolTip(
        U("日記とテンプレートを置き換える前の版をいくつ残すか（0で残さない）"));
    backup->addWidget(Label10);
    backup->addWidget(BackupCountEdit);
    backup->addStretch(1);
    AddRow(BackupGroupBox);

    // Captions left of their fields; the file's browse button right of it.
    FeedGroupBox = group("FeedGroupBox", U("フィード (Atom)"));
    auto* feed = new QGridLayout(FeedGroupBox);
    inGroup(feed);
    feed->setColumnStretch(1, 1);
    feed->setHorizontalSpacing(6);
    feed->setVerticalSpacing(4);
    Label11 = label(FeedGroupBox, "Label11", U("ファイル名"));
    FeedFileNameEdit = edit(FeedGroupBox, "FeedFileNameEdit");
    FeedFileNameEdit->setPlaceholderText(U("空欄ならフィードを作らない"));
    Button7 = button(FeedGroupBox, "Button7", U("参照"));
    Label12 = label(FeedGroupBox, "Label12", U("ページのURL"));
    FeedUrlEdit = edit(FeedGroupBox, "FeedUrlEdit");
    FeedUrlEdit->setPlaceholderText(QStringLiteral("https://example.org/diary/Diary.html"));
    Label13 = label(FeedGroupBox, "Label13", U("タイトル"));
    FeedTitleEdit = edit(FeedGroupBox, "FeedTitleEdit");
    FeedTitleEdit->setPlaceholderText(U("空欄ならページの題"));
    Label14 = label(FeedGroupBox, "Label14", U("エントリ数"));
    FeedEntriesEdit = narrow(FeedGroupBox, "FeedEntriesEdit");
    feed->addWidget(Label11, 0, 0);
    feed->addWidget(FeedFileNameEdit, 0, 1);
    feed->addWidget(Button7, 0, 2);
    feed->addWidget(Label12, 1, 0);
    // The URL and title span columns 1 and 2, because only the file name's row has a browse button
    // in column 2.
    feed->addWidget(FeedUrlEdit, 1, 1, 1, 2);
    feed->addWidget(Label13, 2, 0);
    feed->addWidget(FeedTitleEdit, 2, 1, 1, 2);
    feed->addWidget(Label14, 3, 0);
    // AlignLeft keeps the narrow count edit at its own width instead of filling the stretched
    // column 1.
    feed->addWidget(FeedEntriesEdit, 3, 1, Qt::AlignLeft);
    AddRow(FeedGroupBox);

    // The month pages, laid out as the feed's group.
    ArchiveGroupBox = group("ArchiveGroupBox", U("月別ページ"));
    auto* archive = new QGridLayout(ArchiveGroupBox);
    inGroup(archive);
    archive->setColumnStretch(1, 1);
    archive->setHorizontalSpacing(6);
    archive->setVerticalSpacing(4);
    Label15 = label(ArchiveGroupBox, "Label15", U("フォルダ"));
    ArchiveFolderEdit = edit(ArchiveGroupBox, "ArchiveFolderEdit");
    ArchiveFolderEdit->setPlaceholderText(U("空欄なら月別ページを作らない"));
    Label16 = label(ArchiveGroupBox, "Label16", U("テンプレート"));
    ArchiveTemplateEdit = edit(ArchiveGroupBox, "ArchiveTemplateEdit");
    ArchiveTemplateEdit->setPlaceholderText(U("空欄なら日記ページのテンプレート"));
    Button8 = button(ArchiveGroupBox, "Button8", U("参照"));
    Label17 = label(ArchiveGroupBox, "Label17", U("日記ページの件数"));
    PageEntriesEdit = narrow(ArchiveGroupBox, "PageEntriesEdit");
    PageEntriesEdit->setToolTip(U("日記ページに載せる新しい日記の数（0ですべて）"));
    archive->addWidget(Label15, 0, 0);
    archive->addWidget(ArchiveFolderEdit, 0, 1, 1, 2);
    archive->addWidget(Label16, 1, 0);
    archive->addWidget(ArchiveTemplateEdit, 1, 1);
    archive->addWidget(Button8, 1, 2);
    archive->addWidget(Label17, 2, 0);
    archive->addWidget(PageEntriesEdit, 2, 1, Qt::AlignLeft);
    AddRow(ArchiveGroupBox);

    ImagesGroupBox = new ImagesGroup(this);
    AddRow(ImagesGroupBox);

    Button1 = button(this, "Button1", QStringLiteral("OK"));
    Button2 = button(this, "Button2", U("キャンセル"));
    SetButtons(Button1, Button2);

    // OK and Cancel come first, so that OK has the focus when the dialog opens.
    QWidget* const order[] = {Button1,
                              Button2,
                              DiaryFileNameEdit,
                              Button3,
                              HtmlFileNameEdit,
                              Button4,
                              TemplateFileNameEdit,
                              Button5,
                              OtherFileEdit,
                              Button6,
                              YearEdit,
                              MonEdit,
                              DayEdit,
                              LenStartEdit,
                              LenEndEdit,
                              BackupCountEdit,
                              FeedFileNameEdit,
                              Button7,
                              FeedUrlEdit,
                              FeedTitleEdit,
                              FeedEntriesEdit,
                              ArchiveFolderEdit,
                              ArchiveTemplateEdit,
                              Button8,
                              PageEntriesEdit};
    // setTabOrder links each pair of neighbours, so the 25 widgets form one chain from Button1 to
    // PageEntriesEdit.
    for (std::size_t i = 1; i < std::size(order); ++i) {
        setTabOrder(order[i - 1], order[i]);
    }
    QWidget* previous = order[std::size(order) - 1];
    // The images group's fields continue the chain after PageEntriesEdit, in the order Fields
    // returns.
    for (QWidget* field : ImagesGroupBox->Fields()) {
        setTabOrder(previous, field);
        previous = field;
    }
    Button1->setFocus();

    // Escape cancels from these; on a browse button it does nothing.
    CancelOnEscape(
        Button2, {DiaryFileNameEdit, HtmlFileNameEdit, TemplateFileNameEdit, OtherFileEdit,
                  YearEdit, MonEdit, DayEdit, LenStartEdit, LenEndEdit, BackupCountEdit,
                  FeedFileNameEdit, FeedUrlEdit, FeedTitleEdit, FeedEntriesEdit, ArchiveFolderEdit,
                  ArchiveTemplateEdit, PageEntriesEdit, Button1, Button2});
    // The images group's fields get the same Escape handling as the dialog's own edits.
    CancelOnEscape(Button2, ImagesGroupBox->Fields());

    connect(Button1, &QPushButton::clicked, this, &TSettingForm::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &TSettingForm::Button2Click);
    connect(Button3, &QPushButton::clicked, this, &TSettingForm::Button3Click);
    connect(Button4, &QPushButton::clicked, this, &TSettingForm::Button4Click);
    connect(Button5, &QPushButton::clicked, this, &TSettingForm::Button5Click);
    connect(Button6, &QPushButton::clicked, this, &TSettingForm::Button6Click);
    connect(Button7, &QPushButton::clicked, this, &TSettingForm::Button7Click);
    connect(Button8, &QPushButton::clicked, this, &TSettingForm::Button8Click);

    // After a browse, chosen or cancelled, the keyboard is back in the field it filled, so
    // that Enter and Escape work on at once (the browse buttons take neither).
    const std::pair<QPushButton*, QWidget*> browsed[] = {
        {Button3, DiaryFileNameEdit}, {Button4, HtmlFileNameEdit}, {Button5, TemplateFileNameEdit},
        {Button6, OtherFileEdit},     {Button7, FeedFileNameEdit}, {Button8, ArchiveTemplateEdit}};
    for (auto [browse, field] : browsed) {
        // These lambdas are connected after the Button3Click to Button8Click slots, so Qt runs
        // them after the browse handler returns. field = field copies the structured binding,
        // which a lambda cannot capture directly before C++20. With the field as the context
        // object, the connection ends if the field is destroyed.
        connect(browse, &QPushButton::clicked, field, [this, field = field] {
            // The dialog is made the active window again after the file dialog closes, and only
            // then is the focus set.
            activateWindow();
            field->setFocus(Qt::OtherFocusReason);
        });
    }

    // The counts hold a number even when the file cannot be read, so that OK then reports the
    // file rather than an empty field.
    BackupCountEdit->setText(QString::number(
        DefaultNumber(FindSettingRow(SettingsKeys::kSettings, "BackupCount"), std::nullopt)));
    FeedEntriesEdit->setText(QString::number(
        DefaultNumber(FindSettingRow(SettingsKeys::kFeed, "Entries"), std::nullopt)));
    PageEntriesEdit->setText(QString::number(
        DefaultNumber(FindSettingRow(SettingsKeys::kArchive, "PageEntries"), std::nullopt)));

    // The designed 349 by 394 pixels, and the backup, feed and month page groups below.
    InitialClientSize(
        349, 394 + BackupGroupBox->sizeHint().height() + FeedGroupBox->sizeHint().height() +
                 ArchiveGroupBox->sizeHint().height() + ImagesGroupBox->sizeHint().height() + 16);
}

// Every key the dialog shows and OK stores, in the order they are written.
std::vector<KeyBinding> TSettingForm::Bindings() {
    namespace K = SettingsKeys;
    // The Count reader makes the three counts refuse a negative or non-numeric text at Store;
    // every other field is stored as typed. Each call builds new closures that hold only control
    // pointers and keys, so FormShow and OK can each call it for their own list.
    return {Bind(DiaryFileNameEdit, K::DiaryFileName),
            Bind(HtmlFileNameEdit, K::HtmlFileName),
            Bind(TemplateFileNameEdit, K::TemplateFileName),
            Bind(YearEdit, K::YearSep),
            Bind(MonEdit, K::MonSep),
            Bind(DayEdit, K::DaySep),
            Bind(LenStartEdit, K::LenStartString),
            Bind(LenEndEdit, K::LenEndString),
            Bind(OtherFileEdit, K::OtherFiles),
            Bind(BackupCountEdit, K::BackupCount, Count),
            Bind(FeedFileNameEdit, K::FeedFileName),
            Bind(FeedUrlEdit, K::FeedUrl),
            Bind(FeedTitleEdit, K::FeedTitle),
            Bind(FeedEntriesEdit, K::FeedEntries, Count),
            Bind(ArchiveFolderEdit, K::ArchiveFolder),
            Bind(ArchiveTemplateEdit, K::ArchiveTemplateFileName),
            Bind(PageEntriesEdit, K::ArchivePageEntries, Count)};
}

void TSettingForm::FormShow() {
    // The file is read again on every show, so text left from an earlier Cancel is replaced by the
    // stored values; the images group is filled from the same reader.
    const SettingsReader file(iniFileName_);
    ShowAll(Bindings(), file);
    ImagesGroupBox->Show(file);

    // Only the single-line path edits are scrolled to their end; the separators, URL, title and
    // counts are left as filled.
    ShowEndSelected(DiaryFileNameEdit);
    ShowEndSelected(HtmlFileNameEdit);
    ShowEndSelected(TemplateFileNameEdit);
    ShowEndSelected(FeedFileNameEdit);
    ShowEndSelected(ArchiveFolderEdit);
    ShowEndSelected(ArchiveTemplateEdit);
}

QString TSettingForm::BrowseFile(const QString& filter, const QString& defaultExtension) {
    UserDialogs::OpenRequest request;
    request.filter = QtFileFilter(filter);
    request.defaultSuffix = defaultExtension;
    const QStringList chosen = Dialogs().OpenFiles(this, request);
    // The result is the first chosen file as an absolute path, or an empty string when nothing was
    // chosen.
    return chosen.isEmpty() ? QString() : QFileInfo(chosen.front()).absoluteFilePath();
}

void TSettingForm::BrowseInto(QLineEdit* edit, const QString& filter,
                              const QString& defaultExtension) {
    const QString chosen = BrowseFile(filter, defaultExtension);
    // A cancelled browse keeps the edit's text; either way the end is shown and the text is
    // selected.
    if (!chosen.isEmpty()) {
        edit->setText(chosen);
    }
    ShowEndSelected(edit);
}

void TSettingForm::Button3Click() {
    BrowseInto(DiaryFileNameEdit, U(kTextFilter), QStringLiteral("txt"));
}

void TSettingForm::Button4Click() {
    BrowseInto(HtmlFileNameEdit, U(kHtmlFilter), QStringLiteral("html"));
}

void TSettingForm::Button5Click() {
    BrowseInto(TemplateFileNameEdit, U(kTemplateFilter), QStringLiteral("html"));
}

void TSettingForm::Button7Click() {
    BrowseInto(FeedFileNameEdit, U(kFeedFilter), QStringLiteral("xml"));
}

void TSettingForm::Button8Click() {
    BrowseInto(ArchiveTemplateEdit, U(kTemplateFilter), QStringLiteral("html"));
}

// Unlike the other browse buttons, this one allows several files and appends them to the list
// instead of replacing it.
void TSettingForm::Button6Click() {
    UserDialogs::OpenRequest request;
    request.filter = QtFileFilter(U(kHtmlFilter));
    request.defaultSuffix = QStringLiteral("html");
    request.multiple = true;
    const QStringList chosen = Dialogs().OpenFiles(this, request);
    if (chosen.isEmpty()) {
        return;
    }
    // Each file becomes a whole line of its own after the lines already there; a last line
    // without a line break gets one first, so that no path is joined to it.
    QString added;
    const QString text = OtherFileEdit->toPlainText();
    // For example, if the list holds "a.html" with no line break and one file is chosen, added
    // becomes a line break, that file's absolute path and a line break. An empty list gets no
    // leading break.
    if (!text.isEmpty() && !text.endsWith(QLatin1Char('\n'))) {
        added += QLatin1Char('\n');
    }
    // Absolute, as the other names: a relative one would be taken beside the diary.
    for (const QString& file : chosen) {
        added += QFileInfo(file).absoluteFilePath() + QLatin1Char('\n');
    }
    // Inserting through a cursor at the document's end appends to the text instead of replacing
    // it.
    QTextCursor cursor(OtherFileEdit->document());
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(added);
}

void TSettingForm::Button1Click() {
    try {
        // Refused before anything is stored, as a Write with these names would refuse.
        Settings named;
        // The names come from the edits as they stand, not from the file, so the check sees what
        // this OK would write.
        named.DiaryFileName = ToShiftJis(DiaryFileNameEdit->text());
        named.HtmlFileName = ToShiftJis(HtmlFileNameEdit->text());
        named.TemplateFileName = ToShiftJis(TemplateFileNameEdit->text());
        named.Feed.FileName = ToShiftJis(FeedFileNameEdit->text());
        // The list goes through the same MemoBytes and StoreOtherFiles as its binding's Store,
        // then through SplitOtherFiles, so the paths are checked as they would be stored.
        named.OtherFiles =
            SplitOtherFiles(StoreOtherFiles(MemoBytes(OtherFileEdit->toPlainText())));
        // The names go through ResolveBesideDiary before CheckFileRoles sees them. A throw from
        // either comes before the folder, the lock or the writer is touched.
        ResolveBesideDiary(named);
        CheckFileRoles(named);

        // The folder is prepared and the lock is taken before the writer is opened. lock is
        // declared inside the try block, so it is held through Commit and released when the block
        // exits, normally or by an exception.
        PrepareSettingsFolder(iniFileName_);
        std::optional<WriterLock> lock;
        LockDiaryOf(iniFileName_, lock);
        SettingsWriter file(iniFileName_);
        // The bindings are stored first, then the images group. A throw from either, such as a bad
        // count or image number, skips Commit.
        StoreAll(Bindings(), file);
        ImagesGroupBox->Store(file);
        file.Commit();
    } catch (...) {
        // Nothing was written; the dialog stays open for another try.
        SumirelApplication::ShowCurrentException();
        return;
    }
    // accept() is reached only after Commit has returned.
    accept();
}

void TSettingForm::Button2Click() {
    reject();
}

void TSettingForm::DiaryFileNameEditKeyDown(int key) {
    // Key presses in the diary name edit go to the dialog's shared ControlKeyDown handling.
    ControlKeyDown(key);
}

}  // namespace Sumirel
