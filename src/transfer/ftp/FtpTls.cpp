/*
 * Sets up TLS on the control connection and turns the server's certificate into what the client
 * shows and decides on. SecureControl must run first: it configures and starts encryption, waits
 * for the handshake, and stores the peer certificate on the Control. IdentifyServer then judges
 * that certificate together with the certificate errors held by the Control. CertificateRefusal
 * gives the texts for turning the server down. Texts for the user come from TransferMessages and
 * are converted with ToShiftJis.
 */
#include "transfer/ftp/FtpTls.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QSslConfiguration>
#include <QString>
#include <QStringList>

#include "platform/qt/ShiftJisCodec.h"
#include "transfer/ServerChecks.h"
#include "transfer/TransferFacts.h"
#include "transfer/TransferMessages.h"

namespace Sumirel::Ftp {

namespace {

using TransferMessages::Message;

// "CN=host, O=maker" from the certificate's main name fields, whichever it has.
QString NameOf(const QSslCertificate& certificate, bool issuer) {
    // labels runs parallel to fields. Each value of a field becomes one part, and a field the
    // certificate lacks adds none.
    const QSslCertificate::SubjectInfo fields[] = {
        QSslCertificate::CommonName,
        QSslCertificate::Organization,
        QSslCertificate::OrganizationalUnitName,
        QSslCertificate::LocalityName,
        QSslCertificate::StateOrProvinceName,
        QSslCertificate::CountryName,
    };
    const char* const labels[] = {"CN", "O", "OU", "L", "ST", "C"};
    QStringList parts;
    for (std::size_t i = 0; i < std::size(fields); ++i) {
        const QStringList values =
            issuer ? certificate.issuerInfo(fields[i]) : certificate.subjectInfo(fields[i]);
        for (const QString& value : values) {
            parts << QStringLiteral("%1=%2").arg(QLatin1String(labels[i]), value);
        }
    }
    return parts.join(QStringLiteral(", "));
}

QString When(const QDateTime& time) {
    // Shown in UTC, so the text does not depend on the local time zone.
    return time.toUTC().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss 'UTC'"));
}

}  // namespace

void SecureControl(Control& control, const ConnectionOptions& options) {
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    config.setProtocol(QSsl::TlsV1_2OrLater);
    config.setPeerVerifyMode(QSslSocket::VerifyPeer);
    // The session is kept in the configuration, so that each data connection resumes it:
    // servers take that as proof that the data connection comes from the same client.
    config.setSslOption(QSsl::SslOptionDisableSessionPersistence, false);
    // A CA file replaces the default authorities. A file with no readable PEM certificate stops
    // the connection rather than falling back to the defaults.
    if (!options.CaFile.empty()) {
        const QList<QSslCertificate> authorities =
            QSslCertificate::fromPath(QString::fromStdString(options.CaFile), QSsl::Pem);
        if (authorities.isEmpty()) {
            Throw(Kind::Final, Message(TransferMessages::kFtpCaFileUnreadable)
                                   .arg(QString::fromStdString(options.CaFile)));
        }
        config.setCaCertificates(authorities);
    }
    // Clears earlier errors, so those IdentifyServer reads belong to this handshake.
    control.ClearCertificateErrors();
    QSslSocket& socket = control.Socket();
    socket.setSslConfiguration(config);
    // The certificate is checked against the host name the Control connected to.
    socket.setPeerVerifyName(control.Host());
    socket.startClientEncryption();
    control.Wait([&] { return socket.isEncrypted(); });
    control.SetServerCertificate(socket.peerCertificate());
    // Without a certificate there is nothing to fingerprint or compare, so the connection is given
    // up.
    if (control.ServerCertificate().isNull()) {
        throw ConnectionLost(Message(TransferMessages::kFtpNoCertificate));
    }
}

ServerIdentity IdentifyServer(const Control& control, const ConnectionOptions& options) {
    ServerIdentity identity;
    identity.Fingerprint = CertificateFingerprint(control.ServerCertificate());
    identity.Description = DescribeCertificate(control.ServerCertificate());
    const bool verified = control.CertificateErrors().isEmpty();
    // Trusted when verification reported no errors, or when the fingerprint matches the stored
    // one. Changed needs a stored fingerprint that does not match. A self-signed certificate with
    // no stored fingerprint is untrusted but not changed.
    identity.Trusted =
        verified || SameCertificateFingerprint(options.Fingerprint, identity.Fingerprint);
    identity.Changed = !identity.Trusted && !options.Fingerprint.empty();
    return identity;
}

RefusalTexts CertificateRefusal(const ServerIdentity& identity) {
    const QString fingerprint = QString::fromStdString(identity.Fingerprint);
    // Both texts carry the new fingerprint: first the one for a changed certificate, then the one
    // for an untrusted one.
    return {ToShiftJis(Message(TransferMessages::kFtpCertificateChanged).arg(fingerprint)),
            ToShiftJis(Message(TransferMessages::kFtpCertificateUntrusted).arg(fingerprint))};
}

std::string CertificateFingerprint(const QSslCertificate& certificate) {
    const QByteArray digest = certificate.digest(QCryptographicHash::Sha256);
    // SHA-256 as 32 upper-case hex pairs joined by colons.
    return digest.toHex(':').toUpper().toStdString();
}

std::string DescribeCertificate(const QSslCertificate& certificate) {
    // Subject, issuer, validity period in UTC, and fingerprint.
    const QString text = Message(TransferMessages::kFtpCertificateDescription)
                             .arg(NameOf(certificate, false), NameOf(certificate, true),
                                  When(certificate.effectiveDate()), When(certificate.expiryDate()),
                                  QString::fromStdString(CertificateFingerprint(certificate)));
    return ToShiftJis(text);
}

}  // namespace Sumirel::Ftp
