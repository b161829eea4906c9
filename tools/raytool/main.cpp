// raytool: stills, the palette, textures, statistics and benchmarks from the demo's own
// modules. Each command registers itself (registry.h); this file builds the command line
// from the registrations and turns every failure into one line on standard error:
// exit code 2 for a usage error, 1 for a failure while running.
#include <signal.h>

#include <algorithm>
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "tools/raytool/output.h"
#include "tools/raytool/registry.h"

namespace raytool {
namespace {

struct Registration {
    int order;
    AddCommand add;
};

// Built on first use, so registrations from other files' static initialisers find it.
std::vector<Registration>& registrations() {
    static std::vector<Registration> list;
    return list;
}

// One line: any line breaks in a library's message become spaces.
void printError(const std::string& message) {
    std::string line = message;
    std::replace(line.begin(), line.end(), '\n', ' ');
    while (!line.empty() && line.back() == ' ') line.pop_back();
    std::fprintf(stderr, "raytool: %s\n", line.c_str());
}

}  // namespace

CommandRegistration::CommandRegistration(int order, AddCommand add) {
    registrations().push_back({order, add});
}

}  // namespace raytool

int main(int argc, char** argv) {
    // A file-size limit fails the write (EFBIG), which is reported, instead of killing the
    // process with a temporary left behind.
    signal(SIGXFSZ, SIG_IGN);
    CLI::App app{"Stills, palette, textures and statistics from the ray-tracing demo's modules.",
                 "raytool"};
    app.require_subcommand(1);
    app.fallthrough(false);

    auto list = raytool::registrations();
    std::stable_sort(list.begin(), list.end(),
                     [](const auto& a, const auto& b) { return a.order < b.order; });
    for (const auto& r : list) r.add(app);

    try {
        app.parse(argc, argv);  // the chosen command runs in its callback
    } catch (const CLI::Success& e) {
        return app.exit(e);  // --help
    } catch (const CLI::ParseError& e) {
        raytool::printError(std::string(e.what()) + " (see raytool --help)");
        return 2;
    } catch (const raytool::UsageError& e) {
        raytool::printError(e.message);
        return 2;
    } catch (const raytool::CommandError& e) {
        raytool::printError(e.message);
        return 1;
    } catch (const std::exception& e) {
        raytool::printError(e.what());
        return 1;
    }
    return 0;
}
