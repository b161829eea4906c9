#include "host/options.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstring>

namespace host {
namespace {

// Host options that take a value; the rest of the names are flags.
constexpr const char* valueOptions[] = {"display", "capture", "keys", "timer", "scale", "aspect"};
constexpr const char* flagOptions[] = {"fullscreen", "help", "version"};

bool isOneOf(const std::string& name, const auto& names) {
    return std::any_of(std::begin(names), std::end(names),
                       [&](const char* n) { return name == n; });
}

std::string lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

struct NamedKey {
    const char* name;
    Key key;
};

// Extended keys carry the scan code the BIOS gives after the 0.
constexpr NamedKey namedKeys[] = {
    {"esc", {27, false}},   {"enter", {13, false}},    {"space", {32, false}},
    {"tab", {9, false}},    {"backspace", {8, false}}, {"f1", {0x3B, true}},
    {"f2", {0x3C, true}},   {"f3", {0x3D, true}},      {"f4", {0x3E, true}},
    {"f5", {0x3F, true}},   {"f6", {0x40, true}},      {"f7", {0x41, true}},
    {"f8", {0x42, true}},   {"f9", {0x43, true}},      {"f10", {0x44, true}},
    {"f11", {0x85, true}},  {"f12", {0x86, true}},     {"up", {0x48, true}},
    {"down", {0x50, true}}, {"left", {0x4B, true}},    {"right", {0x4D, true}},
    {"home", {0x47, true}}, {"end", {0x4F, true}},     {"pgup", {0x49, true}},
    {"pgdn", {0x51, true}}, {"ins", {0x52, true}},     {"del", {0x53, true}},
};

bool parseKey(const std::string& token, Key* key) {
    if (token.size() == 1 && std::isalnum(static_cast<unsigned char>(token[0]))) {
        *key = {static_cast<uint8_t>(token[0]), false};
        return true;
    }
    const std::string name = lower(token);
    for (const NamedKey& named : namedKeys) {
        if (name == named.name) {
            *key = named.key;
            return true;
        }
    }
    return false;
}

bool parseScale(const std::string& text, int* scale) {
    int value = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (ec != std::errc() || ptr != end || value < 1 || value > 16) return false;
    *scale = value;
    return true;
}

bool badValue(const std::string& name, const std::string& value, const char* expected,
              std::string* error) {
    *error = "--" + name + ": '" + value + "' is not " + expected;
    return false;
}

bool applyValue(const std::string& name, const std::string& value, CommandLine* out,
                std::string* error) {
    Options& o = out->options;
    if (name == "display") {
        if (value == "auto")
            o.display = DisplayKind::automatic;
        else if (value == "window")
            o.display = DisplayKind::window;
        else if (value == "terminal")
            o.display = DisplayKind::terminal;
        else if (value == "none")
            o.display = DisplayKind::none;
        else
            return badValue(name, value, "one of auto, window, terminal, none", error);
    } else if (name == "capture") {
        if (value.empty()) return badValue(name, value, "a file name", error);
        o.capture = value;
    } else if (name == "keys") {
        std::vector<Key> keys;
        if (!parseKeyList(value, &keys, error)) return false;
        o.keys = value;
    } else if (name == "timer") {
        if (value == "real")
            o.timer = machine::TimerMode::real;
        else if (value == "frozen")
            o.timer = machine::TimerMode::frozen;
        else
            return badValue(name, value, "real or frozen", error);
    } else if (name == "scale") {
        if (!parseScale(value, &o.scale))
            return badValue(name, value, "a whole number 1..16", error);
    } else if (name == "aspect") {
        if (value == "4:3")
            o.aspect = Aspect::crt4x3;
        else if (value == "1:1")
            o.aspect = Aspect::square;
        else
            return badValue(name, value, "4:3 or 1:1", error);
    }
    return true;
}

void applyFlag(const std::string& name, CommandLine* out) {
    if (name == "fullscreen") out->options.fullscreen = true;
    if (name == "help") out->help = true;
    if (name == "version") out->version = true;
}

}  // namespace

bool parseKeyList(const std::string& list, std::vector<Key>* keys, std::string* error) {
    keys->clear();
    if (list.empty()) return true;
    size_t start = 0;
    while (true) {
        const size_t comma = list.find(',', start);
        const std::string token = list.substr(start, comma - start);
        Key key;
        if (!parseKey(token, &key)) {
            *error = "--keys: unknown key '" + token + "'";
            return false;
        }
        keys->push_back(key);
        if (comma == std::string::npos) return true;
        start = comma + 1;
    }
}

bool parseCommandLine(int argc, const char* const* argv, CommandLine* out, std::string* error) {
    *out = CommandLine{};
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--") {
            for (++i; i < argc; ++i) out->programArgs.push_back(argv[i]);
            break;
        }
        if (arg.rfind("--", 0) != 0) {
            out->programArgs.push_back(arg);
            continue;
        }
        const size_t equals = arg.find('=');
        const std::string name = arg.substr(2, equals == std::string::npos ? equals : equals - 2);
        const bool hasValue = equals != std::string::npos;
        if (isOneOf(name, valueOptions)) {
            std::string value;
            if (hasValue) {
                value = arg.substr(equals + 1);
            } else if (i + 1 < argc) {
                value = argv[++i];
            } else {
                *error = "--" + name + " needs a value";
                return false;
            }
            if (!applyValue(name, value, out, error)) return false;
        } else if (isOneOf(name, flagOptions)) {
            if (hasValue) {
                *error = "--" + name + " takes no value";
                return false;
            }
            applyFlag(name, out);
        } else {
            out->programArgs.push_back(arg);  // not ours: the program ignores it
        }
    }
    return true;
}

std::string usage(const std::string& programName) {
    return "Usage: " + programName +
           " [host options] [-f] [1|2]\n"
           "\n"
           "Program options (passed on to the demo):\n"
           "  -f                 floating-point renderer (the hall)\n"
           "  1, 2               refinement level of the fixed-point renderer (default 4)\n"
           "\n"
           "Host options (--name=value or --name value):\n"
           "  --display=auto|window|terminal|none\n"
           "                     where to show the screen (auto: window, else terminal,\n"
           "                     else none)\n"
           "  --capture=FILE     PNG of the last graphics frame; - for standard output\n"
           "                     (headless default: " + programName + ".png)\n"
           "  --keys=LIST        keys typed at power-on, comma-separated: esc, v, V, a letter\n"
           "                     or digit, enter, space, tab, backspace, f1..f12, up, down,\n"
           "                     left, right, home, end, pgup, pgdn, ins, del\n"
           "                     (headless default: esc; empty: none)\n"
           "  --timer=real|frozen\n"
           "                     frozen: the timer never ticks, so the clock stays 0\n"
           "  --scale=N          window: integer scale 1..16\n"
           "  --fullscreen       window: start full screen\n"
           "  --aspect=4:3|1:1   window: CRT shape (default) or square pixels\n"
           "  --help, --version\n"
           "\n"
           "Keys: Esc ends the demo, v toggles vsync.\n";
}

}  // namespace host
