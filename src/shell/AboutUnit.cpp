/*
 * Builds the About dialog, laid out at fixed positions in a fixed-size window: a painted program
 * icon, the name, version and release date, three clickable links, and the path of the settings
 * file in use. LinkLabel is a QLabel that runs a callback it was given. Each link's callback calls
 * a TAboutBox slot, which hands a URL to Dialogs().OpenExternal. ProgramIconImage paints the icon
 * afresh on every call at 64 pixels, and the dialog scales it down to 48.
 */
#include "shell/AboutUnit.h"

#include <QIcon>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QUrl>
#include <functional>

#include "Version.h"
#include "platform/FileIO.h"
#include "platform/widgets/FormStyle.h"
#include "platform/widgets/HelpWindow.h"
#include "platform/widgets/UserDialogs.h"
#include "settings/SettingsPlace.h"

namespace Sumirel {

namespace {

constexpr char kAuthorMail[] = "mailto:author@sumirel.example";
constexpr char kWebSite[] = "https://sumirel.example/";
constexpr char kSupportMail[] = "mailto:support@sumirel.example";

// A label that looks and acts like a link: blue, underlined, a hand cursor, a click.
class LinkLabel : public QLabel {
public:
    // The callback runs on release rather than on press, so pressing on the label and dragging off
    // it opens nothing.
    LinkLabel(const QString& text, std::function<void()> onClick, QWidget* parent)
        : QLabel(text, parent), onClick_(std::move(onClick)) {
        QFont f = font();
        f.setUnderline(true);
        setFont(f);
        QPalette p = palette();
        p.setColor(QPalette::WindowText, Qt::blue);
        setPalette(p);
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override {
        // The event's position is local to the label, so checking it against rect() drops releases
        // that end outside the label, as a button would.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
            onClick_();
        }
    }

private:
    std::function<void()> onClick_;
};

}  // namespace

QIcon ProgramIconImage() {
    QPixmap pixmap(64, 64);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // A violet with five petals around a yellow heart.
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0x7b, 0x4f, 0xb3));
    // Each petal is drawn in its own frame, moved to the centre (32, 32) and turned 72 degrees
    // times i, so five petals go once around; save and restore undo the turn before the next one.
    for (int i = 0; i < 5; ++i) {
        painter.save();
        painter.translate(32, 32);
        painter.rotate(72.0 * i);
        // The ellipse spans y from -30 to -4, so each petal lies wholly on one side of the centre
        // before the rotation.
        painter.drawEllipse(QRectF(-10, -30, 20, 26));
        painter.restore();
    }
    painter.setBrush(QColor(0xf2, 0xc9, 0x4c));
    // Drawn after the petals so that it covers their inner ends; 25 plus half of 14 puts its
    // centre at 32, the same as the petals'.
    painter.drawEllipse(QRectF(25, 25, 14, 14));
    return QIcon(pixmap);
}

TAboutBox::TAboutBox(QWidget* parent) : QDialog(parent) {
    setObjectName("AboutBox");
    AddHelpKey(this, QStringLiteral("files"));
    setWindowTitle(QString::fromUtf8("バージョン情報"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    ProgramIcon = new QLabel(this);
    ProgramIcon->setPixmap(ProgramIconImage().pixmap(48, 48));
    ProgramIcon->setGeometry(16, 16, 48, 48);
    ProductName = new QLabel(QStringLiteral("Sumirel"), this);
    QFont big = ProductName->font();
    big.setPixelSize(18);
    big.setBold(true);
    ProductName->setFont(big);
    ProductName->setGeometry(80, 16, 200, 24);
    Version = new QLabel(QStringLiteral("Version ") + QString::fromLatin1(kVersion), this);
    Version->setGeometry(80, 44, 200, 18);
    Copyright = new QLabel(QStringLiteral("Released ") + QString::fromLatin1(kReleaseDate), this);
    Copyright->setGeometry(80, 64, 200, 18);

    // Adding 7 skips the "mailto:" prefix, so the label shows the bare address while its click
    // slot opens the full constant.
    Label1 = new LinkLabel(
        QString::fromLatin1(kAuthorMail + 7), [this] { Label1Click(); }, this);
    Label1->setGeometry(16, 96, 260, 18);
    Label2 = new LinkLabel(
        QString::fromLatin1(kWebSite), [this] { Label2Click(); }, this);
    Label2->setGeometry(16, 118, 260, 18);
    Label3 = new LinkLabel(
        QString::fromLatin1(kSupportMail + 7), [this] { Label3Click(); }, this);
    Label3->setGeometry(16, 140, 260, 18);

    // Which settings file is in use: beside the program, or the installed user's own.
    SettingsFile = new QLabel(QString::fromUtf8("設定ファイル: ") +
                                  QString::fromStdString(NativePath(SettingsFileName()).string()),
                              this);
    SettingsFile->setWordWrap(true);
    // Selectable so that the path can be copied, since it can be long and wraps over two lines.
    SettingsFile->setTextInteractionFlags(Qt::TextSelectableByMouse);
    SettingsFile->setGeometry(16, 166, 260, 36);

    OKButton = new QPushButton(QStringLiteral("OK"), this);
    OKButton->setDefault(true);
    OKButton->setGeometry(106, 210, 80, 27);
    connect(OKButton, &QPushButton::clicked, this, &QDialog::accept);
    // The fixed size is set before CentreOnScreen, so the centring uses the final size.
    setFixedSize(292, 250);
    CentreOnScreen(*this);
}

void TAboutBox::Label1Click() {
    Dialogs().OpenExternal(QUrl(QString::fromLatin1(kAuthorMail)));
}

void TAboutBox::Label2Click() {
    // The web label opens its own text, because it shows the whole address. The mail labels show a
    // shortened one and so reopen their constants.
    Dialogs().OpenExternal(QUrl(Label2->text()));
}

void TAboutBox::Label3Click() {
    Dialogs().OpenExternal(QUrl(QString::fromLatin1(kSupportMail)));
}

}  // namespace Sumirel
