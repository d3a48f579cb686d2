#include "cli/CliMessages.h"

namespace SumirelCli::CliMessages {

SUMIREL_MESSAGE(kDryRunHeader, "試しのみ、何も送りません: %1 %2:%3、フォルダ %4");
SUMIREL_MESSAGE(kLoginFolder, "(ログインしたフォルダ)");
SUMIREL_MESSAGE(kBytes, "%1 バイト");
SUMIREL_MESSAGE(kMissingOrUnreadable, "ないか読めません");
SUMIREL_MESSAGE(kDryRunWouldFail, "送るファイルがないか読めません。転送すると失敗します");
SUMIREL_MESSAGE(kDialTimedOut, "ダイヤルアップ接続が 2 分以内につながりませんでした");
SUMIREL_MESSAGE(kNothingSent, "何も送っていません。");
SUMIREL_MESSAGE(kPasswordFromFile, "試したパスワードは --password-file \"%1\" のものです");
SUMIREL_MESSAGE(kPasswordFromKeyring, "試したパスワードはデスクトップのキーリングのものです");
SUMIREL_MESSAGE(kPasswordFromIni, "試したパスワードは設定ファイル %1 のもの ([FTP] Pass) です");
SUMIREL_MESSAGE(kPasswordEmpty,
                "試したパスワードは空です: キーリングにも設定ファイルにもありません");
SUMIREL_MESSAGE(kKeyringUnreachable, "(デスクトップのキーリングに接続できませんでした)");
SUMIREL_MESSAGE(kSettingEmpty, "設定ファイル %2 の %1 が空です。何も送っていません");
SUMIREL_MESSAGE(kStoppedBySignal, "シグナルで止められたため、転送をやめました");
SUMIREL_MESSAGE(
    kIdentityChanged,
    "警告: "
    "サーバーが、前に信頼したものとは別の証明書またはホスト鍵を示しています。置き換えていません。サ"
    "ーバーの管理者が変更を認めたら、次を実行してください: sumirel-cli --ini %1 trust");
SUMIREL_MESSAGE(kIdentityUntrusted, "サーバーの証明書またはホスト鍵は信頼されていません。");
SUMIREL_MESSAGE(kFingerprintLine, "  指紋: %1");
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
SUMIREL_MESSAGE(kTrustPrompt, "%1 のものとして信頼しますか? [y/N] ");
SUMIREL_MESSAGE(kNotTrusted, "信頼しませんでした。何も保存していません");
SUMIREL_MESSAGE(
    kNotTrustedYet,
    "まだ信頼されていません。サーバーの管理者と指紋を確かめてから、次を実行してください");
SUMIREL_MESSAGE(kTrustCommand, "  sumirel-cli --ini %1 trust --fingerprint %2");
SUMIREL_MESSAGE(kPasswordFileUnreadable,
                "--password-file \"%1\" を読めません: %2。何も送っていません");
SUMIREL_MESSAGE(kPasswordFileNotRegular,
                "--password-file \"%1\" は通常のファイルではありません。何も送っていません");
SUMIREL_MESSAGE(
    kPasswordFileOpenToOthers,
    "--password-file \"%1\" は持ち主以外も読めます (chmod 600 してください)。何も送っていません");
SUMIREL_MESSAGE(kPasswordFileCannotRead, "--password-file \"%1\" を読めません。何も送っていません");
SUMIREL_MESSAGE(kPasswordFileEmpty,
                "--password-file \"%1\" の 1 行目にパスワードがありません。何も送っていません");
SUMIREL_MESSAGE(kPasswordFileManyLines,
                "--password-file \"%1\" に 2 行以上あります。何も送っていません");
SUMIREL_MESSAGE(kPasswordFileNotUtf8,
                "--password-file \"%1\" は UTF-8 のテキストではありません。何も送っていません");

std::span<const Sumirel::MessageText* const> All() {
    static const Sumirel::MessageText* const all[] = {
        &kDryRunHeaderText,
        &kLoginFolderText,
        &kBytesText,
        &kMissingOrUnreadableText,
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
    };
    return all;
}

}  // namespace SumirelCli::CliMessages
