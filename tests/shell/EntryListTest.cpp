// The main window's writing comforts: the list of past entries with its edit and delete, the
// draft that keeps every character, the status bar, the wrapping contents box, and the
// program's word when there is no display.

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTextBrowser>
#include <QTimer>
#include <QTreeWidget>
#include <filesystem>
#include <memory>

#include "diary/DiaryFile.h"
#include "platform/Backups.h"
#include "platform/FileIO.h"
#include "platform/widgets/HelpWindow.h"
#include "platform/widgets/SumirelApplication.h"
#include "publish/window/UpdateUnit.h"
#include "settings/SettingsTable.h"
#include "settings/dialogs/FTPUnit.h"
#include "settings/dialogs/Unit2.h"
#include "shell/EntryDraft.h"
#include "shell/EntryEditForm.h"
#include "shell/EntryListSheet.h"
#include "shell/FakePreview.h"
#include "shell/Unit1.h"
#include "support/FakeDialogs.h"
#include "support/TempDir.h"

using Sumirel::SDiary;
using Sumirel::TSumirelForm;
using SumirelTest::ReadBytes;
using SumirelTest::Sjis;

namespace {

// Builds a QString from a UTF-8 literal, so Japanese and emoji in the tests compare exactly with
// widget texts.
QString U(const char* utf8) {
    return QString::fromUtf8(utf8);
}

// Index of the entry-list tab in PageControl. LayoutTest's main-window check treats tab 4 the same
// way.
constexpr int kListTab = 4;

// Cuts the four bytes that FormatEntryBlock puts after "<End>". DiaryWith then adds the separators
// itself, so a removed entry can leave no blank lines behind.
std::string Block(const SDiary& entry) {
    std::string block = Sumirel::FormatEntryBlock(entry);
    return block.substr(0, block.size() - 4);  // through "<End>"
}

// Three entries, two of one day, with notes between the last two.
const SDiary kEntries[] = {
    {"2024/5/2", "", "newest", "c"},
    {"2024/5/1", "", "middle", "b"},
    {"2024/5/1", "", "oldest", "a"},
};
// Anchors of kEntries in the same order; the list shows each one as the tooltip of column 0. The
// two 2024/5/1 entries differ by the "-2" suffix: "middle", which stands above "oldest" in the
// file, gets d20240501-2.
const char* const kAnchors[] = {"d20240502", "d20240501-2", "d20240501"};

// The diary with entry `changed` replaced by `block` (removed, with its blank lines, when
// `block` is empty).
std::string DiaryWith(int changed = -1, const std::string& block = {}) {
    // With no arguments: Block0 CRLF CRLF, Block1 CRLF CRLF "notes" CRLF, Block2 CRLF CRLF. This
    // is the exact file the tests start from and expect back in the backup.
    std::string text;
    for (int i = 0; i < 3; ++i) {
        // With changed=1 and an empty block, entry 1 and its two CRLFs go, but "notes" stays in
        // front of the oldest entry.
        const bool removed = i == changed && block.empty();
        text += i == changed ? block : Block(kEntries[i]);
        if (!removed) {
            text += "\r\n\r\n";
        }
        // The notes follow entry 1 whatever happens to it, so every edit and delete must leave
        // text outside entry blocks alone.
        text += i == 1 ? "notes\r\n" : "";
    }
    return text;
}

}  // namespace

// Fixture for the list, draft, wrap, help and no-display tests. dialogs records messages and
// answers questions, navigations collects FakePreview loads, and startFolder holds the working
// folder to return to.
class EntryListTest : public QObject {
    Q_OBJECT

    std::unique_ptr<SumirelTest::TempDir> dir;
    std::unique_ptr<SumirelTest::FakeDialogs> dialogs;
    QStringList navigations;
    std::filesystem::path startFolder;

    // Writes the settings file naming the three workspace files by absolute path and returns its
    // path, which Form stores as IniFileName.
    std::string Ini() {
        return dir->Write("sumirel.ini", "[Files]\r\nDiaryFileName=" + dir->File("Diary.txt") +
                                             "\r\nHtmlFileName=" + dir->File("Diary.html") +
                                             "\r\nTemplateFileName=" + dir->File("Template.html") +
                                             "\r\n");
    }

    // The preview factory swaps in FakePreview so no real browser is needed. Showing and
    // activating the window lets key clicks, F1 and modal dialogs reach it. Failing to become
    // active only logs a warning, so the test still runs where no window manager activates
    // windows.
    std::unique_ptr<TSumirelForm> Form() {
        auto form = std::make_unique<TSumirelForm>([this](QWidget* parent) {
            return std::make_unique<SumirelTest::FakePreview>(parent, navigations);
        });
        form->IniFileName = Ini();
        form->show();
        form->activateWindow();
        if (!QTest::qWaitForWindowActive(form.get())) {
            qWarning("window not active");
        }
        return form;
    }

    // Gives the form a diary with the given bytes, or an empty one, and the smallest template that
    // still carries the sumirel markers Write and Rebuild need.
    void Workspace(const std::string& diary = "") {
        dir->Write("Diary.txt", diary);
        dir->Write("Template.html", "<!--sumirel-->[<!--title-->]<!--end_sumirel-->");
    }

private slots:
    // Working in the temporary folder keeps relative names there. XDG_STATE_HOME sends drafts and
    // the remembered window place to the temporary "state" folder, so each test starts without a
    // draft.
    void init() {
        dir = std::make_unique<SumirelTest::TempDir>();
        dialogs = std::make_unique<SumirelTest::FakeDialogs>();
        startFolder = std::filesystem::current_path();
        std::filesystem::current_path(dir->Path());
        qputenv("XDG_STATE_HOME", QByteArray::fromStdString(dir->File("state")));
    }

    // Goes back to the start folder before the temporary folder is removed, so the process never
    // stays inside a deleted folder.
    void cleanup() {
        std::filesystem::current_path(startFolder);
        dialogs.reset();
        dir.reset();
    }

    // Rows run newest first, with the title in column 1. The search "OLD" still finds "oldest", so
    // matching ignores case: row 0 is hidden and row 2 stays visible. With nothing matching, Open
    // and Delete are disabled because no entry is selected.
    void listShowsAndSearches() {
        Workspace(DiaryWith());
        auto form = Form();
        form->PageControl->setCurrentIndex(kListTab);
        QTreeWidget* list = form->EntryListTab->EntryList;
        QCOMPARE(list->topLevelItemCount(), 3);
        QCOMPARE(list->topLevelItem(0)->text(1), QString("newest"));
        // The newest is selected, ready to open.
        QCOMPARE(form->EntryListTab->CurrentEntry()->Anchor, std::string("d20240502"));
        form->EntryListTab->SearchEdit->setText("OLD");
        QCOMPARE(list->topLevelItem(0)->isHidden(), true);
        QCOMPARE(list->topLevelItem(2)->isHidden(), false);
        form->EntryListTab->SearchEdit->setText("nothing like it");
        QVERIFY(!form->EntryListTab->OpenButton->isEnabled());
        QVERIFY(!form->EntryListTab->DeleteButton->isEnabled());
    }

    // From the list, edit or delete the newest, the middle and the oldest entry: only that
    // block changes, the notes stay, the anchor stays, and a backup holds the diary as it was.
    void editAndDeleteFromTheList() {
        // Six runs: each of the three entries is edited once and deleted once, each time on a
        // freshly written diary.
        for (int i = 0; i < 3; ++i) {
            for (const bool remove : {false, true}) {
                qInfo("%s %s", kAnchors[i], remove ? "deleted" : "edited");
                Workspace(DiaryWith());
                // Old backups are removed so that exactly one new copy can be counted per run.
                std::filesystem::remove_all(dir->File("backup"));
                dialogs->shown.clear();
                auto form = Form();
                form->PageControl->setCurrentIndex(kListTab);
                QTreeWidget* list = form->EntryListTab->EntryList;
                // Selects row i directly. Row order equals kEntries order because the list is
                // newest first.
                list->setCurrentItem(list->topLevelItem(i));
                if (remove) {
                    // The single queued "yes" answers the delete confirmation.
                    dialogs->answers = {true};
                    QTest::mouseClick(form->EntryListTab->DeleteButton, Qt::LeftButton);
                } else {
                    // The Open click runs the edit dialog modally and does not return until it
                    // closes. The zero-delay timer fires inside that modal loop, fills in the
                    // title and presses Write.
                    QTimer::singleShot(0, [] {
                        auto* edit = qobject_cast<Sumirel::TEntryEditForm*>(
                            QApplication::activeModalWidget());
                        QVERIFY(edit != nullptr);
                        edit->TitleEdit->setText(U("直した🎉"));
                        QTest::mouseClick(edit->WriteButton, Qt::LeftButton);
                    });
                    QTest::mouseClick(form->EntryListTab->OpenButton, Qt::LeftButton);
                }
                SDiary edited = kEntries[i];
                // Expected bytes of the stored title: the kanji in Shift-JIS, and the emoji, which
                // Shift-JIS lacks, as the numeric character reference &#x1F389;.
                edited.Title = Sjis(u8"直した") + "&#x1F389;";
                // Only entry i changes. A delete removes the block and its blank lines and keeps
                // the notes.
                QCOMPARE(ReadBytes(dir->File("Diary.txt")),
                         DiaryWith(i, remove ? "" : Block(edited)));
                // The first change of the run leaves exactly one backup, holding the diary as it
                // was before.
                const auto copies = Sumirel::BackupsOf(dir->File("Diary.txt"));
                QCOMPARE(copies.size(), std::size_t{1});
                QCOMPARE(ReadBytes(copies[0]), DiaryWith());
                QVERIFY2(form->StatusText().startsWith(remove ? U("削除しました ")
                                                              : U("書き込みました ")),
                         qPrintable(form->StatusText()));
                // The list is rebuilt from the file: one row fewer after a delete. After an edit
                // the row shows the full emoji title again and keeps its anchor.
                QCOMPARE(list->topLevelItemCount(), remove ? 2 : 3);
                if (!remove) {
                    QCOMPARE(list->topLevelItem(i)->text(1), U("直した🎉"));
                    QCOMPARE(list->topLevelItem(i)->toolTip(0), QString(kAnchors[i]));
                }
            }
        }
    }

    // A draft keeps emoji and characters Shift-JIS lacks, says so in the status bar and opens
    // the entry tab; the next command's message replaces that one.
    void draftKeepsEveryCharacter() {
        Workspace();
        const QString title = U("絵文字🎉 𠮷野家 한국어");
        const QString contents = U("一行目🎉\n二行目 ñ ẞ");
        {
            auto form = Form();
            form->TitleEdit->setText(title);
            form->ContentsEdit->setPlainText(contents);
            // The window is left on tab 2, yet the restored form comes back on tab 0, because
            // restoring a draft opens the entry tab.
            form->PageControl->setCurrentIndex(2);
        }
        auto form = Form();
        QCOMPARE(form->TitleEdit->text(), title);
        QCOMPARE(form->ContentsEdit->toPlainText(), contents);
        // The status bar reports the restore until the next command replaces the message.
        QCOMPARE(form->StatusText(), U("下書きを復元しました"));
        QCOMPARE(form->PageControl->currentIndex(), 0);
        // Writing the restored draft proves that characters outside Shift-JIS do not block Write.
        QTest::mouseClick(form->WriteButton, Qt::LeftButton);
        QVERIFY2(form->StatusText().startsWith(U("書き込みました ")),
                 qPrintable(form->StatusText()));
        QTest::mouseClick(form->ReBuildButton, Qt::LeftButton);
        QCOMPARE(form->StatusText(), U("再構築しました"));
    }

    // A draft kept by an earlier version, in Shift-JIS with CR LF, is still read.
    void shiftJisDraftIsStillRead() {
        Workspace();
        const std::string fields[] = {"2024/5/1", Sjis(u8"晴れ"), Sjis(u8"題名"),
                                      Sjis(u8"一行目\r\n二行目")};
        // Draft layout: a header line, then for each field its length in bytes on one line, the
        // bytes, and a newline. Sjis("晴れ") is 4 bytes, so that field is written as "4", newline,
        // the 4 bytes, newline.
        std::string draft = "sumirel-draft 1\n";
        for (const std::string& field : fields) {
            draft += std::to_string(field.size()) + "\n" + field + "\n";
        }
        std::filesystem::create_directories(dir->File("state/sumirel"));
        // The folder is made private with owner-only rights, because a draft in a folder others
        // can write to is refused (see draftOnlyFromAPrivatePlace in MainWindowTest).
        std::filesystem::permissions(dir->File("state/sumirel"), std::filesystem::perms::owner_all);
        // Mode 0600 for the same reason: a draft file that the group or others can write is not
        // restored.
        Sumirel::WriteFileAtomic(Sumirel::DraftFileName(dir->File("Diary.txt")), draft, 0600);
        auto form = Form();
        QCOMPARE(form->WheatherEdit->text(), U("晴れ"));
        QCOMPARE(form->TitleEdit->text(), U("題名"));
        // The CR LF inside the contents field comes back as a single "\n" in the editor.
        QCOMPARE(form->ContentsEdit->toPlainText(), U("一行目\n二行目"));
    }

    // The contents box wraps by default; the menu turns it off, and the choice outlives the
    // window. The editor tabs never wrap.
    void contentsWrapIsAToggleRemembered() {
        Workspace();
        {
            auto form = Form();
            // Only the contents box starts wrapped. The diary and template editors keep long lines
            // whole.
            QCOMPARE(form->ContentsEdit->lineWrapMode(), QPlainTextEdit::WidgetWidth);
            QCOMPARE(form->DiaryEditor->lineWrapMode(), QPlainTextEdit::NoWrap);
            QCOMPARE(form->TemplateEditor->lineWrapMode(), QPlainTextEdit::NoWrap);
            // Triggering the checkable menu action flips wrapping off at once.
            form->WrapContents1->trigger();
            QCOMPARE(form->ContentsEdit->lineWrapMode(), QPlainTextEdit::NoWrap);
            // Closing the window, not just destroying it, is what stores the choice for the next
            // form.
            form->close();
        }
        auto form = Form();
        QVERIFY(!form->WrapContents1->isChecked());
        QCOMPARE(form->ContentsEdit->lineWrapMode(), QPlainTextEdit::NoWrap);
    }

    // The help names every key of the settings file and every command of sumirel-cli, and
    // F1 in each window opens it at that window's own section.
    void helpCoversEverythingAndF1FindsEachWindow() {
        // The help file is read from beside the test executable, where the build puts it.
        const std::string help = ReadBytes(Sumirel::ExecutableFolder() + "/sumirel.hlp");
        // Every key in the settings table must appear somewhere in the help text. A new setting
        // without a help line fails here.
        for (const Sumirel::SettingRow& row : Sumirel::SettingsTable()) {
            QVERIFY2(help.find(row.Key) != std::string::npos, row.Key);
        }
        // The same check for each sumirel-cli command.
        for (const char* command :
             {"write", "rebuild", "list", "edit", "delete", "image", "upload", "trust", "password"}) {
            QVERIFY2(help.find(std::string("sumirel-cli ") + command) != std::string::npos,
                     command);
        }
        Workspace();
        const std::string ini = Ini();
        Sumirel::TSettingForm settings(nullptr, ini);
        Sumirel::TFTPSettingForm connection(nullptr, ini);
        Sumirel::TUpdateForm upload;
        // An entry edit dialog with an empty entry and a callback that accepts every save. F1 in
        // it must reach the "entries" section.
        Sumirel::TEntryEditForm edit(nullptr, {}, true, nullptr,
                                     [](const SDiary&) { return true; });
        for (auto [window, section] : {std::pair<QWidget*, const char*>{&settings, "settings"},
                                       {&connection, "connection"},
                                       {&upload, "upload"},
                                       {&edit, "entries"}}) {
            qInfo("%s", section);
            // Besides reaching the right fragment, the help must hold a matching id attribute for
            // the section.
            QVERIFY(help.find(std::string("id=\"") + section + "\"") != std::string::npos);
            window->show();
            window->activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(window));
            QTest::keyClick(window, Qt::Key_F1);
            // The help window is found as a child of the window where F1 was pressed.
            auto* shown = window->findChild<Sumirel::THelpWindow*>();
            QVERIFY(shown != nullptr);
            QCOMPARE(shown->Browser->source().fragment(), QString(section));
            shown->close();
            // Runs pending deferred deletions, so a closed help window does not linger into the
            // next pass of the loop.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            window->hide();
        }
        auto form = Form();
        // On the list tab of the main window, F1 leads to the same "entries" section as the edit
        // dialog.
        form->PageControl->setCurrentIndex(kListTab);
        QTest::keyClick(form.get(), Qt::Key_F1);
        auto* shown = form->findChild<Sumirel::THelpWindow*>();
        QVERIFY(shown != nullptr);
        QCOMPARE(shown->Browser->source().fragment(), QString("entries"));
        shown->close();
    }

    void withoutADisplayOneLineAndStatusOne() {
        QProcess program;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // With these three variables gone, Qt has no display or platform named, so the program has
        // to refuse to start.
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
            env.remove(name);
        }
        program.setProcessEnvironment(env);
        // SUMIREL_PROGRAM is supplied by the build as the path of the program under test.
        program.start(SUMIREL_PROGRAM, {});
        QVERIFY(program.waitForFinished(30000));
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        // A normal exit with status 1 and exactly one line on standard error, which must mention
        // the display.
        QCOMPARE(program.exitCode(), 1);
        const QString err = QString::fromUtf8(program.readAllStandardError());
        QCOMPARE(err.count('\n'), 1);
        QVERIFY2(err.contains(U("ディスプレイ")), qPrintable(err));
    }
};

int main(int argc, char** argv) {
    // The tests run under the application object the forms expect to exist.
    Sumirel::SumirelApplication app(argc, argv);
    EntryListTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "EntryListTest.moc"
