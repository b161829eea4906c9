/*
 * Sorts the words of a command line in one pass from left to right. parseCommandLine splits a word
 * into name and value, looks the name up in the tables at the top, and hands it to applyHostValue
 * or applyFlag; words that are not host options are collected in order for the program. The
 * helpers report failure by returning false with a reason in the caller's string, and the first
 * failure ends the parse. Rules that involve two options wait until the pass is over, when the
 * final settings are known.
 */
#include "host/options.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace host {
namespace {

// Host options that take a value; the rest of the names are flags.
constexpr const char* valueOptions[] = {"display", "capture", "keys",     "timer",  "scale",
                                        "aspect",  "pace",    "duration", "record", "capture-dir"};
// A name added here also needs a line in applyFlag, which silently ignores names it does not know.
constexpr const char* flagOptions[] = {"fullscreen", "no-fullscreen", "print-camera", "help",
                                       "version"};
// The program's own options and -h: one dash, one letter.
constexpr const char* shortOptions[] = {"f", "a", "w", "h"};

// Comparing a std::string with a const char* compares the characters, not the pointers; the match
// is exact and case-sensitive.
bool isOneOf(const std::string& name, const auto& names) {
    return std::any_of(std::begin(names), std::end(names),
                       [&](const char* n) { return name == n; });
}

bool parseScale(const std::string& text, int* scale) {
    int value = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    // Reaching the end is part of the test: "4x" parses as 4 but stops at the x. Empty text and
    // numbers too big for int come back in ec, and "-3" parses but fails the range. The target is
    // written only after all of these pass.
    if (ec != std::errc() || ptr != end || value < 1 || value > 16) return false;
    *scale = value;
    return true;
}

// A decimal number of seconds from `least` (excluded when open) up to a day.
// Digits with at most one decimal point, nothing else (no sign, exponent or blanks), read
// with strtod: some standard libraries (emscripten's) have no from_chars for double.
bool parseSeconds(const std::string& text, double least, bool open, double* seconds) {
    size_t digits = 0;
    size_t points = 0;
    for (const char c : text) {
        if (c >= '0' && c <= '9') {
            ++digits;
        } else if (c == '.') {
            ++points;
        } else {
            return false;
        }
    }
    // A lone "." has no digit and "1.2.3" has two points, so both fail; ".5" and "5." pass.
    if (digits == 0 || points > 1) return false;
    const double value = std::strtod(text.c_str(), nullptr);
    // With least 0, the text "0" passes when open is false (pace) and fails when it is true
    // (duration). A digit string too long for a double becomes infinity, which the upper limit
    // rejects.
    if (!(value >= least) || (open && value == least) || value > 86400) return false;
    *seconds = value;
    return true;
}

// Edits (insertions, deletions, substitutions) that turn a into b.
std::size_t editDistance(const std::string& a, const std::string& b) {
    // One row of the edit table is enough: after pass i, row[j] is the distance from the first i
    // characters of a to the first j of b. It starts as the row for an empty a, where reaching j
    // characters takes j insertions.
    std::vector<std::size_t> row(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        // Keeps the previous row's value at j - 1, which the inner loop overwrites before the
        // substitution case needs it.
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t above = row[j];
            // The three choices are deleting a[i - 1], inserting b[j - 1], or pairing the two at a
            // cost of 0 or 1. For "ab" to "b" the row starts as 0 1, becomes 1 1 after the a and 2
            // 1 after the b, so the distance is 1.
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] != b[j - 1])});
            diagonal = above;
        }
    }
    return row[b.size()];
}

}  // namespace

std::string nearestName(const std::string& name, const std::vector<std::string>& names) {
    std::string best;
    // Starting from the largest value lets the first candidate win whatever its distance; an empty
    // list gives an empty string.
    std::size_t bestDistance = SIZE_MAX;
    for (const std::string& candidate : names) {
        const std::size_t d = editDistance(name, candidate);
        if (d < bestDistance) {
            best = candidate;
            bestDistance = d;
        }
    }
    return best;
}

namespace {

// Returns false in every case, so that a caller can set the message and fail in one return
// statement.
bool badValue(const std::string& name, const std::string& value, const char* expected,
              std::string* error) {
    *error = "--" + name + ": '" + value + "' is not " + expected;
    return false;
}

}  // namespace

// Each branch checks the value before it assigns the field, so a refused value leaves the earlier
// setting in place.
bool applyHostValue(const std::string& name, const std::string& value, Options* options,
                    std::string* error) {
    Options& o = *options;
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
        // Parsed into a local list so that a bad script cannot disturb the keys already set. The
        // error string is passed along, so the reason comes from the key parser rather than from
        // badValue.
        std::vector<ScriptedKey> keys;
        if (!parseKeyScript(value, &keys, error)) return false;
        o.keys = std::move(keys);
    } else if (name == "timer") {
        if (value == "real")
            o.timer = machine::TimerMode::real;
        else if (value == "frozen")
            o.timer = machine::TimerMode::frozen;
        else if (value == "per-frame")
            o.timer = machine::TimerMode::perFrame;
        else
            return badValue(name, value, "real, frozen or per-frame", error);
    } else if (name == "pace") {
        if (!parseSeconds(value, 0, false, &o.pace))
            return badValue(name, value, "seconds from 0 to 86400", error);
    } else if (name == "duration") {
        double seconds = 0;
        if (!parseSeconds(value, 0, true, &seconds))
            return badValue(name, value, "seconds above 0, up to 86400", error);
        o.duration = seconds;
    } else if (name == "capture-dir") {
        if (value.empty()) return badValue(name, value, "a folder", error);
        o.captureDir = value;
        // checkOutputs blames the place stored here when it is not empty, and the --capture-dir
        // option otherwise. Without the clear, a folder given on the command line would be
        // reported under the earlier setting's origin.
        o.captureDirSetAt.clear();
    } else if (name == "record") {
        if (value.empty()) return badValue(name, value, "a file name", error);
        o.record = value;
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
    // A name that matches no branch also ends here, as a success that changes nothing.
    // parseCommandLine therefore checks valueOptions first, and a new entry there needs a branch
    // above.
    return true;
}

namespace {

// Both full-screen flags write the same field, so the last one on the command line wins.
void applyFlag(const std::string& name, CommandLine* out) {
    if (name == "fullscreen") out->options.fullscreen = true;
    if (name == "no-fullscreen") out->options.fullscreen = false;
    if (name == "print-camera") out->options.printCamera = true;
    if (name == "help") out->help = true;
    if (name == "version") out->version = true;
}

// Every host option's name, without the leading --.
std::vector<std::string> hostOptionNames() {
    // Value options come before flags, and nearestName keeps the first of equal distances, so a
    // tie goes to the value option.
    std::vector<std::string> names(std::begin(valueOptions), std::end(valueOptions));
    names.insert(names.end(), std::begin(flagOptions), std::end(flagOptions));
    return names;
}

}  // namespace

bool parseCommandLine(int argc, const char* const* argv, CommandLine* out, std::string* error,
                      const Options& defaults) {
    *out = CommandLine{};
    // Copied in before the loop so that every option read later overrides its default. After a
    // false return, out holds whatever was parsed up to the error.
    out->options = defaults;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--") {
            // Advances the outer index past the "--" itself, which is dropped, and copies the rest
            // even where a word looks like a host option.
            for (++i; i < argc; ++i) out->programArgs.push_back(argv[i]);
            break;
        }
        // Must come before the next test, which would pass -h on to the program.
        if (arg == "-h") {
            out->help = true;
            continue;
        }
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test.
        if (arg.rfind("--", 0) != 0) {
            out->programArgs.push_back(arg);
            continue;
        }
        const size_t equals = arg.find('=');
        // The second argument is a length: in "--scale=4" the sign is at 7, so 5 characters are
        // taken. Only the first = splits, so a value may contain more of them.
        const std::string name = arg.substr(2, equals == std::string::npos ? equals : equals - 2);
        const bool hasValue = equals != std::string::npos;
        if (isOneOf(name, valueOptions)) {
            std::string value;
            if (hasValue) {
                // "--keys=" yields an empty value here, which is not the same as a missing one;
                // applyHostValue decides whether empty is acceptable.
                value = arg.substr(equals + 1);
            } else if (i + 1 < argc) {
                // The next word is consumed whatever it looks like: "--capture --help" captures to
                // a file named --help.
                value = argv[++i];
            } else {
                *error = "--" + name + " needs a value";
                return false;
            }
            if (!applyHostValue(name, value, &out->options, error)) return false;
        } else if (isOneOf(name, flagOptions)) {
            // Even "--help=" with nothing after the sign is refused.
            if (hasValue) {
                *error = "--" + name + " takes no value";
                return false;
            }
            applyFlag(name, out);
        } else {
            // The program takes no -- words: a typo here would be silently ignored.
            const std::string meant = isOneOf(name, shortOptions)
                                          ? "-" + name
                                          : "--" + nearestName(name, hostOptionNames());
            *error = "unknown option --" + name + " (did you mean " + meant + "?)";
            // The hint for --f is -f, a short option; for --scal it is --scale, one insertion
            // away.
            return false;
        }
    }
    // Tested after the loop so that the order of the two options does not matter and a value from
    // the defaults counts too.
    if (out->options.duration && out->options.timer == machine::TimerMode::frozen) {
        *error = "--duration: the clock stands still with --timer=frozen";
        return false;
    }
    const auto& keys = out->options.keys;
    // The list is tested for being set before it is dereferenced. One key with a nonzero hold is
    // enough to refuse; keys without a hold are accepted with a frozen timer.
    if (keys && out->options.timer == machine::TimerMode::frozen &&
        std::any_of(keys->begin(), keys->end(), [](const ScriptedKey& k) { return k.holdMs; })) {
        *error = "--keys: a hold needs a clock that runs (not --timer=frozen)";
        return false;
    }
    return true;
}

// The option names, ranges and choices in this text are written by hand, so a change to the tables
// or to applyHostValue must be repeated here.
std::string usage(const std::string& programName) {
    return "Usage: " + programName +
           " [host options] [-f] [1|2] [-a] [-w] [WxH]\n"
           "\n"
           "Program options (passed on to the demo):\n"
           "  -f                 floating-point renderer (the hall)\n"
           "  1, 2               refinement level of the fixed-point renderer (default 4)\n"
           "  -a                 animate: a new frame every pass, with the frame-rate counter;\n"
           "                     v then waits for each vertical retrace\n"
           "  -w                 walk through the hall (as -a; the keys below)\n"
           "  WxH                the hall in a VESA mode, presented through its banks:\n"
           "                     640x400, 640x480, 800x600, 1024x768 or 1280x1024\n"
           "                     (the spheres stay at 320x200)\n"
           "\n"
           "Host options (--name=value or --name value):\n"
           "  --display=auto|window|terminal|none\n"
           "                     where to show the screen (auto: window, else terminal,\n"
           "                     else none)\n"
           "  --capture=FILE     PNG of the last graphics frame; - for standard output\n"
           "                     (headless default: " +
           programName +
           ".png)\n"
           "  --keys=LIST        keys typed at power-on, comma-separated: esc, v, V, a letter\n"
           "                     or digit, enter, space, tab, backspace, f1..f12, up, down,\n"
           "                     left, right, home, end, pgup, pgdn, ins, del,\n"
           "                     comma, period\n"
           "                     (headless default: esc; empty: none); NAME:MS holds a key\n"
           "                     down MS ms of the virtual clock, the holds one after\n"
           "                     another from the first frame (up:1000,left:500)\n"
           "  --timer=real|frozen|per-frame\n"
           "                     frozen: the timer never ticks, so the clock stays 0;\n"
           "                     per-frame: it ticks once for each frame presented (10 ms)\n"
           "  --duration=SECONDS type Esc once the virtual clock reaches SECONDS (any timer\n"
           "                     but frozen)\n"
           "  --record=FILE.gif  animated GIF of the graphics frames shown, at most one per\n"
           "                     20 ms of the virtual clock, written when the demo ends\n"
           "  --capture-dir=DIR  folder of the window's screenshots and recordings and of\n"
           "                     the headless default capture (default: the working one)\n"
           "  --pace=SECONDS     show the hall's rows growing over SECONDS (default 0: as\n"
           "                     fast as it renders); a key typed meanwhile ends the wait\n"
           "  --scale=N          window: integer scale 1..16 (at most what fits the desktop)\n"
           "  --fullscreen, --no-fullscreen\n"
           "                     window: start full screen, or not\n"
           "  --aspect=4:3|1:1   window and terminal: 16:10 modes in the CRT's 4:3 shape\n"
           "                     (default), or square pixels (the other modes always)\n"
           "  --print-camera     at the end, the walk's camera on standard error as\n"
           "                     --camera=X,Y,Z,YAW,PITCH (as raytool takes it)\n"
           "  -h, --help, --version\n"
           "Defaults for display, scale, aspect, fullscreen and capture-dir may be set in\n"
           "$XDG_CONFIG_HOME/raydemo/raydemo.conf (name = value lines).\n"
           "\n"
           "Keys: Esc ends the demo, v toggles vsync.\n"
           "Walk (-w): up/down or W/S forward and back, left/right or A/D turn, , and . (or\n"
           "Q/E) step sideways, PgUp/PgDn look up and down, Home back to the start; in the\n"
           "window a drag with the left mouse button looks around.\n"
           "Window: Alt+Enter toggles full screen; Ctrl+F5 or PrintScreen writes a\n"
           "screenshot (" +
           programName +
           "NNNN.png); Ctrl+Alt+F5 or Ctrl+Shift+F5 starts\n"
           "and stops a recording (" +
           programName +
           "NNNN.gif); closing the window ends the demo.\n"
           "Terminal: Ctrl+C ends the demo (a second Ctrl+C at once); Ctrl+Z suspends it.\n"
           "SIGINT, SIGTERM and SIGHUP end the demo in its own order, the capture written.\n";
}

}  // namespace host
