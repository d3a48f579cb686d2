// sumirel-cli: the diary's Write and Rebuild commands for scripts, cron and site builds.

#include <iostream>

#include "cli/RunCli.h"
#include "platform/CoreDumps.h"
#include "secrets/SecretStore.h"

int main(int argc, char** argv) {
    Sumirel::TurnOffCoreDumps();
    // Passwords come from the desktop's keyring when the session has one.
    Sumirel::UseSecretStore(Sumirel::CreateSystemSecretStore());
    return SumirelCli::RunCli(argc, argv, std::cin, std::cout, std::cerr);
}
