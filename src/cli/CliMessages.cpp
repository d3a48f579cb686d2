/*
 * Defines each of sumirel-cli's message texts with SUMIREL_MESSAGE, written readably, and lists
 * them in All. Callers pass a kName array to Say or UploadMessages::Fill together with values for
 * its placeholders. The values are matched by number, not by where the numbers appear in the text,
 * so a caller's order must follow %1, %2 and so on even when the text names %2 first. All refers
 * to the kNameText objects in the same order as the definitions here.
 */
#include "cli/CliMessages.h"

namespace SumirelCli::CliMessages {

// Takes four values, %1 to %4, placed by the text alone.
SUMIREL_MESSAGE(kDryRunHeader, "試しのみ、何も送りません: %1 %2:%3、フォルダ %4");
SUMIREL_MESSAGE(kLoginFolder, "(ログインしたフォルダ)");
SUMIREL_MESSAGE(kBytes, "%1 バイト");
SUMIREL_MESSAGE(kMissingOrUnreadable, "ないか読めません");
SUMIREL_MESSAGE(kDryRunReadsServer,
                "サーバーに接続して送信記録とファイル一覧を読みます (ダイヤルはしません)");
SUMIREL_MESSAGE(kDryRunOffline, "接続せず、手元の送信記録の控えだけで判断します");
SUMIREL_MESSAGE(kDryRunDialUpOffline,
                "ダイヤルアップの設定のため接続せず、手元の送信記録の控えだけで判断します");
SUMIREL_MESSAGE(kDryRunServerUnread,
                "サーバーを読めないため、手元の送信記録の控えで判断します: %1");
SUMIREL_MESSAGE(kDryRunWouldFail, "送るファイルがないか読めません。転送すると失敗します");
SUMIREL_MESSAGE(kDialTimedOut, "ダイヤルアップ接続が 2 分以内につながりませんでした");
SUMIREL_MESSAGE(kNothingSent, "何も送っていません。");
// %1 is the --password-file name; the three texts after it name the other places the password may
// have come from and take the settings file at most.
SUMIREL_MESSAGE(kPasswordFromFile, "試したパスワードは --password-file \"%1\" のものです");
SUMIREL_MESSAGE(kPasswordFromKeyring, "試したパスワードはデスクトップのキーリングのものです");
SUMIREL_MESSAGE(kPasswordFromIni, "試したパスワードは設定ファイル %1 のもの ([FTP] Pass) です");
SUMIREL_MESSAGE(kPasswordEmpty,
                "試したパスワードは空です: キーリングにも設定ファイルにもありません");
SUMIREL_MESSAGE(kKeyringUnreachable, "(デスクトップのキーリングに接続できませんでした)");
// The setting is %1 and the file %2, even though the text names the file first, so callers pass
// the setting first.
SUMIREL_MESSAGE(kSettingEmpty, "設定ファイル %2 の %1 が空です。何も送っていません");
SUMIREL_MESSAGE(kStoppedBySignal, "シグナルで止められたため、転送をやめました");
// The adjacent literals join at compile time, so the break inside a word does not show; %1 is the
// settings file of the trust command suggested.
SUMIREL_MESSAGE(
    kIdentityChanged,
    "警告: "
    "サーバーが、前に信頼したものとは別の証明書またはホスト鍵を示しています。置き換えていません。サ"
    "ーバーの管理者が変更を認めたら、次を実行してください: sumirel-cli --ini %1 trust");
SUMIREL_MESSAGE(kIdentityUntrusted, "サーバーの証明書またはホスト鍵は信頼されていません。");
SUMIREL_MESSAGE(kFingerprintLine, "  指紋: %1");
// Same command as in kIdentityChanged, indented to follow kFingerprintLine.
SUMIREL_MESSAGE(kTrustHint, "  確かめてから、次で信頼してください: sumirel-cli --ini %1 trust");
SUMIREL_MESSAGE(kHostNameEmpty, "設定ファイル %1 の [FTP] HostName が空です");
SUMIREL_MESSAGE(kFingerprint, "指紋: %1");
SUMIREL_MESSAGE(kAlreadyTrusted, "すでに信頼されています。何もすることはありません");
SUMIREL_MESSAGE(kNotTheTrustedOne,
                "警告: これは前に信頼した証明書またはホスト鍵 ([FTP] Fingerprint=%1) "
                "ではありません。サーバーの管理者が変更を認めたときだけ置き換えてください。");
SUMIREL_MESSAGE(kStoredFingerprint, "設定ファイル %1 に [FTP] Fingerprint として保存しました");
SUMIREL_MESSAGE(kFingerprintMismatch,
                "サーバーの指紋は %1 で、%2 ではありません。何も保存していません");
// A prompt: it ends in a space with no line break, so the answer is typed on the same line.
SUMIREL_MESSAGE(kTrustPrompt, "%1 のものとして信頼しますか? [y/N] ");
SUMIREL_MESSAGE(kNotTrusted, "信頼しませんでした。何も保存していません");
SUMIREL_MESSAGE(
    kNotTrustedYet,
    "まだ信頼されていません。サーバーの管理者と指紋を確かめてから、次を実行してください");
// %1 is the settings file and %2 the fingerprint, forming a command the user can copy.
SUMIREL_MESSAGE(kTrustCommand, "  sumirel-cli --ini %1 trust --fingerprint %2");
// ReadPasswordFile's refuse fills %1 with the file name and %2 with the system's error text; the
// other --password-file texts have no %2 and ignore the empty reason.
SUMIREL_MESSAGE(kPasswordFileUnreadable,
                "--password-file \"%1\" を読めません: %2。何も送っていません");
SUMIREL_MESSAGE(kPasswordFileNotRegular,
                "--password-file \"%1\" は通常のファイルではありません。何も送っていません");
// Shown when any group or other permission bit is set on the opened file, as ReadPasswordFile
// checks.
SUMIREL_MESSAGE(
    kPasswordFileOpenToOthers,
    "--password-file \"%1\" は持ち主以外も読めます (chmod 600 してください)。何も送っていません");
SUMIREL_MESSAGE(kPasswordFileCannotRead, "--password-file \"%1\" を読めません。何も送っていません");
SUMIREL_MESSAGE(kPasswordFileEmpty,
                "--password-file \"%1\" の 1 行目にパスワードがありません。何も送っていません");
// Only lines after the first that hold more than line breaks count here.
SUMIREL_MESSAGE(kPasswordFileManyLines,
                "--password-file \"%1\" に 2 行以上あります。何も送っていません");
SUMIREL_MESSAGE(kPasswordFileNotUtf8,
                "--password-file \"%1\" は UTF-8 のテキストではありません。何も送っていません");
SUMIREL_MESSAGE(kSeeHelp, "詳しくは 'sumirel-cli --help' を実行してください。");
// %1 takes a whole reason sentence, which this text ends with a full stop.
SUMIREL_MESSAGE(kNothingWritten, "%1。何も書き込んでいません");
SUMIREL_MESSAGE(kValueNotUtf8, "%1 の値が UTF-8 ではありません");
SUMIREL_MESSAGE(kStdinUnreadable, "標準入力を読めません");
SUMIREL_MESSAGE(kStdinNotUtf8, "標準入力が UTF-8 ではありません");
// As with kSettingEmpty, %1 is the key and %2 the file, although the file is named first.
SUMIREL_MESSAGE(kFilesKeyEmpty, "設定ファイル \"%2\" の [Files] %1 が空です");
SUMIREL_MESSAGE(kWriteIncomplete,
                "記事は日記ファイルに書き込みましたが、ページ、フィードまたはターゲットファイルを完"
                "成できませんでした。原因を直してから 'sumirel-cli rebuild' を実行してください "
                "(記事をもう一度書き込まないでください)");
// %1 is the diary file and %2 the number of lines above its first entry.
SUMIREL_MESSAGE(kWouldDropLines,
                "日記ファイル \"%1\" の最初の記事の前に %2 行あり、書き込むと失われます "
                "(正しいファイルですか? --force を付けると、バックアップを残して書き込みます)");
SUMIREL_MESSAGE(
    kSameAsNewest,
    "記事が日記ファイルの最新の記事と同じです (--force を付けると、もう一度書き込みます)");
SUMIREL_MESSAGE(kWriteNotRun, "書き込みを実行しませんでした");
SUMIREL_MESSAGE(kRebuildIncomplete,
                "ページは作り直しましたが、フィードまたはターゲットファイルを作れませんでした。原因"
                "を直してから、もう一度 'sumirel-cli rebuild' を実行してください");
SUMIREL_MESSAGE(kIniMissing, "設定ファイル \"%1\" がありません");
// From here to kNoCommand the texts serve ParseArguments, filled with the option's name or the
// argument converted by Sjis.
SUMIREL_MESSAGE(kUnknownOption, "不明なオプション %1");
SUMIREL_MESSAGE(kNeedsValue, "%1 には値が必要です");
SUMIREL_MESSAGE(kGivenTwice, "%1 が 2 回指定されています");
SUMIREL_MESSAGE(kUnexpectedArgument, "余分な引数 \"%1\"");
SUMIREL_MESSAGE(kUnknownCommand, "不明なコマンド \"%1\"");
SUMIREL_MESSAGE(kNoCommand, "コマンドが指定されていません");
// AccountName passes account.Host as %1 and account.User as %2.
SUMIREL_MESSAGE(kDialAccount, "ダイヤルアップ接続 \"%1\" (ユーザー \"%2\")");
// PasswordCommand passes the owner key such as "[FTP] HostName" as %1 and the quoted settings file
// as %2.
SUMIREL_MESSAGE(
    kOwnerEmpty,
    "設定ファイル %2 の %1 が空です。パスワードはこれに属するため、何も保存していません");
// Written to standard error and flushed before the line is read; like kTrustPrompt it has no line
// break.
SUMIREL_MESSAGE(kPasswordPrompt, "%1 のパスワード: ");
SUMIREL_MESSAGE(kNoPasswordGiven,
                "パスワードが入力されなかったため、何も保存していません (消すには password "
                "--forget を使います)");
SUMIREL_MESSAGE(kPasswordNotUtf8, "パスワードが UTF-8 ではないため、何も保存していません");
// PasswordCommand picks this text or the next one by whether ForgetPassword reached the keyring.
SUMIREL_MESSAGE(kRemovedFromIni, "%1 のパスワードを設定ファイル %2 から消しました");
SUMIREL_MESSAGE(kRemovedAlsoKeyring,
                "%1 のパスワードを設定ファイル %2 とデスクトップのキーリングから消しました");
// Follows kRemovedFromIni on standard error when the keyring did not answer; the command then
// exits with kFormatError.
SUMIREL_MESSAGE(
    kKeyringDidNotAnswer,
    "デスクトップのキーリングが応答しなかったため、そこに保存されている写しは消えていません");
SUMIREL_MESSAGE(
    kStoredInKeyring,
    "%1 のパスワードをデスクトップのキーリングに保存しました。設定ファイルには保存していません");
// Printed on standard output, with kNoKeyring on standard error explaining why the keyring was not
// used.
SUMIREL_MESSAGE(
    kStoredInIni,
    "%1 のパスワードを設定ファイル %2 に、スクランブルして保存しました (あなただけが読めます)");
SUMIREL_MESSAGE(kNoKeyring,
                "パスワードを受け取るキーリングがないため (cron のようにセッションバスがない、2 "
                "秒以内に応答がない、またはキーリングが拒否した)、設定ファイルに保存しました");

// One entry per definition above, in the same order; a text added with SUMIREL_MESSAGE is listed
// here only once its kNameText is added.
std::span<const Sumirel::MessageText* const> All() {
    static const Sumirel::MessageText* const all[] = {
        &kDryRunHeaderText,
        &kLoginFolderText,
        &kBytesText,
        &kMissingOrUnreadableText,
        &kDryRunReadsServerText,
        &kDryRunOfflineText,
        &kDryRunDialUpOfflineText,
        &kDryRunServerUnreadText,
        &kDryRunWouldFailText,
        &kDialTimedOutText,
        &kNothingSentText,
        &kPasswordFromFileText,
        &kPasswordFromKeyringText,
        &kPasswordFromIniText,
        &kPasswordEmptyText,
        &kKeyringUnreachableText,
        &kSettingEmptyText,
        &kStoppedBySignalText,
        &kIdentityChangedText,
        &kIdentityUntrustedText,
        &kFingerprintLineText,
        &kTrustHintText,
        &kHostNameEmptyText,
        &kFingerprintText,
        &kAlreadyTrustedText,
        &kNotTheTrustedOneText,
        &kStoredFingerprintText,
        &kFingerprintMismatchText,
        &kTrustPromptText,
        &kNotTrustedText,
        &kNotTrustedYetText,
        &kTrustCommandText,
        &kPasswordFileUnreadableText,
        &kPasswordFileNotRegularText,
        &kPasswordFileOpenToOthersText,
        &kPasswordFileCannotReadText,
        &kPasswordFileEmptyText,
        &kPasswordFileManyLinesText,
        &kPasswordFileNotUtf8Text,
        &kSeeHelpText,
        &kNothingWrittenText,
        &kValueNotUtf8Text,
        &kStdinUnreadableText,
        &kStdinNotUtf8Text,
        &kFilesKeyEmptyText,
        &kWriteIncompleteText,
        &kWouldDropLinesText,
        &kSameAsNewestText,
        &kWriteNotRunText,
        &kRebuildIncompleteText,
        &kIniMissingText,
        &kUnknownOptionText,
        &kNeedsValueText,
        &kGivenTwiceText,
        &kUnexpectedArgumentText,
        &kUnknownCommandText,
        &kNoCommandText,
        &kDialAccountText,
        &kOwnerEmptyText,
        &kPasswordPromptText,
        &kNoPasswordGivenText,
        &kPasswordNotUtf8Text,
        &kRemovedFromIniText,
        &kRemovedAlsoKeyringText,
        &kKeyringDidNotAnswerText,
        &kStoredInKeyringText,
        &kStoredInIniText,
        &kNoKeyringText,
    };
    return all;
}

}  // namespace SumirelCli::CliMessages
