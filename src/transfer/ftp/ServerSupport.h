#pragma once
// What one FTP connection has learnt about its server: what it refused, what it offers to
// check a stored file with. A new connection starts from a fresh value, so nothing learnt of
// one server carries over to the next connection.

#include <QCryptographicHash>

namespace Sumirel::Ftp {

// A way to ask the server for a stored file's hash, strongest first.
struct HashMethod {
    const char* feature;  // as FEAT lists it (ParseFeatures' form)
    const char* command;
    const char* name;  // the name HASH and OPTS HASH use
    QCryptographicHash::Algorithm algorithm;
    int hexLength;
};
inline constexpr HashMethod kHashMethods[] = {
    {"HASH SHA-256", "HASH", "SHA-256", QCryptographicHash::Sha256, 64},
    {"XSHA256", "XSHA256", "SHA-256", QCryptographicHash::Sha256, 64},
    {"HASH SHA-1", "HASH", "SHA-1", QCryptographicHash::Sha1, 40},
    {"XSHA1", "XSHA1", "SHA-1", QCryptographicHash::Sha1, 40},
    {"HASH MD5", "HASH", "MD5", QCryptographicHash::Md5, 32},
    {"XMD5", "XMD5", "MD5", QCryptographicHash::Md5, 32},
};

struct ServerSupport {
    bool binarySent = false;  // TYPE I was sent
    bool epsvRefused = false;
    bool passiveRefused = false;  // EPSV and PASV: active mode from now on
    bool pasvAddressNoted = false;
    bool renameRefused = false;
    bool sizeRefused = false;
    // FEAT lists MLST, so MLSD lists a folder; cleared when MLSD turns out unknown after all.
    bool mlsd = false;
    bool utf8 = false;                       // OPTS UTF8 ON accepted: names travel as UTF-8
    const HashMethod* hashMethod = nullptr;  // none offered
};

}  // namespace Sumirel::Ftp
