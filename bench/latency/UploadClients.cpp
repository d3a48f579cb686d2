/*
 * Turns a client choice, a server and a site into the argument list that RunProgram starts. Before
 * returning, it writes any settings, batch or known_hosts file the client needs into the work
 * folder. UploadCommand picks Sumirel's settings-driven upload for every protocol, sftp for SFTP
 * and lftp otherwise. ClientFolder keeps the two clients apart in separate folders on each server,
 * and ClientEnvironment gives every run the same isolated environment.
 */
#include "UploadClients.h"

#include <fstream>

#include "ProgramRun.h"
#include "settings/Scramble.h"

namespace SumirelBench {

namespace fs = std::filesystem;

namespace {

std::string WriteText(const fs::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    // Returns the path as text so it can be placed in the command line.
    return path.string();
}

// Settings whose page is the site's last file and whose target files are the others, all by
// full path; the diary itself lies outside the site folder, so nothing else lands there.
std::vector<std::string> SumirelCommand(const LatencyServer& server, const Site& site,
                                        const ClientPlace& place) {
    std::string targets;
    for (std::size_t i = 0; i + 1 < site.files.size(); ++i) {
        // Every target is followed by '<': files a, b and page give "a<b<", and the page itself is
        // not a target.
        targets += site.files[i] + "<";
    }
    const Protocol protocol = server.protocol();
    // Lines end in CRLF. The account name is passed through ScrambleText rather than written
    // plainly, and the remote folder is the one ClientFolder gives Sumirel.
    std::string ini =
        "[Files]\r\nDiaryFileName=" + (place.work / "Diary.txt").string() +
        "\r\nHtmlFileName=" + site.files.back() + "\r\n[Settings]\r\nOtherFiles=" + targets +
        "\r\n[FTP]\r\nHostName=" + LatencyServer::kHost +
        "\r\nPort=" + std::to_string(server.Port()) + "\r\nProtocol=" + ProtocolName(protocol) +
        "\r\nID=" + Sumirel::ScrambleText(server.User()) +
        "\r\nDefaultDir=" + server.RemoteFolder(ClientFolder(Client::Sumirel)) +
        "\r\nTimeout=120\r\n";
    // A Fingerprint line is written only when the server reports one.
    if (!server.Fingerprint().empty()) {
        ini += "Fingerprint=" + server.Fingerprint() + "\r\n";
    }
    const std::string file =
        WriteText(place.work / (std::string("sumirel-") + ProtocolName(protocol) + ".ini"), ini);
    return {place.sumirelCli, "--ini", file, "upload"};
}

std::vector<std::string> LftpCommand(const LatencyServer& server, const Site& site,
                                     bool onlyNewer) {
    // cmd:fail-exit makes lftp exit with a failure status when a command fails, which Upload
    // counts as a failed run. The retry count and timeout bound how long a broken transfer can
    // run.
    std::string script = "set cmd:fail-exit yes; set net:max-retries 2; set net:timeout 120; ";
    if (server.protocol() == Protocol::Ftpes) {
        // For FTPES, TLS is required on the control and data connections, the server's certificate
        // is not checked, and anonymous login over TLS is allowed.
        script +=
            "set ftp:ssl-force yes; set ftp:ssl-allow-anonymous yes; "
            "set ftp:ssl-protect-data yes; "
            "set ssl:verify-certificate no; ";
    } else {
        // For plain FTP, lftp is kept from switching to TLS on its own, so these runs stay
        // unencrypted.
        script += "set ftp:ssl-allow no; ";
    }
    // mirror -R copies the local site folder into the remote folder, and --no-perms leaves
    // permissions alone.
    script += "open ftp://" + std::string(LatencyServer::kHost) + ":" +
              std::to_string(server.Port()) + "; mirror -R --no-perms " +
              (onlyNewer ? "--only-newer " : "") + site.folder.string() + " " +
              server.RemoteFolder(ClientFolder(Client::Reference));
    return {"lftp", "-c", script};
}

std::vector<std::string> SftpCommand(const LatencyServer& server, const Site& site,
                                     const ClientPlace& place) {
    const std::string port = std::to_string(server.Port());
    std::string hostLine = std::string("[") + LatencyServer::kHost;
    // A host on a non-default port is written as [host]:port in known_hosts, which is the form ssh
    // looks up.
    hostLine += "]:" + port + " " + server.HostKeyLine() + "\n";
    const std::string knownHosts = WriteText(place.work / "known_hosts", hostLine);
    std::string commands = "cd ";
    commands += server.RemoteFolder(ClientFolder(Client::Reference));
    // put * sends every file of the site folder once both working folders are set.
    commands += "\nlcd " + site.folder.string() + "\nput *\n";
    const std::string batch = WriteText(place.work / "sftp.batch", commands);
    // -F /dev/null ignores any ssh_config, IdentitiesOnly limits keys to the one given with -i,
    // and BatchMode forbids prompts. Strict checking against the known_hosts just written accepts
    // only the server's key.
    return {"sftp",
            "-b",
            batch,
            "-F",
            "/dev/null",
            "-P",
            port,
            "-i",
            server.ClientKey(),
            "-o",
            "IdentitiesOnly=yes",
            "-o",
            "BatchMode=yes",
            "-o",
            "StrictHostKeyChecking=yes",
            "-o",
            "UserKnownHostsFile=" + knownHosts,
            server.User() + "@" + LatencyServer::kHost};
}

}  // namespace

std::string ClientName(Client client, Protocol protocol) {
    if (client == Client::Sumirel) {
        return "Sumirel";
    }
    // The reference client depends on the protocol: sftp for SFTP, lftp for FTP and FTPES.
    return protocol == Protocol::Sftp ? "OpenSSH sftp" : "lftp";
}

std::string ClientFolder(Client client) {
    return client == Client::Sumirel ? "sumirel" : "reference";
}

std::vector<std::string> UploadCommand(Client client, const LatencyServer& server, const Site& site,
                                       const ClientPlace& place, bool onlyNewer) {
    // Sumirel ignores onlyNewer, and so does sftp below.
    if (client == Client::Sumirel) {
        return SumirelCommand(server, site, place);
    }
    if (server.protocol() == Protocol::Sftp) {
        return SftpCommand(server, site, place);
    }
    return LftpCommand(server, site, onlyNewer);
}

std::vector<std::string> ClientEnvironment(const ClientPlace& place) {
    // HOME is replaced and LC_ALL is fixed so that every run sees the same home and locale. The
    // listed names are dropped from the inherited environment.
    return Environment(
        {"HOME=" + place.home.string(), "LC_ALL=C.UTF-8"},
        {"SSH_AUTH_SOCK", "SSH_AGENT_PID", "DBUS_SESSION_BUS_ADDRESS", "XDG_RUNTIME_DIR",
         "XDG_STATE_HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "DISPLAY", "WAYLAND_DISPLAY"});
}

}  // namespace SumirelBench
