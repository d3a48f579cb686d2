/*
 * Turns picture files into lines of HTML in the contents box. Both routes, ChooseAndInsert through
 * a file dialog at the text cursor and eventFilter on the contents viewport at the drop point, end
 * in Insert. Insert asks the callback for the settings at that moment, derives one name stem from
 * the date field and today, prepares each file, and gathers the HTML lines and the refusals
 * separately. A file refused with a PlatformError leaves the others to go on, and the refusals
 * appear in one error box after the insertion.
 */
#include "shell/PictureInsert.h"

#include <QAction>
#include <QDate>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextCursor>
#include <QUrl>
#include <filesystem>

#include "diary/Messages.h"
#include "images/PictureFolder.h"
#include "images/PictureHtml.h"
#include "images/PreparePicture.h"
#include "platform/Errors.h"
#include "platform/FileIO.h"
#include "platform/qt/ShiftJisCodec.h"
#include "platform/widgets/SumirelApplication.h"
#include "platform/widgets/UserDialogs.h"

namespace Sumirel {

namespace {

const char kPictureFilter[] =
    "画像 (*.jpg *.jpeg *.png *.gif *.webp *.heic *.heif);;すべてのファイル (*)";

// The local files a drag carries; empty when it carries anything else.
QStringList LocalFiles(const QMimeData* data) {
    QStringList files;
    // No data or no URLs yields an empty list.
    if (data == nullptr || !data->hasUrls()) {
        return files;
    }
    for (const QUrl& url : data->urls()) {
        // One non-local URL rejects the whole drag, so a mixed drag is left to the box's own
        // handling.
        if (!url.isLocalFile()) {
            return {};
        }
        files << url.toLocalFile();
    }
    return files;
}

// A file name of the file system as the settings hold names (bytes that do not convert to
// Shift-JIS pass through), so the very file dropped is opened.
std::string FileNameOf(const QString& file) {
    // The name goes through std::filesystem::path and TextFromNativePath, so PreparePicture gets
    // it in the settings' form.
    return TextFromNativePath(std::filesystem::path(file.toStdString()));
}

}  // namespace

PictureInsert::PictureInsert(QPlainTextEdit* contents, QLineEdit* date,
                             std::function<const Settings&()> settings, QWidget* parent)
    : QObject(parent),
      contents_(contents),
      date_(date),
      settings_(std::move(settings)),
      window_(parent) {
    Action = new QAction(QString::fromUtf8("画像を挿入(&G)..."), this);
    Action->setObjectName("InsertPicture");
    Action->setStatusTip(QString::fromUtf8(
        "画像を縮小して画像フォルダに写し、内容のカーソル位置にリンクを挿入します"));
    connect(Action, &QAction::triggered, this, &PictureInsert::ChooseAndInsert);
    contents_->viewport()->installEventFilter(this);
}

void PictureInsert::ChooseAndInsert() {
    UserDialogs::OpenRequest request;
    request.caption = QString::fromUtf8("画像を挿入");
    request.filter = QString::fromUtf8(kPictureFilter);
    request.multiple = true;
    const QStringList files = Dialogs().OpenFiles(window_, request);
    // A cancelled dialog returns nothing and nothing is inserted.
    if (!files.isEmpty()) {
        Insert(files, contents_->textCursor());
    }
}

void PictureInsert::Insert(const QStringList& files, QTextCursor at) {
    try {
        // Read on each insert, so settings changed since the window opened are used.
        const Settings& settings = settings_();
        const std::string folder = PictureFolder(settings);
        const std::string pageFolder = PageFolder(settings);
        const QDate today = QDate::currentDate();
        // Computed once, so every picture of one insert gets the same stem from the typed date,
        // the separators and today's date.
        const std::string stem = PictureStem(ToShiftJis(date_->text()), settings.Separators,
                                             {today.year(), today.month(), today.day()});
        QStringList lines;
        QStringList refused;
        for (const QString& file : files) {
            // A PlatformError refuses only this file; any other exception leaves the loop and
            // reaches the outer catch.
            try {
                const PreparedPicture picture =
                    PreparePicture(FileNameOf(file), folder, stem, settings.Images);
                lines << QString::fromLatin1(PictureHtml(picture.Picture, picture.Thumbnail,
                                                         picture.ThumbWidth, picture.ThumbHeight,
                                                         pageFolder));
            } catch (const PlatformError& error) {
                refused << FromShiftJis(error.what());
            }
        }
        if (!lines.isEmpty()) {
            // Each picture on a line of its own, the cursor after the last.
            QString text = lines.join(QLatin1Char('\n'));
            // The newlines keep the pictures on lines of their own: with the cursor in "abc|def"
            // the position is 3 and the block length 7 (its separator counted), so the text
            // becomes "abc\n<html>\ndef"; on an empty line (position 0, length 1) neither is
            // added.
            if (at.positionInBlock() > 0) {
                text.prepend(QLatin1Char('\n'));
            }
            if (at.positionInBlock() < at.block().length() - 1) {
                text.append(QLatin1Char('\n'));
            }
            at.insertText(text);
            // insertText moved `at` past the new text; setting it puts the box's cursor after the
            // last picture.
            contents_->setTextCursor(at);
        }
        // Focus returns to the contents even when every file was refused.
        contents_->setFocus();
        if (!refused.isEmpty()) {
            Dialogs().ShowError(window_, FromShiftJis(Messages::kErrorCaption),
                                refused.join(QLatin1Char('\n')));
        }
    } catch (...) {
        // Other exceptions, settings and folder errors among them, end the whole insert in the
        // application's error report.
        SumirelApplication::ShowCurrentException();
    }
}

bool PictureInsert::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
        case QEvent::DragEnter:
        case QEvent::DragMove: {
            // QDragEnterEvent derives from QDragMoveEvent, so one cast serves both event types.
            auto* drag = static_cast<QDragMoveEvent*>(event);
            if (LocalFiles(drag->mimeData()).isEmpty()) {
                // break hands a drag of anything but local files back to the box.
                break;
            }
            drag->acceptProposedAction();
            // true keeps the box from handling the drag as well.
            return true;
        }
        case QEvent::Drop: {
            auto* drop = static_cast<QDropEvent*>(event);
            const QStringList files = LocalFiles(drop->mimeData());
            if (files.isEmpty()) {
                break;
            }
            drop->acceptProposedAction();
            // The drop position is in viewport coordinates, which cursorForPosition expects, since
            // the filter sits on the viewport.
            Insert(files, contents_->cursorForPosition(drop->position().toPoint()));
            return true;
        }
        default:
            break;
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace Sumirel
