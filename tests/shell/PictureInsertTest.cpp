// Pictures into the entry from the main window: the 画像を挿入 button and files dropped onto
// the contents box.
#include <QBuffer>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QUrl>
#include <filesystem>
#include <memory>

#include "platform/widgets/SumirelApplication.h"
#include "shell/FakePreview.h"
#include "shell/Unit1.h"
#include "support/FakeDialogs.h"
#include "support/PictureFiles.h"
#include "support/TempDir.h"

class PictureInsertTest : public QObject {
    Q_OBJECT

private:
    // Temp folder, created fresh in init and dropped in cleanup; every file these tests write goes
    // under it.
    std::unique_ptr<SumirelTest::TempDir> dir;
    std::unique_ptr<SumirelTest::FakeDialogs> dialogs;
    // Handed by reference to each FakePreview the form builds; these tests never read it back.
    QStringList navigations;
    // Working directory saved in init and restored in cleanup, because init moves into the temp
    // folder.
    std::filesystem::path startFolder;

    // Builds a form whose ini file points the diary at the temp folder, the HTML at
    // site/Diary.html and the thumbnail width at 50, then shows it and sets the date that picture
    // names are built from.
    std::unique_ptr<Sumirel::TSumirelForm> Form() {
        std::filesystem::create_directories(dir->File("site"));
        const std::string ini =
            dir->Write("sumirel.ini", "[Files]\r\nDiaryFileName=" + dir->File("Diary.txt") +
                                          "\r\nHtmlFileName=" + dir->File("site/Diary.html") +
                                          "\r\n[Images]\r\nThumbWidth=50\r\n");
        auto form = std::make_unique<Sumirel::TSumirelForm>([this](QWidget* parent) {
            return std::make_unique<SumirelTest::FakePreview>(parent, navigations);
        });
        form->IniFileName = ini;
        form->show();
        form->activateWindow();
        // An inactive window only logs a warning, so the test goes on.
        if (!QTest::qWaitForWindowActive(form.get())) {
            qWarning("window not active");
        }
        // With this date the inserted pictures are named 20241213-1, 20241213-2 and so on.
        form->DateEdit->setText(QStringLiteral("2024/12/13"));
        return form;
    }

    // Writes a JPEG with EXIF data of the given size into the temp folder and returns its full
    // path.
    QString Picture(const char* name, int width, int height) const {
        const QByteArray jpeg =
            SumirelTest::JpegWithExif(SumirelTest::PhotoLike(width, height), 1, true);
        return QString::fromStdString(
            dir->Write(name, std::string_view(jpeg.constData(), jpeg.size())));
    }

private slots:
    void init() {
        dir = std::make_unique<SumirelTest::TempDir>();
        dialogs = std::make_unique<SumirelTest::FakeDialogs>();
        startFolder = std::filesystem::current_path();
        std::filesystem::current_path(dir->Path());
        // Any state kept under this variable lands in the temp folder.
        qputenv("XDG_STATE_HOME", QByteArray::fromStdString(dir->File("state")));
    }

    // The working directory is restored before the temp folder is deleted, so the process is never
    // left inside a removed folder.
    void cleanup() {
        std::filesystem::current_path(startFolder);
        dialogs.reset();
        dir.reset();
    }

    void buttonInsertsAtTheCursorOnALineOfItsOwn() {
        auto form = Form();
        form->ContentsEdit->setPlainText(QStringLiteral("Snow today.\nMore later."));
        QTextCursor cursor = form->ContentsEdit->textCursor();
        // Puts the cursor at the end of the first line, just before its newline.
        cursor.setPosition(QStringLiteral("Snow today.").size());
        form->ContentsEdit->setTextCursor(cursor);
        // The fake dialog returns these two paths, and they are numbered 1 and 2 in this order.
        dialogs->chosenFiles = {Picture("snow.jpg", 100, 80), Picture("tree.jpg", 80, 100)};

        // The access key presses the button, which clicks a moment later.
        QTest::keyClick(form.get(), Qt::Key_G, Qt::AltModifier);
        // QTRY_COMPARE polls because the click comes after the key press.
        QTRY_COMPARE(dialogs->requests.size(), std::size_t{1});
        QVERIFY(dialogs->requests[0].multiple);
        // Thumbnails are scaled to width 50: 100x80 gives 50x40, and 80x100 gives 50x62.5, shown
        // as 63.
        QCOMPARE(form->ContentsEdit->toPlainText(),
                 QStringLiteral("Snow today.\n"
                                "<a href=\"images/20241213-1.jpg\"><img "
                                "src=\"images/20241213-1-s.jpg\" width=\"50\" height=\"40\" "
                                "alt=\"\"></a>\n"
                                "<a href=\"images/20241213-2.jpg\"><img "
                                "src=\"images/20241213-2-s.jpg\" width=\"50\" height=\"63\" "
                                "alt=\"\"></a>\n"
                                "More later."));
        QVERIFY(std::filesystem::is_regular_file(dir->File("site/images/20241213-2-s.jpg")));
        // A good insert shows no message.
        QVERIFY(dialogs->shown.isEmpty());
    }

    void droppedFilesAreInsertedAndARefusedOneIsNamed() {
        auto form = Form();
        // Has a .jpg name but holds plain text, so it is the file expected to be refused.
        const QString notes = QString::fromStdString(dir->Write("notes.jpg", "text"));
        QMimeData data;
        data.setUrls(
            {QUrl::fromLocalFile(Picture("snow.jpg", 100, 80)), QUrl::fromLocalFile(notes)});
        QWidget* viewport = form->ContentsEdit->viewport();
        QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(viewport, &enter);
        // The drop only reaches the box if the drag enter was accepted.
        QVERIFY(enter.isAccepted());
        QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(viewport, &drop);

        // Only the real picture is inserted, and in an empty box no newlines surround it.
        QCOMPARE(form->ContentsEdit->toPlainText(),
                 QStringLiteral("<a href=\"images/20241213-1.jpg\"><img "
                                "src=\"images/20241213-1-s.jpg\" width=\"50\" height=\"40\" "
                                "alt=\"\"></a>"));
        QCOMPARE(dialogs->shown.size(), 1);
        // The single message must be an error that names the refused file.
        QVERIFY2(dialogs->shown[0].startsWith(QStringLiteral("error[")) &&
                     dialogs->shown[0].contains(notes),
                 qPrintable(dialogs->shown[0]));
    }
};

int main(int argc, char** argv) {
    // The application object has to exist before qExec runs the test slots.
    Sumirel::SumirelApplication app(argc, argv);
    PictureInsertTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "PictureInsertTest.moc"
