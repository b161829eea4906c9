// raytool render, stats and bench from the outside: bytes, formats, refusals, reports.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "image/png.h"
#include "tests/support/raytool.h"

namespace {

using support::ProcessResult;
using support::raytool;

// Through uint8_t a palette index above 127 stays positive even where char is signed.
std::vector<uint8_t> bytesOf(const std::string& text) {
    return {text.begin(), text.end()};
}

// "name: value" lines of a report.
std::map<std::string, std::string> report(const std::string& out) {
    // The name ends at the first ": ", so "threads: 7" gives fields["threads"] = "7". Lines
    // without that separator are skipped, and a repeated name keeps its last value.
    std::map<std::string, std::string> fields;
    std::istringstream lines(out);
    std::string line;
    while (std::getline(lines, line)) {
        const size_t colon = line.find(": ");
        if (colon != std::string::npos) fields[line.substr(0, colon)] = line.substr(colon + 2);
    }
    return fields;
}

// Creating a folder that already exists is no error, so each call may do it. Files here can
// outlast a run, so a test that needs a fresh name has to remove the old one itself.
std::string outputPath(const std::string& name) {
    std::filesystem::create_directories(OUTPUT_DIR);
    return std::string(OUTPUT_DIR) + "/" + name;
}

}  // namespace

// The plain command must mean the float renderer at 320x200, as the second run spells out. Both
// the fast run and the on-the-fly run are compared with the faithful one, so all three pictures
// are equal. EXPECT_TRUE on the comparison keeps a failure from printing 64000 bytes twice.
TEST(RaytoolRender, FloatRawIsTheHallWithBothEngines) {
    const ProcessResult fast = raytool({"render", "--format=raw"});
    ASSERT_EQ(fast.exitCode, 0) << fast.err;
    ASSERT_EQ(fast.out.size(), 64000u);
    const ProcessResult faithful = raytool(
        {"render", "--renderer=float", "--format", "raw", "--engine=faithful", "--size=320x200"});
    ASSERT_EQ(faithful.exitCode, 0) << faithful.err;
    EXPECT_TRUE(fast.out == faithful.out);
    const ProcessResult onTheFly = raytool({"render", "--format=raw", "--directions=on-the-fly"});
    ASSERT_EQ(onTheFly.exitCode, 0) << onTheFly.err;
    EXPECT_TRUE(onTheFly.out == faithful.out);
    // Telling pixels: a shaft, the mirror, the floor.
    const std::vector<uint8_t> p = bytesOf(fast.out);
    // Equal engines could still change together, so a few fixed values pin the picture itself. A
    // pixel is at row * width + column: row 140, column 112 is byte 44912.
    EXPECT_EQ(p[140 * 320 + 112], 233);
    EXPECT_EQ(p[40 * 320 + 248], 11);
    EXPECT_EQ(p[199 * 320 + 160], 150);
    EXPECT_EQ(p[199 * 320 + 0], 155);
}

// Starts at the smallest size accepted and goes on to odd and very flat ones. Raw output is one
// byte a pixel with no header or row padding, so 31x29 must give 899 bytes.
TEST(RaytoolRender, AnySizeFromTwoByTwo) {
    for (const char* size : {"2x2", "3x2", "17x3", "31x29"}) {
        int w = 0, h = 0;
        std::sscanf(size, "%dx%d", &w, &h);
        const ProcessResult r = raytool({"render", "--format=raw", std::string("--size=") + size});
        ASSERT_EQ(r.exitCode, 0) << size << ": " << r.err;
        EXPECT_EQ(r.out.size(), size_t(w) * size_t(h)) << size;
    }
}

TEST(RaytoolRender, RefusalsAreOneLineAndExitTwo) {
    // Width and height are each tried just below their minimum of 2. The fixed renderer takes
    // 320x200 only, so one row more is refused. 2147483648 is one past the largest signed 32-bit
    // value.
    const std::vector<std::vector<std::string>> cases = {
        {"render", "--size=1x5"},
        {"render", "--size=5x1", "--format=raw"},
        {"stats", "--size=1x1"},
        {"render", "--renderer=fixed", "--size=640x480"},
        {"stats", "--renderer=fixed", "--size=320x201"},
        {"render", "--time=2147483648"},
        {"render", "--engine=quick"},
    };
    for (const auto& args : cases) {
        const ProcessResult r = raytool(args);
        std::string joined;
        for (const auto& a : args) joined += a + " ";
        EXPECT_EQ(r.exitCode, 2) << joined;
        EXPECT_TRUE(r.out.empty()) << joined;
        // Without this an empty message would pass the next check, as npos equals size() - 1 when
        // the size is 0.
        ASSERT_FALSE(r.err.empty()) << joined;
        EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << joined << r.err;
    }
}

// The raw palette and raw picture are the reference. Each pixel is an index, the index selects
// three DAC bytes, and expandDac widens them to 8 bits; the PNG must store the index and the
// widened palette, the PPM the widened colours directly.
TEST(RaytoolRender, PngAndPpmCarryTheEffectPalette) {
    const ProcessResult dac = raytool({"palette", "--format=raw"});
    ASSERT_EQ(dac.exitCode, 0) << dac.err;
    ASSERT_EQ(dac.out.size(), 768u);
    const ProcessResult raw = raytool({"render", "--format=raw", "--size=40x25"});
    ASSERT_EQ(raw.exitCode, 0) << raw.err;

    const std::string png = outputPath("hall40x25.png");
    ASSERT_EQ(raytool({"render", "--size=40x25", "--output=" + png}).exitCode, 0);
    image::DecodedPng decoded;
    std::string error;
    ASSERT_TRUE(image::readPng(png, &decoded, &error)) << error;
    EXPECT_TRUE(decoded.indexed);
    EXPECT_EQ(decoded.width, 40);
    EXPECT_EQ(decoded.height, 25);
    EXPECT_EQ(decoded.indices, bytesOf(raw.out));
    // The PNG's palette may be shorter than 256 entries, so the loop compares as many as it holds.
    ASSERT_GE(decoded.palette.size(), 192u);
    for (size_t i = 0; i < decoded.palette.size(); ++i) {
        for (int c = 0; c < 3; ++c) {
            ASSERT_EQ(decoded.palette[i][c], image::expandDac(uint8_t(dac.out[i * 3 + c])));
        }
    }

    const ProcessResult ppm = raytool({"render", "--size=40x25", "--format=ppm"});
    ASSERT_EQ(ppm.exitCode, 0) << ppm.err;
    // Binary PPM: magic, width and height, largest value, then pixels straight after a single
    // newline. The header is 13 bytes, so the whole output is 13 + 3000 = 3013.
    const std::string header = "P6\n40 25\n255\n";
    ASSERT_EQ(ppm.out.substr(0, header.size()), header);
    ASSERT_EQ(ppm.out.size(), header.size() + 40 * 25 * 3);
    for (size_t k = 0; k < 40 * 25; ++k) {
        // The cast comes before the multiplication because a negative char would point before the
        // palette. Index 233 reads bytes 699..701.
        const uint8_t index = uint8_t(raw.out[k]);
        for (int c = 0; c < 3; ++c) {
            ASSERT_EQ(uint8_t(ppm.out[header.size() + k * 3 + c]),
                      image::expandDac(uint8_t(dac.out[index * 3 + c])));
        }
    }
}

// Raw bytes into a pipe: written in place, the pipe still a pipe afterwards (a temporary
// renamed over it would replace it, as it would turn /dev/null into a regular file).
TEST(RaytoolRender, APipeIsWrittenInPlace) {
    const std::string fifo = outputPath("render.pipe");
    // A pipe left by an interrupted run would make mkfifo fail, since it refuses an existing name.
    std::filesystem::remove(fifo);
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::string received;
    // Opening a pipe for reading waits for a writer, and the other way round, so the reader needs
    // its own thread while raytool runs. The string it fills may be read here only after join().
    std::thread reader([&] {
        std::ifstream in(fifo, std::ios::binary);
        received.assign(std::istreambuf_iterator<char>(in), {});
    });
    const ProcessResult r = raytool({"render", "--format=raw", "--size=40x25", "--output=" + fifo});
    // Should the writer never have opened the pipe, an end opened here lets the reader go.
    const int unblock = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
    // With O_NONBLOCK the open fails at once when nobody is reading, the usual case once the
    // reader has finished, and there is nothing to close. If the reader still waits, the open
    // succeeds and closing it gives the reader end of file.
    if (unblock >= 0) close(unblock);
    // The join stands before the first ASSERT that follows the thread's start: returning with a
    // thread not yet joined would end the whole test program through std::terminate.
    reader.join();
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(received.size(), 40u * 25u);
    EXPECT_TRUE(std::filesystem::is_fifo(fifo));
    std::filesystem::remove(fifo);
}

// A negative time is valid input. The size is left out, so the output is the fixed renderer's 320
// * 200 = 64000 bytes.
TEST(RaytoolRender, FixedPictureWithBothEngines) {
    const ProcessResult fast =
        raytool({"render", "--renderer=fixed", "--format=raw", "--time=-5", "--level=2"});
    ASSERT_EQ(fast.exitCode, 0) << fast.err;
    EXPECT_EQ(fast.out.size(), 64000u);
    const ProcessResult faithful = raytool({"render", "--renderer=fixed", "--format=raw",
                                            "--time=-5", "--level=2", "--engine=faithful"});
    ASSERT_EQ(faithful.exitCode, 0) << faithful.err;
    EXPECT_TRUE(fast.out == faithful.out);
}

TEST(RaytoolStats, HallCounts) {
    struct Case {
        std::vector<std::string> args;
        std::string mirror, background;
    };
    // The choice of engine must not alter the counts. At 2x2 no pixel meets the mirror and one of
    // the four is background.
    const Case cases[] = {
        {{"stats"}, "7213", "0"},
        {{"stats", "--engine=faithful"}, "7213", "0"},
        {{"stats", "--size=2x2"}, "0", "1"},  // row 1 looks along the horizon
    };
    for (const Case& c : cases) {
        const ProcessResult r = raytool(c.args);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        auto fields = report(r.out);
        EXPECT_EQ(fields["renderer"], "float");
        EXPECT_EQ(fields["mirror_pixels"], c.mirror);
        EXPECT_EQ(fields["background_pixels"], c.background);
        // The name is checked before the conversion, because std::stod throws on the empty string
        // that a missing field yields.
        ASSERT_TRUE(fields.count("seconds"));
        EXPECT_GE(std::stod(fields["seconds"]), 0.0);
    }
}

TEST(RaytoolStats, FixedCountsRays) {
    const ProcessResult r = raytool({"stats", "--renderer=fixed", "--level=1"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    auto fields = report(r.out);
    EXPECT_EQ(fields["renderer"], "fixed");
    EXPECT_EQ(fields["level"], "1");
    ASSERT_TRUE(fields.count("rays"));
    EXPECT_GT(std::stoull(fields["rays"]), 0u);
    EXPECT_TRUE(fields.count("seconds"));
}

// bench times both engines and reports whether their pictures match. The cases vary size, thread
// count, directions and renderer, and byte_equal must be "yes" in each.
TEST(RaytoolBench, BothEnginesAgree) {
    struct Case {
        std::vector<std::string> args;
        std::string renderer, threads, directions;  // directions: "" for the fixed renderer
    };
    const Case cases[] = {
        {{"bench", "--size=64x40", "--repeat=1", "--threads=2"}, "float", "2", "tables"},
        {{"bench", "--size=280x150", "--repeat", "2", "--threads=7"}, "float", "7", "tables"},
        {{"bench", "--size=280x150", "--repeat=1", "--threads=3", "--directions=on-the-fly"},
         "float",
         "3",
         "on-the-fly"},
        {{"bench", "--renderer=fixed", "--repeat=1", "--level=2", "--time=1234", "--threads=3"},
         "fixed",
         "3",
         ""},
        {{"bench", "--renderer=fixed", "--repeat=2", "--time=-77", "--threads=1"},
         "fixed",
         "1",
         ""},
    };
    for (const Case& c : cases) {
        const ProcessResult r = raytool(c.args);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        auto fields = report(r.out);
        EXPECT_EQ(fields["renderer"], c.renderer);
        EXPECT_EQ(fields["byte_equal"], "yes");
        EXPECT_EQ(fields["threads"], c.threads);
        // The fixed renderer's report need not have this line: operator[] gives an empty string
        // for a missing name, which equals the expected "".
        EXPECT_EQ(fields["fast_directions"], c.directions);
        // The times only have to be present and not negative. No speed is demanded, since that
        // would depend on the machine and its load.
        for (const char* name : {"faithful_seconds", "fast_seconds", "ratio"}) {
            ASSERT_TRUE(fields.count(name)) << name;
            EXPECT_GE(std::stod(fields[name]), 0.0) << name;
        }
    }
    // The hall on all cores by default, the spheres on one; a fixed-point size other than
    // 320x200 is refused.
    const ProcessResult all = raytool({"bench", "--size=16x9", "--repeat=1"});
    ASSERT_EQ(all.exitCode, 0) << all.err;
    // The number of cores varies between machines, so only a lower bound can be checked.
    EXPECT_GE(std::stoi(report(all.out)["threads"]), 1);
    const ProcessResult one = raytool({"bench", "--renderer=fixed", "--repeat=1"});
    ASSERT_EQ(one.exitCode, 0) << one.err;
    EXPECT_EQ(report(one.out)["threads"], "1");
#if defined(__linux__)
    {
        // --threads=0: the processors the affinity mask allows (inherited by raytool), for
        // either renderer.
        cpu_set_t before, one;
        ASSERT_EQ(sched_getaffinity(0, sizeof before, &before), 0);
        CPU_ZERO(&one);
        // Takes the first processor already allowed; a fixed number such as 0 could lie outside
        // the mask, and setting it might then fail.
        for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
            if (CPU_ISSET(cpu, &before)) {
                CPU_SET(cpu, &one);
                break;
            }
        }
        ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
        const ProcessResult hall = raytool({"bench", "--size=16x9", "--repeat=1", "--threads=0"});
        const ProcessResult spheres =
            raytool({"bench", "--renderer=fixed", "--repeat=1", "--threads=0"});
        // The mask is restored before the reports are checked, so a failed expectation cannot
        // leave the tests that follow on one processor.
        ASSERT_EQ(sched_setaffinity(0, sizeof before, &before), 0);
        EXPECT_EQ(report(hall.out)["threads"], "1") << hall.err;
        EXPECT_EQ(report(spheres.out)["threads"], "1") << spheres.err;
    }
#endif
    // The size is refused because of the renderer, the repeat count because at least one run is
    // needed, and the last value because it is no known mode.
    EXPECT_EQ(raytool({"bench", "--renderer=fixed", "--size=64x40"}).exitCode, 2);
    EXPECT_EQ(raytool({"bench", "--repeat=0"}).exitCode, 2);
    EXPECT_EQ(raytool({"bench", "--directions=sometimes"}).exitCode, 2);
}
