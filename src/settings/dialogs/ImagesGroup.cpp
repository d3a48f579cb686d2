/*
 * Builds the Images group box of the settings dialog and moves its five fields to and from the
 * settings file. The constructor puts the folder on one grid row and the four numbers on a second
 * row, and fills each number with the settings table's default for its key, so that a field holds
 * a number before Show runs. Show copies the file's values into the fields. Store parses all four
 * numbers through Number before it writes any key, then writes the folder and the numbers. Fields
 * hands the controls to the owning dialog for its tab order and Escape handling.
 */
#include "settings/dialogs/ImagesGroup.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <optional>

#include "platform/Errors.h"
#include "platform/IniFile.h"
#include "platform/qt/ShiftJisCodec.h"
#include "platform/widgets/DesignedSize.h"
#include "settings/Settings.h"
#include "settings/SettingsFile.h"
#include "settings/SettingsTable.h"

namespace Sumirel {

namespace {

using SettingsKeys::kImages;

// Decodes a UTF-8 literal of this file, used for every caption and message here.
QString U(const char* utf8) {
    return QString::fromUtf8(utf8);
}

// The whole number of a field between `low` and `high`; throws PlatformError naming the text
// and the range otherwise.
std::int32_t Number(const QLineEdit* edit, std::int32_t low, std::int32_t high) {
    std::int32_t number = 0;
    // The text is parsed with ParseIniInteger after ToShiftJis, and a text that does not parse
    // gives the same message as one out of range. For example, '150' in the quality field parses,
    // but 150 > 100 throws; '0' in a width field fails 0 < 1; '12a' fails the parse.
    if (!ParseIniInteger(ToShiftJis(edit->text()), number) || number < low || number > high) {
        throw PlatformError(ToShiftJis(
            U("'%1' は %2 から %3 までの整数ではありません").arg(edit->text()).arg(low).arg(high)));
    }
    return number;
}

}  // namespace

ImagesGroup::ImagesGroup(QWidget* parent) : QGroupBox(U("画像"), parent) {
    setObjectName("ImagesGroupBox");
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(8, 2, 8, 6);
    grid->setHorizontalSpacing(6);
    grid->setVerticalSpacing(4);
    grid->setColumnStretch(1, 1);
    auto label = [this](const char* name, const char* caption) {
        auto* l = new QLabel(U(caption), this);
        l->setObjectName(name);
        return l;
    };
    // Each number field starts at the table's default for its key in the Images section, looked up
    // with no stored value, so the field is never empty before Show fills it.
    auto narrow = [this](const char* name, const char* defaultKey) {
        auto* e = new DesignedEdit(60, this);
        e->setObjectName(name);
        e->setText(
            QString::number(DefaultNumber(FindSettingRow(kImages, defaultKey), std::nullopt)));
        return e;
    };
    ImageFolderEdit = new QLineEdit(this);
    ImageFolderEdit->setObjectName("ImageFolderEdit");
    ImageFolderEdit->setPlaceholderText(U("images (日記ページのフォルダの中)"));
    MaxWidthEdit = narrow("MaxWidthEdit", "MaxWidth");
    MaxHeightEdit = narrow("MaxHeightEdit", "MaxHeight");
    ThumbWidthEdit = narrow("ThumbWidthEdit", "ThumbWidth");
    QualityEdit = narrow("QualityEdit", "Quality");
    QualityEdit->setToolTip(U("JPEGの画質 (1〜100)"));

    // The four numbers share one row as width × height, then thumbnail width and quality; the
    // stretch at the end keeps them to the left.
    auto* size = new QHBoxLayout;
    size->addWidget(MaxWidthEdit);
    size->addWidget(new QLabel(QStringLiteral("×"), this));
    size->addWidget(MaxHeightEdit);
    size->addSpacing(12);
    size->addWidget(label("ThumbWidthLabel", "縮小版の幅"));
    size->addWidget(ThumbWidthEdit);
    size->addSpacing(12);
    size->addWidget(label("QualityLabel", "画質"));
    size->addWidget(QualityEdit);
    size->addStretch(1);

    grid->addWidget(label("ImageFolderLabel", "フォルダ"), 0, 0);
    grid->addWidget(ImageFolderEdit, 0, 1);
    grid->addWidget(label("MaxSizeLabel", "最大の大きさ"), 1, 0);
    grid->addLayout(size, 1, 1);
}

void ImagesGroup::Show(const SettingsReader& file) {
    ImageFolderEdit->setText(FromShiftJis(file.Text(SettingsKeys::ImagesFolder)));
    MaxWidthEdit->setText(QString::number(file.Integer(SettingsKeys::ImagesMaxWidth)));
    MaxHeightEdit->setText(QString::number(file.Integer(SettingsKeys::ImagesMaxHeight)));
    ThumbWidthEdit->setText(QString::number(file.Integer(SettingsKeys::ImagesThumbWidth)));
    QualityEdit->setText(QString::number(file.Integer(SettingsKeys::ImagesQuality)));
}

void ImagesGroup::Store(SettingsWriter& file) const {
    // All four numbers are parsed before the first write, so one refused field throws while the
    // writer is still untouched by this group, and the dialog's OK then skips its Commit.
    const std::int32_t maxWidth = Number(MaxWidthEdit, 1, 100000);
    const std::int32_t maxHeight = Number(MaxHeightEdit, 1, 100000);
    const std::int32_t thumbWidth = Number(ThumbWidthEdit, 1, 100000);
    const std::int32_t quality = Number(QualityEdit, 1, 100);
    // The folder is stored as typed, with no check; an empty field is stored as an empty text.
    file.Text(SettingsKeys::ImagesFolder, ToShiftJis(ImageFolderEdit->text()));
    file.Integer(SettingsKeys::ImagesMaxWidth, maxWidth);
    file.Integer(SettingsKeys::ImagesMaxHeight, maxHeight);
    file.Integer(SettingsKeys::ImagesThumbWidth, thumbWidth);
    file.Integer(SettingsKeys::ImagesQuality, quality);
}

std::vector<QWidget*> ImagesGroup::Fields() const {
    // The order matters: the dialog appends these, in this order, to its tab chain after its own
    // last field.
    return {ImageFolderEdit, MaxWidthEdit, MaxHeightEdit, ThumbWidthEdit, QualityEdit};
}

}  // namespace Sumirel
