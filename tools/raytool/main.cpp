// raytool: stills, the palette, textures, statistics and benchmarks from the demo's own
// modules. Each command registers itself (registry.h); this file builds the command line
// from the registrations and turns every failure into one line on standard error:
// exit code 2 for a usage error, 1 for a failure while running (a failed write to standard
// output included).
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <new>
#include <sstream>
#include <string>
#include <vector>

#include "image/process_outputs.h"
#include "raydemo/version.h"
#include "text/printable.h"
#include "tools/raytool/help_format.h"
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

// One line: a value echoed back (or anything else) with control characters shows them
// escaped, so the message can neither break nor drive the terminal.
void printError(std::string message) {
    while (!message.empty() && (message.back() == '\n' || message.back() == ' '))
        message.pop_back();
    std::fprintf(stderr, "raytool: %s\n", text::printable(message).c_str());
}

// The first argument that is not an option names the command (the top level's own options
// take no values); null when it names one or there is none.
const char* unknownCommand(const CLI::App& app, int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const std::string word = argv[i];
        if (word.starts_with("-")) continue;
        for (const CLI::App* command : app.get_subcommands({})) {
            if (command->get_name() == word) return nullptr;
        }
        return argv[i];
    }
    return nullptr;
}

// The first --name= with nothing after the '=', or null. CLI11 would take the next word as
// its value, so that `--output= --camera=...` wrote a file named "--camera=...".
const char* emptyValue(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const std::string word = argv[i];
        if (word == "--") return nullptr;
        if (word.starts_with("--") && word.find('=') == word.size() - 1) return argv[i];
    }
    return nullptr;
}

// What was printed must have reached standard output: code, or 1 after saying it did not.
int flushedOrFailed(int code) {
    errno = 0;
    const bool flushed = std::fflush(stdout) == 0;
    if (flushed && !std::ferror(stdout)) return code;
    const int err = errno;
    printError(std::string("cannot write standard output") +
               (err != 0 ? std::string(": ") + std::strerror(err) : std::string()));
    return 1;
}

}  // namespace

CommandRegistration::CommandRegistration(int order, AddCommand add) {
    registrations().push_back({order, add});
}

}  // namespace raytool

int main(int argc, char** argv) {
    // Before any file is opened; then a broken pipe or a size limit fails the write, and a
    // signal that ends raytool (a long animation stopped) removes the temporaries first.
    if (!image::reserveStandardStreams()) {
        raytool::printError(std::string("cannot open /dev/null: ") + std::strerror(errno));
        return 1;
    }
    image::catchEndingSignals();
    CLI::App app{"Stills, palette, textures and statistics from the ray-tracing demo's modules.",
                 "raytool"};
    app.require_subcommand(1);
    app.fallthrough(false);
    app.set_version_flag("--version", std::string("raytool ") + raydemo::version);
    app.formatter(std::make_shared<raytool::HelpFormatter>());  // the commands take it too

    auto list = raytool::registrations();
    std::stable_sort(list.begin(), list.end(),
                     [](const auto& a, const auto& b) { return a.order < b.order; });
    for (const auto& r : list) r.add(app);

    if (const char* word = raytool::unknownCommand(app, argc, argv)) {
        raytool::printError(std::string("unknown command '") + word + "' (see raytool --help)");
        return 2;
    }
    if (const char* word = raytool::emptyValue(argc, argv)) {
        raytool::printError(std::string(word) + " needs a value (see raytool --help)");
        return 2;
    }
    try {
        app.parse(argc, argv);  // the chosen command runs in its callback
    } catch (const CLI::Success& e) {
        // --help, --version: through stdio, so that the flush below sees a failed write.
        std::ostringstream out;
        const int code = app.exit(e, out);
        std::fputs(out.str().c_str(), stdout);
        return raytool::flushedOrFailed(code);
    } catch (const CLI::ParseError& e) {
        raytool::printError(std::string(e.what()) + " (see raytool --help)");
        return 2;
    } catch (const raytool::UsageError& e) {
        raytool::printError(e.message);
        return 2;
    } catch (const raytool::CommandError& e) {
        raytool::printError(e.message);
        return 1;
    } catch (const std::bad_alloc&) {
        raytool::printError("out of memory");
        return 1;
    } catch (const std::exception& e) {
        raytool::printError(e.what());
        return 1;
    }
    return raytool::flushedOrFailed(0);
}
