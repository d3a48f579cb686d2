/*
 * Drives the main window, TSumirelForm, end to end from a fresh temporary workspace for each test.
 * Every slot builds a settings file with Ini, writes the diary, template and extra page with
 * Workspace, and opens the form through Form, which plugs in a FakePreview that records each
 * navigation. Messages are not shown on screen: FakeDialogs records them as "kind[title]:text"
 * strings and answers confirmations from queues the test fills, so assertions compare those lists.
 * init moves into the temporary folder and points XDG_STATE_HOME there, and cleanup moves back
 * before the folder is deleted. The cases cover startup settings, Write and Rebuild with their
 * questions, drafts, editor tabs, the remembered window place and uploads to a local FtpServer.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTabWidget>
#include <QTest>
#include <QTextBrowser>
#include <QTimer>
#include <algorithm>
#include <filesystem>
#include <memory>

#include "diary/DiaryFile.h"
#include "platform/Backups.h"
#include "platform/FileIO.h"
#include "platform/WriterLock.h"
#include "platform/qt/ShiftJisCodec.h"
#include "platform/widgets/HelpWindow.h"
#include "platform/widgets/SumirelApplication.h"
#include "settings/Scramble.h"
#include "settings/SettingsPlace.h"
#include "shell/AboutUnit.h"
#include "shell/EditActions.h"
#include "shell/EntryDraft.h"
#include "shell/FakePreview.h"
#include "shell/FileEditorSheet.h"
#include "shell/Unit1.h"
#include "support/FakeDialogs.h"
#include "support/FtpServer.h"
#include "support/TempDir.h"

using Sumirel::TSumirelForm;
using SumirelTest::ReadBytes;
using SumirelTest::Sjis;

namespace {

// Builds a QString from a UTF-8 literal, so Japanese messages compare exactly with what
// FakeDialogs records.
QString U(const char* utf8) {
    return QString::fromUtf8(utf8);
}

// Today's date without zero padding. On 2024-05-01 it gives "2024/5/1" with "/" separators and
// "2024年5月1日" with the Japanese ones.
QString TodayWith(const QString& year, const QString& month, const QString& day) {
    const QDate d = QDate::currentDate();
    return QString::number(d.year()) + year + QString::number(d.month()) + month +
           QString::number(d.day()) + day;
}

// Moves a file's time, so that its two-second stamp surely changes.
void Touch(const std::string& path, int secondsAgo) {
    std::filesystem::last_write_time(
        path, std::filesystem::file_time_type::clock::now() - std::chrono::seconds(secondsAgo));
}

}  // namespace

class MainWindowTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<SumirelTest::TempDir> dir;
    std::unique_ptr<SumirelTest::FakeDialogs> dialogs;
    QStringList navigations;
    std::filesystem::path startFolder;

    // OtherFiles names index.html with a trailing "<", which startupWithJapaneseSeparators shows
    // parses to exactly that one file. extra goes after the [Settings] lines, so its keys land in
    // that section unless extra opens its own section, as the feed test does.
    std::string Ini(const std::string& extra = {}) {
        return dir->Write("sumirel.ini", "[Files]\r\nDiaryFileName=" + dir->File("Diary.txt") +
                                             "\r\nHtmlFileName=" + dir->File("Diary.html") +
                                             "\r\nTemplateFileName=" + dir->File("Template.html") +
                                             "\r\n[Settings]\r\nOtherFiles=" +
                                             dir->File("index.html") + "<\r\n" + extra);
    }

    // Shows and activates the form so key clicks and access keys reach it. Not becoming active is
    // only logged.
    std::unique_ptr<TSumirelForm> Form(const std::string& ini) {
        auto form = std::make_unique<TSumirelForm>([this](QWidget* parent) {
            return std::make_unique<SumirelTest::FakePreview>(parent, navigations);
        });
        form->IniFileName = ini;
        form->show();
        form->activateWindow();
        if (!QTest::qWaitForWindowActive(form.get())) {
            qWarning("window not active");
        }
        return form;
    }

    // An empty diary, a template whose entry part prints "title|contents", and an extra page that
    // Rebuild fills with the newest title.
    void Workspace() {
        dir->Write("Diary.txt", "");
        dir->Write("Template.html",
                   "<p><!--sumirel--><!--title-->|<!--contents--><!--end_sumirel--></p>\r\n");
        dir->Write("index.html", "<!--title_sng--><!--/title_sng-->\r\n");
    }

private slots:
    // The navigation log is cleared per test, so the preview tests count only their own loads.
    void init() {
        dir = std::make_unique<SumirelTest::TempDir>();
        dialogs = std::make_unique<SumirelTest::FakeDialogs>();
        navigations.clear();
        startFolder = std::filesystem::current_path();
        std::filesystem::current_path(dir->Path());
        // Drafts and the window's remembered place go to the test's own folder, never to
        // the state folder of whoever runs it.
        qputenv("XDG_STATE_HOME", QByteArray::fromStdString(dir->File("state")));
    }

    // Goes back to the start folder before the temporary folder is deleted.
    void cleanup() {
        std::filesystem::current_path(startFolder);
        dialogs.reset();
        dir.reset();
    }

    void startupWithoutSettingsFile() {
        // A settings file that does not exist is not an error. The defaults take the three
        // standard names in the current folder, port 21 and "<BR>" as the line end, and no dialog
        // is shown.
        auto form = Form(dir->File("none.ini"));
        const Sumirel::Settings& s = form->CurrentSettings();
        QCOMPARE(s.DiaryFileName, dir->Path().string() + "/Diary.txt");
        QCOMPARE(s.HtmlFileName, dir->Path().string() + "/Diary.html");
        QCOMPARE(s.TemplateFileName, dir->Path().string() + "/Template.html");
        QCOMPARE(s.AddStrings.LenEndString, std::string("<BR>"));
        QCOMPARE(s.Ftp.Port, 21);
        QVERIFY(s.OtherFiles.empty());
        QCOMPARE(form->DateEdit->text(), TodayWith("/", "/", ""));
        QCOMPARE(form->PageControl->currentIndex(), 0);
        QCOMPARE(form->windowTitle(), QString("Sumirel"));
        QVERIFY(dialogs->shown.isEmpty());
    }

    // A settings file that cannot be read is shown, and nothing falls back on the default
    // files of the current folder.
    void startupWithUnreadableSettingsFile() {
        // A folder where the settings file should be makes reading fail, while the workspace files
        // still exist as defaults that must not be used.
        const std::string ini = dir->File("sumirel.ini");
        std::filesystem::create_directory(ini);
        Workspace();
        auto form = Form(ini);
        QCOMPARE(dialogs->shown.size(), 1);
        QVERIFY(dialogs->shown[0].startsWith("error[エラー]:"));
        QVERIFY(dialogs->shown[0].contains(QString::fromStdString(ini)));
        // After that failure the diary name stays empty rather than falling back to the current
        // folder.
        QVERIFY(form->CurrentSettings().DiaryFileName.empty());
        form->TitleEdit->setText("T");
        form->ContentsEdit->setPlainText("c");
        // Write shows the same error as startup and leaves the diary empty.
        QTest::mouseClick(form->WriteButton, Qt::LeftButton);
        QCOMPARE(ReadBytes(dir->File("Diary.txt")), std::string());
        // The command says why it cannot run instead of doing nothing...
        QCOMPARE(dialogs->shown.size(), 2);
        QCOMPARE(dialogs->shown[1], dialogs->shown[0]);
        // ...and takes a settings file mended meanwhile.
        std::filesystem::remove(ini);
        Ini();
        QTest::mouseClick(form->WriteButton, Qt::LeftButton);
        QCOMPARE(dialogs->shown.size(), 3);
        QCOMPARE(dialogs->shown[2], U("message[Sumirel]:書き込み完了"));
        QVERIFY(ReadBytes(dir->File("Diary.txt")).find("<Start>") != std::string::npos);
    }

    void startupWithJapaneseSeparators() {
        // The separator values are converted to Shift-JIS, the encoding the settings file is read
        // in, and the proposed date uses them.
        auto form = Form(Ini(Sjis("YearSep=年\r\nMonSep=月\r\nDaySep=日\r\n")));
        QCOMPARE(form->DateEdit->text(), TodayWith(U("年"), U("月"), U("日")));
        QCOMPARE(form->CurrentSettings().OtherFiles,
                 std::vector<std::string>{dir->File("index.html")});
    }

    void accessKeysMoveFocus() {
        auto form = Form(Ini());
        const struct {
            Qt::Key key;
            QWidget* target;
        } keys[] = {{Qt::Key_W, form->WheatherEdit},
                    {Qt::Key_T, form->TitleEdit},
                    {Qt::Key_C, form->ContentsEdit},
                    {Qt::Key_D, form->DateEdit}};
        // Each Alt+letter moves focus to its field, without any click.
        for (const auto& k : keys) {
            QTest::keyClick(form.get(), k.key, Qt::AltModifier);
            QCOMPARE(QApplication::focusWidget(), k.target);
        }
        // Tab inserts a tab in the contents instead of leaving it.
        form->ContentsEdit->setFocus();
        // A tab typed into the contents box becomes a tab character instead of moving focus.
        QTest::keyClick(form->ContentsEdit, Qt::Key_Tab);
        QCOMPARE(form->ContentsEdit->toPlainText(), QString("\t"));
    }

    // F1 opens our own help window on the build folder's help file, whose links work: a
    // place in the help is shown there, a web address goes to the desktop.
    void f1OpensTheHelpWindow() {
        // The help window opens on the help file beside the executable and shows its text.
        auto form = Form(Ini());
        QTest::keyClick(form.get(), Qt::Key_F1);
        auto* help = form->findChild<Sumirel::THelpWindow*>();
        QVERIFY(help != nullptr);
        QVERIFY(help->isVisible());
        QCOMPARE(help->Browser->source().toLocalFile(),
                 QString::fromStdString(Sumirel::ExecutableFolder() + "/sumirel.hlp"));
        QVERIFY(help->Browser->toPlainText().contains(U("書き込み")));
        // A second F1 reuses the open help window instead of adding another.
        QTest::keyClick(form.get(), Qt::Key_F1);
        QCOMPARE(form->findChildren<Sumirel::THelpWindow*>().size(), 1);

        // A link to an anchor in the help stays in the help window and opens nothing outside.
        help->OpenLink(QUrl("#files"));
        QCOMPARE(help->Browser->source().fragment(), QString("files"));
        QVERIFY(dialogs->opened.isEmpty());
        // A web link is handed to FakeDialogs' opened list instead of being loaded in the help
        // window.
        help->OpenLink(QUrl("https://sumirel.example/"));
        QCOMPARE(dialogs->opened, QList<QUrl>{QUrl("https://sumirel.example/")});
        help->close();
    }

    // Each row gives the title and contents typed, the queued answers, the messages expected in
    // order, and whether anything reaches the diary. For example, "both missing, yes yes" confirms
    // both questions and ends with the done message.
    void writeAsksAndCloses_data() {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("contents");
        QTest::addColumn<QList<bool>>("answers");
        QTest::addColumn<QStringList>("shown");
        QTest::addColumn<bool>("written");
        const QString askTitle = U("ask[警告]:タイトルが書かれていませんが、続行しますか？");
        const QString askContents = U("ask[警告]:内容が書かれていませんが、続行しますか？");
        const QString done = U("message[Sumirel]:書き込み完了");
        QTest::newRow("nothing missing") << "T"
                                         << "a\nb" << QList<bool>{} << QStringList{done} << true;
        QTest::newRow("no title, no")
            << ""
            << "a" << QList<bool>{false} << QStringList{askTitle} << false;
        QTest::newRow("both missing, yes yes")
            << ""
            << "" << QList<bool>{true, true} << QStringList{askTitle, askContents, done} << true;
        QTest::newRow("no contents, no")
            << "T"
            << "" << QList<bool>{false} << QStringList{askContents} << false;
    }

    void writeAsksAndCloses() {
        QFETCH(QString, title);
        QFETCH(QString, contents);
        QFETCH(QList<bool>, answers);
        QFETCH(QStringList, shown);
        QFETCH(bool, written);
        Workspace();
        auto form = Form(Ini());
        form->WheatherEdit->setText(U("晴れ"));
        form->TitleEdit->setText(title);
        form->ContentsEdit->setPlainText(contents);
        // Answers are used in order by each question Write asks, so a "no" ends the command there.
        dialogs->answers.assign(answers.begin(), answers.end());
        QTest::mouseClick(form->WriteButton, Qt::LeftButton);
        QCOMPARE(dialogs->shown, shown);
        const std::string diary = ReadBytes(dir->File("Diary.txt"));
        QCOMPARE(!diary.empty(), written);
        if (written) {
            // The expected entry: the date field in Shift-JIS, the weather, the title, and "a\nb"
            // stored with CR LF as "a\r\nb".
            const Sumirel::SDiary entry{Sumirel::ToShiftJis(form->DateEdit->text()), Sjis("晴れ"),
                                        title.toStdString(),
                                        contents == "a\nb" ? "a\r\nb" : contents.toStdString()};
            // A first entry in an empty diary is the whole block plus one CR LF.
            QCOMPARE(diary, Sumirel::FormatEntryBlock(entry) + "\r\n");
            QVERIFY(ReadBytes(dir->File("Diary.html")).find(title.toStdString() + "|") !=
                    std::string::npos);
            // The fields keep what was typed.
            QCOMPARE(form->TitleEdit->text(), title);
        }
    }

    void rebuildAfterHandEdit() {
        Workspace();
        auto form = Form(Ini());
        // The diary is changed on disk after the form has loaded it, so Rebuild must read the file
        // again.
        dir->Write("Diary.txt", Sumirel::FormatEntryBlock({"d", "w", "edited", "x"}));
        // The access key presses the button, which clicks a moment later.
        QTest::keyClick(form.get(), Qt::Key_R, Qt::AltModifier);
        // The access key clicks the button a moment later, so the test waits for the message.
        QTRY_COMPARE(dialogs->shown, QStringList{U("message[Sumirel]:再構築しました")});
        // index.html gets the newest entry's title between its title_sng markers.
        QCOMPARE(ReadBytes(dir->File("index.html")),
                 std::string("<!--title_sng-->edited<!--/title_sng-->\r\n"));
    }

    // The window's Write and Rebuild write the feed the settings name.
    void writeAndRebuildWriteTheFeed() {
        Workspace();
        const std::string feed = dir->File("atom.xml");
        auto form = Form(
            Ini("[Feed]\r\nFileName=" + feed + "\r\nUrl=https://example.org/d/Diary.html\r\n"));
        form->TitleEdit->setText("T");
        form->ContentsEdit->setPlainText("c");
        QTest::mouseClick(form->WriteButton, Qt::LeftButton);
        QCOMPARE(dialogs->shown, QStringList{U("message[Sumirel]:書き込み完了")});
        QVERIFY(ReadBytes(feed).find("<title type=\"html\">T</title>") != std::string::npos);
        // The feed is removed, so only Rebuild can bring it back.
        std::filesystem::remove(feed);
        QTest::keyClick(form.get(), Qt::Key_R, Qt::AltModifier);
        QTRY_COMPARE(dialogs->shown.size(), 2);
        QVERIFY(ReadBytes(feed).find("<title type=\"html\">T</title>") != std::string::npos);
    }

    // Without a diary file the error names it. ReadBytes returns "<missing>" for an absent file,
    // which shows that Write created nothing.
    void fileErrorReachesTopLevelHandlerAndWindowGoesOn() {
        // No diary file yet: Write fails with a file error, and nothing is created.
        dir->Write("Template.html", "<!--sumirel--><!--title--><!--end_sumirel-->");
        auto form = Form(Ini());
        form->TitleEdit->setText("T");
        form->ContentsEdit->setPlainText("c");
        QTest::mouseClick(form->WriteButton, Qt::LeftButton);
        QCOMPARE(dialogs->shown.size(), 1);
        QVERIFY(dialogs->shown[0].startsWith("error[エラー]:"));
        QVERIFY(dialogs->shown[0].contains(QString::fromStdString(dir->File("Diary.txt"))));
        QCOMPARE(ReadBytes(dir->File("Diary.txt")), std::string("<missing>"));

        // Once the files exist, the same open window writes successfully.
        dir->Write("Diary.txt", "");
        dir->Write("index.html", "");
        QTest::mouseClick(form->WriteButton, Qt::LeftButton);
        QCOMPARE(dialogs->shown.last(), U("message[Sumirel]:書き込み完了"));
    }

    void notifyShowsEscapedException() {
        // An exception thrown from an event handler is caught while events are delivered and shown
        // as an error with its text.
        struct Thrower : QObject {
            bool event(QEvent*) override { throw std::runtime_error("escaped"); }
        } thrower;
        QEvent event(QEvent::User);
        QCoreApplication::sendEvent(&thrower, &event);
        QCOMPARE(dialogs->shown, QStringList{"error[エラー]:escaped"});
    }

    void editActionsEnabledOnlyWhenTheyApply() {
        auto form = Form(Ini());
        Sumirel::EditActions& a = *form->ActionList1;
        QPlainTextEdit* edit = form->ContentsEdit;
        // With the clipboard empty and the box empty, all six actions start disabled, Paste
        // included.
        QApplication::clipboard()->clear();
        a.UpdateFor(edit);
        for (QAction* action : {a.Undo1, a.Cut1, a.Copy1, a.Paste1, a.Delete1, a.A1}) {
            QVERIFY2(!action->isEnabled(), qPrintable(action->text()));
        }
        edit->setFocus();
        QTest::keyClicks(edit, "hello");
        // UpdateFor recomputes the states from the box. Undo and A1 apply after typing, but Copy
        // needs a selection.
        a.UpdateFor(edit);
        QVERIFY(a.Undo1->isEnabled());
        QVERIFY(a.A1->isEnabled());
        QVERIFY(!a.Copy1->isEnabled());
        // After A1 is triggered, Cut, Copy and Delete are enabled.
        a.A1->trigger();
        a.UpdateFor(edit);
        QVERIFY(a.Cut1->isEnabled() && a.Copy1->isEnabled() && a.Delete1->isEnabled());
        a.Copy1->trigger();
        a.Delete1->trigger();
        QCOMPARE(edit->toPlainText(), QString());
        // Once the text is copied and deleted, Paste is enabled and Cut is not, because nothing is
        // selected.
        a.UpdateFor(edit);
        QVERIFY(a.Paste1->isEnabled());
        QVERIFY(!a.Cut1->isEnabled());
        a.Paste1->trigger();
        QCOMPARE(edit->toPlainText(), QString("hello"));
        QCOMPARE(a.Undo1->text(), U("元に戻す(&U)"));
        QCOMPARE(a.Undo1->shortcut(), QKeySequence(QKeySequence::Undo));
    }

    void previewNavigatesOnlyWhenPageChanged() {
        Workspace();
        auto form = Form(Ini());
        const std::string page = dir->Write("Diary.html", "<p>old</p>");
        // Setting the page 30 seconds back makes the stamp the preview records differ from the one
        // Write leaves later.
        Touch(page, 30);
        form->PageControl->setCurrentIndex(1);
        // The first visit to the preview tab loads the page once. A second visit with the page
        // unchanged loads nothing.
        QCOMPARE(navigations, QStringList{QString::fromStdString(page)});
        form->PageControl->setCurrentIndex(0);
        form->PageControl->setCurrentIndex(1);
        QCOMPARE(navigations.size(), 1);

        form->PageControl->setCurrentIndex(0);
        form->TitleEdit->setText("T");
        form->ContentsEdit->setPlainText("c");
        QTest::mouseClick(form->WriteButton, Qt::LeftButton);
        form->PageControl->setCurrentIndex(1);
        // Write changes the page, so the next visit loads it again.
        QCOMPARE(navigations.size(), 2);
    }

    void diaryEditorReloadsAfterWrite() {
        Workspace();
        auto form = Form(Ini());
        // Text is put into the diary tab before Write.
        form->PageControl->setCurrentIndex(3);
        form->DiaryEditor->setPlainText("unsaved");
        form->PageControl->setCurrentIndex(0);
        form->TitleEdit->setText("T");
        form->ContentsEdit->setPlainText("c");
        QTest::mouseClick(form->WriteButton, Qt::LeftButton);
        form->PageControl->setCurrentIndex(3);
        // After Write the diary tab shows the new file, with its CR LF read as "\n".
        QVERIFY(form->DiaryEditor->toPlainText().startsWith("<Start>\n<Date>"));
    }

    void saveKeepsCaretAndUndo() {
        Workspace();
        auto form = Form(Ini());
        const std::string templ = dir->File("Template.html");
        // Set back 30 seconds so the save below leaves a clearly different stamp.
        Touch(templ, 30);
        form->PageControl->setCurrentIndex(2);
        QPlainTextEdit* editor = form->TemplateEditor;
        editor->moveCursor(QTextCursor::End);
        editor->setFocus();
        QTest::keyClicks(editor, "X");
        const int caret = editor->textCursor().position();
        QTest::mouseClick(form->TemplateSaveButton, Qt::LeftButton);
        // Save writes the editor's text with CR LF line ends.
        QVERIFY(ReadBytes(templ).ends_with("</p>\r\nX"));
        // Moves the saved file's time again, so re-entering the tab finds a stamp other than the
        // one Save left. The caret and the undo history must still be kept.
        Touch(templ, 10);
        form->PageControl->setCurrentIndex(0);
        form->PageControl->setCurrentIndex(2);
        QCOMPARE(editor->textCursor().position(), caret);
        QVERIFY(editor->document()->isUndoAvailable());
    }

    void relativeNamesResolved() {
        // Relative names of the page and the template are taken beside the diary, wherever
        // the window was started; the preview and the editors show those files.
        SumirelTest::TempDir site;
        // The diary sits in a second folder. The page and template are given by relative name
        // only.
        const std::string diary = site.Write("Diary.txt", "");
        const std::string page = site.Write("page.html", "<p>beside the diary</p>");
        site.Write("T.html", "beside the diary");
        // A T.html in the current folder with other text shows which of the two files the window
        // read.
        dir->Write("T.html", "in the current folder");
        auto form = Form(dir->Write("sumirel.ini", "[Files]\r\nDiaryFileName=" + diary +
                                                       "\r\nHtmlFileName=page.html\r\n"
                                                       "TemplateFileName=T.html\r\n"));
        form->PageControl->setCurrentIndex(1);
        form->PageControl->setCurrentIndex(2);
        // Only one navigation happens, to the page beside the diary, and the template tab shows
        // the template from there too.
        QCOMPARE(navigations, QStringList{QString::fromStdString(page)});
        QCOMPARE(form->TemplateEditor->toPlainText(), QString("beside the diary"));
    }

    void settingsDialogsReloadTheSettings() {
        auto form = Form(Ini());
        // Answers the dialog the command opens: OK after a change, or Cancel.
        const auto answer = [](const char* edit, const QString& text, const char* button) {
            // The command runs its dialog modally, so the zero-delay timer acts inside that
            // dialog's loop. Button1 is the OK button and Button2 the Cancel button.
            QTimer::singleShot(0, [=] {
                QWidget* dialog = QApplication::activeModalWidget();
                QVERIFY(dialog != nullptr);
                if (edit != nullptr) {
                    dialog->findChild<QLineEdit*>(edit)->setText(text);
                }
                dialog->findChild<QPushButton*>(button)->click();
            });
        };
        form->DateEdit->setText("typed");
        answer("LenEndEdit", "<br/>", "Button1");
        // After OK the new line end is in the loaded settings, and the typed date is replaced by
        // today's.
        form->S1Click();
        QCOMPARE(form->CurrentSettings().AddStrings.LenEndString, std::string("<br/>"));
        QCOMPARE(form->DateEdit->text(), TodayWith("/", "/", ""));

        // Cancel still resets the date to today's.
        form->DateEdit->setText("typed");
        answer(nullptr, {}, "Button2");
        form->S1Click();
        QCOMPARE(form->DateEdit->text(), TodayWith("/", "/", ""));

        // The connection dialog reloads the settings but leaves the date alone.
        form->DateEdit->setText("typed");
        // The port text "$16" is taken as hexadecimal, so the stored port is 22, and this dialog
        // leaves the typed date alone.
        answer("PortEdit", "$16", "Button1");
        form->FTP1Click();
        QCOMPARE(form->CurrentSettings().Ftp.Port, 22);
        QCOMPARE(form->DateEdit->text(), QString("typed"));
        answer("HostNameEdit", "example.org", "Button1");
        form->FTP1Click();
        QCOMPARE(form->CurrentSettings().Ftp.HostName, std::string("example.org"));
        // None of these reloads shows a message.
        QVERIFY(dialogs->shown.isEmpty());
    }

    void draftOutlivesTheWindowUntilWrite() {
        Workspace();
        const std::string diary = dir->File("Diary.txt");
        const std::string draft = Sumirel::DraftFileName(diary);
        {
            auto form = Form(Ini());
            // Just opening the form, which proposes today's date, must not save a draft.
            QTest::qWait(100);
            QVERIFY2(!Sumirel::FileExists(draft), "a proposed date made a draft");
            form->TitleEdit->setText(U("題名"));
            // The timer saves it without any Write...
            QTRY_VERIFY_WITH_TIMEOUT(Sumirel::FileExists(draft), 10000);
            form->ContentsEdit->setPlainText(U("一行目\n二行目"));
            // ...and the window, destroyed before the timer ran again, saves the rest.
        }
        // The draft file is readable and writable by its owner only.
        struct stat info {};
        QCOMPARE(::stat(draft.c_str(), &info), 0);
        QCOMPARE(info.st_mode & 0777, 0600u);

        auto form = Form(Ini());
        QCOMPARE(form->TitleEdit->text(), U("題名"));
        QCOMPARE(form->ContentsEdit->toPlainText(), U("一行目\n二行目"));
        QVERIFY(form->StatusText().contains(U("下書き")));
        // Write deletes the draft. Destroying the form afterwards must not save the written entry
        // as a new draft.
        QTest::mouseClick(form->WriteButton, Qt::LeftButton);
        QCOMPARE(dialogs->shown, QStringList{U("message[Sumirel]:書き込み完了")});
        QVERIFY(!Sumirel::FileExists(draft));
        form.reset();
        QVERIFY2(!Sumirel::FileExists(draft), "a written entry came back as a draft");
    }

    // Typing that never pauses for two seconds is saved all the same: a killed window loses
    // at most the last two seconds of it.
    void draftIsSavedWhileTypingGoesOn() {
        Workspace();
        const std::string draft = Sumirel::DraftFileName(dir->File("Diary.txt"));
        auto form = Form(Ini());
        QString typed;
        // One character every 250 ms, up to 12 times or three seconds, stopping as soon as a draft
        // exists. The draft must appear even though typing never stops.
        for (int i = 0; i < 12 && !Sumirel::FileExists(draft); ++i) {
            typed += QLatin1Char('x');
            form->ContentsEdit->setPlainText(typed);
            QTest::qWait(250);
        }
        QVERIFY2(Sumirel::FileExists(draft), "three seconds of typing left no draft");
    }

    void secondWriteOfTheSameEntryAsks() {
        Workspace();
        auto form = Form(Ini());
        form->TitleEdit->setText("T");
        form->ContentsEdit->setPlainText("a\nb");
        QTest::mouseClick(form->WriteButton, Qt::LeftButton);
        const std::string once = ReadBytes(dir->File("Diary.txt"));
        // The second Write of an unchanged entry asks. "No" leaves the diary byte for byte as
        // after the first Write.
        dialogs->answers = {false};
        QTest::mouseClick(form->WriteButton, Qt::LeftButton);
        QCOMPARE(dialogs->shown.last(), U("ask[警告]:最新の日記と日付・天気・題名・内容が同じです。"
                                          "もう一度書き込みますか？"));
        QCOMPARE(ReadBytes(dir->File("Diary.txt")), once);
        // The diary was copied before the first Write replaced it.
        QCOMPARE(Sumirel::BackupsOf(dir->File("Diary.txt")).size(), std::size_t{1});
    }

    // What a hostile user tried from the window: each either works as typed or is refused
    // with the diary unchanged, and no failure looks as if nothing had been stored.
    void hostileWrites() {
        // Each case names the starting diary, extra settings, whether the page name points at the
        // diary, whether the extra page is missing, the title, the answers, the expected message
        // prefixes and whether the diary must change.
        const QString done = U("message[Sumirel]:書き込み完了");
        const std::string entry = Sumirel::FormatEntryBlock({"d", "w", "old", "c"}) + "\r\n";
        const struct {
            const char* name;
            std::string diary;
            std::string iniExtra;
            bool pageIsDiary;
            bool targetMissing;
            QString title;
            QList<bool> answers;
            QStringList shown;  // each line a prefix of what was shown
            bool changed;
        } cases[] = {
            {"tag typed into the title",
             entry,
             "",
             false,
             false,
             "The <End> of summer",
             {},
             {done},
             true},
            {"notes file as diary, no",
             "one\r\ntwo\r\nthree\r\n",
             "",
             false,
             false,
             "T",
             {false},
             {U("ask[警告]:日記ファイルの最初の<Start>より前に 3 行あります。")},
             false},
            {"notes file as diary, yes",
             "one\r\ntwo\r\nthree\r\n",
             "BackupCount=0\r\n",
             false,
             false,
             "T",
             {true},
             {U("ask[警告]:日記ファイルの最初の<Start>より前に 3 行あります。"), done},
             true},
            {"page is the diary",
             entry,
             "",
             true,
             false,
             "T",
             {},
             {U("error[エラー]:日記ファイル \"") + QString::fromStdString(dir->File("Diary.txt")) +
              U("\" と 日記ページ \"")},
             false},
            {"target file missing",
             entry,
             "",
             false,
             true,
             "T",
             {},
             {"error[", U("message[Sumirel]:書き込み失敗\n日記は日記ファイルに書き込みました。")},
             true},
        };
        for (const auto& c : cases) {
            qInfo("%s", c.name);
            dialogs->shown.clear();
            Workspace();
            dir->Write("Diary.txt", c.diary);
            std::filesystem::remove_all(dir->File("backup"));
            // Ini returns the file's path, so the text is read back to be edited before it is
            // written again.
            std::string ini = ReadBytes(Ini("[Settings]\r\n" + c.iniExtra));
            // Putting the diary's name where the page name was makes Write refuse, because both
            // would be the same file.
            if (c.pageIsDiary) {
                ini.replace(ini.find(dir->File("Diary.html")), dir->File("Diary.html").size(),
                            dir->File("Diary.txt"));
            }
            // Removing index.html makes the extra-page step fail after the diary is already
            // written. The second message says the entry was stored.
            if (c.targetMissing) {
                std::filesystem::remove(dir->File("index.html"));
            }
            dir->Write("sumirel.ini", ini);
            auto form = Form(dir->File("sumirel.ini"));
            form->TitleEdit->setText(c.title);
            form->ContentsEdit->setPlainText("c");
            dialogs->answers.assign(c.answers.begin(), c.answers.end());
            QTest::mouseClick(form->WriteButton, Qt::LeftButton);
            QCOMPARE(dialogs->shown.size(), c.shown.size());
            for (qsizetype i = 0; i < c.shown.size(); ++i) {
                QVERIFY2(dialogs->shown[i].startsWith(c.shown[i]), qPrintable(dialogs->shown[i]));
            }
            const std::string after = ReadBytes(dir->File("Diary.txt"));
            QCOMPARE(after != c.diary, c.changed);
            // When a notes file is accepted as a diary, exactly one backup holding the old text is
            // expected, even in the case with BackupCount=0.
            if (c.changed && c.diary.find("<Start>") == std::string::npos) {
                const auto copies = Sumirel::BackupsOf(dir->File("Diary.txt"));
                QCOMPARE(copies.size(), std::size_t{1});
                QCOMPARE(ReadBytes(copies[0]), c.diary);
            }
            // The page escapes the typed "<" as "&lt;", and a later Write still reads the diary
            // that holds the typed "<End>".
            if (c.title.contains('<')) {
                QVERIFY(ReadBytes(dir->File("Diary.html")).find("The &lt;End> of summer") !=
                        std::string::npos);
                // Later Writes and Rebuilds still read the diary.
                form->TitleEdit->setText("next");
                QTest::mouseClick(form->WriteButton, Qt::LeftButton);
                QCOMPARE(dialogs->shown.last(), done);
            }
        }
    }

    // A draft that someone else could have planted or changed is not typed into the form.
    void draftOnlyFromAPrivatePlace() {
        Workspace();
        const std::string diary = dir->File("Diary.txt");
        const std::string draft = Sumirel::DraftFileName(diary);
        const std::string folder = std::filesystem::path(draft).parent_path().string();
        const struct {
            const char* name;
            unsigned folderMode;
            unsigned fileMode;
        } cases[] = {{"world-writable folder", 0777, 0600}, {"group-writable file", 0700, 0620}};
        for (const auto& c : cases) {
            qInfo("%s", c.name);
            // A proper draft is saved first, then its folder or file is opened up to others with
            // chmod.
            Sumirel::SaveDraft(diary, {"d", "w", "<script>planted</script>", "c"});
            QCOMPARE(::chmod(folder.c_str(), c.folderMode), 0);
            QCOMPARE(::chmod(draft.c_str(), c.fileMode), 0);
            {
                // The form leaves the title empty and names the refused draft's path in the status
                // bar.
                auto form = Form(Ini());
                QCOMPARE(form->TitleEdit->text(), QString());
                QVERIFY2(form->StatusText().contains(U("復元しませんでした")),
                         qPrintable(form->StatusText()));
                QVERIFY(form->StatusText().contains(QString::fromStdString(draft)));
            }
            ::chmod(folder.c_str(), 0700);
            std::filesystem::remove(draft);
        }
    }

    void writeWhileAnotherWriterHoldsTheLock() {
        Workspace();
        auto form = Form(Ini());
        form->TitleEdit->setText("T");
        form->ContentsEdit->setPlainText("c");
        // A WriterLock held on the diary here makes the window's Write fail with an error naming
        // the diary, and the diary is left empty.
        const Sumirel::WriterLock held(dir->File("Diary.txt"));
        QTest::mouseClick(form->WriteButton, Qt::LeftButton);
        QCOMPARE(dialogs->shown.size(), 1);
        QVERIFY(dialogs->shown[0].startsWith("error[エラー]:"));
        QVERIFY(dialogs->shown[0].contains(QString::fromStdString(dir->File("Diary.txt"))));
        QCOMPARE(ReadBytes(dir->File("Diary.txt")), std::string());
    }

    void editorTabsShowAndGuardUnsavedEdits() {
        Workspace();
        auto form = Form(Ini());
        const std::string templ = dir->File("Template.html");
        Touch(templ, 30);
        form->PageControl->setCurrentIndex(2);
        // The tab title gets a "*" while its editor holds unsaved edits.
        QCOMPARE(form->PageControl->tabText(2), U("テンプレート"));
        form->TemplateEditor->setFocus();
        QTest::keyClicks(form->TemplateEditor, "X");
        QCOMPARE(form->PageControl->tabText(2), U("テンプレート*"));
        // Ctrl+S saves the current tab, prepends the typed "X", drops the "*", and leaves one
        // backup.
        QTest::keyClick(form.get(), Qt::Key_S, Qt::ControlModifier);
        QVERIFY(ReadBytes(templ).starts_with("X<p>"));
        QCOMPARE(form->PageControl->tabText(2), U("テンプレート"));
        QCOMPARE(Sumirel::BackupsOf(templ).size(), std::size_t{1});

        // Changed on disk after the tab loaded it: Save asks, and No keeps the other text.
        QTest::keyClicks(form->TemplateEditor, "Y");
        // The file is changed on disk after the tab loaded it, so Save asks before overwriting.
        dir->Write("Template.html", "changed elsewhere");
        const QString ask = U("ask[警告]:ファイル \"%1\" は、このタブで読み込んだ後に変更されて"
                              "います。上書きしますか？")
                                .arg(QString::fromStdString(templ));
        dialogs->answers = {false};
        QTest::mouseClick(form->TemplateSaveButton, Qt::LeftButton);
        QCOMPARE(dialogs->shown, QStringList{ask});
        QCOMPARE(ReadBytes(templ), std::string("changed elsewhere"));
        QCOMPARE(form->PageControl->tabText(2), U("テンプレート*"));
        dialogs->answers = {true};
        QTest::mouseClick(form->TemplateSaveButton, Qt::LeftButton);
        QVERIFY(ReadBytes(templ).starts_with("XY<p>"));

        // Write and Rebuild ask while the diary tab holds edits; No changes nothing.
        form->PageControl->setCurrentIndex(3);
        form->DiaryEditor->setFocus();
        QTest::keyClicks(form->DiaryEditor, "hand");
        QCOMPARE(form->PageControl->tabText(3), U("日記ファイル*"));
        form->PageControl->setCurrentIndex(0);
        form->TitleEdit->setText("T");
        form->ContentsEdit->setPlainText("c");
        dialogs->shown.clear();
        // Two "no" answers: one to Write's question and one to Rebuild's. Neither command touches
        // the diary or builds the page.
        dialogs->answers = {false, false};
        QTest::mouseClick(form->WriteButton, Qt::LeftButton);
        QTest::mouseClick(form->ReBuildButton, Qt::LeftButton);
        QCOMPARE(dialogs->shown,
                 (QStringList{U("ask[警告]:日記ファイルのタブに保存していない変更があります。"
                                "変更を捨てて書き込みますか？"),
                              U("ask[警告]:日記ファイルのタブに保存していない変更があります。"
                                "保存されている日記ファイルから再構築しますか？")}));
        QCOMPARE(ReadBytes(dir->File("Diary.txt")), std::string());
        QCOMPARE(ReadBytes(dir->File("Diary.html")), std::string("<missing>"));

        // Yes to Write drops the tab's edits, and the tab shows the new entry.
        dialogs->answers = {true};
        QTest::mouseClick(form->WriteButton, Qt::LeftButton);
        QCOMPARE(dialogs->shown.last(), U("message[Sumirel]:書き込み完了"));
        form->PageControl->setCurrentIndex(3);
        QCOMPARE(form->PageControl->tabText(3), U("日記ファイル"));
        QVERIFY(form->DiaryEditor->toPlainText().startsWith("<Start>"));
    }

    void quittingWithUnsavedEditsAsks_data() {
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("closed");
        QTest::addColumn<bool>("saved");
        using A = Sumirel::UserDialogs::SaveAnswer;
        QTest::newRow("save") << int(A::Save) << true << true;
        QTest::newRow("discard") << int(A::Discard) << true << false;
        QTest::newRow("cancel") << int(A::Cancel) << false << false;
    }

    void quittingWithUnsavedEditsAsks() {
        QFETCH(int, answer);
        QFETCH(bool, closed);
        QFETCH(bool, saved);
        Workspace();
        auto form = Form(Ini());
        form->PageControl->setCurrentIndex(3);
        form->DiaryEditor->setFocus();
        QTest::keyClicks(form->DiaryEditor, "kept");
        // The queued three-way answer replies to the single question the quit asks about the diary
        // tab.
        dialogs->saveAnswers = {static_cast<Sumirel::UserDialogs::SaveAnswer>(answer)};
        form->Exit1->trigger();
        QCOMPARE(dialogs->shown,
                 QStringList{U("ask3[警告]:日記ファイル のタブに保存していない変更があります。"
                               "保存しますか？")});
        // Save and Discard let the window close; Cancel keeps it open. Only Save writes the tab's
        // text, which replaces the whole empty diary with "kept".
        QCOMPARE(form->isVisible(), !closed);
        QCOMPARE(ReadBytes(dir->File("Diary.txt")), std::string(saved ? "kept" : ""));
        if (!closed) {
            // Nothing unsaved after Discard: the next quit asks nothing.
            form->DiaryFileSheet->DiscardEdits();
            QVERIFY(form->close());
            QCOMPARE(dialogs->shown.size(), 1);
        }
    }

    // Size, position and tab outlive the run, in the state folder and not in the settings.
    void remembersItsPlace() {
        Workspace();
        dir->Write("Diary.txt", "remembered\r\n");
        const std::string ini = Ini();
        const std::string before = ReadBytes(ini);
        {
            auto form = Form(ini);
            // 572 by 452 is the size a fresh window opens at.
            QCOMPARE(form->size(), QSize(572, 452));
            form->resize(700, 520);
            form->move(40, 30);
            form->PageControl->setCurrentIndex(3);
            // Closing writes the size, position and tab to state/sumirel/window.ini and leaves the
            // settings file untouched.
            form->close();
        }
        QCOMPARE(ReadBytes(ini), before);
        const std::string place = ReadBytes(dir->File("state/sumirel/window.ini"));
        QVERIFY2(place.find("Width=700\r\nHeight=520\r\n") != std::string::npos, place.c_str());
        QVERIFY2(place.find("Tab=3\r\n") != std::string::npos, place.c_str());

        auto form = Form(ini);
        QCOMPARE(form->size(), QSize(700, 520));
        QCOMPARE(form->pos(), QPoint(40, 30));
        QCOMPARE(form->PageControl->currentIndex(), 3);
        // The remembered tab is entered with the settings loaded: it shows the diary file.
        QVERIFY(form->DiaryEditor->toPlainText().startsWith("remembered"));
    }

    // Three files the window must not trust: one without a size, one that is not a window file at
    // all, and one far off screen with a tab index beyond the last tab.
    void placeThatCannotBeUsed_data() {
        QTest::addColumn<QString>("file");
        QTest::newRow("damaged: no size") << "[Window]\r\nLeft=10\r\nTab=2\r\n";
        QTest::newRow("damaged: not a window file") << "\x01\x02garbage";
        QTest::newRow("off every screen, tab out of range")
            << "[Window]\r\nLeft=-9000\r\nTop=-9000\r\nWidth=10\r\nHeight=10\r\nTab=9\r\n";
    }

    void placeThatCannotBeUsed() {
        QFETCH(QString, file);
        std::filesystem::create_directories(dir->Path() / "state/sumirel");
        dir->Write("state/sumirel/window.ini", file.toStdString());
        auto form = Form(Ini());
        // In every case the window is at least its minimum size, overlaps the area from 0,0 to
        // 1024,768, and opens on tab 0.
        QVERIFY(form->width() >= form->minimumSizeHint().width());
        QVERIFY(form->height() >= form->minimumSizeHint().height());
        QVERIFY(QRect(0, 0, 1024, 768).intersects(form->frameGeometry()));
        QCOMPARE(form->PageControl->currentIndex(), 0);
    }

    // ファイル → FTPへ転送 sends what changed, nothing when nothing did; すべてのファイルを
    // 転送 sends every file again.
    void uploadMenusSendWhatChangedOrEverything() {
        SumirelTest::FtpServer server;
        Workspace();
        dir->Write("Diary.html", "<p>page</p>");
        // The account name and password are stored through ScrambleText, the form in which the
        // settings hold them.
        const std::string ini = dir->Write(
            "sumirel.ini", "[FTP]\r\nHostName=127.0.0.1\r\nPort=" + std::to_string(server.Port()) +
                               "\r\nID=" + Sumirel::ScrambleText("writer") +
                               "\r\nPass=" + Sumirel::ScrambleText("secret") + "\r\n");
        auto form = Form(ini);
        // Counts STOR commands the server received so far. The rfind at position 0 is a prefix
        // test.
        const auto stored = [&] {
            const std::vector<std::string> commands = server.Commands();
            return std::count_if(commands.begin(), commands.end(),
                                 [](const std::string& c) { return c.rfind("STOR ", 0) == 0; });
        };
        form->FTPP1->trigger();
        // The first upload sends the page and the manifest. The second sends nothing and says so
        // in the status bar.
        QCOMPARE(stored(), 2);  // the page and the manifest
        form->FTPP1->trigger();
        QCOMPARE(stored(), 2);
        QVERIFY2(form->StatusText().startsWith(U("変更はありません")),
                 qPrintable(form->StatusText()));
        // Sending every file again adds the same two uploads, for 4 in total, with no message
        // shown.
        form->FTPAll1->trigger();
        QCOMPARE(stored(), 4);
        QVERIFY(dialogs->shown.isEmpty());
    }

    void aboutBoxLinks() {
        Sumirel::TAboutBox box;
        QCOMPARE(box.windowTitle(), U("バージョン情報"));
        QCOMPARE(box.Version->text(), QString("Version " SUMIREL_VERSION));
        QVERIFY(
            box.SettingsFile->text().endsWith(QString::fromStdString(Sumirel::SettingsFileName())));
        // The three clicks go to FakeDialogs' opened list: two mailto links, and the middle one
        // exactly the text of Label2.
        box.Label1Click();
        box.Label2Click();
        box.Label3Click();
        QCOMPARE(dialogs->opened.size(), 3);
        QCOMPARE(dialogs->opened[0].scheme(), QString("mailto"));
        QCOMPARE(dialogs->opened[1].toString(), box.Label2->text());
        QCOMPARE(dialogs->opened[2].scheme(), QString("mailto"));
    }
};

int main(int argc, char** argv) {
    Sumirel::SumirelApplication app(argc, argv);
    MainWindowTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "MainWindowTest.moc"
