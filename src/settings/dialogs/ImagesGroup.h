#pragma once
// The settings dialog's group of the pictures put into entries: the folder of their copies,
// the largest size of a copy, the thumbnail's width and the JPEG quality (section Images).

#include <QGroupBox>
#include <vector>

class QLabel;
class QLineEdit;

namespace Sumirel {

class SettingsReader;
class SettingsWriter;

class ImagesGroup : public QGroupBox {
    Q_OBJECT
public:
    explicit ImagesGroup(QWidget* parent);

    // Fills the fields from the settings file.
    void Show(const SettingsReader& file);
    // Stores the fields; throws PlatformError naming a number that is out of range, before
    // anything is stored.
    void Store(SettingsWriter& file) const;
    // The fields, in tab order.
    std::vector<QWidget*> Fields() const;

    QLineEdit* ImageFolderEdit;
    QLineEdit* MaxWidthEdit;
    QLineEdit* MaxHeightEdit;
    QLineEdit* ThumbWidthEdit;
    QLineEdit* QualityEdit;
};

}  // namespace Sumirel
