// The hall's camera through raytool: render --camera, the camera a PNG carries, and
// animate along a camera path, each frame the picture render gives at its pose.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "image/png.h"
#include "tests/support/raytool.h"
#include "tests/support/temp_folder.h"

namespace {

using support::ProcessResult;
using support::raytool;

class RaytoolCamera : public support::TempFolder {
  protected:
    // The camera text of a PNG, and its indices in *indices.
    std::string cameraOf(const std::filesystem::path& png, std::vector<uint8_t>* indices) {
        image::DecodedPng decoded;
        std::string error;
        EXPECT_TRUE(image::readPng(png.string(), &decoded, &error)) << error;
        if (indices) *indices = decoded.indices;
        std::string camera;
        for (const image::PngText& text : decoded.texts) {
            if (text.keyword == "camera") {
                EXPECT_TRUE(camera.empty()) << "one camera chunk";
                camera = text.value;
            }
        }
        return camera;
    }

    std::vector<uint8_t> renderRaw(const std::string& camera, const std::string& size,
                                   const std::string& engine) {
        const ProcessResult r = raytool({"render", "--camera=" + camera, "--size=" + size,
                                         "--engine=" + engine, "--format=raw"});
        EXPECT_EQ(r.exitCode, 0) << r.err;
        return {r.out.begin(), r.out.end()};
    }
};

// A PNG of the hall says where it was seen from, exactly as --camera takes it; rendering
// that value again gives the same picture.
TEST_F(RaytoolCamera, PngCarriesTheCameraItWasRenderedFrom) {
    const std::pair<const char*, const char*> cases[] = {
        {"", "0,0,0,0,0"},
        {"--camera=12,-6,48,40,80", "12,-6,48,40,80"},
        {"--camera=0.1,+2e0,-0.30000001,-90.125,-89", "0.100000001,2,-0.300000012,-90.125,-89"},
    };
    for (const auto& [option, expected] : cases) {
        SCOPED_TRACE(option);
        std::vector<std::string> args = {"render", "--size=48x30",
                                         "--output=" + path("c.png").string()};
        if (*option) args.push_back(option);
        const ProcessResult r = raytool(args);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        std::vector<uint8_t> indices;
        const std::string camera = cameraOf(path("c.png"), &indices);
        EXPECT_EQ(camera, expected);
        EXPECT_EQ(indices, renderRaw(camera, "48x30", "faithful"));
    }
    // The spheres have no camera, and their PNG no camera chunk.
    ASSERT_EQ(
        raytool({"render", "--renderer=fixed", "--output=" + path("f.png").string()}).exitCode, 0);
    EXPECT_EQ(cameraOf(path("f.png"), nullptr), "");
}

// Every frame of a camera path is the picture render gives at the pose its PNG carries
// (the faithful engine against animate's fast one), and the poses are the path's.
TEST_F(RaytoolCamera, EveryAnimatedFrameIsRenderAtItsPose) {
    std::ofstream(path("walk.txt")) << "# TIME_MS X Y Z YAW PITCH\n"
                                       "0    0 0 0    0   0\n"
                                       "100  4 -3 20 30 -20   # into the grid\n"
                                       "\n"
                                       "200  12 -6 48 90 80\n";
    const ProcessResult r = raytool(
        {"animate", "--renderer=float", "--path=" + path("walk.txt").string(), "--size=64x40",
         "--step=25", "--format=png", "--output=" + path("f%d.png").string()});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const char* poses[] = {"0,0,0,0,0",           "1,-0.75,5,7.5,-5",  "2,-1.5,10,15,-10",
                           "3,-2.25,15,22.5,-15", "4,-3,20,30,-20",    "6,-3.75,27,45,5",
                           "8,-4.5,34,60,30",     "10,-5.25,41,75,55", "12,-6,48,90,80"};
    for (int k = 0; k < 9; ++k) {
        SCOPED_TRACE(k);
        const std::filesystem::path frame = path("f" + std::to_string(k) + ".png");
        std::vector<uint8_t> indices;
        const std::string camera = cameraOf(frame, &indices);
        EXPECT_EQ(camera, poses[k]);
        EXPECT_EQ(indices, renderRaw(camera, "64x40", "faithful"));
    }
    EXPECT_FALSE(std::filesystem::exists(path("f9.png")));

    // --from and --to pick a part of the path, and the tour is a path like any other.
    const ProcessResult part =
        raytool({"animate", "--renderer=float", "--path=" + path("walk.txt").string(), "--size=8x5",
                 "--from=150", "--to=150", "--format=png", "--output=" + path("p%d.png").string()});
    ASSERT_EQ(part.exitCode, 0) << part.err;
    EXPECT_EQ(cameraOf(path("p0.png"), nullptr), "8,-4.5,34,60,30");
    const ProcessResult tour =
        raytool({"animate", "--renderer=float", "--path=tour", "--size=8x5", "--step=5000",
                 "--format=png", "--output=" + path("t%d.png").string()});
    ASSERT_EQ(tour.exitCode, 0) << tour.err;
    EXPECT_EQ(cameraOf(path("t0.png"), nullptr), "0,0,0,0,0");
    EXPECT_EQ(cameraOf(path("t4.png"), nullptr), "0,0,0,0,0");
    EXPECT_TRUE(std::filesystem::exists(path("t3.png")));
    EXPECT_FALSE(std::filesystem::exists(path("t5.png")));
}

// A camera or path raytool cannot take is one line naming what is wrong (and for a path
// file its line), exit code 2, and nothing written.
TEST_F(RaytoolCamera, RefusalsNameWhatIsWrong) {
    std::ofstream(path("bad.txt")) << "0 0 0 0 0 0\n# fine so far\n\n50 1 2 3 4 90\n";
    std::ofstream(path("back.txt")) << "0 0 0 0 0 0\n50 0 0 0 0 0\n50 0 0 0 0 0\n";
    std::ofstream(path("empty.txt")) << "# no poses\n";
    const std::string out = "--output=" + path("x.gif").string();
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    const Case cases[] = {
        {{"render", "--camera=1,2,3", out}, "--camera '1,2,3': needs five numbers"},
        {{"render", "--camera=0,0,0,0,89.01", out}, "pitch must be within -89..89"},
        {{"stats", "--camera=0,0,0,inf,0"}, "\"inf\" is not a finite number"},
        {{"bench", "--camera=0,0,0,0,0,"}, "needs five numbers"},
        {{"render", "--renderer=fixed", "--camera=0,0,0,0,0", out}, "use --renderer=float"},
        {{"stats", "--renderer=fixed", "--camera=1,0,0,0,0"}, "use --renderer=float"},
        {{"animate", "--renderer=float", out}, "give --path=FILE or --path=tour"},
        {{"animate", "--path=tour", out}, "--path moves the hall's camera"},
        {{"animate", "--renderer=float", "--path=" + path("bad.txt").string(), out},
         path("bad.txt").string() + ":4: pitch must be within"},
        {{"animate", "--renderer=float", "--path=" + path("back.txt").string(), out},
         path("back.txt").string() + ":3: time 50 is not after"},
        {{"animate", "--renderer=float", "--path=" + path("empty.txt").string(), out},
         "empty.txt: no key poses"},
        {{"animate", "--renderer=float", "--path=" + path("none.txt").string(), out},
         "none.txt: No such file or directory"},
        {{"animate", "--renderer=float", "--path=tour", "--from=100", "--to=0", out},
         "--step must be nonzero and lead from --from to --to"},
    };
    for (const Case& c : cases) {
        std::string line;
        for (const std::string& a : c.args) line += a + " ";
        SCOPED_TRACE(line);
        const ProcessResult r = raytool(c.args);
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
        EXPECT_TRUE(r.out.empty());
    }
    EXPECT_FALSE(std::filesystem::exists(path("x.gif")));
}

}  // namespace
