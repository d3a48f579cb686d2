/*
 * Defines each platform-layer message through SUMIREL_MESSAGE, and All() hands out pointers to the
 * matching MessageText objects, one for each of the sixteen messages, in the order they are
 * defined here.
 */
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

SUMIREL_MESSAGE(kRoleDiary, "日記ファイル");
SUMIREL_MESSAGE(kRoleTemplate, "テンプレート");
SUMIREL_MESSAGE(kRolePage, "日記ページ");
SUMIREL_MESSAGE(kRoleFeed, "フィード");
SUMIREL_MESSAGE(kRoleTarget, "更新するファイル");
// The clash message is assembled as role, prefix, name, this middle, the second role and name,
// then kRoleClashEnd.
SUMIREL_MESSAGE(kRoleClashMiddle, "\" と ");
SUMIREL_MESSAGE(kRoleClashEnd,
                "\" は同じファイルです。\r\nそれぞれ別のファイルを設定してください。"
                "何も書き換えていません。");
SUMIREL_MESSAGE(kDraftNotPrivate, "下書き \"");
SUMIREL_MESSAGE(kDraftNotPrivateEnd,
                "\" は自分だけが書き換えられる場所にないため、復元しませんでした");

// The array is a function-local static, built on first call, so the returned span stays valid for
// the rest of the program.
std::span<const MessageText* const> All() {
    static const MessageText* const all[] = {
        &kFilePrefixText,        &kCannotOpenText,     &kCannotWriteText,
        &kIniCannotWriteText,    &kNotRegularFileText, &kLockBusyPrefixText,
        &kLockBusySuffixText,    &kRoleDiaryText,      &kRoleTemplateText,
        &kRolePageText,          &kRoleFeedText,       &kRoleTargetText,
        &kRoleClashMiddleText,   &kRoleClashEndText,   &kDraftNotPrivateText,
        &kDraftNotPrivateEndText};
    return all;
}

}  // namespace Sumirel::PlatformMessages
