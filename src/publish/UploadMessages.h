#pragma once
// The upload's log lines, Shift-JIS (written readably in UploadMessages.cpp).

#include <initializer_list>
#include <span>
#include <string>

#include "platform/MessageText.h"

namespace Sumirel::UploadMessages {

extern const char kConnecting[];         // 接続中
extern const char kConnected[];          // 接続完了
extern const char kChangingDirSuffix[];  // (folder)へ変更
extern const char kDirChanged[];         // ディレクトリ変更完了
extern const char kSendingPrefix[];      // ファイル (path) を転送中
extern const char kSendingSuffix[];
extern const char kSent[];    // 転送完了
extern const char kFailed[];  // 失敗
// Lines of their own besides the ones above.
extern const char kCheckedSize[];               // the sizes agree
extern const char kCheckedSizeAndHashPrefix[];  // sizes and (hash name) agree
extern const char kCheckedSizeAndHashSuffix[];
extern const char kNotChecked[];      // the server offers no way to check
extern const char kRetryingPrefix[];  // (reason): sending once more
extern const char kCancelled[];       // the reason of a cancelled upload
// The staged publish: leftovers, the rename pass, and what became of the site.
extern const char kSameRemoteName[];
extern const char kBadRemoteName[];
extern const char kLeftoverPartRemoved[];
extern const char kLeftoverOldRestored[];
extern const char kLeftoverOldRemoved[];
extern const char kPublishing[];
extern const char kMovedAside[];
extern const char kPlacedNotChecked[];
extern const char kPublished[];
extern const char kCancelledNote[];
extern const char kSiteUnchanged[];
extern const char kTemporariesRemoved[];
extern const char kTemporariesLeft[];
extern const char kSitePartlyChanged[];
// The changed-only upload: the manifest, the plan's outcome, stale files deleted.
extern const char kDigestFailed[];
extern const char kChangedWhileSending[];
extern const char kFewerConnectionsPrefix[];
extern const char kNothingToSend[];
extern const char kManifestStored[];
extern const char kManifestCopyUnwritten[];
extern const char kDeleted[];
extern const char kDeleteFailed[];
extern const char kUnknownProtocol[];
extern const char kStatusCancelled[];
extern const char kStatusFailed[];
extern const char kStatusFailedPartly[];

// `text` with %1, %2... replaced by `values` (Shift-JIS throughout).
std::string Fill(const char* text, std::initializer_list<std::string> values);

std::span<const MessageText* const> All();

}  // namespace Sumirel::UploadMessages
