#pragma once
// The command lines of the clients the benchmark compares: sumirel-cli upload with settings
// made for the site and server, lftp (mirror -R) for FTP and FTPES, OpenSSH's sftp -b for
// SFTP. Each sends the whole site folder into its own folder on the server.

#include <filesystem>
#include <string>
#include <vector>

#include "LatencyServers.h"
#include "LatencySite.h"

namespace SumirelBench {

enum class Client { Sumirel, Reference };

// "Sumirel", "lftp" or "OpenSSH sftp".
std::string ClientName(Client client, Protocol protocol);
// The client's folder name on every server.
std::string ClientFolder(Client client);

struct ClientPlace {
    std::filesystem::path work;  // settings, batch files and logs
    std::filesystem::path home;  // HOME of every client run
    std::string sumirelCli;      // the program
};

// The command that uploads `site`; `onlyNewer`: lftp sends only files newer than the
// server's copies (Sumirel decides by itself what to send, and sftp always sends all).
std::vector<std::string> UploadCommand(Client client, const LatencyServer& server, const Site& site,
                                       const ClientPlace& place, bool onlyNewer);

// The environment of every client run: HOME is the benchmark's, and no agent, keyring or
// desktop session of the user's is reached.
std::vector<std::string> ClientEnvironment(const ClientPlace& place);

}  // namespace SumirelBench
