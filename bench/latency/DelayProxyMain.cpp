// The delaying proxy alone, in front of a server on 127.0.0.1, until interrupted; then it
// prints what passed.
//
//   sumirel_delay_proxy_run --target PORT [--rtt MS] [--listen ADDRESS] [--ftp]
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "DelayProxy.h"

// A trailing option with no value ends the loop before argv is read past its end, and so does any
// unknown argument; only --ftp stands without a value.
int main(int argc, char** argv) {
    SumirelBench::DelayProxy::Options options;
    for (int i = 1; i + 1 < argc || (i < argc && std::string(argv[i]) == "--ftp"); ++i) {
        const std::string arg = argv[i];
        if (arg == "--ftp") {
            options.ftp = true;
        } else if (arg == "--target") {
            options.targetPort = std::atoi(argv[++i]);
        } else if (arg == "--rtt") {
            // The round trip is given in milliseconds and may be fractional: "0.5" gives 500
            // microseconds.
            options.roundTrip =
                std::chrono::microseconds(static_cast<long>(std::atof(argv[++i]) * 1000));
        } else if (arg == "--listen") {
            options.listenAddress = argv[++i];
        } else {
            break;
        }
    }
    // A missing --target, or one atoi reads as 0 or less, prints the usage and exits with 2.
    if (options.targetPort <= 0) {
        std::fprintf(stderr,
                     "usage: sumirel_delay_proxy_run --target PORT [--rtt MS] [--listen ADDRESS] "
                     "[--ftp]\n");
        return 2;
    }
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGINT);
    sigaddset(&stop, SIGTERM);
    // The two signals are blocked before the proxy starts so that they stay pending until sigwait
    // below takes them, instead of ending the process.
    pthread_sigmask(SIG_BLOCK, &stop, nullptr);  // the proxy's thread inherits the mask
    SumirelBench::DelayProxy proxy(options);
    std::printf("%s:%d -> 127.0.0.1:%d, round trip %.1f ms\n", options.listenAddress.c_str(),
                proxy.Port(), options.targetPort,
                static_cast<double>(options.roundTrip.count()) / 1000.0);
    std::fflush(stdout);
    int signal = 0;
    // Blocks until SIGINT or SIGTERM arrives; the counts are then read while the proxy is still
    // running, and the proxy is destroyed on return.
    sigwait(&stop, &signal);
    const SumirelBench::ProxyCounts counts = proxy.Counts();
    std::printf("sent %lld bytes, received %lld, commands %lld, turns %lld, connections %lld\n",
                static_cast<long long>(counts.bytesSent),
                static_cast<long long>(counts.bytesReceived),
                static_cast<long long>(counts.commands), static_cast<long long>(counts.turns),
                static_cast<long long>(counts.connections));
    return 0;
}
