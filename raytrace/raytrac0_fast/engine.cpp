// The fast engine's entry: renderFast chooses the kernels, hands the rows of a frame to a
// few threads and publishes them in row order into the screen.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

#include "raytrace/pool/helper_pool.h"
#include "raytrace/progress.h"
#include "raytrace/raytrac0_fast/frame.h"

namespace raytrac0 {
namespace {

using fast::Carry;
using fast::Frame;
using fast::renderRow;
using fast::RowWork;
using fast::threadWork;

// The test hooks (raytrac0_internal.h); a frame reads them once, as it starts.
struct TestHooks {
    std::atomic<int> exactEvery{0};           // pixels with (column + row) % exactEvery == 0 exact
    std::atomic<bool> sse2{false};            // the SSE2 kernels even where AVX2 ones would run
    std::atomic<bool> exactReflected{false};  // every reflected ray cast exactly
    std::atomic<int> outOfMemory{0};          // RowsOutOfMemory: the rows that throw bad_alloc
};
TestHooks hooks;

// The processors the process may use, asked once (a system call a frame otherwise).
int cores() {
    static const int count = pool::usableCores();
    return count;
}

// What a row rendered ahead leaves for the publisher, on a cache line of its own: rows next
// to each other are finished by different threads.
struct alignas(64) RowResult {
    std::atomic<uint32_t> done{0};  // set (release) once the fields below are written
    bool ok = false;
    Carry carry;
    FrameStats stats;
};

// What the threaded frames share: the helpers, and the scratch kept between frames so
// that a frame does not fault in fresh pages. One threaded frame at a time holds `user`.
// The helpers sleep as soon as a frame is done: on a loaded machine helpers spinning
// between frames hold processors the next frame's rows need.
struct Threaded {
    std::mutex user;
    HelperPool pool{HelperPool::Idle::sleep};
    std::vector<uint8_t> scratch;  // the rows rendered ahead
    std::unique_ptr<RowResult[]> results;
    size_t resultRows = 0;
    // Each helper's row scratch, allocated by the caller: a helper thread allocates nothing.
    std::vector<fast::OwnedRowWork> helperWork;
};
Threaded threaded;

// Row scratch of `width` columns for up to n helpers; how many have it. Fewer when the
// memory runs out: the rows are then shared by fewer threads, as when helpers cannot start.
int fitHelperWork(int n, size_t width) {
    std::vector<fast::OwnedRowWork>& work = threaded.helperWork;
    int fitted = 0;
    try {
        work.reserve(size_t(n));
        while (fitted < n) {
            if (work.size() == size_t(fitted)) work.push_back(fast::newRowWork());
            fast::fitRowWork(work[size_t(fitted)].get(), width);
            ++fitted;
        }
    } catch (const std::bad_alloc&) {
    }
    return fitted;
}

// Hands out a frame's rows to the threads that render them ahead, and takes them back from
// a thread that has to stop.
struct RowQueue {
    alignas(64) std::atomic<int32_t> next{0};
    int32_t height = 0;
    // The next row, or -1 when none is left.
    int32_t claim() {
        const int32_t r = next.fetch_add(1, std::memory_order_relaxed);
        return r < height ? r : -1;
    }
    void close() { next.store(height, std::memory_order_relaxed); }
};

// Marks a row rendered ahead as done when it goes out of scope: also when its rendering
// throws, leaving ok false, so that the publisher renders it again.
struct PublishRow {
    RowResult& result;
    ~PublishRow() {
        result.done.store(1, std::memory_order_release);
        result.done.notify_one();
    }
};

// Row r of the frame into the screen, in order: rendered ahead, or here where it was not
// (it needed the hit point of the rows before it, or its thread failed).
void publishRow(const Frame& f, int32_t r, RowResult& res, uint8_t* row, Carry* carried,
                RowWork* work, Screen* screen) {
    Carry carry = res.carry;
    if (!res.ok) {
        carry = *carried;
        res.stats = FrameStats{};
        renderRow(f, r, row, &carry, &res.stats, work);
    } else if (!carry.known) {
        carry = *carried;  // no pixel of the row set the hit point
    }
    *carried = carry;
    std::memcpy(screen->pixels + size_t(r) * size_t(f.width), row, size_t(f.width));
    signalSomething();
}

// Rows on several threads; the calling thread publishes them in order.
void renderThreaded(const Frame& f, Screen* screen, int threads, FrameStats* stats) {
    const size_t width = size_t(f.width);
    const int32_t height = f.height;
    const size_t rows = static_cast<size_t>(height);
    std::lock_guard<std::mutex> onePoolUser(threaded.user);
    std::vector<uint8_t>& scratch = threaded.scratch;
    scratch.resize(tablePixels(f.width, f.height));
    if (threaded.resultRows < rows) {
        threaded.results = std::make_unique<RowResult[]>(rows);
        threaded.resultRows = rows;
    }
    RowResult* const results = threaded.results.get();
    for (size_t r = 0; r < rows; ++r) {
        results[r].done.store(0, std::memory_order_relaxed);
        results[r].stats = FrameStats{};
    }
    RowWork& work = threadWork(width);
    const int helpers = fitHelperWork(threads - 1, width);
    RowQueue queue;
    queue.height = height;

    const int outOfMemory = hooks.outOfMemory.load();
    // Renders one unclaimed row; false when none is left.
    auto renderOne = [&](RowWork* w, RowsOutOfMemory thread) {
        const int32_t r = queue.claim();
        if (r < 0) return false;
        RowResult& res = results[size_t(r)];
        PublishRow publish{res};
        res.ok = false;
        if ((outOfMemory & int(thread)) != 0) throw std::bad_alloc();
        res.carry = Carry{};
        res.carry.known = r == 0;  // the frame starts at (0, 0, 0)
        res.ok = renderRow(f, r, scratch.data() + size_t(r) * width, &res.carry, &res.stats, w);
        return true;
    };

    const std::function<void(int)> helper = [&](int h) {
        RowWork* w = threaded.helperWork[size_t(h)].get();
        while (renderOne(w, RowsOutOfMemory::onHelpers)) {
        }
    };
    threaded.pool.start(helpers, &helper);

    try {
        Carry carried;
        carried.known = true;
        for (int32_t r = 0; r < height; ++r) {
            RowResult& res = results[size_t(r)];
            // Rows of its own until row r is in; once none is left, a sleep until it is.
            while (res.done.load(std::memory_order_acquire) == 0) {
                if (!renderOne(&work, RowsOutOfMemory::onTheCaller)) {
                    res.done.wait(0, std::memory_order_acquire);
                    break;
                }
            }
            publishRow(f, r, res, scratch.data() + size_t(r) * width, &carried, &work, screen);
        }
    } catch (...) {
        // The helpers read this frame's locals: they take no more rows and are waited for.
        queue.close();
        threaded.pool.waitQuietly();
        throw;
    }
    threaded.pool.wait();  // a helper's failure (out of memory) fails the frame
    for (size_t r = 0; r < rows; ++r) {
        const FrameStats& s = results[r].stats;
        stats->mirrorPixels += s.mirrorPixels;
        stats->backgroundPixels += s.backgroundPixels;
        stats->exactPixels += s.exactPixels;
    }
}

}  // namespace

void forceExactPixels(int every) {
    hooks.exactEvery.store(every);
}

void forceRowsOutOfMemory(RowsOutOfMemory threads) {
    hooks.outOfMemory.store(int(threads));
}

void forceSse2Kernels(bool on) {
    hooks.sse2.store(on);
}

void forceExactReflectedRays(bool on) {
    hooks.exactReflected.store(on);
}

// A camera whose every value is a finite number; the others are drawn by the reference.
bool finiteCamera(const HallCamera& c) {
    return std::isfinite(c.x) && std::isfinite(c.y) && std::isfinite(c.z) && std::isfinite(c.yaw) &&
           std::isfinite(c.pitch);
}

// The hall moved by minus the eye, for the calling thread's frames (their set-up points
// at it, and it is rewritten only between them).
struct MovedScene {
    Object plane[NUM_PLANES], sphere[NUM_SPHERES], cylinder[NUM_CYLINDERS];
};

void renderFast(Screen* screen, const PerPixelPrecs* tables, int threads, FrameStats* stats) {
    const SceneTables hall = sceneTables();
    const HallCamera camera = currentCamera();
    if (screen->width < 2 || screen->height < 2 || !fast::sceneSuitsTheEngine(hall) ||
        !finiteCamera(camera)) {
        // Degenerate screens, mirror planes and cameras with a value that is not a number
        // or infinite: the reference path, with its own tables.
        std::vector<Vec3> dirs;
        std::vector<float> twoA;
        PerPixelPrecs own{};
        if (tables == nullptr) {
            const size_t n = tablePixels(std::max(screen->width, 0), std::max(screen->height, 0));
            dirs.resize(n);
            twoA.resize(n);
            fillPerPixel(screen->width, screen->height, dirs.data(), twoA.data());
            own = {dirs.data(), twoA.data()};
            tables = &own;
        }
        renderFaithful(screen, tables, stats);
        return;
    }

    setFrameLight();
    const CameraView view = cameraView(camera);
    SceneTables scene = hall;
    if (view.moved) {
        thread_local std::unique_ptr<MovedScene> moved;
        if (moved == nullptr) moved = std::make_unique<MovedScene>();
        moveScene(hall, view.eye, moved->plane, moved->sphere, moved->cylinder);
        scene.plane = moved->plane;
        scene.sphere = moved->sphere;
        scene.cylinder = moved->cylinder;
    }
    Frame& f = fast::preparedFrame(scene, view, hall.plane, screen->width, screen->height);
    f.tables = tables;
    const bool sse2 = hooks.sse2.load();
    f.kernels = sse2 ? rowKernelsSse2() : rowKernelsBest();
    f.reflectKernels = sse2 ? reflectKernelsSse2() : reflectKernelsBest();
    f.exactEvery = hooks.exactEvery.load();
    f.exactReflected = hooks.exactReflected.load();

    if (threads <= 0) threads = cores();
    threads = std::min(threads, f.height);
    FrameStats counts;
    if (threads == 1) {
        RowWork& work = threadWork(size_t(f.width));
        Carry carry;
        carry.known = true;
        for (int32_t r = 0; r < f.height; ++r) {
            renderRow(f, r, screen->pixels + size_t(r) * size_t(f.width), &carry, &counts, &work);
            signalSomething();
        }
    } else {
        renderThreaded(f, screen, threads, &counts);
    }
    if (stats != nullptr) *stats = counts;
}

}  // namespace raytrac0
