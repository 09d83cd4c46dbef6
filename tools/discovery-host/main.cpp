// discovery-host: answers the discovery broadcasts of a device as a host
// would, until interrupted.
//   discovery-host --address 127.0.0.2 --port 1000 [--name APP]... [options]
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "ScriptedHost.h"

namespace {

const char kUsage[] =
    "usage: discovery-host --address A --port P [--name APP]... [--flag C|none]\n"
    "                      [--first-port N] [--second-port N] [--copies N]\n"
    "                      [--style whole|truncated|hold|silent]\n"
    "Answers a device's discovery broadcasts as a host would, until interrupted:\n"
    "host requests on UDP --first-port, list and port requests on UDP\n"
    "--second-port, each answered over TCP to the asking device's port 903.\n"
    "  --address A       the address the answers come from (this machine's)\n"
    "  --port P          the port a host answer and a port answer give\n"
    "  --name APP        an application name answered (default HOST); repeat\n"
    "                    it for several, each a host answer of its own\n"
    "  --flag C|none     a host answer's flag byte (default 0; '0' ends a run\n"
    "                    that asked for that name); none leaves it out\n"
    "  --first-port N    UDP port of host requests (default 902; 0 for none)\n"
    "  --second-port N   UDP port of list and port requests (default 905; 0\n"
    "                    for none)\n"
    "  --copies N        connections opened for each request (1 to 256), the\n"
    "                    names then ending in -0, -1, ...\n"
    "  --style S         whole: the answer, then the connection closes (the\n"
    "                    default); truncated: half of its bytes; hold: the\n"
    "                    answer, and the connection stays open; silent: nothing,\n"
    "                    and the connection stays open\n";

// Accepts only a whole decimal number within [low, high]. errno catches overflow, end == text
// catches an empty string, and *end catches trailing text. For example, "1000" with 0 to 65535
// sets 1000, while "70000" or "1e3" returns false and leaves *value untouched.
bool Number(const char* text, long low, long high, long* value) {
    char* end = nullptr;
    errno = 0;
    const long v = std::strtol(text, &end, 10);
    if (errno || !end || *end || end == text || v < low || v > high) return false;
    *value = v;
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    discoveryhost::HostScript script;
    // The names are emptied so that each --name adds to an empty list; the HOST default is added
    // only when no --name was given.
    script.names.clear();
    bool haveAddress = false, havePort = false;
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        if (option == "--help" || option == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        // Every option except help takes a value, so a missing value is refused before argv[++i]
        // reads past the end.
        if (i + 1 >= argc) {
            std::fprintf(stderr, "discovery-host: %s needs a value\n", option.c_str());
            return 2;
        }
        const char* value = argv[++i];
        long n = 0;
        if (option == "--address") {
            script.address = value;
            haveAddress = true;
        } else if (option == "--port" && Number(value, 0, 65535, &n)) {
            script.port = uint16_t(n);
            havePort = true;
        } else if (option == "--name") {
            script.names.push_back(value);
        } else if (option == "--flag" && (std::strlen(value) == 1 || std::strcmp(value, "none") == 0)) {
            script.flag = std::strlen(value) == 1 ? value[0] : 0;
        } else if (option == "--first-port" && Number(value, 0, 65535, &n)) {
            script.firstRequestPort = uint16_t(n);
        } else if (option == "--second-port" && Number(value, 0, 65535, &n)) {
            script.secondRequestPort = uint16_t(n);
        } else if (option == "--copies" && Number(value, 1, 256, &n)) {
            script.copies = int(n);
        } else if (option == "--style") {
            const std::string style = value;
            if (style == "whole") script.style = discoveryhost::AnswerStyle::kWhole;
            else if (style == "truncated") script.style = discoveryhost::AnswerStyle::kTruncated;
            else if (style == "hold") script.style = discoveryhost::AnswerStyle::kHold;
            else if (style == "silent") script.style = discoveryhost::AnswerStyle::kSilent;
            else {
                std::fprintf(stderr, "discovery-host: unknown style %s\n", value);
                return 2;
            }
        } else {
            std::fprintf(stderr, "discovery-host: bad option %s %s\n", option.c_str(), value);
            return 2;
        }
    }
    // --address and --port have no defaults, so both must be given.
    if (!haveAddress || !havePort) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    if (script.names.empty()) script.names.push_back("HOST");

    // SIGINT and SIGTERM are blocked before the host is created, so any thread it starts inherits
    // the mask. The signals then stay pending for sigwait instead of ending the process, and Stop
    // still runs.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    discoveryhost::CScriptedHost host(script);
    std::string error;
    // A start failure is reported with the host's own error text and gives exit status 1.
    if (!host.Start(&error)) {
        std::fprintf(stderr, "discovery-host: %s\n", error.c_str());
        return 1;
    }
    std::fprintf(stderr, "discovery-host: answering from %s\n", script.address.c_str());
    int signal = 0;
    // The main thread sleeps here until one of the two blocked signals arrives; only then does the
    // host stop and its request count get printed.
    sigwait(&signals, &signal);
    host.Stop();
    std::fprintf(stderr, "discovery-host: %d requests answered\n", host.Requests());
    return 0;
}
