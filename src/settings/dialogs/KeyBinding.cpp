/*
 * Builds KeyBinding pairs: a Show closure that copies one settings key into its control and a
 * Store closure that writes the control back to the same key. Each closure captures the control
 * pointer and the key by value. Text passes through FromShiftJis and ToShiftJis, path lists
 * through the memo and other-files conversions, and integers through the caller's read function.
 * ShowAll and StoreAll run the closures in the vector's order and stop at the first exception.
 */
#include "settings/dialogs/KeyBinding.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>

#include "platform/qt/MemoText.h"
#include "platform/qt/ShiftJisCodec.h"
#include "settings/LoadSettings.h"

namespace Sumirel {

KeyBinding Bind(QLineEdit* edit, TextKey key) {
    return {
        [edit, key](const SettingsReader& file) { edit->setText(FromShiftJis(file.Text(key))); },
        [edit, key](SettingsWriter& file) { file.Text(key, ToShiftJis(edit->text())); }};
}

KeyBinding Bind(QCheckBox* box, BoolKey key) {
    return {[box, key](const SettingsReader& file) { box->setChecked(file.Bool(key)); },
            [box, key](SettingsWriter& file) { file.Bool(key, box->isChecked()); }};
}

KeyBinding Bind(QPlainTextEdit* box, PathListKey key) {
    return {[box, key](const SettingsReader& file) {
                box->setPlainText(MemoDisplayText(OtherFilesBoxText(file.Text(key))));
            },
            [box, key](SettingsWriter& file) {
                file.Text(key, StoreOtherFiles(MemoBytes(box->toPlainText())));
            }};
}

// read runs only at Store, so a refused number throws out of StoreAll before this key is written;
// Show puts the stored number in the edit with no check.
KeyBinding Bind(QLineEdit* edit, IntegerKey key, std::int32_t (*read)(const QLineEdit*)) {
    return {[edit, key](const SettingsReader& file) {
                edit->setText(QString::number(file.Integer(key)));
            },
            [edit, key, read](SettingsWriter& file) { file.Integer(key, read(edit)); }};
}

KeyBinding Bind(TextKey key, std::function<void(const std::string&)> show,
                std::function<std::string()> store) {
    return {[key, show = std::move(show)](const SettingsReader& file) { show(file.Text(key)); },
            [key, store = std::move(store)](SettingsWriter& file) { file.Text(key, store()); }};
}

void ShowAll(const std::vector<KeyBinding>& bindings, const SettingsReader& file) {
    for (const KeyBinding& binding : bindings) {
        binding.Show(file);
    }
}

void StoreAll(const std::vector<KeyBinding>& bindings, SettingsWriter& file) {
    for (const KeyBinding& binding : bindings) {
        binding.Store(file);
    }
}

}  // namespace Sumirel
