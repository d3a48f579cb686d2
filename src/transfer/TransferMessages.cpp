/*
 * Defines each transfer message once through SUMIREL_MESSAGE, grouped by the client that raises
 * it, and lists them all in All(). Each name given to the macro also yields a nameText object,
 * since All() takes the address of kHostEmptyText and the rest. Markers %1, %2... are filled by
 * chained QString::arg calls on Message()'s result, each call taking the lowest-numbered marker
 * left. Callers must therefore pass values in marker order, as CheckedServerPort does for kBadPort
 * with the protocol name first and the port second.
 */
#include "transfer/TransferMessages.h"

namespace Sumirel::TransferMessages {

// Both clients; %1 is the protocol's name (FTP, SFTP).
SUMIREL_MESSAGE(kHostEmpty, "%1 サーバーのホスト名が空です。");
// %2 is the port that failed the 1 to 65535 check, which may be a negative setting or an
// out-of-range default.
SUMIREL_MESSAGE(kBadPort, "%1 のポート番号 %2 は使えません。");
SUMIREL_MESSAGE(kReentered, "%1 の操作の途中で、別の操作が呼ばれました。");
SUMIREL_MESSAGE(kDisconnectedMidway, "%1 の接続は操作の途中で切断されました。");
// %2 reads as a number of seconds, so a limit kept in milliseconds, as StallLimit is, must be
// converted before it is passed.
SUMIREL_MESSAGE(kStalled, "%1 サーバーとの通信が %2 秒止まったため、接続を閉じました。");
SUMIREL_MESSAGE(kConnectionLost, "%1 サーバーとの接続が切れました。");
SUMIREL_MESSAGE(kNotConnected, "%1 サーバーに接続していません。");
// The only text of this group with no marker; it names neither the protocol nor the file.
SUMIREL_MESSAGE(kNotRegularFile, "通常のファイルではありません。");

// The FTP client.
SUMIREL_MESSAGE(kFtpNameBreaksLine,
                "FTP サーバーに送る名前に改行または NUL 文字が含まれています。");
SUMIREL_MESSAGE(kFtpLoginTooSlow,
                "FTP サーバーへのログインが %1 秒以内に終わらなかったため、接続を閉じました。");
SUMIREL_MESSAGE(kFtpReplyTooLong, "FTP サーバーの応答が長すぎます。");
// This and the other texts here that end in ': ' carry no marker, so arg cannot fill them; any
// detail can only be joined on after the colon.
SUMIREL_MESSAGE(kFtpNoTls, "FTP サーバーが TLS での接続を受け付けません: ");
SUMIREL_MESSAGE(kFtpTextBeforeTls, "FTP サーバーが TLS の開始前に余計な応答を送りました。");
SUMIREL_MESSAGE(kFtpTlsInUse, "TLS (%1) で暗号化して接続しました。");
SUMIREL_MESSAGE(kFtpCaFileUnreadable, "証明書ファイル %1 を読めません。");
SUMIREL_MESSAGE(kFtpNoCertificate, "FTP サーバーが証明書を示しませんでした。");
SUMIREL_MESSAGE(kFtpCertificateChanged,
                "FTP サーバーの証明書が、信頼したものから変わっています。"
                "接続を中止しました。新しい証明書の SHA-256 指紋: %1");
SUMIREL_MESSAGE(kFtpCertificateUntrusted,
                "FTP サーバーの証明書を確かめられません。"
                "信頼するまで接続しません。SHA-256 指紋: %1");
// Five markers over four lines; the embedded line breaks keep subject, issuer, validity and
// fingerprint apart in a question box.
SUMIREL_MESSAGE(kFtpCertificateDescription,
                "サブジェクト: %1\n発行者: %2\n有効期間: %3 から %4 まで\nSHA-256 指紋: %5");
SUMIREL_MESSAGE(kFtpUnreadableReply, "FTP サーバーの応答を読めません: ");
SUMIREL_MESSAGE(kFtpUnreadableEpsv, "EPSV の応答を読めません: ");
SUMIREL_MESSAGE(kFtpUnreadablePasv, "PASV の応答を読めません: ");
// %1 is the address the PASV reply gave and %2 the control connection's address, which is used in
// its place.
SUMIREL_MESSAGE(
    kFtpPasvAddressReplaced,
    "サーバーが PASV で示したアドレス %1 ではなく、制御接続のアドレス %2 にデータ接続します。");
SUMIREL_MESSAGE(kFtpActiveFallback,
                "サーバーがパッシブモードを受け付けないため、アクティブモードで転送します。");
SUMIREL_MESSAGE(kFtpDataCannotOpen, "データ接続を開けません: ");
SUMIREL_MESSAGE(kFtpDataCertificateDiffers, "データ接続の証明書が制御接続のものと違います。");
SUMIREL_MESSAGE(kFtpDataLost, "データ接続が切れました: ");
// %1 is the expected byte count and %2 the count found.
SUMIREL_MESSAGE(kFtpFileChanged, "ファイルが送信中に変わりました (%1 バイトのはずが %2 バイト)。");
SUMIREL_MESSAGE(kFtpSizeDiffers,
                "サーバーに届いたファイルの大きさが違います "
                "(送ったのは %1 バイト、サーバーの答えは %2)。");
SUMIREL_MESSAGE(kFtpHashDiffers,
                "サーバーに届いたファイルの %1 が違います (サーバーの答えは %2)。");
// %1 appears twice; one arg call replaces every occurrence of the lowest marker, so a single value
// fills both.
SUMIREL_MESSAGE(
    kFtpStoringInPlace,
    "危険: サーバーでファイルの名前を変えられないため、%1 を一時的な名前を使わずに直接送ります。"
    "送信中に接続が切れると、サーバー上の %1 は壊れたままになります。");
SUMIREL_MESSAGE(kFtpNoCertificateWithoutTls,
                "TLS を使わない FTP の接続には、確かめる証明書がありません。");
SUMIREL_MESSAGE(kFtpEmptyRemoteName, "サーバー上のファイル名が空です。");
SUMIREL_MESSAGE(kFtpTooMuchData,
                "サーバーから受け取るデータが %1 バイトを超えたため、受け取りをやめました。");

// The SFTP client.
SUMIREL_MESSAGE(kSftpNoSuchFile, "そのファイルかフォルダがありません");
// kSftpNoSuchFile above, this text and the next two end without a full stop, reading as parts of a
// sentence rather than whole ones, unlike most texts in this group.
SUMIREL_MESSAGE(kSftpPermissionDenied, "許可がありません");
SUMIREL_MESSAGE(kSftpUnsupported, "サーバーはこの操作に対応していません");
SUMIREL_MESSAGE(kSftpFailed, "サーバーが失敗を返しました");
SUMIREL_MESSAGE(kSftpHostNotFound, "SFTP サーバー %1 が見つかりません: %2");
SUMIREL_MESSAGE(kSftpCannotConnect, "SFTP サーバー %1 (ポート %2) に接続できません: %3");
SUMIREL_MESSAGE(kSshCannotPrepare, "SSH の接続を用意できません。");
SUMIREL_MESSAGE(kSshCannotEstablish, "SFTP サーバー %1 と SSH の接続を確立できません: %2");
SUMIREL_MESSAGE(kSshHostKeyUnreadable, "SFTP サーバー %1 のホスト鍵を読めません。");
// This text and the ones after it, through kSshDefaultKey, name ways of logging in and likewise
// end without a full stop.
SUMIREL_MESSAGE(kSshNoAuthentication, "認証なし");
SUMIREL_MESSAGE(kSshPassword, "パスワード");
SUMIREL_MESSAGE(kSshKeyboardInteractive, "キーボード対話 (パスワード)");
SUMIREL_MESSAGE(kSshAgentKey, "SSH エージェントの鍵");
SUMIREL_MESSAGE(kSshDefaultKey, "鍵 %1");
SUMIREL_MESSAGE(kSftpLoginFailed, "SFTP サーバーにユーザー %1 としてログインできません: %2");
SUMIREL_MESSAGE(kSftpNoKeyAccepted, "SSH エージェントの鍵も既定の鍵も受け付けられませんでした。");
SUMIREL_MESSAGE(kSftpPasswordRefused, "パスワードが受け付けられませんでした。");
SUMIREL_MESSAGE(kSftpCannotStart, "SFTP サーバーの SFTP を開始できません: %1");
SUMIREL_MESSAGE(kSftpNoLoginFolder, "ログインしたフォルダがわかりません");
SUMIREL_MESSAGE(kSftpCannotChangeFolder, "フォルダ %1 に移れません");
SUMIREL_MESSAGE(kSftpNotAFolder, "%1 はフォルダではありません。");
SUMIREL_MESSAGE(kSftpCannotMakeFolder, "フォルダ %1 を作れません");
SUMIREL_MESSAGE(kSftpCannotCheckSize, "%1 の大きさを確かめられません");
SUMIREL_MESSAGE(kSftpSizeDiffers,
                "%1 のサイズが合いません: %2 バイト送りましたが、サーバーでは %3 バイトです。");
SUMIREL_MESSAGE(kSftpCannotRename, "%1 の名前を変えられません");
SUMIREL_MESSAGE(kSftpFolderInTheWay, "%1: 同じ名前のフォルダがあります。");
SUMIREL_MESSAGE(kSftpFileShrank, "送信中に短くなりました");
SUMIREL_MESSAGE(kSftpCannotWrite, "%1 をサーバーに書き込めません");
// Starts with a space and holds only the port in parentheses, so it can be joined after other text
// without adding a separator.
SUMIREL_MESSAGE(kSshPortSuffix, " (ポート %1)");
SUMIREL_MESSAGE(kSshHostKeyDescription, "SSH サーバー: %1\nホスト鍵の種類: %2");
// %1 names the server and %2 the fingerprint now shown, placed on a line of its own after the line
// break.
SUMIREL_MESSAGE(kSshHostKeyChanged,
                "警告: SFTP サーバー %1 のホスト鍵が変わりました。"
                "別のサーバーがなりすましている恐れがあるため、接続しません。\n"
                "新しいホスト鍵の指紋: %2");
SUMIREL_MESSAGE(kSshHostKeyUntrusted,
                "SFTP サーバー %1 のホスト鍵は信頼されていません。\nホスト鍵の指紋: %2");
SUMIREL_MESSAGE(kSftpLoggedIn, "SFTP サーバーに %1 でログインしました。");
SUMIREL_MESSAGE(kSftpFolderHasNul, "フォルダ名に NUL 文字が含まれています。");
SUMIREL_MESSAGE(kSftpBadRemoteName, "サーバーに送るファイル名 %1 は使えません。");
SUMIREL_MESSAGE(kSftpListingTooLong, "フォルダ %1 の項目が %2 個を超えています。");
SUMIREL_MESSAGE(kSftpCannotRead, "%1 をサーバーから読めません");
SUMIREL_MESSAGE(kSftpFileTooLarge, "サーバーの %1 が %2 バイトを超えています。");
SUMIREL_MESSAGE(kSftpCannotRemove, "%1 をサーバーから削除できません");
SUMIREL_MESSAGE(kSshKeyWithPassphrase, "鍵 %1 (パスフレーズ)");
SUMIREL_MESSAGE(kSshNoPassphraseGiven,
                "鍵 %1 のパスフレーズが入力されなかったため、ログインしませんでした。");
SUMIREL_MESSAGE(
    kSshKeyRefused,
    "SFTP サーバーにユーザー %1 としてログインできません: 鍵 %2 が受け付けられませんでした。");
SUMIREL_MESSAGE(kSshWrongPassphrase,
                "SFTP サーバーにログインできません: 鍵 %1 のパスフレーズが違います。");

// Reasons and notes of the staged publish, both clients.
SUMIREL_MESSAGE(kFtpCannotConnect, "FTP サーバー %1 (ポート %2) に接続できません: %3");
// These kNet texts end without a full stop and read as reasons, like the %3 of kFtpCannotConnect
// above, which takes host, port and reason in that order.
SUMIREL_MESSAGE(kNetRefused,
                "接続を拒否されました (サーバーが動いていないか、ポート番号が違います)");
SUMIREL_MESSAGE(kNetTimedOut, "時間内に応答がありませんでした");
SUMIREL_MESSAGE(kNetHostNotFound, "ホストが見つかりません");
SUMIREL_MESSAGE(kNetClosed, "サーバーが接続を閉じました");
SUMIREL_MESSAGE(kNetUnreachable, "ネットワークに届きません");
SUMIREL_MESSAGE(
    kFtpLoginRefused,
    "FTP サーバーにログインできません。ユーザー名かパスワードが違います。サーバーの答え: %1");
// Adjacent string literals join into one text at compile time, so the breaks inside the sentence
// leave no gap in it.
SUMIREL_MESSAGE(kFtpBusy,
                "FTP "
                "サーバーが混み合っているか、接続が多すぎます。しばらくしてからもう一度試してくださ"
                "い。サーバーの答え: %1");
SUMIREL_MESSAGE(kFtpNoSpace, "サーバーの容量が足りないため、保存できません。サーバーの答え: %1");
SUMIREL_MESSAGE(kFtpNotAllowed,
                "サーバーがこの名前での保存を許しません "
                "(ファイル名か書き込みの許可の問題です)。サーバーの答え: %1");
// %1 is the folder and %2 the server's reply, where the neighbouring texts take the reply as %1.
SUMIREL_MESSAGE(kFtpNoFolder,
                "サーバーにフォルダ %1 がないか、入る許可がありません。サーバーの答え: %2");
SUMIREL_MESSAGE(kFtpRefused, "FTP サーバーが要求を断りました。サーバーの答え: %1");
SUMIREL_MESSAGE(kFtpRefusedForNow, "FTP サーバーが今は要求を受け付けません。サーバーの答え: %1");
SUMIREL_MESSAGE(kFtpUtf8Names,
                "サーバーが UTF-8 に対応しているため、ファイル名を UTF-8 で送ります。");
SUMIREL_MESSAGE(kRenameClaimed,
                "サーバーは %1 の名前の変更に成功したと答えましたが、名前は変わっていません。");
// %1 fills the same slot as in kSftpLoggedIn: what the login succeeded with.
SUMIREL_MESSAGE(kSshKeyAfterRefusedPassword,
                "注意: 設定のパスワードではログインできなかったため、%1 でログインしました。");

// Built once on the first call, as a function-local static, which C++ initialises only once even
// with concurrent callers; its order follows the definitions above. A new message needs its
// declaration in the header, its SUMIREL_MESSAGE here and its entry in this list, or All() leaves
// it out.
std::span<const MessageText* const> All() {
    static const MessageText* const all[] = {
        &kHostEmptyText,
        &kBadPortText,
        &kReenteredText,
        &kDisconnectedMidwayText,
        &kStalledText,
        &kConnectionLostText,
        &kNotConnectedText,
        &kNotRegularFileText,
        &kFtpNameBreaksLineText,
        &kFtpLoginTooSlowText,
        &kFtpReplyTooLongText,
        &kFtpNoTlsText,
        &kFtpTextBeforeTlsText,
        &kFtpTlsInUseText,
        &kFtpCaFileUnreadableText,
        &kFtpNoCertificateText,
        &kFtpCertificateChangedText,
        &kFtpCertificateUntrustedText,
        &kFtpCertificateDescriptionText,
        &kFtpUnreadableReplyText,
        &kFtpUnreadableEpsvText,
        &kFtpUnreadablePasvText,
        &kFtpPasvAddressReplacedText,
        &kFtpActiveFallbackText,
        &kFtpDataCannotOpenText,
        &kFtpDataCertificateDiffersText,
        &kFtpDataLostText,
        &kFtpFileChangedText,
        &kFtpSizeDiffersText,
        &kFtpHashDiffersText,
        &kFtpStoringInPlaceText,
        &kFtpNoCertificateWithoutTlsText,
        &kFtpEmptyRemoteNameText,
        &kFtpTooMuchDataText,
        &kSftpNoSuchFileText,
        &kSftpPermissionDeniedText,
        &kSftpUnsupportedText,
        &kSftpFailedText,
        &kSftpHostNotFoundText,
        &kSftpCannotConnectText,
        &kSshCannotPrepareText,
        &kSshCannotEstablishText,
        &kSshHostKeyUnreadableText,
        &kSshNoAuthenticationText,
        &kSshPasswordText,
        &kSshKeyboardInteractiveText,
        &kSshAgentKeyText,
        &kSshDefaultKeyText,
        &kSftpLoginFailedText,
        &kSftpNoKeyAcceptedText,
        &kSftpPasswordRefusedText,
        &kSftpCannotStartText,
        &kSftpNoLoginFolderText,
        &kSftpCannotChangeFolderText,
        &kSftpNotAFolderText,
        &kSftpCannotMakeFolderText,
        &kSftpCannotCheckSizeText,
        &kSftpSizeDiffersText,
        &kSftpCannotRenameText,
        &kSftpFolderInTheWayText,
        &kSftpFileShrankText,
        &kSftpCannotWriteText,
        &kSshPortSuffixText,
        &kSshHostKeyDescriptionText,
        &kSshHostKeyChangedText,
        &kSshHostKeyUntrustedText,
        &kSftpLoggedInText,
        &kSftpFolderHasNulText,
        &kSftpBadRemoteNameText,
        &kSftpListingTooLongText,
        &kSftpCannotReadText,
        &kSftpFileTooLargeText,
        &kSftpCannotRemoveText,
        &kSshKeyWithPassphraseText,
        &kSshNoPassphraseGivenText,
        &kSshKeyRefusedText,
        &kSshWrongPassphraseText,
        &kFtpCannotConnectText,
        &kNetRefusedText,
        &kNetTimedOutText,
        &kNetHostNotFoundText,
        &kNetClosedText,
        &kNetUnreachableText,
        &kFtpLoginRefusedText,
        &kFtpBusyText,
        &kFtpNoSpaceText,
        &kFtpNotAllowedText,
        &kFtpNoFolderText,
        &kFtpRefusedText,
        &kFtpRefusedForNowText,
        &kFtpUtf8NamesText,
        &kRenameClaimedText,
        &kSshKeyAfterRefusedPasswordText,
    };
    // The array converts into the span with its full length, so no count has to be kept in step by
    // hand.
    return all;
}

}  // namespace Sumirel::TransferMessages
