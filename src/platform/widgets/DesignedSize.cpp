#include "platform/widgets/DesignedSize.h"

#include <QFontInfo>
#include <QFontMetrics>
#include <algorithm>
#include <utility>

namespace Sumirel {

namespace {

// The pixel size the windows were designed at.
constexpr int kDesignFontPixels = 13;

// A designed width at the widget's font.
int AtFont(const QWidget& widget, int designWidth) {
    const int pixels = std::max(QFontInfo(widget.font()).pixelSize(), kDesignFontPixels);
    return designWidth * pixels / kDesignFontPixels;
}

// The width of an edit that shows `text` whole: Qt's own hint is the room for 17 "x" and the
// frame, margins and cursor around it.
int WidthFor(const QLineEdit& edit, const QString& text) {
    const QFontMetrics metrics = edit.fontMetrics();
    const int around =
        edit.QLineEdit::sizeHint().width() - 17 * metrics.horizontalAdvance(QLatin1Char('x'));
    return around + metrics.horizontalAdvance(text) + 2;
}

}  // namespace

DesignedEdit::DesignedEdit(int designWidth, QWidget* parent, QString sample)
    : QLineEdit(parent), designWidth_(designWidth), sample_(std::move(sample)) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize DesignedEdit::sizeHint() const {
    QSize hint = QLineEdit::sizeHint();
    int width = std::max(AtFont(*this, designWidth_), minimumSizeHint().width());
    if (!sample_.isEmpty()) {
        width = std::max(width, WidthFor(*this, sample_));
    }
    hint.setWidth(width);
    return hint;
}

QSize PlaceholderFitEdit::minimumSizeHint() const {
    QSize hint = QLineEdit::minimumSizeHint();
    if (!placeholderText().isEmpty()) {
        hint.setWidth(std::max(hint.width(), WidthFor(*this, placeholderText())));
    }
    return hint;
}

QSize PlaceholderFitEdit::sizeHint() const {
    return QLineEdit::sizeHint().expandedTo(minimumSizeHint());
}

DesignedButton::DesignedButton(const QString& caption, QSize designSize, QWidget* parent)
    : QPushButton(caption, parent), designSize_(designSize) {}

// A push button's own minimum is its size hint, which asks for the minimum in turn: both
// start from the base class's hint.
QSize DesignedButton::minimumSizeHint() const {
    return QPushButton::sizeHint().expandedTo(
        {AtFont(*this, designSize_.width()), designSize_.height()});
}

QSize DesignedButton::sizeHint() const {
    return minimumSizeHint();
}

}  // namespace Sumirel
