/*
 * Defines the upload's log and status lines, and Fill, which puts values into their %1 to %9
 * slots. A message is used whole, joined to other text as a prefix and suffix around a path,
 * folder, hash name or reason, or filled through Fill. All returns the message objects in one
 * static list, in the same order as the definitions here.
 */
#include "publish/UploadMessages.h"

namespace Sumirel::UploadMessages {

SUMIREL_MESSAGE(kConnecting, "接続中");
SUMIREL_MESSAGE(kConnected, "接続完了");
SUMIREL_MESSAGE(kChangingDirSuffix, "へ変更");
SUMIREL_MESSAGE(kDirChanged, "ディレクトリ変更完了");
// This prefix and kSendingSuffix are joined around the local path of a file as it begins sending.
SUMIREL_MESSAGE(kSendingPrefix, "ファイル ");
SUMIREL_MESSAGE(kSendingSuffix, " を転送中");
SUMIREL_MESSAGE(kSent, "転送完了");
SUMIREL_MESSAGE(kFailed, "失敗");
SUMIREL_MESSAGE(kCheckedSize, "確認: サーバー上の大きさが一致しました");
// This prefix and kCheckedSizeAndHashSuffix are joined around the name of the hash that the check
// used.
SUMIREL_MESSAGE(kCheckedSizeAndHashPrefix, "確認: サーバー上の大きさと ");
SUMIREL_MESSAGE(kCheckedSizeAndHashSuffix, " ハッシュが一致しました");
SUMIREL_MESSAGE(kNotChecked, "未確認: サーバーが大きさもハッシュも答えないため、確認していません");
SUMIREL_MESSAGE(kRetryingPrefix, "新しい接続でもう一度送ります: ");
SUMIREL_MESSAGE(kCancelled, "キャンセルされました");
// Filled with the two local paths and then the remote name they share, in that order.
SUMIREL_MESSAGE(
    kSameRemoteName,
    "%1 と %2 はサーバー上で同じ名前 %3 になります。どちらを送るか決められないため、転送しません");
SUMIREL_MESSAGE(
    kBadRemoteName,
    "%1 のサーバー上の名前 %2 は使えません。送り先のフォルダの中を指す相対の名前"
    "（「/」で始まらず、「..」や空の部分のないもの）でなければならないため、転送しません");
SUMIREL_MESSAGE(kLeftoverPartRemoved, "前回の転送が残した一時ファイル %1 を削除しました");
SUMIREL_MESSAGE(kLeftoverOldRestored, "前回中断された入れ替えから %1 を元に戻しました");
SUMIREL_MESSAGE(kLeftoverOldRemoved, "前回の入れ替えが残した古い %1 を削除しました");
SUMIREL_MESSAGE(kPublishing, "すべてのファイルが届いたので、サーバー上のファイルを入れ替えます");
SUMIREL_MESSAGE(kMovedAside,
                "サーバーが上書きの名前変更を受け付けないため、古い %1 "
                "をいったん別名に移してから入れ替えました");
SUMIREL_MESSAGE(kPlacedNotChecked,
                "未確認: サーバーが大きさを答えないため、入れ替え後の %1 を確認していません");
SUMIREL_MESSAGE(kPublished, "入れ替え完了: サイトを更新しました");
SUMIREL_MESSAGE(kCancelledNote, "中止しました");
SUMIREL_MESSAGE(kSiteUnchanged, "サーバー上のサイトは変更されていません");
SUMIREL_MESSAGE(kDigestFailed, "送るファイルを読めないため、転送しません: %1");
SUMIREL_MESSAGE(kChangedWhileSending, "転送の間にファイルの大きさが変わりました");
// The reason is appended after this prefix instead of being filled into a slot.
SUMIREL_MESSAGE(kFewerConnectionsPrefix,
                "サーバーが追加の接続を受け付けないため、開けた接続だけで送ります: ");
SUMIREL_MESSAGE(kNothingToSend, "変更されたファイルはありません: サイトはそのままです");
SUMIREL_MESSAGE(kManifestStored, "送信記録 %1 を更新しました");
SUMIREL_MESSAGE(kManifestCopyUnwritten,
                "送信記録の控えを書けませんでした (次の --offline の試しが不正確になります): %1");
SUMIREL_MESSAGE(kDeleted, "サーバーから削除しました: %1");
SUMIREL_MESSAGE(kDeleteFailed, "サーバーから削除できませんでした: %1 (%2)");
SUMIREL_MESSAGE(kTemporariesRemoved, "送った一時ファイルは削除しました");
SUMIREL_MESSAGE(kTemporariesLeft, "一時ファイルを削除できませんでした。次の転送の始めに削除します");
SUMIREL_MESSAGE(
    kSitePartlyChanged,
    "サイトの一部だけが新しくなりました (入れ替えたファイル: %1)。もう一度転送してください");
SUMIREL_MESSAGE(kUnknownProtocol,
                "[FTP] Protocol=%1 は使えるプロトコル (FTP, FTPES, SFTP) ではありません。");
SUMIREL_MESSAGE(kStatusCancelled, "転送を中止しました。サイトは変更されていません");
SUMIREL_MESSAGE(kStatusFailed, "転送に失敗しました。サイトは変更されていません");
SUMIREL_MESSAGE(kStatusFailedPartly, "転送に失敗しました。サイトの一部だけが新しくなっています");

// Copies `text` byte by byte and replaces each %N that has a matching value. For example, "%1 と
// %2" with {"a", "b"} gives "a と b".
std::string Fill(const char* text, std::initializer_list<std::string> values) {
    // '%' and digits are never the second byte of a Shift-JIS character.
    std::string out;
    for (const char* at = text; *at != '\0'; ++at) {
        // *at is not the terminator here, so at[1] is at most the terminating byte and the
        // look-ahead stays inside the string. A '%' at the very end is copied as it is.
        const char next = at[1];
        if (*at == '%' && next >= '1' && next <= '9' &&
            static_cast<std::size_t>(next - '1') < values.size()) {
            // The value is appended unchanged and never scanned again, so a "%1" inside a value
            // stays as written. The ++at that follows skips the digit.
            out += *(values.begin() + (next - '1'));
            ++at;
        } else {
            out += *at;
        }
    }
    return out;
}

std::span<const MessageText* const> All() {
    // This is a function-local static, built once on the first call, so the returned span stays
    // valid after All returns. Its entries follow the order of the definitions above.
    static const MessageText* const all[] = {&kConnectingText,
                                             &kConnectedText,
                                             &kChangingDirSuffixText,
                                             &kDirChangedText,
                                             &kSendingPrefixText,
                                             &kSendingSuffixText,
                                             &kSentText,
                                             &kFailedText,
                                             &kCheckedSizeText,
                                             &kCheckedSizeAndHashPrefixText,
                                             &kCheckedSizeAndHashSuffixText,
                                             &kNotCheckedText,
                                             &kRetryingPrefixText,
                                             &kCancelledText,
                                             &kSameRemoteNameText,
                                             &kBadRemoteNameText,
                                             &kLeftoverPartRemovedText,
                                             &kLeftoverOldRestoredText,
                                             &kLeftoverOldRemovedText,
                                             &kPublishingText,
                                             &kMovedAsideText,
                                             &kPlacedNotCheckedText,
                                             &kPublishedText,
                                             &kCancelledNoteText,
                                             &kSiteUnchangedText,
                                             &kDigestFailedText,
                                             &kChangedWhileSendingText,
                                             &kFewerConnectionsPrefixText,
                                             &kNothingToSendText,
                                             &kManifestStoredText,
                                             &kManifestCopyUnwrittenText,
                                             &kDeletedText,
                                             &kDeleteFailedText,
                                             &kTemporariesRemovedText,
                                             &kTemporariesLeftText,
                                             &kSitePartlyChangedText,
                                             &kUnknownProtocolText,
                                             &kStatusCancelledText,
                                             &kStatusFailedText,
                                             &kStatusFailedPartlyText};
    return all;
}

}  // namespace Sumirel::UploadMessages
