/*
 * Drives the settings dialog TSettingForm through its edits, keys, browse buttons and OK button,
 * and checks the settings file that OK writes. Each test builds a form on the fixture's ini path
 * inside the temporary current folder and shows it with Open. It then changes controls and clicks
 * Button1, which is OK, and reads the file back as raw bytes with ReadBytes or by key with
 * IniFile. The fake dialogs answer each file dialog from chosenFiles, which a test sets before it
 * clicks a browse button, and they record each request in requests and each message box text in
 * shown. A test compares ReadBytes with "<missing>" to show that the file was never created, and a
 * slot with the _data suffix fills the table of rows that its partner slot reads one at a time
 * with QFETCH.
 */
#include <sys/stat.h>

#include <QApplication>
#include <QGroupBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTextCursor>
#include <filesystem>

#include "platform/IniFile.h"
#include "settings/dialogs/ImagesGroup.h"
#include "settings/dialogs/Unit2.h"
#include "settings_dialogs/DialogFixture.h"

using Sumirel::IniFile;
using Sumirel::TSettingForm;
using SumirelTest::ReadBytes;
using SumirelTest::Sjis;
using SumirelTest::U;

namespace {

// Checks the state the dialog leaves a path edit in after it is shown or after browsing: the whole
// text selected and the cursor at its end.
void VerifyEndShownAndSelected(const QLineEdit* edit) {
    QCOMPARE(edit->selectedText(), edit->text());
    QCOMPARE(edit->cursorPosition(), edit->text().size());
}

// The designed client size with the backup and feed groups below it.
QSize DesignedSize(const TSettingForm& form) {
    // 349 by 394 is the fixed part of the design, and the backup and feed groups add their hinted
    // heights plus 8. For example, hints of 60 and 120 give 349 by 582, and expandedTo grows
    // either side to the layout's minimum when a taller font needs more room.
    return QSize(349, 394 + form.BackupGroupBox->sizeHint().height() +
                          form.FeedGroupBox->sizeHint().height() + 8)
        .expandedTo(form.minimumSizeHint());
}

}  // namespace

class SettingFormTest : public QObject, private SumirelTest::DialogFixture {
    Q_OBJECT

private slots:
    // Qt Test calls init before each test and cleanup after it, so no test sees another test's
    // files or recorded dialogs.
    void init() { SetUp(); }
    void cleanup() { TearDown(); }

    // With no settings file present, OK must write every section with its default values.
    void okOnMissingFileWritesTheDefaults() {
        TSettingForm form(nullptr, ini);
        // The default data files follow the current folder at the time the dialog is shown.
        std::filesystem::create_directory(dir->Path() / "later");
        // The form is built first and the folder changes before Open, so the expected paths show
        // that the defaults are taken when the dialog is shown, not when it is built.
        std::filesystem::current_path(dir->Path() / "later");
        // dir->File joins a name to the temporary folder, which gives the absolute folder that
        // every default file name should start with.
        const std::string here = dir->File("later");
        Open(form);
        QCOMPARE(form.windowTitle(), U("設定"));
        // The designed size, or what the layout needs where the font is taller than designed.
        QCOMPARE(form.size(), DesignedSize(form));
        QCOMPARE(form.DiaryFileNameEdit->text(), QString::fromStdString(here + "/Diary.txt"));
        for (const QLineEdit* edit :
             {form.DiaryFileNameEdit, form.HtmlFileNameEdit, form.TemplateFileNameEdit}) {
            VerifyEndShownAndSelected(edit);
        }

        form.Button1->click();
        // Accepted and hidden together show that OK closed the dialog as an accept once the file
        // was written.
        QCOMPARE(form.result(), int(QDialog::Accepted));
        QVERIFY(!form.isVisible());
        // The exact bytes fix the section order, the CRLF line ends and every default. The
        // separators are '/' for year and month and empty for day, the line end is <BR>,
        // BackupCount is 10, feed Entries is 15, PageEntries is 0, and the pictures' group keeps
        // its own defaults.
        QCOMPARE(ReadBytes(ini), "[Files]\r\nDiaryFileName=" + here +
                                     "/Diary.txt\r\nHtmlFileName=" + here +
                                     "/Diary.html\r\nTemplateFileName=" + here +
                                     "/Template.html\r\n"
                                     "[Settings]\r\nYearSep=/\r\nMonSep=/\r\nDaySep=\r\n"
                                     "LenStartString=\r\nLenEndString=<BR>\r\nOtherFiles=\r\n"
                                     "BackupCount=10\r\n"
                                     "[Feed]\r\nFileName=\r\nUrl=\r\nTitle=\r\nEntries=15\r\n"
                                     "[Archive]\r\nFolder=\r\nTemplateFileName=\r\n"
                                     "PageEntries=0\r\n"
                                     "[Images]\r\nFolder=images\r\nMaxWidth=1200\r\n"
                                     "MaxHeight=1200\r\nThumbWidth=320\r\nQuality=85\r\n");
        QVERIFY(dialogs->shown.isEmpty());
    }

    // Each key is shown in its own control and written back from it unchanged, Japanese
    // text, a relative path and blanks at the ends included.
    void storedValuesShownAndWrittenBack() {
        // The file holds the Sjis form of this text while the edits are compared with the same
        // text as UTF-8. The dialog must therefore convert on reading and convert back on writing
        // for the bytes to match.
        const std::string stored = Sjis(
            "[Files]\r\nDiaryFileName=日記/diary.txt\r\nHtmlFileName=/srv/www/d.html\r\n"
            "TemplateFileName=t.html\r\n"
            "[Settings]\r\nYearSep=年\r\nMonSep=月\r\nDaySep=日\r\n"
            "LenStartString=\" <P>\"\r\nLenEndString=</P>\r\nOtherFiles=/a.html<\r\n"
            "BackupCount=0\r\n"
            "[Feed]\r\nFileName=/srv/www/atom.xml\r\nUrl=https://example.org/日記/Diary.html\r\n"
            "Title=すみれ日記\r\nEntries=3\r\n"
            "[Archive]\r\nFolder=月別\r\nTemplateFileName=/srv/month.html\r\nPageEntries=10\r\n"
            "[Images]\r\nFolder=写真\r\nMaxWidth=800\r\nMaxHeight=600\r\nThumbWidth=200\r\n"
            "Quality=90\r\n");
        // LenStartString is stored in quotes so that its leading blank survives, and the edit
        // shows it without the quotes.
        dir->Write("sumirel.ini", stored);
        TSettingForm form(nullptr, ini);
        Open(form);
        const struct {
            QLineEdit* edit;
            const char* text;
        } shown[] = {{form.DiaryFileNameEdit, "日記/diary.txt"},
                     {form.HtmlFileNameEdit, "/srv/www/d.html"},
                     {form.TemplateFileNameEdit, "t.html"},
                     {form.YearEdit, "年"},
                     {form.MonEdit, "月"},
                     {form.DayEdit, "日"},
                     {form.LenStartEdit, " <P>"},
                     {form.LenEndEdit, "</P>"},
                     {form.BackupCountEdit, "0"},
                     {form.FeedFileNameEdit, "/srv/www/atom.xml"},
                     {form.FeedUrlEdit, "https://example.org/日記/Diary.html"},
                     {form.FeedTitleEdit, "すみれ日記"},
                     {form.FeedEntriesEdit, "3"},
                     {form.ArchiveFolderEdit, "月別"},
                     {form.ArchiveTemplateEdit, "/srv/month.html"},
                     {form.PageEntriesEdit, "10"},
                     {form.ImagesGroupBox->ImageFolderEdit, "写真"},
                     {form.ImagesGroupBox->QualityEdit, "90"}};
        // MaxWidth, MaxHeight and ThumbWidth are not checked here; the byte comparison after OK
        // still covers them.
        for (const auto& s : shown) {
            QCOMPARE(s.edit->text(), U(s.text));
        }
        // OtherFiles '/a.html<' shows as one line followed by a line break, because each '<'
        // becomes a break.
        QCOMPARE(form.OtherFileEdit->toPlainText(), QString("/a.html\n"));
        form.Button1->click();
        // The stored diary's folder does not exist, so no lock can be taken beside it: OK
        // stores all the same, or a wrong name could never be corrected here.
        QVERIFY2(dialogs->shown.isEmpty(), qPrintable(dialogs->shown.join('\n')));
        QVERIFY(!form.isVisible());
        // Byte-for-byte equality means the quotes, the Japanese text, the zero backup count and
        // the key order all come back unchanged.
        QCOMPARE(ReadBytes(ini), stored);
    }

    void tabOrderStartsAtOk() {
        TSettingForm form(nullptr, ini);
        Open(form);
        // Open gives the keyboard to OK. Thirty Tab presses then visit all thirty controls once
        // and wrap back to OK, which makes 31 names; Tab in the target box moves on instead of
        // typing a tab.
        QStringList visited{QApplication::focusWidget()->objectName()};
        for (int i = 0; i < 30; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            visited << QApplication::focusWidget()->objectName();
        }
        QCOMPARE(visited, QStringList({"Button1",
                                       "Button2",
                                       "DiaryFileNameEdit",
                                       "Button3",
                                       "HtmlFileNameEdit",
                                       "Button4",
                                       "TemplateFileNameEdit",
                                       "Button5",
                                       "OtherFileEdit",
                                       "Button6",
                                       "YearEdit",
                                       "MonEdit",
                                       "DayEdit",
                                       "LenStartEdit",
                                       "LenEndEdit",
                                       "BackupCountEdit",
                                       "FeedFileNameEdit",
                                       "Button7",
                                       "FeedUrlEdit",
                                       "FeedTitleEdit",
                                       "FeedEntriesEdit",
                                       "ArchiveFolderEdit",
                                       "ArchiveTemplateEdit",
                                       "Button8",
                                       "PageEntriesEdit",
                                       "ImageFolderEdit",
                                       "MaxWidthEdit",
                                       "MaxHeightEdit",
                                       "ThumbWidthEdit",
                                       "QualityEdit",
                                       "Button1"}));
    }

    // Every "<" of the stored list is a line break of the box, and back.
    void targetBoxLineBreaks_data() {
        // The stored text of the target list is the raw value of OtherFiles, and box is what the
        // multi-line edit shows for it.
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<QString>("box");
        // A trailing '<' becomes a trailing break, and a value without a final '<' gives a last
        // line without one.
        QTest::newRow("lines ending in a break")
            << QByteArray("a.html<b.html<") << QString("a.html\nb.html\n");
        QTest::newRow("last line without a break")
            << QByteArray("a.html<b.html") << QString("a.html\nb.html");
        // '<<' gives an empty line in the middle, and that empty line must survive the trip back.
        QTest::newRow("empty line inside")
            << QByteArray("a.html<<b.html") << QString("a.html\n\nb.html");
        // An empty value shows an empty box and is written back empty.
        QTest::newRow("no target files") << QByteArray() << QString();
    }

    void targetBoxLineBreaks() {
        QFETCH(QByteArray, stored);
        QFETCH(QString, box);
        // The file holds only OtherFiles, so every other control shows its default.
        dir->Write("sumirel.ini", "[Settings]\r\nOtherFiles=" + stored.toStdString() + "\r\n");
        TSettingForm form(nullptr, ini);
        Open(form);
        QCOMPARE(form.OtherFileEdit->toPlainText(), box);
        form.Button1->click();
        QCOMPARE(IniFile(ini).ReadString("Settings", "OtherFiles", "<none>"), stored.toStdString());
    }

    // For each row: the browse button, the edit it fills, the filter and default suffix the file
    // dialog must be given, and the section and key where OK stores the name.
    void browseButtons_data() {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("edit");
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QString>("suffix");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("section");
        QTest::newRow("diary file") << "Button3"
                                    << "DiaryFileNameEdit" << U("テキストファイル (*.txt)") << "txt"
                                    << "DiaryFileName"
                                    << "Files";
        QTest::newRow("page") << "Button4"
                              << "HtmlFileNameEdit" << U("HTMLファイル (*.html *.htm)") << "html"
                              << "HtmlFileName"
                              << "Files";
        QTest::newRow("template") << "Button5"
                                  << "TemplateFileNameEdit"
                                  << U("テンプレートファイル (*.html *.htm)") << "html"
                                  << "TemplateFileName"
                                  << "Files";
        // The feed button stores under Feed/FileName, and the month template button stores under
        // Archive/TemplateFileName; both key names also occur in other sections.
        QTest::newRow("feed") << "Button7"
                              << "FeedFileNameEdit" << U("Atomフィード (*.xml *.atom)") << "xml"
                              << "FileName"
                              << "Feed";
        QTest::newRow("month template")
            << "Button8"
            << "ArchiveTemplateEdit" << U("テンプレートファイル (*.html *.htm)") << "html"
            << "TemplateFileName"
            << "Archive";
    }

    void browseButtons() {
        QFETCH(QString, button);
        QFETCH(QString, edit);
        QFETCH(QString, filter);
        QFETCH(QString, suffix);
        QFETCH(QString, key);
        QFETCH(QString, section);
        TSettingForm form(nullptr, ini);
        Open(form);
        auto* target = form.findChild<QLineEdit*>(edit);
        auto* browse = form.findChild<QPushButton*>(button);
        QVERIFY(target != nullptr && browse != nullptr);

        // The chosen name has Japanese characters and the row's suffix; for example, the diary row
        // chooses /home/日記/chosen.txt.
        const QString chosen = U("/home/日記/chosen.") + suffix;
        // The fake file dialog answers the next request with these names, and an empty list makes
        // it return as cancelled.
        dialogs->chosenFiles = QStringList{chosen};
        browse->click();
        QCOMPARE(target->text(), chosen);
        VerifyEndShownAndSelected(target);
        QCOMPARE(dialogs->requests.size(), std::size_t(1));
        const auto& request = dialogs->requests.front();
        QCOMPARE(request.filter, filter);
        QCOMPARE(request.defaultSuffix, suffix);
        // Each of these five buttons asks for a single file, with no starting file given.
        QVERIFY(!request.multiple);
        QVERIFY(request.startFile.isEmpty());

        // Cancelled: the text stays, shown from its end and selected all the same.
        dialogs->chosenFiles.clear();
        // The cursor is moved to the start first, so the check below shows that a cancelled browse
        // still moves it back to the end and selects the text.
        target->setCursorPosition(0);
        browse->click();
        QCOMPARE(target->text(), chosen);
        VerifyEndShownAndSelected(target);

        form.Button1->click();
        // OK stores the chosen name converted by Sjis, the same way as the other Japanese text.
        QCOMPARE(IniFile(ini).ReadString(section.toStdString(), key.toStdString(), ""),
                 Sjis(chosen.toStdString()));
    }

    void targetBrowseAppendsLines() {
        dir->Write("sumirel.ini", "[Settings]\r\nOtherFiles=/w/a.html\r\n");
        TSettingForm form(nullptr, ini);
        Open(form);
        // Two files come back from one multiple-choice request.
        dialogs->chosenFiles = QStringList{"/w/1.html", "/w/2.html"};
        form.Button6->click();
        // The chosen names are added after the stored line, and each line ends in a break.
        QCOMPARE(form.OtherFileEdit->toPlainText(), QString("/w/a.html\n/w/1.html\n/w/2.html\n"));
        const auto& request = dialogs->requests.front();
        QCOMPARE(request.filter, U("HTMLファイル (*.html *.htm)"));
        QCOMPARE(request.defaultSuffix, QString("html"));
        QVERIFY(request.multiple);

        // Nothing removes duplicates, so choosing the same files again appends them a second time.
        form.Button6->click();  // the same files again: appended again
        dialogs->chosenFiles.clear();
        form.Button6->click();  // cancelled: nothing changes
        QCOMPARE(form.OtherFileEdit->toPlainText(),
                 QString("/w/a.html\n/w/1.html\n/w/2.html\n/w/1.html\n/w/2.html\n"));
        form.Button1->click();
        // Because the box ends in a line break, every line, the last one included, is stored
        // followed by '<'.
        QCOMPARE(IniFile(ini).ReadString("Settings", "OtherFiles", ""),
                 std::string("/w/a.html</w/1.html</w/2.html</w/1.html</w/2.html<"));
    }

    // Escape closes the dialog without storing from the edits, the target box, OK and Cancel; on a
    // browse button it does nothing.
    void keys_data() {
        QTest::addColumn<QString>("control");
        QTest::addColumn<int>("key");
        QTest::addColumn<bool>("closes");
        QTest::newRow("escape in the diary file edit")
            << "DiaryFileNameEdit" << int(Qt::Key_Escape) << true;
        QTest::newRow("escape in the line-end edit") << "LenEndEdit" << int(Qt::Key_Escape) << true;
        QTest::newRow("escape in the target box") << "OtherFileEdit" << int(Qt::Key_Escape) << true;
        QTest::newRow("escape on OK") << "Button1" << int(Qt::Key_Escape) << true;
        QTest::newRow("escape on Cancel") << "Button2" << int(Qt::Key_Escape) << true;
        QTest::newRow("escape on a browse button") << "Button3" << int(Qt::Key_Escape) << false;
        QTest::newRow("escape on the target browse button")
            << "Button6" << int(Qt::Key_Escape) << false;
        QTest::newRow("escape in the backup count")
            << "BackupCountEdit" << int(Qt::Key_Escape) << true;
        QTest::newRow("escape in the feed address") << "FeedUrlEdit" << int(Qt::Key_Escape) << true;
        QTest::newRow("escape on the feed browse button")
            << "Button7" << int(Qt::Key_Escape) << false;
    }

    void keys() {
        QFETCH(QString, control);
        QFETCH(int, key);
        QFETCH(bool, closes);
        TSettingForm form(nullptr, ini);
        Open(form);
        // The year separator is changed so that a stored file would differ from the defaults; a
        // missing file afterwards shows that Escape discarded the change.
        form.YearEdit->setText("-");
        auto* widget = form.findChild<QWidget*>(control);
        QVERIFY(widget != nullptr);
        widget->setFocus();
        QTest::keyClick(widget, Qt::Key(key));
        QCOMPARE(form.isVisible(), !closes);
        if (closes) {
            QCOMPARE(form.result(), int(QDialog::Rejected));
        }
        // The file is still missing, whether the dialog closed or stayed open.
        QCOMPARE(ReadBytes(ini), std::string("<missing>"));
        // Escape on a browse button must not open its file dialog either.
        QVERIFY(dialogs->requests.empty());
    }

    // Enter presses OK from a single-line edit; the target box takes it as a line break, a
    // browse button as a click of its own.
    void enterPressesOk_data() {
        // accepted means the key closes the dialog with OK and stores the settings.
        QTest::addColumn<QString>("control");
        QTest::addColumn<int>("key");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("return in the diary file edit")
            << "DiaryFileNameEdit" << int(Qt::Key_Return) << true;
        QTest::newRow("keypad enter in the year edit") << "YearEdit" << int(Qt::Key_Enter) << true;
        QTest::newRow("return in the feed entries")
            << "FeedEntriesEdit" << int(Qt::Key_Return) << true;
        QTest::newRow("return in the target box")
            << "OtherFileEdit" << int(Qt::Key_Return) << false;
        QTest::newRow("return on a browse button") << "Button3" << int(Qt::Key_Return) << false;
    }

    void enterPressesOk() {
        QFETCH(QString, control);
        QFETCH(int, key);
        QFETCH(bool, accepted);
        TSettingForm form(nullptr, ini);
        Open(form);
        // The cursor goes to the end of '/w/a.html', so Return in the box adds a final break
        // there, giving '/w/a.html\n'.
        form.OtherFileEdit->setPlainText("/w/a.html");
        form.OtherFileEdit->moveCursor(QTextCursor::End);
        auto* widget = form.findChild<QWidget*>(control);
        widget->setFocus();
        QTest::keyClick(widget, Qt::Key(key));
        QCOMPARE(form.isVisible(), !accepted);
        if (accepted) {
            QCOMPARE(form.result(), int(QDialog::Accepted));
            // The box is stored without a break, which shows that Return pressed in an edit never
            // reached the box.
            QCOMPARE(IniFile(ini).ReadString("Settings", "OtherFiles", ""),
                     std::string("/w/a.html"));
        } else {
            // Without OK the file is never created.
            QCOMPARE(ReadBytes(ini), std::string("<missing>"));
        }
        if (control == "OtherFileEdit") {
            QCOMPARE(form.OtherFileEdit->toPlainText(), QString("/w/a.html\n"));
        }
        // Return on the diary browse button opens its file dialog exactly once, and no other row
        // opens one.
        QCOMPARE(dialogs->requests.size(), std::size_t(control == "Button3" ? 1 : 0));
    }

    // A browse button clicked with the mouse has the focus, where Escape does nothing; after
    // the file dialog the focus is back in the field, so Escape cancels and Enter confirms.
    void keysAfterBrowsing_data() {
        // The field column names the control that should hold the focus once the file dialog
        // closes, and chosen tells whether the fake dialog returns a file or cancels.
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("field");
        QTest::addColumn<bool>("chosen");
        QTest::newRow("diary file, cancelled") << "Button3"
                                               << "DiaryFileNameEdit" << false;
        QTest::newRow("template, chosen") << "Button5"
                                          << "TemplateFileNameEdit" << true;
        QTest::newRow("target files, cancelled") << "Button6"
                                                 << "OtherFileEdit" << false;
        QTest::newRow("feed, cancelled") << "Button7"
                                         << "FeedFileNameEdit" << false;
    }

    void keysAfterBrowsing() {
        QFETCH(QString, button);
        QFETCH(QString, field);
        QFETCH(bool, chosen);
        // Each key gets a new dialog, because the first key closes the one before.
        for (const Qt::Key key : {Qt::Key_Escape, Qt::Key_Return}) {
            TSettingForm form(nullptr, ini);
            Open(form);
            auto* browse = form.findChild<QPushButton*>(button);
            dialogs->chosenFiles = chosen ? QStringList{"/w/chosen.html"} : QStringList{};
            // A mouse click, unlike click(), gives the button focus, which is the situation being
            // tested.
            QTest::mouseClick(browse, Qt::LeftButton);
            // Chosen or cancelled, the focus must be in the field that the button fills.
            QCOMPARE(QApplication::focusWidget(), form.findChild<QWidget*>(field));
            if (key == Qt::Key_Return && field == "OtherFileEdit") {
                continue;  // the target box keeps Enter for its lines
            }
            QTest::keyClick(QApplication::focusWidget(), key);
            QVERIFY(!form.isVisible());
            // The key goes to that field, so Escape rejects and Return accepts.
            QCOMPARE(form.result(),
                     int(key == Qt::Key_Escape ? QDialog::Rejected : QDialog::Accepted));
        }
    }

    // The counts are whole numbers, 0 or more; anything else names the text and writes
    // nothing, not even the keys that are fine.
    void counts_data() {
        // error is the text of the expected message, and stored is the value written on success;
        // stored is unused when error is set.
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("error");  // empty when stored
        QTest::addColumn<int>("stored");
        for (const char* control : {"BackupCountEdit", "FeedEntriesEdit", "PageEntriesEdit"}) {
            QTest::addRow("%s, nominal", control) << control << "7" << QString() << 7;
            QTest::addRow("%s, zero", control) << control << "0" << QString() << 0;
            // A leading '$' reads the digits as hexadecimal, so '$10' is stored as 16.
            QTest::addRow("%s, hexadecimal", control) << control << "$10" << QString() << 16;
            // Letters, empty text and negative numbers each give their own message naming the
            // typed text.
            QTest::addRow("%s, letters", control)
                << control << U("十") << U("'十' は整数ではありません") << 0;
            QTest::addRow("%s, empty", control)
                << control << "" << U("'' は整数ではありません") << 0;
            QTest::addRow("%s, negative", control)
                << control << "-1" << U("'-1' は0以上の整数ではありません") << 0;
        }
    }

    void counts() {
        QFETCH(QString, control);
        QFETCH(QString, typed);
        QFETCH(QString, error);
        QFETCH(int, stored);
        // Each count starts at a value other than its default, so the file shows whether OK
        // rewrote it.
        const std::string before =
            "[Settings]\r\nYearSep=-\r\nBackupCount=4\r\n[Feed]\r\nEntries=9\r\n"
            "[Archive]\r\nPageEntries=5\r\n";
        dir->Write("sumirel.ini", before);
        const std::string linked = dir->File("linked.ini");
        // A hard link gives the old file a second name. If OK writes a new file and puts it in
        // place, the linked name still reaches the old, unchanged bytes.
        QCOMPARE(::link(ini.c_str(), linked.c_str()), 0);
        TSettingForm form(nullptr, ini);
        Open(form);
        QCOMPARE(form.BackupCountEdit->text(), QString("4"));
        QCOMPARE(form.FeedEntriesEdit->text(), QString("9"));
        // Two other keys are changed as well, so a refusal must also keep them out of the file.
        form.YearEdit->setText(".");
        form.FeedUrlEdit->setText("https://example.org/d.html");
        form.findChild<QLineEdit*>(control)->setText(typed);
        form.Button1->click();
        if (error.isEmpty()) {
            QVERIFY(!form.isVisible());
            const IniFile file(ini);
            QCOMPARE(file.ReadInteger("Settings", "BackupCount", -1),
                     control == "BackupCountEdit" ? stored : 4);
            QCOMPARE(file.ReadInteger("Feed", "Entries", -1),
                     control == "FeedEntriesEdit" ? stored : 9);
            QCOMPARE(file.ReadInteger("Archive", "PageEntries", -1),
                     control == "PageEntriesEdit" ? stored : 5);
            QCOMPARE(file.ReadString("Settings", "YearSep", ""), std::string("."));
            // All keys arrived in one replacement: the old file, still reachable by its
            // other name, is whole and unchanged.
            QCOMPARE(ReadBytes(linked), before);
            return;
        }
        QCOMPARE(dialogs->shown, QStringList{Error(error)});
        QVERIFY(form.isVisible());
        // A refused OK keeps every byte of the old file, including the year separator and the
        // address that were not stored.
        QCOMPARE(ReadBytes(ini), before);
    }

    // OK with two roles on one file is refused with the message a Write gives, and nothing
    // is stored; a relative target name counts beside the diary.
    void twoRolesOnOneFileAreRefused() {
        // The settings file already exists, so the checks can show that a refused OK leaves it as
        // it was.
        const std::string before = "[Files]\r\nDiaryFileName=/d.txt\r\n";
        dir->Write("sumirel.ini", before);
        TSettingForm form(nullptr, ini);
        Open(form);
        form.DiaryFileNameEdit->setText(QString::fromStdString(dir->File("Diary.txt")));
        form.HtmlFileNameEdit->setText(QString::fromStdString(dir->File("Diary.html")));
        // The relative 'Diary.txt' in the target box is taken beside the diary, so it names the
        // same file as the diary edit.
        form.OtherFileEdit->setPlainText("x.html\nDiary.txt\n");
        form.Button1->click();
        QCOMPARE(dialogs->shown.size(), 1);
        // The message names the diary by its absolute path, followed by the target file that
        // clashes with it.
        QVERIFY2(dialogs->shown[0].contains(U("日記ファイル \"") +
                                            QString::fromStdString(dir->File("Diary.txt")) +
                                            U("\" と 更新するファイル \"")),
                 qPrintable(dialogs->shown[0]));
        QVERIFY(dialogs->shown[0].contains(U("は同じファイルです")));
        QVERIFY(form.isVisible());
        QCOMPARE(ReadBytes(ini), before);

        // Once the clashing line is removed, OK goes through on the same dialog.
        form.OtherFileEdit->setPlainText("x.html\n");
        form.Button1->click();
        QCOMPARE(form.result(), int(QDialog::Accepted));
    }

    // Files chosen for the target box are stored with absolute names, as for the other boxes.
    void targetBrowseStoresAbsoluteNames() {
        TSettingForm form(nullptr, ini);
        Open(form);
        // The file dialog returns a relative name, which is made absolute against the current
        // folder, the temporary one here.
        dialogs->chosenFiles = QStringList{"site/1.html"};
        form.Button6->click();
        QCOMPARE(
            form.OtherFileEdit->toPlainText(),
            QString::fromStdString(std::filesystem::current_path().string()) + "/site/1.html\n");
    }

    void readOnlyFileKeepsDialogOpen() {
        const std::string before = "[Files]\r\nDiaryFileName=/d.txt\r\n";
        dir->Write("sumirel.ini", before);
        // Mode 0444 makes the file read-only, so writing it fails.
        QCOMPARE(::chmod(ini.c_str(), 0444), 0);
        TSettingForm form(nullptr, ini);
        Open(form);
        form.Button1->click();
        // The refusal is a single message naming the settings path, and the dialog stays open.
        QCOMPARE(dialogs->shown,
                 QStringList{Error(QString::fromStdString(ini) + U(" に書き込めません"))});
        QVERIFY(form.isVisible());
        QCOMPARE(ReadBytes(ini), before);
    }

    // A settings file that cannot be read is reported when the dialog opens and never
    // replaced by OK: defaults written over it would lose every key it holds.
    void unreadableFileIsShownAndKept() {
        // A named pipe stands at the settings path. Showing the dialog reports one message that
        // names the path.
        QCOMPARE(::mkfifo(ini.c_str(), 0600), 0);
        TSettingForm form(nullptr, ini);
        Open(form);
        QCOMPARE(dialogs->shown.size(), 1);
        QVERIFY(dialogs->shown[0].contains(QString::fromStdString(ini)));
        form.Button1->click();
        // OK is then refused with the same message as for a read-only file.
        QCOMPARE(dialogs->shown.last(),
                 Error(QString::fromStdString(ini) + U(" に書き込めません")));
        QVERIFY(form.isVisible());
        struct stat info {};
        QCOMPARE(::stat(ini.c_str(), &info), 0);
        // The path is still a pipe, so nothing was written in its place.
        QVERIFY(S_ISFIFO(info.st_mode));
    }
};

// Hands argc and argv to Qt Test and returns its result, which is zero when every test passed.
int RunSettingFormTests(int argc, char** argv) {
    SettingFormTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "SettingFormTest.moc"
