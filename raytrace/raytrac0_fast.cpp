// The fast engine of the floating-point renderer: the same bytes as renderFaithful, from
// the same exact arithmetic, run only where it can change the result.
//
// - Eye rays: each sphere and shaft gets a conservative box on the image plane z = 1
//   (inflated by far more than any rounding); a row keeps the objects whose box spans its
//   y, and a sweep over the columns keeps a bit set of the objects whose box spans the
//   pixel's x. Only those run the exact test, in the faithful test order, so the first
//   minimum, its tie rules and its t stay exactly as they are. An object outside its box
//   has no root at all (or, for a shaft, only roots above its top or under the floor,
//   which the exact floor distance always beats).
// - Reflected rays: a double-precision prefilter with generous margins drops the objects
//   that the ray misses, that lie behind its start, or that begin farther than the planes'
//   hit; the survivors run the exact test in order.
// - Rows go to a few threads; the calling thread publishes them in row order into the
//   screen, one signalSomething() per row, later rows untouched until then.
//
// Frame-local slots: the normal and the reflected direction are always written before
// they are read (the scene's only mirror is a sphere), so a row needs nothing from the row
// before it except the hit point, and that only when an eye ray hits at t >= NO_HIT_DIST.
// A row that needs it before setting it itself is redone, in order, once the row before
// it is known.
#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <limits>
#include <mutex>
#include <thread>
#include <vector>

#include "raytrace/raytrac0_internal.h"
#include "shell/demo.h"

namespace raytrac0 {
namespace {

constexpr int NUM_CURVED = NUM_SPHERES + NUM_CYLINDERS;  // bit k: sphere k, then shafts
constexpr int MASK_WORDS = (NUM_CURVED + 63) / 64;
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kHalfPi = 1.57079632679489661923;

// Inflation of every radius and widening of every bound: orders of magnitude above the
// rounding of single-precision directions and of the exact tests.
constexpr double kRadiusGrow = 1e-3;
constexpr double kBoundGrow = 1e-5;

struct Range {
    double lo = -kInf;
    double hi = kInf;
};

Range widen(Range r) {
    if (r.lo <= r.hi) {
        r.lo -= kBoundGrow * (1 + std::fabs(r.lo));
        r.hi += kBoundGrow * (1 + std::fabs(r.hi));
    }
    return r;
}

// Ratios lateral / depth over a disc of radius rad centred at (lateral, depth), seen from
// the origin of its plane, for depths > 0 only.
Range ratioRange(double lateral, double depth, double rad) {
    const double rho = std::hypot(lateral, depth);
    if (!(rho > rad * 1.0001)) return {};  // the origin is (nearly) inside: no bound
    const double alpha = std::atan2(lateral, depth);
    const double beta = std::asin(rad / rho);
    const double loAngle = alpha - beta, hiAngle = alpha + beta;
    if (loAngle >= kHalfPi || hiAngle <= -kHalfPi) return {kInf, -kInf};  // all behind
    Range r;
    r.lo = loAngle <= -kHalfPi ? -kInf : std::tan(loAngle);
    r.hi = hiAngle >= kHalfPi ? kInf : std::tan(hiAngle);
    return r;
}

double grownRadius(const Object& o) {
    return o.radius * (1 + kRadiusGrow) + kRadiusGrow;
}

// The heights between which an eye ray can see anything: an eye ray's t after the planes
// is the distance to the last plane in test order that it meets, so with horizontal planes
// only, a downward ray ends the planes at the last plane below the eye and an upward one
// at the last plane above it; no sphere or shaft point beyond them can be nearer. When
// that cannot be said (a plane that is not horizontal), the bounds are infinite.
struct Visible {
    double floorY = -kInf;
    double ceilingY = kInf;
};

Visible visibleHeights(const SceneTables& s) {
    Visible v;
    for (int k = 0; k < NUM_PLANES; ++k) {
        const Object& p = s.plane[k];
        if (p.abc[0] != 0 || p.abc[2] != 0 || (p.abc[1] != 1 && p.abc[1] != -1)) return {};
        const double y = -double(p.d) / p.abc[1];  // B y + D = 0
        if (y < 0) v.floorY = y;
        if (y > 0) v.ceilingY = y;
    }
    return v;
}

// Margin in height around the floor and the ceiling: a hit that far beyond a plane is
// farther than the plane by vastly more than any rounding.
double heightMargin(double y) {
    return kRadiusGrow * (1 + std::fabs(y));
}

struct Box {
    Range x, y;
};

// Narrows a box's y range to the heights an eye ray can see, for an object no nearer than
// depth zMin (> 0).
void clipToVisible(Range* y, const Visible& v, double zMin) {
    if (v.floorY > -kInf) {
        const double low = v.floorY - heightMargin(v.floorY);  // below the eye
        y->lo = std::max(y->lo, low / zMin);
    }
    if (v.ceilingY < kInf) {
        const double high = v.ceilingY + heightMargin(v.ceilingY);  // above the eye
        y->hi = std::min(y->hi, high / zMin);
    }
}

Box sphereBox(const Object& s, const Visible& v) {
    const double rad = grownRadius(s);
    Box b{ratioRange(s.position.x, s.position.z, rad), ratioRange(s.position.y, s.position.z, rad)};
    const double zMin = s.position.z - rad;
    if (zMin > 1e-6) clipToVisible(&b.y, v, zMin);
    return {widen(b.x), widen(b.y)};
}

Box shaftBox(const Object& c, const Visible& v) {
    const double rad = grownRadius(c);
    Box b;
    b.x = widen(ratioRange(c.position.x, c.position.z, rad));
    const double zMin = c.position.z - rad, zMax = c.position.z + rad;
    if (!(zMin > 1e-6)) return b;  // reaches the eye's depth: no bound in y
    // The shaft has no bottom: below, only the floor bounds it.
    const double top = c.topY + heightMargin(c.topY);
    b.y.hi = top > 0 ? top / zMin : top / zMax;
    clipToVisible(&b.y, v, zMin);
    b.y = widen(b.y);
    return b;
}

// Two doubles a lane group, the width of SSE2 (GCC and clang vector extensions; wider
// generic vectors get their comparisons split into scalar code). Groups are padded with
// lanes that no ray can reach.
constexpr int kLanes = 2;
typedef double DLanes __attribute__((vector_size(8 * kLanes)));
typedef long long LLanes __attribute__((vector_size(8 * kLanes)));
constexpr int kShaftGroups = (NUM_CYLINDERS + kLanes - 1) / kLanes;

// The objects for the reflected-ray prefilter, radii inflated. A sphere that lies inside
// a shaft's infinite cylinder (a pillar's cap: same axis, no larger radius) is entered no
// earlier than that cylinder, so it shares the shaft's verdict; other spheres get a test of
// their own.
struct Lanes {
    DLanes cx[kShaftGroups], cz[kShaftGroups], cr2[kShaftGroups];
    uint64_t capOf[MASK_WORDS] = {};  // bits of the spheres that share their shaft's verdict
    std::vector<int> ownSpheres;      // the others
};

void fillLanes(const SceneTables& s, Lanes* lanes) {
    for (int k = 0; k < kShaftGroups * kLanes; ++k) {
        const bool real = k < NUM_CYLINDERS;
        const double rad = real ? grownRadius(s.cylinder[k]) : 0;
        lanes->cx[k / kLanes][k % kLanes] = real ? s.cylinder[k].position.x : 1e30;
        lanes->cz[k / kLanes][k % kLanes] = real ? s.cylinder[k].position.z : 0;
        lanes->cr2[k / kLanes][k % kLanes] = rad * rad;
    }
    lanes->ownSpheres.clear();
    for (int k = 0; k < NUM_SPHERES; ++k) {
        const Object& sp = s.sphere[k];
        const bool cap = k < NUM_CYLINDERS && sp.position.x == s.cylinder[k].position.x &&
                         sp.position.z == s.cylinder[k].position.z &&
                         sp.radius <= s.cylinder[k].radius && sp.radius >= 0;
        if (cap) {
            lanes->capOf[k >> 6] |= uint64_t{1} << (k & 63);
        } else {
            lanes->ownSpheres.push_back(k);
        }
    }
}

// Keeps (sets the bit of) every object that the ray from o along r may hit before limit:
// drops those it misses by a margin, those behind o and those whose inflated entry lies
// beyond limit; a start inside an inflated object keeps it. The test nearT > limit needs
// no root: (-b - sqrt(disc)) / a > limit  <=>  m = -b - a limit > 0 and m^2 > disc.
void prefilterReflected(const Lanes& lanes, const Object* spheres, const Vec3& o, const Vec3& r,
                        double limit, uint64_t* keep) {
    const double rx = r.x, ry = r.y, rz = r.z;
    const double a2 = rx * rx + rz * rz;
    uint64_t shafts = 0;  // bit k: shaft k kept
    if (!(a2 > 1e-12)) {  // near-vertical: every shaft goes to the exact test
        shafts = ~uint64_t{0};
    } else {
        const DLanes ox = DLanes{} + double(o.x), oz = DLanes{} + double(o.z);
        for (int g = 0; g < kShaftGroups; ++g) {
            const DLanes ex = ox - lanes.cx[g], ez = oz - lanes.cz[g];
            const DLanes b = rx * ex + rz * ez;
            const DLanes c = ex * ex + ez * ez - lanes.cr2[g];
            const DLanes disc = b * b - a2 * c;
            const DLanes m = -b - a2 * limit;
            const LLanes in = (c <= 0) | ((b < 0) & (disc >= -1e-6 * (b * b + a2 * c)) &
                                          ((m <= 0) | (m * m <= disc)));
            for (int i = 0; i < kLanes; ++i) shafts |= uint64_t(in[i] & 1) << (g * kLanes + i);
        }
    }
    static_assert(NUM_CYLINDERS <= 64 && NUM_SPHERES >= NUM_CYLINDERS);
    // Shaft k is bit NUM_SPHERES + k; a cap shares the verdict of the shaft of its index.
    for (int w = 0; w < MASK_WORDS; ++w) keep[w] = 0;
    keep[0] = shafts & lanes.capOf[0];
    for (int k = 0; k < NUM_CYLINDERS; ++k) {
        const int bit = NUM_SPHERES + k;
        keep[bit >> 6] |= ((shafts >> k) & 1) << (bit & 63);
    }
    const double a = rx * rx + ry * ry + rz * rz;
    for (int k : lanes.ownSpheres) {
        const Object& sp = spheres[k];
        const double ex = double(o.x) - sp.position.x;
        const double ey = double(o.y) - sp.position.y;
        const double ez = double(o.z) - sp.position.z;
        const double rad = grownRadius(sp);
        const double b = rx * ex + ry * ey + rz * ez;
        const double c = ex * ex + ey * ey + ez * ez - rad * rad;
        const double disc = b * b - a * c;
        const double m = -b - a * limit;
        const bool in =
            c <= 0 || (b < 0 && disc >= -1e-6 * (b * b + a * c) && (m <= 0 || m * m <= disc));
        if (in) keep[k >> 6] |= uint64_t{1} << (k & 63);
    }
}

struct Frame {
    SceneTables scene;
    int32_t width = 0, height = 0;
    const PerPixelPrecs* tables = nullptr;  // null: directions on the fly
    ShadeTables shade{};
    std::vector<float> xs, ys;
    Box box[NUM_CURVED];
    Lanes lanes;
};

const Object* curved(const Frame& f, int k) {
    return k < NUM_SPHERES ? &f.scene.sphere[k] : &f.scene.cylinder[k - NUM_SPHERES];
}

// Columns [first, last] of a row that lie in an object's x range; empty when first > last.
struct Span {
    int first, last, object;
};

// The objects whose box spans row r's y, as column spans, in test order.
void rowSpans(const Frame& f, int32_t r, std::vector<Span>* spans) {
    spans->clear();
    const double y = f.ys[r];
    for (int k = 0; k < NUM_CURVED; ++k) {
        const Box& b = f.box[k];
        if (!(y >= b.y.lo && y <= b.y.hi)) continue;
        const auto begin = f.xs.begin(), end = f.xs.end();
        const int first = int(
            std::lower_bound(begin, end, b.x.lo, [](float x, double v) { return x < v; }) - begin);
        const int last =
            int(std::upper_bound(begin, end, b.x.hi, [](double v, float x) { return v < x; }) -
                begin) -
            1;
        if (first <= last) spans->push_back({first, last, k});
    }
}

// primaryPlane with the division done only for a plane that is hit: -D / den > 0 exactly
// when D and den are non-zero with opposite signs (the quotient of these magnitudes can
// neither underflow to 0 nor be NaN), so the sign test decides as the quotient would.
inline void primaryPlaneFast(const Object* pl, const Vec3& u, const Object** hit, Ext* t) {
    const Ext den = (Ext{pl->abc[0]} * u.x + Ext{pl->abc[1]} * u.y) + Ext{pl->abc[2]} * u.z;
    const float d = pl->d;
    if (!((d < 0 && den > 0) || (d > 0 && den < 0))) return;
    *hit = pl;
    *t = -Ext{d} / den;
}

// Eye ray against the planes and the objects of the bit set, in test order.
Hit castPrimaryCulled(const Frame& f, const Vec3& u, float twoA, const uint64_t* active) {
    const Object* hit = nullptr;
    Ext t = NO_HIT_DIST;
    for (int k = 0; k < NUM_PLANES; ++k) primaryPlaneFast(&f.scene.plane[k], u, &hit, &t);
    Ext inv = 0;  // 1 / twoA, formed when a sphere needs it
    bool haveInv = false;
    for (int w = 0; w < MASK_WORDS; ++w) {
        for (uint64_t bits = active[w]; bits != 0; bits &= bits - 1) {
            const int k = w * 64 + std::countr_zero(bits);
            if (k < NUM_SPHERES) {
                if (twoA == 0) continue;
                if (!haveInv) inv = 1 / Ext{twoA}, haveInv = true;
                primarySphere(&f.scene.sphere[k], u, twoA, inv, &hit, &t);
            } else {
                const Ext a = Ext{u.x} * u.x + Ext{u.z} * u.z;
                primaryCylinder(&f.scene.cylinder[k - NUM_SPHERES], u, a, &hit, &t);
            }
        }
    }
    return {hit, t};
}

// Reflected ray: planes exactly, then a double prefilter, then the survivors exactly.
Hit castReflectedCulled(const Frame& f, const Vec3& o, const Vec3& r, const Object* self) {
    const Object* hit = nullptr;
    Ext t = NO_HIT_DIST;
    for (int k = 0; k < NUM_PLANES; ++k) {
        if (&f.scene.plane[k] != self) reflectedPlane(&f.scene.plane[k], o, r, &hit, &t);
    }
    // Nothing that begins beyond the current t can replace the hit.
    const double limit = double(t) * (1 + 1e-6) + 1e-6;
    uint64_t keep[MASK_WORDS] = {};
    prefilterReflected(f.lanes, f.scene.sphere, o, r, limit, keep);

    const ReflectedConsts kc = reflectedConsts(r);
    for (int w = 0; w < MASK_WORDS; ++w) {
        for (uint64_t bits = keep[w]; bits != 0; bits &= bits - 1) {
            const int k = w * 64 + std::countr_zero(bits);
            const Object* obj = curved(f, k);
            if (obj == self) continue;
            if (k < NUM_SPHERES) {
                reflectedSphere(obj, o, r, kc, &hit, &t);
            } else {
                reflectedCylinder(obj, o, r, kc, &hit, &t);
            }
        }
    }
    return {hit, t};
}

// The hit point carried between pixels; unknown at the start of a row rendered ahead.
struct Carry {
    Vec3 hitPoint;
    bool known = false;
};

// One row into out. Returns false, leaving out partly written, when a pixel needs the
// hit point carried in and carry does not know it.
bool renderRow(const Frame& f, int32_t r, uint8_t* out, Carry* carry, FrameStats* stats,
               std::vector<Span>* spans) {
    const uint8_t background = backgroundIndex(r);
    const uint8_t reflectedBackground = reflectedBackgroundIndex(r);
    rowSpans(f, r, spans);
    // Sweep: spans start and end in column order.
    std::vector<int> starts(spans->size()), ends(spans->size());
    for (size_t i = 0; i < spans->size(); ++i) starts[i] = ends[i] = int(i);
    std::sort(starts.begin(), starts.end(),
              [&](int a, int b) { return (*spans)[a].first < (*spans)[b].first; });
    std::sort(ends.begin(), ends.end(),
              [&](int a, int b) { return (*spans)[a].last < (*spans)[b].last; });
    size_t nextStart = 0, nextEnd = 0;
    uint64_t active[MASK_WORDS] = {};

    Vec3 hitPoint = carry->hitPoint;
    bool known = carry->known;
    Vec3 normal, reflected;
    FrameStats counts;
    const size_t rowBase = size_t(r) * size_t(f.width);
    for (int32_t c = 0; c < f.width; ++c) {
        while (nextStart < starts.size() && (*spans)[starts[nextStart]].first == c) {
            const int k = (*spans)[starts[nextStart++]].object;
            active[k >> 6] |= uint64_t{1} << (k & 63);
        }
        Vec3 u;
        float twoA;
        if (f.tables != nullptr) {
            u = f.tables->dirs[rowBase + size_t(c)];
            twoA = f.tables->twoA[rowBase + size_t(c)];
        } else {
            pixelDirectionWith<InlineVectorOps>(f.xs[c], f.ys[r], &u, &twoA);
        }
        const Hit hit = castPrimaryCulled(f, u, twoA, active);
        while (nextEnd < ends.size() && (*spans)[ends[nextEnd]].last == c) {
            const int k = (*spans)[ends[nextEnd++]].object;
            active[k >> 6] &= ~(uint64_t{1} << (k & 63));
        }

        if (hit.t < NO_HIT_DIST) {
            hitPoint = {static_cast<float>(u.x * hit.t), static_cast<float>(u.y * hit.t),
                        static_cast<float>(u.z * hit.t)};
            known = true;
        }
        if (hit.object == nullptr) {
            ++counts.backgroundPixels;
            out[c] = background;
            continue;
        }
        if (!known) return false;  // shading would read the hit point of an earlier row
        const int32_t shade1 = shadeSurfaceWith<InlineVectorOps>(f.shade, hit.object, &hitPoint, &u,
                                                                 &normal, &reflected);
        if (!(hit.object->reflectivity > 0)) {
            out[c] = paletteIndex(hit.object, shade1);
            continue;
        }
        ++counts.mirrorPixels;
        const Vec3 mirrorNormal = normal;
        const Vec3 o = hitPoint;
        const Hit hit2 = castReflectedCulled(f, o, reflected, hit.object);
        if (hit2.t < NO_HIT_DIST) {
            hitPoint = {static_cast<float>(o.x + hit2.t * reflected.x),
                        static_cast<float>(o.y + hit2.t * reflected.y),
                        static_cast<float>(o.z + hit2.t * reflected.z)};
        }
        if (hit2.object == nullptr) {
            ++counts.backgroundPixels;
            out[c] = reflectedBackground;
            continue;
        }
        const int32_t shade2 = shadeSurfaceWith<InlineVectorOps>(
            f.shade, hit2.object, &hitPoint, &mirrorNormal, &normal, &reflected);
        out[c] = paletteIndex(hit2.object, mirrorShade(shade1, shade2));
    }
    carry->hitPoint = hitPoint;
    carry->known = known;
    stats->mirrorPixels += counts.mirrorPixels;
    stats->backgroundPixels += counts.backgroundPixels;
    return true;
}

// The engine relies on the normal and reflected slots being written before they are read;
// a mirror plane would read a reflected direction left by an earlier pixel.
bool sceneSuitsTheEngine(const SceneTables& s) {
    for (int k = 0; k < NUM_PLANES; ++k) {
        if (s.plane[k].reflectivity > 0) return false;
    }
    return true;
}

// Helper threads kept from frame to frame, so that a frame does not pay for starting them.
class HelperPool {
  public:
    HelperPool() = default;
    HelperPool(const HelperPool&) = delete;
    HelperPool& operator=(const HelperPool&) = delete;
    ~HelperPool() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stop_ = true;
        }
        wake_.notify_all();
        for (std::thread& t : threads_) t.join();
    }

    // Runs *job on `count` helpers; returns at once. One start, then one wait.
    void start(int count, const std::function<void()>* job) {
        std::lock_guard<std::mutex> lock(mutex_);
        while (int(threads_.size()) < count) {
            const int index = int(threads_.size());
            threads_.emplace_back([this, index] { serve(index); });
        }
        job_ = job;
        wanted_ = count;
        running_ = count;
        ++generation_;
        wake_.notify_all();
    }

    // Until every helper of the last start has returned from the job.
    void wait() {
        std::unique_lock<std::mutex> lock(mutex_);
        idle_.wait(lock, [this] { return running_ == 0; });
        job_ = nullptr;
    }

  private:
    void serve(int index) {
        uint64_t seen = 0;
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            wake_.wait(lock, [&] { return stop_ || (generation_ != seen && index < wanted_); });
            if (stop_) return;
            seen = generation_;
            const std::function<void()>* job = job_;
            lock.unlock();
            (*job)();
            lock.lock();
            if (--running_ == 0) idle_.notify_all();
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_, idle_;
    std::vector<std::thread> threads_;
    const std::function<void()>* job_ = nullptr;
    uint64_t generation_ = 0;
    int wanted_ = 0;
    int running_ = 0;
    bool stop_ = false;
};

HelperPool pool;
std::mutex poolUser;  // one threaded frame at a time

// Rows on several threads; the calling thread publishes them in order.
void renderThreaded(const Frame& f, Screen* screen, int threads, FrameStats* stats) {
    const size_t width = size_t(f.width);
    const int32_t height = f.height;
    const size_t rows = static_cast<size_t>(height);
    std::vector<uint8_t> scratch(width * rows);
    std::vector<uint8_t> rowOk(rows, 0);
    std::vector<Carry> rowCarry(rows);
    std::vector<FrameStats> rowStats(rows);
    std::vector<uint8_t> done(rows, 0);  // guarded by mutex
    std::mutex mutex;
    std::condition_variable rowFinished;
    std::atomic<int32_t> nextRow{0};

    // Renders one unclaimed row; false when none is left.
    auto renderOne = [&](std::vector<Span>* spans) {
        const int32_t r = nextRow.fetch_add(1);
        if (r >= height) return false;
        Carry carry;
        carry.known = r == 0;  // the frame starts at (0, 0, 0)
        const bool ok = renderRow(f, r, scratch.data() + size_t(r) * width, &carry,
                                  &rowStats[size_t(r)], spans);
        {
            std::lock_guard<std::mutex> lock(mutex);
            rowOk[size_t(r)] = ok;
            rowCarry[size_t(r)] = carry;
            done[size_t(r)] = 1;
        }
        rowFinished.notify_one();
        return true;
    };

    const std::function<void()> helper = [&] {
        std::vector<Span> spans;
        while (renderOne(&spans)) {
        }
    };
    std::lock_guard<std::mutex> onePoolUser(poolUser);
    pool.start(threads - 1, &helper);

    std::vector<Span> spans;
    Carry carried;
    carried.known = true;
    for (int32_t r = 0; r < height; ++r) {
        for (;;) {
            {
                std::lock_guard<std::mutex> lock(mutex);
                if (done[size_t(r)]) break;
            }
            if (!renderOne(&spans)) {
                std::unique_lock<std::mutex> lock(mutex);
                rowFinished.wait(lock, [&] { return done[size_t(r)] != 0; });
                break;
            }
        }
        uint8_t* row = scratch.data() + size_t(r) * width;
        Carry carry;
        bool ok;
        {
            std::lock_guard<std::mutex> lock(mutex);
            carry = rowCarry[size_t(r)];
            ok = rowOk[size_t(r)] != 0;
        }
        if (!ok) {
            // It needed the hit point of the rows before it: redo it with that.
            carry = carried;
            rowStats[size_t(r)] = FrameStats{};
            renderRow(f, r, row, &carry, &rowStats[size_t(r)], &spans);
        } else if (!carry.known) {
            carry = carried;  // no pixel of the row set the hit point
        }
        carried = carry;
        std::memcpy(screen->pixels + size_t(r) * width, row, width);
        signalSomething();
    }
    pool.wait();
    for (const FrameStats& s : rowStats) {
        stats->mirrorPixels += s.mirrorPixels;
        stats->backgroundPixels += s.backgroundPixels;
    }
}

}  // namespace

void renderFast(Screen* screen, const PerPixelPrecs* tables, int threads, FrameStats* stats) {
    const SceneTables scene = sceneTables();
    if (screen->width < 2 || screen->height < 2 || !sceneSuitsTheEngine(scene)) {
        // Degenerate cameras and mirror planes: the reference path, with its own tables.
        std::vector<Vec3> dirs;
        std::vector<float> twoA;
        PerPixelPrecs own{};
        if (tables == nullptr) {
            const size_t n =
                size_t(std::max(screen->width, 0)) * size_t(std::max(screen->height, 0));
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
    Frame f;
    f.scene = scene;
    f.width = screen->width;
    f.height = screen->height;
    f.tables = tables;
    f.shade = {scene.lightDir, scene.ceilingTex, scene.floorTex};
    f.xs.resize(size_t(f.width));
    f.ys.resize(size_t(f.height));
    cameraCoords(f.width, f.height, f.xs.data(), f.ys.data());
    fillLanes(scene, &f.lanes);
    const Visible visible = visibleHeights(scene);
    for (int k = 0; k < NUM_SPHERES; ++k) f.box[k] = sphereBox(scene.sphere[k], visible);
    for (int k = 0; k < NUM_CYLINDERS; ++k) {
        f.box[NUM_SPHERES + k] = shaftBox(scene.cylinder[k], visible);
    }

    if (threads <= 0) threads = int(std::max(1u, std::thread::hardware_concurrency()));
    threads = std::min(threads, f.height);
    FrameStats counts;
    if (threads == 1) {
        std::vector<Span> spans;
        Carry carry;
        carry.known = true;
        for (int32_t r = 0; r < f.height; ++r) {
            renderRow(f, r, screen->pixels + size_t(r) * size_t(f.width), &carry, &counts, &spans);
            signalSomething();
        }
    } else {
        renderThreaded(f, screen, threads, &counts);
    }
    if (stats != nullptr) *stats = counts;
}

}  // namespace raytrac0
