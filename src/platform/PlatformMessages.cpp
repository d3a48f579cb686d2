#include "platform/PlatformMessages.h"

namespace Sumirel::PlatformMessages {

SUMIREL_MESSAGE(kFilePrefix, "ファイル \"");
SUMIREL_MESSAGE(kCannotOpen, "\" を開けません。");
SUMIREL_MESSAGE(kCannotWrite, "\" に書き込めません。");
SUMIREL_MESSAGE(kIniCannotWrite, " に書き込めません");
SUMIREL_MESSAGE(kNotRegularFile, "通常のファイルではありません");
SUMIREL_MESSAGE(kLockBusyPrefix, "ファイル \"");
SUMIREL_MESSAGE(kLockBusySuffix,
                "\" は別の書き込みが使用中です。しばらくしてからやり直してください。");

std::span<const MessageText* const> All() {
    static const MessageText* const all[] = {
        &kFilePrefixText,     &kCannotOpenText,     &kCannotWriteText,   &kIniCannotWriteText,
        &kNotRegularFileText, &kLockBusyPrefixText, &kLockBusySuffixText};
    return all;
}

}  // namespace Sumirel::PlatformMessages
