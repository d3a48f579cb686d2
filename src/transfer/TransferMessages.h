/*
 * Declares each transfer message by name, together with All() for the full list and Message() for
 * turning one into a QString. Callers pass a name to Message(), fill its markers with arg and, as
 * CheckedServerPort does, convert the result back with ToShiftJis before throwing it.
 */
#pragma once
// The upload clients' texts, Shift-JIS (written readably in TransferMessages.cpp). A text
// with %1, %2... is filled in with QString::arg through Message().

#include <QString>

#include <span>

#include "platform/MessageText.h"
#include "platform/qt/ShiftJisCodec.h"

namespace Sumirel::TransferMessages {

// extern gives the definitions in TransferMessages.cpp external linkage; a const object at
// namespace scope would otherwise be local to its file, and that file includes this header before
// defining them. The bound is omitted, so sizeof works only in that file.
extern const char kHostEmpty[];
extern const char kBadPort[];
extern const char kReentered[];
extern const char kDisconnectedMidway[];
extern const char kStalled[];
extern const char kConnectionLost[];
extern const char kNotConnected[];
extern const char kNotRegularFile[];
// The declarations follow the same order as the definitions and All(), group by group: from here
// on, the FTP client's texts.
extern const char kFtpNameBreaksLine[];
extern const char kFtpLoginTooSlow[];
extern const char kFtpReplyTooLong[];
extern const char kFtpNoTls[];
extern const char kFtpTextBeforeTls[];
extern const char kFtpTlsInUse[];
extern const char kFtpCaFileUnreadable[];
extern const char kFtpNoCertificate[];
extern const char kFtpCertificateChanged[];
extern const char kFtpCertificateUntrusted[];
extern const char kFtpCertificateDescription[];
extern const char kFtpUnreadableReply[];
extern const char kFtpUnreadableEpsv[];
extern const char kFtpUnreadablePasv[];
extern const char kFtpPasvAddressReplaced[];
extern const char kFtpActiveFallback[];
extern const char kFtpDataCannotOpen[];
extern const char kFtpDataCertificateDiffers[];
extern const char kFtpDataLost[];
extern const char kFtpFileChanged[];
extern const char kFtpSizeDiffers[];
extern const char kFtpHashDiffers[];
extern const char kFtpStoringInPlace[];
extern const char kFtpNoCertificateWithoutTls[];
extern const char kFtpEmptyRemoteName[];
extern const char kFtpTooMuchData[];
// From here on, the SFTP client's texts, including the names of the SSH login methods.
extern const char kSftpNoSuchFile[];
extern const char kSftpPermissionDenied[];
extern const char kSftpUnsupported[];
extern const char kSftpFailed[];
extern const char kSftpHostNotFound[];
extern const char kSftpCannotConnect[];
extern const char kSshCannotPrepare[];
extern const char kSshCannotEstablish[];
extern const char kSshHostKeyUnreadable[];
extern const char kSshNoAuthentication[];
extern const char kSshPassword[];
extern const char kSshKeyboardInteractive[];
extern const char kSshAgentKey[];
extern const char kSshDefaultKey[];
extern const char kSftpLoginFailed[];
extern const char kSftpNoKeyAccepted[];
extern const char kSftpPasswordRefused[];
extern const char kSftpCannotStart[];
extern const char kSftpNoLoginFolder[];
extern const char kSftpCannotChangeFolder[];
extern const char kSftpNotAFolder[];
extern const char kSftpCannotMakeFolder[];
extern const char kSftpCannotCheckSize[];
extern const char kSftpSizeDiffers[];
extern const char kSftpCannotRename[];
extern const char kSftpFolderInTheWay[];
extern const char kSftpFileShrank[];
extern const char kSftpCannotWrite[];
extern const char kSshPortSuffix[];
extern const char kSshHostKeyDescription[];
extern const char kSshHostKeyChanged[];
extern const char kSshHostKeyUntrusted[];
extern const char kSftpLoggedIn[];
extern const char kSftpFolderHasNul[];
extern const char kSftpBadRemoteName[];
extern const char kSftpListingTooLong[];
extern const char kSftpCannotRead[];
extern const char kSftpFileTooLarge[];
extern const char kSftpCannotRemove[];
extern const char kSshKeyWithPassphrase[];
extern const char kSshNoPassphraseGiven[];
extern const char kSshKeyRefused[];
extern const char kSshWrongPassphrase[];
// From here on, the texts shared by both clients' staged publish, with kFtpCannotConnect first
// despite its prefix.
extern const char kFtpCannotConnect[];
extern const char kNetRefused[];
extern const char kNetTimedOut[];
extern const char kNetHostNotFound[];
extern const char kNetClosed[];
extern const char kNetUnreachable[];
extern const char kFtpLoginRefused[];
extern const char kFtpBusy[];
extern const char kFtpNoSpace[];
extern const char kFtpNotAllowed[];
extern const char kFtpNoFolder[];
extern const char kFtpRefused[];
extern const char kFtpRefusedForNow[];
extern const char kFtpUtf8Names[];
extern const char kRenameClaimed[];
extern const char kSshKeyAfterRefusedPassword[];

// Every message's MessageText, in definition order; the span views a static array, so it stays
// valid for the program's whole run.
std::span<const MessageText* const> All();

// A text as a QString, for filling in its %1, %2...
inline QString Message(const char* text) {
    // Takes the raw Shift-JIS bytes and returns a QString by value; each arg on it returns a new
    // string, and the const array behind it is never changed.
    return FromShiftJis(text);
}

}  // namespace Sumirel::TransferMessages
