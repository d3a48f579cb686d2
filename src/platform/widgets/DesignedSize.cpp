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

}  // namespace

DesignedEdit::DesignedEdit(int designWidth, QWidget* parent, QString sample)
    : QLineEdit(parent), designWidth_(designWidth), sample_(std::move(sample)) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize DesignedEdit::sizeHint() const {
    QSize hint = QLineEdit::sizeHint();
    int width = std::max(AtFont(*this, designWidth_), minimumSizeHint().width());
    if (!sample_.isEmpty()) {
        // Qt's own hint is the room for 17 "x" and the frame, margins and cursor around it.
        const QFontMetrics metrics = fontMetrics();
        const int around = hint.width() - 17 * metrics.horizontalAdvance(QLatin1Char('x'));
        width = std::max(width, around + metrics.horizontalAdvance(sample_) + 2);
    }
    hint.setWidth(width);
    return hint;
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
