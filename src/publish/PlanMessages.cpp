/*
 * Defines every plan message with SUMIREL_MESSAGE, one key and its readable text per line, and
 * collects them all in one list.
 */
#include "publish/PlanMessages.h"

namespace Sumirel::PlanMessages {

// Seven per-file words: six for a file that is sent or kept, and kToDelete for one that will be
// removed.
SUMIREL_MESSAGE(kNew, "新規");
SUMIREL_MESSAGE(kChanged, "変更あり");
SUMIREL_MESSAGE(kUnchanged, "変更なし");
SUMIREL_MESSAGE(kMissingOnServer, "サーバーにないため再送");
SUMIREL_MESSAGE(kSizeDiffersOnServer, "サーバー上の大きさが送信記録と違うため再送");
SUMIREL_MESSAGE(kForced, "すべて送る指定のため送信");
SUMIREL_MESSAGE(kToDelete, "削除予定");
// The reasons every file is sent; kManifestUnreadablePrefix ends in a separator so the error text
// can follow it directly.
SUMIREL_MESSAGE(kSendAll, "すべて送る指定のため、すべてのファイルを送ります");
SUMIREL_MESSAGE(kNoManifest, "送信記録 (.sumirel-manifest) がないため、すべてのファイルを送ります");
SUMIREL_MESSAGE(kManifestUnreadablePrefix, "送信記録を読めないため、すべてのファイルを送ります: ");
SUMIREL_MESSAGE(kManifestDamaged, "送信記録が壊れているため、すべてのファイルを送ります");
SUMIREL_MESSAGE(kManifestNewer,
                "送信記録が新しい版の形式で書かれているため、すべてのファイルを送ります");
SUMIREL_MESSAGE(
    kManifestForeign,
    "送信記録が別のサーバー、ユーザーかフォルダーのものなので、すべてのファイルを送ります");
SUMIREL_MESSAGE(kManifestInconsistent,
                "送信記録の内容が食い違っているため、すべてのファイルを送ります");
// The prefix opens with a blank so the line-number pair can follow a sentence directly.
SUMIREL_MESSAGE(kLinePrefix, " (");
SUMIREL_MESSAGE(kLineSuffix, " 行目)");
SUMIREL_MESSAGE(kNoListing, "サーバーのファイル一覧を読めなかったため、送信記録だけで判断します");
// Each prefix ends and each suffix begins with a blank, so the numbers inserted between the pieces
// stand apart.
SUMIREL_MESSAGE(kTooManyDeletesPrefix, "サーバーから削除する古いファイルが ");
SUMIREL_MESSAGE(kTooManyDeletesMiddle, " 個あり、上限 (MaxDeletes) の ");
SUMIREL_MESSAGE(kTooManyDeletesSuffix, " 個を超えるため、何も削除しません");
SUMIREL_MESSAGE(kStaleKeptPrefix, "もう作られないファイルが ");
SUMIREL_MESSAGE(kStaleKeptSuffix, " 個サーバーに残っています (DeleteStale=1 で削除します)");
// The summary alternates pieces and counts: kSummarySend, the sent count, kSummaryUnchanged, the
// unchanged count, kSummaryDelete, the delete count, then kSummaryEnd.
SUMIREL_MESSAGE(kSummarySend, "送信 ");
SUMIREL_MESSAGE(kSummaryUnchanged, " 個、変更なし ");
SUMIREL_MESSAGE(kSummaryDelete, " 個、削除予定 ");
SUMIREL_MESSAGE(kSummaryEnd, " 個");

// Returns the MessageText that SUMIREL_MESSAGE pairs with each key (kNew with kNewText), in the
// order defined above. The array is static, so the span stays valid after the call returns. A
// message defined above but left out of this array is missing from the span.
std::span<const MessageText* const> All() {
    static const MessageText* const all[] = {&kNewText,
                                             &kChangedText,
                                             &kUnchangedText,
                                             &kMissingOnServerText,
                                             &kSizeDiffersOnServerText,
                                             &kForcedText,
                                             &kToDeleteText,
                                             &kSendAllText,
                                             &kNoManifestText,
                                             &kManifestUnreadablePrefixText,
                                             &kManifestDamagedText,
                                             &kManifestNewerText,
                                             &kManifestForeignText,
                                             &kManifestInconsistentText,
                                             &kLinePrefixText,
                                             &kLineSuffixText,
                                             &kNoListingText,
                                             &kTooManyDeletesPrefixText,
                                             &kTooManyDeletesMiddleText,
                                             &kTooManyDeletesSuffixText,
                                             &kStaleKeptPrefixText,
                                             &kStaleKeptSuffixText,
                                             &kSummarySendText,
                                             &kSummaryUnchangedText,
                                             &kSummaryDeleteText,
                                             &kSummaryEndText};
    return all;
}

}  // namespace Sumirel::PlanMessages
