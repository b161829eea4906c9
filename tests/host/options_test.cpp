// Host options: what is taken out of the command line, what passes through to the
// program, and the one-line errors.
#include "host/options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Runs the parser as main would: a program name goes in front, because argv[0] is not an option.
// The name must be inserted before the pointers are collected, since inserting moves the strings
// the pointers refer to. args is a by-value copy that outlives the call, so the pointers stay
// valid while parsing. A test that passes no error string still hands the parser a real one.
bool parse(std::vector<std::string> args, host::CommandLine* out, std::string* error = nullptr) {
    args.insert(args.begin(), "raydemo");
    std::vector<const char*> argv;
    for (const std::string& a : args) argv.push_back(a.c_str());
    std::string ignored;
    return host::parseCommandLine(static_cast<int>(argv.size()), argv.data(), out,
                                  error ? error : &ignored);
}

// An empty command line leaves keys unset, which is not the same as an empty list: --keys= gives a
// list that holds nothing. A scale of 0 can only come from the defaults, because --scale=0 is
// refused.
TEST(HostOptions, DefaultsWithoutArguments) {
    host::CommandLine c;
    ASSERT_TRUE(parse({}, &c));
    EXPECT_EQ(c.options.display, host::DisplayKind::automatic);
    EXPECT_EQ(c.options.timer, machine::TimerMode::real);
    EXPECT_EQ(c.options.aspect, host::Aspect::crt4x3);
    EXPECT_EQ(c.options.scale, 0);
    EXPECT_FALSE(c.options.fullscreen);
    EXPECT_FALSE(c.options.keys.has_value());
    EXPECT_TRUE(c.options.capture.empty());
    EXPECT_FALSE(c.options.printCamera);
    EXPECT_TRUE(c.programArgs.empty());
}

TEST(HostOptions, PrintCameraIsAFlagAndHoldsAreKept) {
    host::CommandLine c;
    ASSERT_TRUE(parse({"--print-camera", "-w", "--keys=up:1500,esc", "--timer=per-frame"}, &c));
    EXPECT_TRUE(c.options.printCamera);
    EXPECT_EQ(c.programArgs, (std::vector<std::string>{"-w"}));
    // The number after the colon is the key's hold, so up:1500 gives 1500, and esc without a colon
    // gives 0.
    EXPECT_EQ(c.options.keys,
              (std::vector<host::ScriptedKey>{{host::extendedKey(host::scan::up), 1500},
                                              {host::character(27), 0}}));
    std::string error;
    // A flag takes no value, so even =yes is an error.
    EXPECT_FALSE(parse({"--print-camera=yes"}, &c, &error));
}

TEST(HostOptions, BothSpellingsAreTakenOut) {
    host::CommandLine c;
    // A value may follow an equals sign or be the next word. Exactly one word is consumed:
    // --capture takes x.png and leaves the 1 after it to the program, just as --aspect takes 1:1
    // and leaves the 2.
    ASSERT_TRUE(parse({"--display=none", "-f", "--capture", "x.png", "1", "--timer=frozen",
                       "--keys", "esc,v", "--scale=3", "--fullscreen", "--aspect", "1:1", "2"},
                      &c));
    EXPECT_EQ(c.options.display, host::DisplayKind::none);
    EXPECT_EQ(c.options.capture, "x.png");
    EXPECT_EQ(c.options.timer, machine::TimerMode::frozen);
    EXPECT_EQ(c.options.keys,
              (std::vector<host::ScriptedKey>{{host::character(27)}, {host::character('v')}}));
    EXPECT_EQ(c.options.scale, 3);
    EXPECT_TRUE(c.options.fullscreen);
    EXPECT_EQ(c.options.aspect, host::Aspect::square);
    EXPECT_EQ(c.programArgs, (std::vector<std::string>{"-f", "1", "2"}));
}

TEST(HostOptions, EverythingElsePassesThroughInOrder) {
    host::CommandLine c;
    // A bare -- ends the host's options and is itself dropped. The --display=none after it
    // therefore reaches the program as a plain word, and display stays at window. The same holds
    // for -h, which asks for the host's help only before the --. A single - is an ordinary program
    // word.
    ASSERT_TRUE(parse({"-f1", "-v", "--display=window", "-F", "01", "-", "--", "--display=none",
                       "--color=red", "-h", "12"},
                      &c));
    EXPECT_EQ(c.options.display, host::DisplayKind::window);
    EXPECT_FALSE(c.help);
    EXPECT_EQ(c.programArgs,
              (std::vector<std::string>{"-f1", "-v", "-F", "01", "-", "--display=none",
                                        "--color=red", "-h", "12"}));
}

// Before --, a word starting with -- that is no host option is a typo: the program would
// ignore it. The message names the nearest option.
TEST(HostOptions, AnUnknownOptionNamesTheNearest) {
    // Each case pairs a command line with its whole message. The message quotes the option without
    // its value, so --scael=2 is reported as --scael, and matching is case-sensitive, so --Display
    // is unknown. The words around the bad one, such as -f and 2, do not change the message.
    const std::pair<std::vector<std::string>, const char*> cases[] = {
        {{"--scael=2"}, "unknown option --scael (did you mean --scale?)"},
        {{"--fulscreen"}, "unknown option --fulscreen (did you mean --fullscreen?)"},
        {{"--nofullscreen"}, "unknown option --nofullscreen (did you mean --no-fullscreen?)"},
        {{"--capturedir", "d"}, "unknown option --capturedir (did you mean --capture-dir?)"},
        {{"--recrod=x.gif"}, "unknown option --recrod (did you mean --record?)"},
        {{"-f", "--verison", "2"}, "unknown option --verison (did you mean --version?)"},
        {{"--Display=none"}, "unknown option --Display (did you mean --display?)"},
        // The program's one-letter options given with two dashes.
        {{"--w"}, "unknown option --w (did you mean -w?)"},
        {{"--a", "-f"}, "unknown option --a (did you mean -a?)"},
        {{"--h"}, "unknown option --h (did you mean -h?)"},
    };
    for (const auto& [args, message] : cases) {
        host::CommandLine c;
        std::string error;
        EXPECT_FALSE(parse(args, &c, &error)) << args[0];
        EXPECT_EQ(error, message);
    }
}

TEST(HostOptions, ShortHelpCaptureFolderAndFullscreenOff) {
    host::CommandLine c;
    ASSERT_TRUE(parse({"-h"}, &c));
    EXPECT_TRUE(c.help);
    // The two fullscreen switches set the same field, so the last one wins. The word shots is
    // consumed as the folder, which is why no program arguments remain.
    ASSERT_TRUE(parse({"--capture-dir", "shots", "--fullscreen", "--no-fullscreen"}, &c));
    EXPECT_EQ(c.options.captureDir, "shots");
    EXPECT_FALSE(c.options.fullscreen);
    EXPECT_TRUE(c.programArgs.empty());
}

// The config file's settings come first; what the command line says wins.
TEST(HostOptions, TheCommandLineWinsOverDefaults) {
    // The helper above takes no defaults, so this test calls the parser directly. Scale goes from
    // 3 to 2 and fullscreen from true to false, while display and captureDir, which the command
    // line does not mention, keep their defaults.
    host::Options defaults;
    defaults.display = host::DisplayKind::none;
    defaults.scale = 3;
    defaults.fullscreen = true;
    defaults.captureDir = "from-file";
    host::CommandLine c;
    std::vector<const char*> argv{"raydemo", "--scale=2", "--no-fullscreen"};
    std::string error;
    ASSERT_TRUE(
        host::parseCommandLine(static_cast<int>(argv.size()), argv.data(), &c, &error, defaults))
        << error;
    EXPECT_EQ(c.options.display, host::DisplayKind::none);
    EXPECT_EQ(c.options.scale, 2);
    EXPECT_FALSE(c.options.fullscreen);
    EXPECT_EQ(c.options.captureDir, "from-file");
}

// A repeated option replaces the earlier value instead of adding to it: --keys= after --keys=esc
// leaves an empty list, not one with esc in it.
TEST(HostOptions, LaterValueWinsAndEmptyKeysTypeNothing) {
    host::CommandLine c;
    ASSERT_TRUE(parse({"--timer=frozen", "--timer=real", "--keys=esc", "--keys="}, &c));
    EXPECT_EQ(c.options.timer, machine::TimerMode::real);
    // This must be an ASSERT, because the next line dereferences the optional.
    ASSERT_TRUE(c.options.keys.has_value());
    EXPECT_TRUE(c.options.keys->empty());
}

TEST(HostOptions, HelpAndVersion) {
    host::CommandLine c;
    ASSERT_TRUE(parse({"--help"}, &c));
    EXPECT_TRUE(c.help);
    ASSERT_TRUE(parse({"--version"}, &c));
    EXPECT_TRUE(c.version);
    EXPECT_NE(host::usage("raydemo").find("--display=auto|window|terminal|none"),
              std::string::npos);
}

// The parameter is a whole list of words, so a case can also hold options that are only wrong
// together.
class BadOption : public ::testing::TestWithParam<std::vector<std::string>> {};

TEST_P(BadOption, IsOneLineError) {
    host::CommandLine c;
    std::string error;
    EXPECT_FALSE(parse(GetParam(), &c, &error));
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(error.find('\n'), std::string::npos);
}

// Several cases sit just outside a limit: a scale of 0 or 17, a pace of 86400.5 and a hold of 0.
// An empty name between two commas is refused, although a wholly empty key list is accepted. In
// the last case each option is valid alone, but a held key cannot be combined with a frozen timer.
INSTANTIATE_TEST_SUITE_P(
    HostValues, BadOption,
    ::testing::Values(
        std::vector<std::string>{"--display=tv"},
        std::vector<std::string>{"--display"},  // no value left
        std::vector<std::string>{"--timer=fast"}, std::vector<std::string>{"--scale=0"},
        std::vector<std::string>{"--scale=2x"}, std::vector<std::string>{"--scale=17"},
        std::vector<std::string>{"--aspect=16:9"}, std::vector<std::string>{"--capture="},
        std::vector<std::string>{"--keys=esc,,v"}, std::vector<std::string>{"--keys=escape"},
        std::vector<std::string>{"--keys=f13"}, std::vector<std::string>{"--keys=ab"},
        std::vector<std::string>{"--fullscreen=yes"}, std::vector<std::string>{"--help=1"},
        std::vector<std::string>{"--capture-dir="}, std::vector<std::string>{"--no-fullscreen=1"},
        std::vector<std::string>{"--pace="}, std::vector<std::string>{"--pace=."},
        std::vector<std::string>{"--pace=1.2.3"}, std::vector<std::string>{"--pace= 1"},
        std::vector<std::string>{"--pace=+1"}, std::vector<std::string>{"--pace=0x10"},
        std::vector<std::string>{"--pace=inf"}, std::vector<std::string>{"--pace=86400.5"},
        std::vector<std::string>{"--keys=up:0"}, std::vector<std::string>{"--keys=up:"},
        std::vector<std::string>{"--keys=up:100", "--timer=frozen"}));

// Both ends of the range, 0 and 86400, are accepted, and the digit before the point may be left
// out. Exact comparison works because 2.5 and 0.25 have exact binary forms.
TEST(HostOptions, SecondsAreDecimalNumbers) {
    host::CommandLine c;
    ASSERT_TRUE(parse({"--pace=2.5"}, &c));
    EXPECT_EQ(c.options.pace, 2.5);
    ASSERT_TRUE(parse({"--pace=.25"}, &c));
    EXPECT_EQ(c.options.pace, 0.25);
    ASSERT_TRUE(parse({"--pace=0"}, &c));
    EXPECT_EQ(c.options.pace, 0.0);
    ASSERT_TRUE(parse({"--pace=86400"}, &c));
    EXPECT_EQ(c.options.pace, 86400.0);
}

struct KeyListCase {
    std::string list;
    // An extended key carries its scan code, any other key its character code.
    std::vector<std::pair<uint8_t, bool>> keys;  // code, extended
};

// GoogleTest finds this by argument-dependent lookup and prints the list in quotes, so the empty
// list is still visible in a failure message.
void PrintTo(const KeyListCase& c, std::ostream* os) {
    *os << '"' << c.list << '"';
}

class KeyList : public ::testing::TestWithParam<KeyListCase> {};

// The keys are copied into plain pairs, which compare directly with the expected ones and print
// readably when they differ.
TEST_P(KeyList, NamesBecomeBiosCodes) {
    std::vector<host::PcKey> keys;
    std::string error;
    ASSERT_TRUE(host::parseKeyList(GetParam().list, &keys, &error)) << error;
    std::vector<std::pair<uint8_t, bool>> got;
    for (const host::PcKey& k : keys) got.emplace_back(k.code, k.extended);
    EXPECT_EQ(got, GetParam().keys);
}

// Key names ignore case, but single letters keep theirs: ENTER gives 13, while v and V stay
// different. The comma needs a name because the character itself separates the entries. The codes
// for f11 and f12 do not continue from f10: 0x44 is followed by 0x85.
INSTANTIATE_TEST_SUITE_P(
    KeyLists, KeyList,
    ::testing::Values(
        KeyListCase{"", {}}, KeyListCase{"esc", {{27, false}}},
        KeyListCase{
            "v,V,a,Z,0,9",
            {{'v', false}, {'V', false}, {'a', false}, {'Z', false}, {'0', false}, {'9', false}}},
        KeyListCase{"Esc,ENTER,space", {{27, false}, {13, false}, {32, false}}},
        KeyListCase{"f1,f10,f11,f12", {{0x3B, true}, {0x44, true}, {0x85, true}, {0x86, true}}},
        KeyListCase{"up,down,left,right", {{0x48, true}, {0x50, true}, {0x4B, true}, {0x4D, true}}},
        KeyListCase{
            "home,end,pgup,pgdn,ins,del",
            {{0x47, true}, {0x4F, true}, {0x49, true}, {0x51, true}, {0x52, true}, {0x53, true}}},
        KeyListCase{"comma,PERIOD", {{',', false}, {'.', false}}}));

}  // namespace
