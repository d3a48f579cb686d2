#pragma once
// The engine's own texts, Shift-JIS (written readably in Messages.cpp).

#include <cstddef>
#include <span>
#include <string>

#include "platform/MessageText.h"

namespace Sumirel::Messages {

extern const char kNoBlockEnd[];    // the template's block has no end marker
extern const char kNoDiaryEnd[];    // an entry of the diary file has no <END>
extern const char kDiaryDamaged[];  // an <END> before its <START>

extern const char kErrorCaption[];    // エラー: caption of the boxes that show the errors above
extern const char kWarningCaption[];  // 警告: caption of the questions

extern const char kAskNoTitle[];     // the entry has no title: go on?
extern const char kAskNoContents[];  // the entry has no contents: go on?

extern const char kAskDuplicate[];  // the entry equals the diary's newest: write it again?

// A Write would drop text above the diary's first entry: go on? Built by AskDropLines.
extern const char kAskDropBefore[];  // 日記ファイルの最初の<Start>より前に (before the count)
extern const char kAskDropAfter[];  //  行あります。… (after it)
std::string AskDropLines(std::size_t lines);

extern const char kWriteDone[];    // 書き込み完了
extern const char kWriteFailed[];  // 書き込み失敗
extern const char kRebuilt[];      // 再構築しました
// The window's closing message when the entry is stored but the rest failed: 書き込み失敗,
// that the entry is in the diary and that 再構築 finishes the job.
extern const char kWriteFailedStored[];

extern const char kFeedNoUrl[];         // a feed is set but the diary page's address is not
extern const char kFeedBadUrl[];        // the diary page's address is no usable web address
extern const char kDefaultFeedTitle[];  // 日記: the feed's title when nothing else gives one

extern const char kArchiveOutside[];  // the month pages' folder is not inside the page's folder
extern const char kYearUnit[];        // 年: after the year in a month's name
extern const char kMonthUnit[];       // 月: after the month in a month's name
extern const char kUndatedEntries[];  // the name of the page of entries without a date

extern const char kAskDelete[];      // remove the entry from the diary?
extern const char kDeleted[];        // 削除しました: the closing message of a delete
extern const char kEntryNotFound[];  // no entry has the anchor (the anchor follows)
extern const char kEntryChanged[];   // the entry changed since it was opened

std::span<const MessageText* const> All();

}  // namespace Sumirel::Messages
