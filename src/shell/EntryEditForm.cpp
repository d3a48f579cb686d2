/*
 * A dialog for correcting an entry. It fills four edits from an SDiary and, on Write, turns them
 * back into an SDiary that it passes to the callback given by the caller. The dialog closes only
 * when that callback returns true, so after a failed write the typed text stays for another try.
 * Cancel rejects without calling the callback.
 */
#include "shell/EntryEditForm.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/qt/MemoText.h"
#include "platform/qt/ShiftJisCodec.h"
#include "platform/widgets/DesignedSize.h"
#include "platform/widgets/FormStyle.h"
#include "platform/widgets/HelpWindow.h"
#include "shell/EditActions.h"
#include "shell/EntryFields.h"

namespace Sumirel {

namespace {

// Turns the UTF-8 literals of this file, which include Japanese captions, into QString.
QString U(const char* utf8) {
    return QString::fromUtf8(utf8);
}

}  // namespace

TEntryEditForm::TEntryEditForm(QWidget* parent, const SDiary& entry, bool wrap,
                               EditActions* actions, std::function<bool(const SDiary&)> write)
    : QDialog(parent), write_(std::move(write)) {
    setObjectName("EntryEditForm");
    setWindowTitle(U("日記を直す"));
    // Clearing this flag removes the title bar's help button; help comes through the key that
    // AddHelpKey binds.
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    ApplyFormFont(*this);

    DateEdit = new DesignedEdit(EntryFieldWidths::kDate);
    DateEdit->setObjectName("DateEdit");
    WheatherEdit =
        new DesignedEdit(EntryFieldWidths::kWeather, nullptr, U(EntryFieldWidths::kWeatherSample));
    WheatherEdit->setObjectName("WheatherEdit");
    TitleEdit = new QLineEdit;
    TitleEdit->setObjectName("TitleEdit");
    TitleEdit->setMinimumWidth(EntryFieldWidths::kTitle);
    ContentsEdit = new QPlainTextEdit;
    ContentsEdit->setObjectName("ContentsEdit");
    // With false, Tab types a tab character into the contents instead of moving to the next
    // control.
    ContentsEdit->setTabChangesFocus(false);
    SetContentsWrap(*ContentsEdit, wrap);
    // actions may be null, in which case the contents edit gets no extra edit actions.
    if (actions != nullptr) {
        actions->Attach(ContentsEdit);
    }
    auto label = [](const char* name, const QString& caption, QWidget* buddy) {
        auto* l = new QLabel(caption);
        l->setObjectName(name);
        // The buddy makes the &-marked letter of a caption move focus to its edit: Alt+D goes to
        // DateEdit.
        l->setBuddy(buddy);
        l->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        return l;
    };
    Label1 = label("Label1", U("日付(&D)"), DateEdit);
    Label2 = label("Label2", U("天気(&W)"), WheatherEdit);
    Label3 = label("Label3", U("題名(&T)"), TitleEdit);
    Label4 = label("Label4", U("内容(&C)"), ContentsEdit);

    WriteButton = new DesignedButton(U("書き込み(&E)"), {113, 27});
    WriteButton->setObjectName("WriteButton");
    // Write is neither default nor auto-default, so Enter in a line edit never writes the entry.
    // Writing takes a click or Alt+E.
    WriteButton->setDefault(false);
    WriteButton->setAutoDefault(false);
    CancelButton = new DesignedButton(U("キャンセル"), {104, 27});
    CancelButton->setObjectName("CancelButton");
    CancelButton->setAutoDefault(false);

    auto* fields = new QHBoxLayout;
    fields->setSpacing(4);
    fields->addWidget(Label1);
    fields->addWidget(DateEdit);
    fields->addSpacing(11);
    fields->addWidget(Label2);
    fields->addWidget(WheatherEdit);
    fields->addSpacing(17);
    fields->addWidget(Label3);
    // Stretch 1 gives the title all the spare width of the row, while the date and weather keep
    // their designed widths.
    fields->addWidget(TitleEdit, 1);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(4);
    // The stretch ahead of the buttons pushes them to the right edge.
    buttons->addStretch(1);
    buttons->addWidget(CancelButton);
    buttons->addWidget(WriteButton);
    auto* form = new QVBoxLayout(this);
    form->setContentsMargins(9, 9, 9, 9);
    form->addLayout(fields);
    form->addWidget(Label4);
    // Stretch 1 lets the contents take all the height that the resize or the user adds.
    form->addWidget(ContentsEdit, 1);
    form->addLayout(buttons);

    DateEdit->setText(FieldText(entry.Date));
    WheatherEdit->setText(FieldText(entry.Wheather));
    TitleEdit->setText(FieldText(entry.Title));
    ContentsEdit->setPlainText(ContentsText(entry.Contents));

    connect(WriteButton, &QPushButton::clicked, this, &TEntryEditForm::WriteButtonClick);
    connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
    AddHelpKey(this, QStringLiteral("entries"));
    resize(560, 400);
}

// Built afresh on each call. The single-line fields go through ToShiftJis and the contents through
// MemoBytes, in the same Date, weather, Title, Contents order that the constructor reads.
SDiary TEntryEditForm::Entry() const {
    return {ToShiftJis(DateEdit->text()), ToShiftJis(WheatherEdit->text()),
            ToShiftJis(TitleEdit->text()), MemoBytes(ContentsEdit->toPlainText())};
}

void TEntryEditForm::WriteButtonClick() {
    // accept() runs only when the write succeeds; on false the dialog stays open.
    if (write_(Entry())) {
        accept();
    }
}

}  // namespace Sumirel
