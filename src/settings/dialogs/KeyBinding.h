#pragma once
// How a settings dialog ties its controls to the settings file: one list of bindings, each a
// control and the key of the settings table it shows, which showing the dialog and its OK both
// walk. OK stores the keys in the list's order, in one replacement of the file.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "settings/SettingsFile.h"
#include "settings/SettingsTable.h"

class QCheckBox;
class QLineEdit;
class QPlainTextEdit;

namespace Sumirel {

struct KeyBinding {
    std::function<void(const SettingsReader&)> Show;
    // Throws to refuse what the control holds; nothing is written then.
    std::function<void(SettingsWriter&)> Store;
};

// The text as typed.
KeyBinding Bind(QLineEdit* edit, TextKey key);
// Checked or not.
KeyBinding Bind(QCheckBox* box, BoolKey key);
// One path a line.
KeyBinding Bind(QPlainTextEdit* box, PathListKey key);
// A number typed in an edit; `read` takes it from the edit or throws PlatformError naming the
// text it refuses.
KeyBinding Bind(QLineEdit* edit, IntegerKey key, std::int32_t (*read)(const QLineEdit*));
// Anything else: what to do with the stored text, and the text to store.
KeyBinding Bind(TextKey key, std::function<void(const std::string&)> show,
                std::function<std::string()> store);

void ShowAll(const std::vector<KeyBinding>& bindings, const SettingsReader& file);
void StoreAll(const std::vector<KeyBinding>& bindings, SettingsWriter& file);

}  // namespace Sumirel
