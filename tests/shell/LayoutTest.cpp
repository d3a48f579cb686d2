// The windows' layouts as a user meets them: nothing cut, nothing overlapping, captions on
// their fields' baseline, Qt's own texts in Japanese, no title-bar buttons a fixed window
// cannot honour. The program runs twice, once at QT_SCALE_FACTOR=2.

#include <QApplication>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>
#include <filesystem>
#include <functional>
#include <memory>

#include "platform/widgets/SumirelApplication.h"
#include "platform/widgets/UserDialogs.h"
#include "publish/window/UpdateUnit.h"
#include "settings/dialogs/FTPUnit.h"
#include "settings/dialogs/Unit2.h"
#include "shell/AboutUnit.h"
#include "shell/EntryEditForm.h"
#include "shell/FakePreview.h"
#include "shell/Unit1.h"
#include "support/FakeDialogs.h"
#include "support/LayoutCheck.h"
#include "support/TempDir.h"

using SumirelTest::LayoutFaults;

namespace {

// Builds a QString from a UTF-8 literal, so Japanese captions and window names compare exactly.
QString U(const char* utf8) {
    return QString::fromUtf8(utf8);
}

// Twice the form font's 13 pixels: a font whose lines are much taller than designed.
constexpr int kLargeFontPixels = 26;

// Puts a 26-pixel font on the whole window. Child widgets inherit it, so every caption, field and
// button grows together.
void Enlarge(QWidget& window) {
    QFont font = window.font();
    font.setPixelSize(kLargeFontPixels);
    window.setFont(font);
}

// Waits for the window to be exposed and then handles pending events, so layouts have run before
// geometries are measured.
void ShowAndSettle(QWidget& window) {
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QApplication::processEvents();
}

// Processing events after resize lets the layouts move their children before anything is measured.
void ResizeAndSettle(QWidget& window, QSize size) {
    window.resize(size);
    QApplication::processEvents();
}

// The topmost row of `area` in `image` that holds a dark pixel (text), or -1.
int InkTop(const QImage& image, QRect area) {
    // Scans top to bottom, then left to right, and returns the first row with a pixel whose gray
    // level is below 96 of 255. A caption whose glyphs start at image row 41 returns 41. An area
    // with no dark pixel returns -1.
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            if (qGray(image.pixel(x, y)) < 96) {
                return y;
            }
        }
    }
    return -1;
}

// Passed through the data tables as int, because each row stores it in an int column.
enum class Size { Initial, Minimum, Wide };

// The room an edit gives its text: Qt's own size hint is 17 "x" plus the frame and margins.
int TextRoom(const QLineEdit& edit) {
    const QFontMetrics metrics = edit.fontMetrics();
    return edit.width() -
           (edit.QLineEdit::sizeHint().width() - 17 * metrics.horizontalAdvance(QLatin1Char('x')));
}

// Fields whose text or placeholder does not show whole.
QStringList CutTexts(const QWidget& window) {
    // An empty edit is judged by its placeholder, so hint texts must also show whole. Hidden edits
    // are skipped.
    QStringList faults;
    for (const QLineEdit* edit : window.findChildren<QLineEdit*>()) {
        const QString text = edit->text().isEmpty() ? edit->placeholderText() : edit->text();
        if (edit->isVisible() && edit->fontMetrics().horizontalAdvance(text) > TextRoom(*edit)) {
            faults << edit->objectName() + " cuts \"" + text + "\"";
        }
    }
    return faults;
}

// A certificate's fingerprint in the connection dialog.
const char kPin[] =
    "AB:CD:EF:01:23:45:67:89:AB:CD:EF:01:23:45:67:89:AB:CD:EF:01:23:45:67:89:AB:CD:EF:01:23:45:67:"
    "89";

// Lines of the fingerprint box that end inside a byte pair.
QStringList SplitPairs(const QPlainTextEdit& box) {
    // The fingerprint is a single paragraph. Every wrapped line except the last must end with ':',
    // so no "AB" pair is split across lines. The last line, ending in "89", is skipped by the i +
    // 1 bound.
    QStringList faults;
    const QTextBlock block = box.document()->firstBlock();
    const QTextLayout* layout = block.layout();
    for (int i = 0; i + 1 < layout->lineCount(); ++i) {
        const QTextLine line = layout->lineAt(i);
        const QString text = block.text().mid(line.textStart(), line.textLength());
        if (!text.endsWith(':')) {
            faults << "fingerprint line " + text + " ends inside a pair";
        }
    }
    return faults;
}

}  // namespace

// Fixture for the layout checks, with the same temporary workspace, fake dialogs and preview log
// as the other shell tests.
class LayoutTest : public QObject {
    Q_OBJECT

    std::unique_ptr<SumirelTest::TempDir> dir;
    std::unique_ptr<SumirelTest::FakeDialogs> dialogs;
    QStringList navigations;
    std::filesystem::path startFolder;

    // Builds the main window without showing it, so a test can enlarge the font before the first
    // layout. The settings file it names is not written here.
    std::unique_ptr<Sumirel::TSumirelForm> MainWindow() {
        auto form = std::make_unique<Sumirel::TSumirelForm>([this](QWidget* parent) {
            return std::make_unique<SumirelTest::FakePreview>(parent, navigations);
        });
        form->IniFileName = dir->File("sumirel.ini");
        return form;
    }

    // Adds six rows per window: form and large font, each at initial size, minimum size and wide.
    // A row name reads like "設定, large font, wide".
    void AddSizes(const char* window) {
        for (bool large : {false, true}) {
            for (auto [size, name] : {std::pair{Size::Initial, "initial size"},
                                      {Size::Minimum, "minimum size"},
                                      {Size::Wide, "wide"}}) {
                QTest::addRow("%s, %s font, %s", window, large ? "large" : "form", name)
                    << QString(window) << large << int(size);
            }
        }
    }

private slots:
    // Same setup as the other shell tests: a temporary working folder, and a state folder inside
    // it.
    void init() {
        dir = std::make_unique<SumirelTest::TempDir>();
        dialogs = std::make_unique<SumirelTest::FakeDialogs>();
        startFolder = std::filesystem::current_path();
        std::filesystem::current_path(dir->Path());
        qputenv("XDG_STATE_HOME", QByteArray::fromStdString((dir->Path() / "state").string()));
    }

    // Goes back to the start folder before deleting the temporary folder.
    void cleanup() {
        std::filesystem::current_path(startFolder);
        dialogs.reset();
        dir.reset();
    }

    // The checker itself finds what it is there to find.
    void checkerFindsFaults() {
        // Plants one fault of each kind the checker reports and expects its exact wording. A
        // checker that reported nothing would make every other test pass without checking
        // anything.
        QDialog window;
        window.resize(300, 200);
        auto* group = new QGroupBox(U("ファイル"), &window);
        group->setGeometry(10, 10, 200, 100);
        (new QLabel(U("日記ファイル名"), group))->setGeometry(0, 0, 120, 20);  // on the caption
        auto* a = new QPushButton("A", &window);
        a->setObjectName("A");
        a->setGeometry(10, 150, 80, 30);
        auto* b = new QPushButton("B", &window);
        b->setObjectName("B");
        // B starts at x=60 while A runs from 10 to 90, so the two overlap by 30 pixels.
        b->setGeometry(60, 150, 80, 30);  // over A
        auto* squeezed = new QLineEdit(&window);
        squeezed->setObjectName("Squeezed");
        // A line edit only 6 pixels high is below its minimum size.
        squeezed->setGeometry(220, 10, 60, 6);
        ShowAndSettle(window);
        const QString faults = LayoutFaults(window).join('\n');
        QVERIFY2(faults.contains("QLabel at 0,0 120x20 leaves QGroupBox"), qPrintable(faults));
        QVERIFY2(faults.contains("A at 10,150 80x30 overlaps B"), qPrintable(faults));
        QVERIFY2(faults.contains("Squeezed is 60x6, below its minimum"), qPrintable(faults));
    }

    // Three dialogs times six rows gives 18 runs.
    void settingsDialogs_data() {
        QTest::addColumn<QString>("window");
        QTest::addColumn<bool>("large");
        QTest::addColumn<int>("size");
        AddSizes("設定");
        AddSizes("FTP設定");
        AddSizes("日記を直す");
    }

    // For each dialog, path is the field expected to take all extra width. The FTP dialog also
    // checks its fingerprint box.
    void settingsDialogs() {
        QFETCH(QString, window);
        QFETCH(bool, large);
        QFETCH(int, size);
        std::unique_ptr<QDialog> dialog;
        QLineEdit* path = nullptr;
        QPlainTextEdit* fingerprint = nullptr;
        if (window == U("設定")) {
            auto form = std::make_unique<Sumirel::TSettingForm>(nullptr, dir->File("sumirel.ini"));
            path = form->DiaryFileNameEdit;
            dialog = std::move(form);
        } else if (window == U("日記を直す")) {
            // A long weather text is set so the edit dialog's narrower fields are measured with
            // real content.
            auto form = std::make_unique<Sumirel::TEntryEditForm>(
                nullptr, Sumirel::SDiary{"2024/12/31", "", "", ""}, true, nullptr,
                [](const Sumirel::SDiary&) { return true; });
            form->WheatherEdit->setText(U("曇りのち雨"));
            path = form->TitleEdit;
            dialog = std::move(form);
        } else {
            // Protocol FTPES with a stored fingerprint makes the dialog show the fingerprint box,
            // which is checked for cut pairs below.
            dir->Write("sumirel.ini",
                       std::string("[FTP]\r\nProtocol=FTPES\r\nFingerprint=") + kPin + "\r\n");
            auto form =
                std::make_unique<Sumirel::TFTPSettingForm>(nullptr, dir->File("sumirel.ini"));
            path = form->DefaultDirEdit;
            fingerprint = form->FingerprintEdit;
            dialog = std::move(form);
        }
        if (large) {
            Enlarge(*dialog);
        }
        ShowAndSettle(*dialog);
        // Width recorded before any resize, so the wide case can demand that exactly the 400 added
        // pixels reach this field.
        const int initialWidth = path->width();
        if (size == int(Size::Minimum)) {
            // At the minimum size hint nothing may be cut or overlap, and the dialog must really
            // take that size.
            ResizeAndSettle(*dialog, dialog->minimumSizeHint());
            QCOMPARE(dialog->size(), dialog->minimumSizeHint());
        } else if (size == int(Size::Wide)) {
            ResizeAndSettle(*dialog, dialog->size() + QSize(400, 200));
            QCOMPARE(path->width(), initialWidth + 400);  // the path widens with the dialog
        }
        QStringList faults = LayoutFaults(*dialog) + CutTexts(*dialog);
        if (fingerprint != nullptr) {
            // The box must show the fingerprint unchanged, with wrapping adding no characters.
            QCOMPARE(fingerprint->toPlainText(), QString(kPin));
            faults += SplitPairs(*fingerprint);
        }
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join('\n')));
    }

    void mainWindow_data() {
        QTest::addColumn<QString>("window");
        QTest::addColumn<bool>("large");
        QTest::addColumn<int>("size");
        AddSizes("Sumirel");
    }

    // Every tab at the form font; the entry tab and the list, whose controls follow the font,
    // also at a large one (the editor tabs keep their designed buttons).
    void mainWindow() {
        // The window column of the data is not read here, because only one window is checked.
        QFETCH(bool, large);
        QFETCH(int, size);
        auto form = MainWindow();
        if (large) {
            Enlarge(*form);
        }
        // Showing before resizing lets the minimum and wide cases start from the size the window
        // chose for itself.
        ShowAndSettle(*form);
        if (size == int(Size::Minimum)) {
            ResizeAndSettle(*form, form->minimumSizeHint());
            QCOMPARE(form->size(), form->minimumSizeHint());
        } else if (size == int(Size::Wide)) {
            ResizeAndSettle(*form, form->size() + QSize(300, 200));
        }
        // A long weather text is set before the tabs are checked, so its field is judged with real
        // content.
        form->WheatherEdit->setText(U("曇りのち雨"));
        for (int tab = 0; tab < form->PageControl->count(); ++tab) {
            // At the large font only tab 0 and tab 4 are checked, as the comment above explains.
            if (large && tab != 0 && tab != 4) {
                continue;
            }
            form->PageControl->setCurrentIndex(tab);
            QApplication::processEvents();
            const QStringList faults = LayoutFaults(*form) + CutTexts(*form);
            QVERIFY2(faults.isEmpty(),
                     qPrintable(QStringLiteral("tab %1:\n").arg(tab) + faults.join('\n')));
        }
    }

    // Each caption's text stands as high as the same text in its field.
    void captionsOnTheirFieldsBaseline() {
        auto form = MainWindow();
        ShowAndSettle(*form);
        for (auto [caption, field] : {std::pair{form->Label1, form->DateEdit},
                                      {form->Label2, form->WheatherEdit},
                                      {form->Label3, form->TitleEdit}}) {
            // The field gets the caption's first two characters, so the same glyphs are compared
            // and their ink starts at the same height.
            field->setText(caption->text().left(2));
            // The caret at the start and no selection keep the selection highlight out of the
            // scanned pixels.
            field->setCursorPosition(0);
            field->deselect();
        }
        // Moving focus away from the three fields leaves no blinking caret in them to be read as
        // ink.
        form->ContentsEdit->setFocus();
        QApplication::processEvents();
        const QImage image = form->MainSheet->grab().toImage();
        // Under QT_SCALE_FACTOR=2 the grabbed image has twice the pixels, so widget geometries are
        // scaled to image pixels and the tolerance becomes two image rows.
        const qreal scale = image.devicePixelRatio();
        auto area = [scale](const QWidget* w, int inset) {
            // The 3-pixel inset keeps the field's frame out of the scan, so only its text counts
            // as ink.
            const QRect r = w->geometry().adjusted(inset, inset, -inset, -inset);
            return QRect((r.topLeft() * scale), (r.size() * scale));
        };
        for (auto [caption, field] : {std::pair{form->Label1, form->DateEdit},
                                      {form->Label2, form->WheatherEdit},
                                      {form->Label3, form->TitleEdit}}) {
            const int label = InkTop(image, area(caption, 0));
            const int text = InkTop(image, area(field, 3));
            QVERIFY2(label >= 0 && text >= 0, qPrintable(caption->objectName()));
            // The tops may differ by at most one logical pixel.
            QVERIFY2(std::abs(label - text) <= scale,
                     qPrintable(QStringLiteral("%1 at %2, its field's text at %3")
                                    .arg(caption->objectName())
                                    .arg(label)
                                    .arg(text)));
        }
    }

    void messageBoxFitsItsTitle() {
        QMessageBox box(QMessageBox::Question, U("警告"), U("空です"),
                        QMessageBox::Yes | QMessageBox::No);
        // The helper widens the box so a title carrying the " — Sumirel" suffix is not cut. The
        // test asks for 100 pixels beyond the title text.
        Sumirel::FitMessageBoxToTitle(box);
        ShowAndSettle(box);
        const int title = box.fontMetrics().horizontalAdvance(U("警告 — Sumirel"));
        QVERIFY2(box.width() >= title + 100, qPrintable(QString::number(box.width())));
        // Qt's own texts are Japanese.
        QCOMPARE(box.button(QMessageBox::Yes)->text(), U("はい(&Y)"));
        QCOMPARE(box.button(QMessageBox::No)->text(), U("いいえ(&N)"));
        const QStringList faults = LayoutFaults(box);
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join('\n')));
    }

    // The window manager is asked for no minimise or maximise button, and a fixed window
    // keeps its size.
    void titleBarButtons() {
        Sumirel::TAboutBox about;
        Sumirel::TUpdateForm upload;
        Sumirel::TSettingForm settings(nullptr, dir->File("sumirel.ini"));
        Sumirel::TFTPSettingForm ftp(nullptr, dir->File("sumirel.ini"));
        // None of the four windows may ask the window manager for minimise or maximise buttons.
        for (QWidget* w : std::initializer_list<QWidget*>{&about, &upload, &settings, &ftp}) {
            const Qt::WindowFlags flags = w->windowFlags();
            QVERIFY2(!(flags & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)),
                     qPrintable(w->windowTitle()));
        }
        // The about box and the upload window have fixed sizes: equal minimum and maximum.
        for (QWidget* w : std::initializer_list<QWidget*>{&about, &upload}) {
            QCOMPARE(w->minimumSize(), w->maximumSize());
        }
        // The upload window also asks for no close button.
        QVERIFY(!(upload.windowFlags() & Qt::WindowCloseButtonHint));
    }
};

int main(int argc, char** argv) {
    // The application object loads the translations and settings the dialogs rely on.
    Sumirel::SumirelApplication app(argc, argv);
    LayoutTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "LayoutTest.moc"
