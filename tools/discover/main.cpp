// discover: one discovery run as the device makes it; prints each host
// that answers, one a line: version, type, address, port, name.
//   discover [--token T] [--port AUTODISCOVERYPORT] [--query NAME ADDRESS]
#include <cstdio>
#include <cstdlib>
#include <string>

#include "discovery/DiscoveryEngine.h"
#include "platform/Text.h"

namespace {

// Printed to standard output on --help or -h, where the exit status is 0, and to standard error
// after a bad option, where it is 2.
const char kUsage[] =
    "usage: discover [--token T] [--port N] [--query NAME ADDRESS]\n"
    "Makes one discovery run as the device does (a UDP broadcast to\n"
    "255.255.255.255, the answers on TCP port 903) and prints each host that\n"
    "answers, one a line: protocol version, answer type, address, port and\n"
    "application name.\n"
    "  --token T             the application name asked for (default *, every\n"
    "                        host); an answer naming it with the flag byte '0'\n"
    "                        ends the run at once\n"
    "  --port N              the AutoDiscoveryPort setting: 0 (the default) asks\n"
    "                        on UDP 902 for 10 seconds, then lists on 905 for 5;\n"
    "                        902 asks only; any other port lists only, on it\n"
    "  --query NAME ADDRESS  asks the host at ADDRESS for the port of the\n"
    "                        application NAME and prints it\n"
    "Exit status: 0 done, 1 a query without answer, 2 a bad command line.\n";

}  // namespace

// Options are read from left to right, and a repeated option keeps its last value. With --query
// set, the tool makes the one port query and returns; otherwise it makes one Discover run and
// prints each answer through the callback.
int main(int argc, char** argv) {
    std::string token = "*";
    long port = 0;
    std::string queryName, queryAddress;
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        if (option == "--help" || option == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        // An option whose value is missing fails its length test and falls to the usage branch.
        // For example, a lone trailing "--token" gives exit 2.
        if (option == "--token" && i + 1 < argc) {
            token = argv[++i];
        } else if (option == "--port" && i + 1 < argc) {
            char* end = nullptr;
            port = std::strtol(argv[++i], &end, 10);
            // The 0 to 65535 range lets the later uint16_t casts keep the value unchanged. A
            // trailing character, as in "90x", leaves *end non-zero and is refused.
            if (!end || *end || port < 0 || port > 65535) {
                std::fprintf(stderr, "discover: bad port %s\n", argv[i]);
                return 2;
            }
        } else if (option == "--query" && i + 2 < argc) {
            queryName = argv[++i];
            queryAddress = argv[++i];
        } else {
            std::fputs(kUsage, stderr);
            return 2;
        }
    }
    discovery::CDiscoveryEngine engine;
    // A query takes precedence over --token, and the --port value is passed to it as well.
    if (!queryName.empty()) {
        const auto answer = engine.QueryPort(plat::text::Utf8ToWide(queryName), plat::text::Utf8ToWide(queryAddress),
                                             uint16_t(port));
        if (!answer) {
            std::fputs("discover: no answer\n", stderr);
            return 1;
        }
        std::printf("%u\n", unsigned(*answer));
        return 0;
    }
    // The callback runs once for each answering host. fflush makes each line leave as it is
    // printed, even when standard output is a pipe.
    engine.Discover(plat::text::Utf8ToWide(token), uint16_t(port), [](const discovery::HostAnswer& host) {
        std::printf("%u %u %s %u %s\n", unsigned(host.version), unsigned(host.type),
                    plat::text::WideToUtf8(host.address).c_str(), unsigned(host.port),
                    plat::text::WideToUtf8(host.appName).c_str());
        std::fflush(stdout);
    });
    return 0;
}
