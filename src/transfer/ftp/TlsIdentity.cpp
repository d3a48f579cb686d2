/*
 * Builds the text forms of a TLS certificate: its SHA-256 fingerprint as colon-joined upper-case
 * hex, a comparison of two such fingerprints that ignores letter case, and a four-line
 * description. NameOf and When supply the names and UTC dates for the description, which is built
 * as a QString and converted to Shift-JIS only at the end.
 */
#include "TlsIdentity.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <cctype>

#include "platform/qt/ShiftJisCodec.h"

namespace Sumirel {

namespace {

// "CN=host, O=maker" from the certificate's main name fields, whichever it has.
QString NameOf(const QSslCertificate& certificate, bool issuer) {
    // The fields are read in this fixed order, so CN always comes before O and so on, whatever
    // order the certificate stores them in; labels at the same index name each field.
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
        // A field can hold several values, and each one becomes its own "label=value" part. A
        // field with no value adds nothing, so a certificate that has none of the six gives an
        // empty string.
        for (const QString& value : values) {
            parts << QStringLiteral("%1=%2").arg(QLatin1String(labels[i]), value);
        }
    }
    return parts.join(QStringLiteral(", "));
}

QString When(const QDateTime& time) {
    // The time is converted to UTC first, so the same instant reads the same whatever the local
    // time zone is.
    return time.toUTC().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss 'UTC'"));
}

}  // namespace

std::string CertificateFingerprint(const QSslCertificate& certificate) {
    const QByteArray digest = certificate.digest(QCryptographicHash::Sha256);
    // toHex(':') puts a colon between byte pairs. The bytes 0xab 0x01 give "ab:01", then "AB:01";
    // a 32-byte digest gives 64 digits and 31 colons.
    return digest.toHex(':').toUpper().toStdString();
}

bool SameFingerprint(const std::string& a, const std::string& b) {
    // An empty a gives false even against an empty b. The sizes are compared first, so std::equal
    // never reads past the end of b.
    return !a.empty() && a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::toupper(static_cast<unsigned char>(x)) ==
                      std::toupper(static_cast<unsigned char>(y));
           });
}

std::string DescribeCertificate(const QSslCertificate& certificate) {
    const QString text = QString::fromUtf8(
                             "サブジェクト: %1\n発行者: %2\n有効期間: %3 から %4 まで\n"
                             "SHA-256 指紋: %5")
                             .arg(NameOf(certificate, false), NameOf(certificate, true),
                                  When(certificate.effectiveDate()), When(certificate.expiryDate()),
                                  QString::fromStdString(CertificateFingerprint(certificate)));
    return ToShiftJis(text);
}

}  // namespace Sumirel
