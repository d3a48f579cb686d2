/*
 * Defines the engine's messages with SUMIREL_MESSAGE, which gives each one both the text kX and a
 * MessageText object kXText, and lists those objects in All. Line breaks inside a message are
 * written as CR LF. All holds all 25 objects, in an order of its own; a message added here needs
 * its object added to that list as well.
 */
#include "diary/Messages.h"

namespace Sumirel::Messages {

SUMIREL_MESSAGE(kNoBlockEnd, "<!--end_sumirel--> が見つかりませんでした");
SUMIREL_MESSAGE(kNoDiaryEnd,
                "日記ファイルに<END>が見つかりませんでした\r\n破損している恐れがあります");
SUMIREL_MESSAGE(kDiaryDamaged,
                "日記ファイルが破損しています\r\n手動で書き換えた場合には構文を確認してください");
SUMIREL_MESSAGE(kErrorCaption, "エラー");
SUMIREL_MESSAGE(kWarningCaption, "警告");
SUMIREL_MESSAGE(kAskNoTitle, "タイトルが書かれていませんが、続行しますか？");
SUMIREL_MESSAGE(kAskNoContents, "内容が書かれていませんが、続行しますか？");
SUMIREL_MESSAGE(kAskDuplicate,
                "最新の日記と日付・天気・題名・内容が同じです。もう一度書き込みますか？");
// This text ends in a space and kAskDropAfter begins with one, so the count stands apart:
// AskDropLines(3) yields "…より前に 3 行あります。…".
SUMIREL_MESSAGE(kAskDropBefore, "日記ファイルの最初の<Start>より前に ");
SUMIREL_MESSAGE(kAskDropAfter,
                " 行あります。\r\n書き込むとこの部分は日記ファイルから消えます"
                "（バックアップに写しを残します）。書き込みますか？");
SUMIREL_MESSAGE(kWriteDone, "書き込み完了");
SUMIREL_MESSAGE(kWriteFailed, "書き込み失敗");
SUMIREL_MESSAGE(kRebuilt, "再構築しました");
SUMIREL_MESSAGE(
    kWriteFailedStored,
    "書き込み失敗\r\n日記は日記ファイルに書き込みました。"
    "ページ・フィード・更新するファイルが完成していません。\r\n"
    "原因を取り除いてから「再構築」を押すと完了します（もう一度書き込む必要はありません）。");
SUMIREL_MESSAGE(kFeedNoUrl,
                "フィードのUrlが設定されていません\r\n"
                "フィードを作るには日記ページのアドレスを設定してください");
SUMIREL_MESSAGE(kFeedBadUrl,
                "フィードのUrlが日記ページのアドレスになっていません\r\n"
                "https://example.org/diary/Diary.html のように設定してください");
SUMIREL_MESSAGE(kDefaultFeedTitle, "日記");
SUMIREL_MESSAGE(
    kArchiveOutside,
    "月別ページのフォルダ (Archive の Folder) が日記ページのフォルダの中にありません\r\n"
    "日記ページと同じフォルダかその下のフォルダを設定してください");
SUMIREL_MESSAGE(kYearUnit, "年");
SUMIREL_MESSAGE(kMonthUnit, "月");
SUMIREL_MESSAGE(kUndatedEntries, "日付のない日記");
SUMIREL_MESSAGE(kAskDelete,
                "この日記を日記ファイルから削除しますか？（バックアップに写しを残します）");
SUMIREL_MESSAGE(kDeleted, "削除しました");
SUMIREL_MESSAGE(kEntryNotFound, "日記ファイルにこの日記が見つかりません: ");
SUMIREL_MESSAGE(kEntryChanged,
                "開いてから日記ファイルのこの日記が変更されました\r\n"
                "一覧を更新してからやり直してください");

// The array has static storage, so the span returned stays valid after All returns; it is built on
// the first call.
std::span<const MessageText* const> All() {
    static const MessageText* const all[] = {
        &kNoBlockEndText,        &kNoDiaryEndText,       &kDiaryDamagedText,  &kErrorCaptionText,
        &kWarningCaptionText,    &kAskNoTitleText,       &kAskNoContentsText, &kAskDuplicateText,
        &kWriteDoneText,         &kWriteFailedText,      &kRebuiltText,       &kFeedNoUrlText,
        &kFeedBadUrlText,        &kDefaultFeedTitleText, &kAskDropBeforeText, &kAskDropAfterText,
        &kWriteFailedStoredText, &kArchiveOutsideText,   &kYearUnitText,      &kMonthUnitText,
        &kUndatedEntriesText,    &kAskDeleteText,        &kDeletedText,       &kEntryNotFoundText,
        &kEntryChangedText};
    return all;
}

// The count is written in decimal between the two fixed halves; 0 gives "…より前に 0 行あります。…", so the
// caller decides whether to ask at all.
std::string AskDropLines(std::size_t lines) {
    return kAskDropBefore + std::to_string(lines) + kAskDropAfter;
}

}  // namespace Sumirel::Messages
