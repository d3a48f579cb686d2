/*
 * Declares the message arrays of CliMessages.cpp and All, which lists their MessageText objects.
 * Callers pass one of these arrays to Say, or to UploadMessages::Fill, with the values for its %1,
 * %2... placeholders in number order. ParseArguments, PasswordCommand and ReadPasswordFile use
 * them this way. Each declaration here has a definition of the same name in CliMessages.cpp, and
 * All holds an entry for each.
 */
#pragma once
// sumirel-cli's own texts, Shift-JIS (written readably in
// CliMessages.cpp); printed through ConsoleFromShiftJis. A text with %1, %2... is filled in
// with UploadMessages::Fill.

#include <span>

#include "platform/MessageText.h"

namespace SumirelCli::CliMessages {

// Takes four values for %1 to %4.
extern const char kDryRunHeader[];
extern const char kLoginFolder[];
extern const char kBytes[];
extern const char kMissingOrUnreadable[];
extern const char kDryRunReadsServer[];
extern const char kDryRunOffline[];
extern const char kDryRunDialUpOffline[];
extern const char kDryRunServerUnread[];
extern const char kDryRunWouldFail[];
extern const char kDialTimedOut[];
extern const char kNothingSent[];
extern const char kPasswordFromFile[];
extern const char kPasswordFromKeyring[];
extern const char kPasswordFromIni[];
extern const char kPasswordEmpty[];
extern const char kKeyringUnreachable[];
extern const char kSettingEmpty[];
extern const char kStoppedBySignal[];
extern const char kIdentityChanged[];
extern const char kIdentityUntrusted[];
extern const char kFingerprintLine[];
extern const char kTrustHint[];
extern const char kHostNameEmpty[];
extern const char kFingerprint[];
extern const char kAlreadyTrusted[];
extern const char kNotTheTrustedOne[];
extern const char kStoredFingerprint[];
extern const char kFingerprintMismatch[];
extern const char kTrustPrompt[];
extern const char kNotTrusted[];
extern const char kNotTrustedYet[];
extern const char kTrustCommand[];
// Takes the file name and a reason; the following --password-file texts take the file name only.
extern const char kPasswordFileUnreadable[];
extern const char kPasswordFileNotRegular[];
extern const char kPasswordFileOpenToOthers[];
extern const char kPasswordFileCannotRead[];
extern const char kPasswordFileEmpty[];
extern const char kPasswordFileManyLines[];
extern const char kPasswordFileNotUtf8[];
extern const char kSeeHelp[];
extern const char kNothingWritten[];
extern const char kValueNotUtf8[];
extern const char kStdinUnreadable[];
extern const char kStdinNotUtf8[];
extern const char kFilesKeyEmpty[];
extern const char kWriteIncomplete[];
extern const char kWouldDropLines[];
extern const char kSameAsNewest[];
extern const char kWriteNotRun[];
extern const char kRebuildIncomplete[];
extern const char kIniMissing[];
// These texts are used by ParseArguments, each with one value except kNoCommand.
extern const char kUnknownOption[];
extern const char kNeedsValue[];
extern const char kGivenTwice[];
extern const char kUnexpectedArgument[];
extern const char kUnknownCommand[];
extern const char kNoCommand[];
extern const char kDialAccount[];
extern const char kOwnerEmpty[];
extern const char kPasswordPrompt[];
extern const char kNoPasswordGiven[];
extern const char kPasswordNotUtf8[];
extern const char kRemovedFromIni[];
extern const char kRemovedAlsoKeyring[];
extern const char kKeyringDidNotAnswer[];
extern const char kStoredInKeyring[];
extern const char kStoredInIni[];
extern const char kNoKeyring[];

// The span views a static array, so it stays valid for the whole run.
std::span<const Sumirel::MessageText* const> All();

}  // namespace SumirelCli::CliMessages
