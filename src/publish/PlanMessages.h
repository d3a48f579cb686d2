#pragma once
// The lines of the plan of a changed-only upload, Shift-JIS (written readably in
// PlanMessages.cpp).

#include <span>

#include "platform/MessageText.h"

namespace Sumirel::PlanMessages {

// What happens to each file; the line is the word, ": " and the remote name.
extern const char kNew[];                  // 新規
extern const char kChanged[];              // 変更あり
extern const char kUnchanged[];            // 変更なし
extern const char kMissingOnServer[];      // not on the server: sent again
extern const char kSizeDiffersOnServer[];  // another size on the server: sent again
extern const char kForced[];               // everything is sent on request
extern const char kToDelete[];             // 削除予定
// Why every file is sent.
extern const char kSendAll[];
extern const char kNoManifest[];
extern const char kManifestUnreadablePrefix[];  // (the reason follows)
extern const char kManifestDamaged[];
extern const char kManifestNewer[];
extern const char kManifestForeign[];
extern const char kManifestInconsistent[];
extern const char kLinePrefix[];  // " (N 行目)" after the two above
extern const char kLineSuffix[];
// The listing could not be read.
extern const char kNoListing[];
// Stale files: more than MaxDeletes (count, then the limit), or kept without DeleteStale.
extern const char kTooManyDeletesPrefix[];
extern const char kTooManyDeletesMiddle[];
extern const char kTooManyDeletesSuffix[];
extern const char kStaleKeptPrefix[];
extern const char kStaleKeptSuffix[];
// 送信 N 個、変更なし M 個、削除予定 K 個
extern const char kSummarySend[];
extern const char kSummaryUnchanged[];
extern const char kSummaryDelete[];
extern const char kSummaryEnd[];

std::span<const MessageText* const> All();

}  // namespace Sumirel::PlanMessages
