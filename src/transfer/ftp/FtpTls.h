#pragma once
// TLS on the FTP connection and trust in the server's certificate: securing the control
// connection (AUTH TLS has been answered), the identity it showed, and the certificate as the
// user sees it.

#include <QSslCertificate>

#include <string>

#include "transfer/ServerChecks.h"
#include "transfer/UploadClient.h"
#include "transfer/ftp/FtpControl.h"

namespace Sumirel::Ftp {

// Starts TLS on the control connection and waits for the handshake, verifying the server's
// certificate against the authorities (Options.CaFile, else the system's) for its host name.
// A certificate that fails the check is recorded, not refused: SettleTrust decides.
void SecureControl(Control& control, const ConnectionOptions& options);

// The certificate the secured control connection showed, trusted when the authorities
// vouched for it or it is the pinned one, changed when another one is pinned.
ServerIdentity IdentifyServer(const Control& control, const ConnectionOptions& options);

// The texts a refused certificate is reported with.
RefusalTexts CertificateRefusal(const ServerIdentity& identity);

// "AA:BB:...": upper-case hex byte pairs joined by ':', as openssl x509 -fingerprint prints.
std::string CertificateFingerprint(const QSslCertificate& certificate);

// Subject, issuer, validity and fingerprint, one per line (LF), in Shift-JIS.
std::string DescribeCertificate(const QSslCertificate& certificate);

}  // namespace Sumirel::Ftp
