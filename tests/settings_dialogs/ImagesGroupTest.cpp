// The pictures' group of the settings dialog: shown from the file, stored on OK, a bad number
// refused before anything is stored.
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <filesystem>

#include "platform/IniFile.h"
#include "settings/dialogs/ImagesGroup.h"
#include "settings/dialogs/Unit2.h"
#include "settings_dialogs/DialogFixture.h"

using SumirelTest::U;

// Qt Test runs each private slot of this QObject as a test, and DialogFixture supplies the
// temporary folder, the ini path and the fake dialogs.
class ImagesGroupTest : public QObject, public SumirelTest::DialogFixture {
    Q_OBJECT

private slots:
    // Qt Test calls init before every test function and cleanup after it, so each test starts in a
    // new empty folder with new fake dialogs, and the previous current folder is restored.
    void init() { SetUp(); }
    void cleanup() { TearDown(); }

    void showsDefaultsThenStoresTheFields() {
        {
            // The inner block destroys this first dialog before the stored file is read, so the
            // checks that follow see only what OK wrote.
            Sumirel::TSettingForm form(nullptr, ini);
            Open(form);
            Sumirel::ImagesGroup& group = *form.ImagesGroupBox;
            // No settings file exists yet, so every edit shows its default.
            QCOMPARE(group.ImageFolderEdit->text(), QStringLiteral("images"));
            QCOMPARE(group.MaxWidthEdit->text(), QStringLiteral("1200"));
            QCOMPARE(group.MaxHeightEdit->text(), QStringLiteral("1200"));
            QCOMPARE(group.ThumbWidthEdit->text(), QStringLiteral("320"));
            QCOMPARE(group.QualityEdit->text(), QStringLiteral("85"));
            group.ImageFolderEdit->setText(QStringLiteral("photos"));
            group.MaxWidthEdit->setText(QStringLiteral("800"));
            group.QualityEdit->setText(QStringLiteral("70"));
            // Button1 is OK; an empty shown list means no message box appeared.
            form.Button1->click();
            QVERIFY(dialogs->shown.isEmpty());
        }
        const Sumirel::IniFile file(ini);
        QCOMPARE(file.ReadString("Images", "Folder", ""), std::string("photos"));
        QCOMPARE(file.ReadString("Images", "MaxWidth", ""), std::string("800"));
        QCOMPARE(file.ReadString("Images", "Quality", ""), std::string("70"));

        // A second dialog shows the stored width, so the value survives a full trip through the
        // file.
        Sumirel::TSettingForm again(nullptr, ini);
        Open(again);
        QCOMPARE(again.ImagesGroupBox->MaxWidthEdit->text(), QStringLiteral("800"));
    }

    void badNumberIsRefusedAndNothingStored() {
        Sumirel::TSettingForm form(nullptr, ini);
        Open(form);
        // Quality 150 is outside 1 to 100, and the valid folder change beside it must not be
        // stored either.
        form.ImagesGroupBox->QualityEdit->setText(QStringLiteral("150"));
        form.ImagesGroupBox->ImageFolderEdit->setText(QStringLiteral("photos"));
        form.Button1->click();
        QCOMPARE(dialogs->shown,
                 QStringList{Error(U("'150' は 1 から 100 までの整数ではありません"))});
        QVERIFY(form.isVisible());
        // The file never existed, so its absence shows that OK wrote nothing, not even the folder.
        QVERIFY(!std::filesystem::exists(ini));
    }
};

// Hands argc and argv to Qt Test and returns its result, which is zero when every test passed.
int RunImagesGroupTests(int argc, char** argv) {
    ImagesGroupTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "ImagesGroupTest.moc"
