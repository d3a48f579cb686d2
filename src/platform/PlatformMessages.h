#pragma once
// The platform layer's own texts, Shift-JIS (written readably in PlatformMessages.cpp).

#include <span>

#include "platform/MessageText.h"

namespace Sumirel::PlatformMessages {

extern const char kFilePrefix[];      // ファイル "
extern const char kCannotOpen[];      // " を開けません。
extern const char kCannotWrite[];     // " に書き込めません。
extern const char kIniCannotWrite[];  //  に書き込めません (after the settings file's path)
extern const char kNotRegularFile[];  // the reason for a name that is no ordinary file
extern const char kLockBusyPrefix[];  // ファイル " (before the diary's path)
extern const char kLockBusySuffix[];  // " は別の書き込みが使用中です。… (after it)

// The roles of a diary's files, and the message when two of them fall on one file:
// <role> "<name>" と <role> "<name>" は同じファイルです。…
extern const char kRoleDiary[];        // 日記ファイル
extern const char kRoleTemplate[];     // テンプレート
extern const char kRolePage[];         // 日記ページ
extern const char kRoleFeed[];         // フィード
extern const char kRoleTarget[];       // 更新するファイル (a target file)
extern const char kRoleClashMiddle[];  // " と  (between the two)
extern const char kRoleClashEnd[];     // " は同じファイルです。… (after the second)

// Why a draft is not put back: its folder or file could have been written by someone else.
extern const char kDraftNotPrivate[];  // 下書き "…" は… (before the path)
extern const char kDraftNotPrivateEnd[];

std::span<const MessageText* const> All();

}  // namespace Sumirel::PlatformMessages
