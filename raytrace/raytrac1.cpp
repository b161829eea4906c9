// The fixed-point renderer: three spheres moving over a checkerboard floor, lit by one
// directional light, seen from the origin looking along +z with +y up. 32-bit integer
// arithmetic only, apart from the sines that move the spheres; rays are saved by adaptive
// refinement of 4 x 4 and 2 x 2 pixel blocks whose corner samples agree.
#include "raytrace/raytrac1.h"

#include <cmath>
#include <cstring>

#include "gfx/mathutil.h"
#include "raytrace/raytrac1_internal.h"

namespace raytrac1 {

// What a ray that meets nothing points to. It differs from a null object, which marks a hitBuffer
// entry not yet sampled in this frame.
Object nothing;
Object plane;
Object sphere[3];
PerPixelPrecs perPixelPrecs;
// Samples at every second grid row and column, shared by the blocks that meet there.
Hit* hitBuffer = nullptr;
// The floor's distance along a ray for each grid row; zero or less means the row never meets it.
int32_t* planeYt = nullptr;
Vec3fp lightDir0;
int32_t planeTicks = 0;
uint64_t tracedRays = 0;

namespace {

// Sphere motion: the nearest single-precision values to 1/650, 1/480 and 1/880.
constexpr float FREQ_X = 0.0015384615398943424f;
constexpr float FREQ_Y = 0.0020833334419876337f;
constexpr float FREQ_Z = 0.0011363636003807187f;

// The fixed-point square root: never larger than the true root.
int32_t fpSqrt(int32_t v) {
    // With 12 fraction bits, sqrt(v / 4096) * 4096 is sqrt(v) * 64, hence the shift by 6. The
    // result is a multiple of 64: 4096 gives 64 * 64 = 4096 exactly, while 8192 gives 90 * 64 =
    // 5760 against a true 5792.
    return wrapShl(isqrt(v), 6);
}

int32_t dot3(int32_t ax, int32_t ay, int32_t az, int32_t bx, int32_t by, int32_t bz) {
    return wrapAdd(wrapAdd(fpMul(ax, bx), fpMul(ay, by)), fpMul(az, bz));
}

// The grid has its own stride, apart from the pixels' PIXEL_COLUMNS. It must reach one row and
// column beyond the pixels, where the last blocks have their far corners.
const Vec3fp* gridDir(int32_t r, int32_t c) {
    return perPixelPrecs.dirs + r * GRID_COLUMNS + c;
}
const PerPixelVars* gridVars(int32_t r, int32_t c) {
    return perPixelPrecs.vars + r * GRID_COLUMNS + c;
}
// Meant for even r and c: (4, 6) is entry 3 of row 2, and an odd position would land on its even
// neighbour's entry.
Hit* hitEntry(int32_t r, int32_t c) {
    return hitBuffer + (r / 2) * HIT_COLUMNS + c / 2;
}

// Fills `to` from two samples of the block's object: points averaged, and for spheres the
// normals too.
void fillSample(Hit* to, const Hit* a, const Hit* b, Object* object) {
    to->point = {avg(a->point.x, b->point.x), avg(a->point.y, b->point.y),
                 avg(a->point.z, b->point.z)};
    // Floor samples have no normal to average, since traceRay writes none for them. The averaged
    // normal is not brought back to unit length.
    if (object->kind == KIND_SPHERE) {
        to->normal = {avg(a->normal.x, b->normal.x), avg(a->normal.y, b->normal.y),
                      avg(a->normal.z, b->normal.z)};
    }
    // Setting the object also marks the entry as filled, so the blocks to the right and below
    // reuse it.
    to->object = object;
}

uint8_t shadeAvgNormal(const Hit* a, const Hit* b, int32_t family) {
    const Vec3fp n{avg(a->normal.x, b->normal.x), avg(a->normal.y, b->normal.y),
                   avg(a->normal.z, b->normal.z)};
    return shadeNormal(&n, family);
}

uint8_t shadeAvgFloor(const Hit* a, const Hit* b, int32_t dirY, int32_t B) {
    return shadeFloor(avg(a->point.x, b->point.x), avg(a->point.z, b->point.z), dirY, B);
}

void renderEveryPixel(uint8_t* pixels) {
    // One Hit serves all pixels. A miss changes only its object, and shadeHit reads no point or
    // normal in that case.
    Hit local;
    for (int32_t py = 0; py < PIXEL_ROWS; ++py) {
        for (int32_t px = 0; px < PIXEL_COLUMNS; ++px) {
            const Vec3fp* dir = gridDir(py, px);
            traceRay(dir, gridVars(py, px), &local, py);
            pixels[py * PIXEL_COLUMNS + px] = shadeHit(&local, dir->y);
        }
    }
}

void traceCoarse(int32_t step) {
    // Runs to the grid's edge and not the pixels', so the last blocks get their right and bottom
    // corners. With step 4 the entries between the corners stay null until a block fills them.
    for (int32_t r = 0; r < GRID_ROWS; r += step) {
        for (int32_t c = 0; c < GRID_COLUMNS; c += step) {
            traceRay(gridDir(r, c), gridVars(r, c), hitEntry(r, c), r);
        }
    }
}

void render2x2Blocks(uint8_t* pixels) {
    // Fills every entry the blocks read, which handleRender2x2 relies on when it looks at an
    // object's kind without a null test.
    traceCoarse(2);
    for (int32_t r = 0; r < PIXEL_ROWS; r += 2) {
        for (int32_t c = 0; c < PIXEL_COLUMNS; c += 2) {
            handleRender2x2(hitEntry(r, c), gridDir(r, c), gridVars(r, c), r,
                            pixels + r * PIXEL_COLUMNS + c);
        }
    }
}

void render4x4Blocks(uint8_t* pixels) {
    traceCoarse(4);
    // Row-major order: a block reuses the shared edge samples of the blocks above and left.
    for (int32_t r = 0; r < PIXEL_ROWS; r += 4) {
        for (int32_t c = 0; c < PIXEL_COLUMNS; c += 4) {
            handleRender4x4(hitEntry(r, c), gridDir(r, c), gridVars(r, c), r,
                            pixels + r * PIXEL_COLUMNS + c);
        }
    }
}

// A uniform 4 x 4 block on a sphere: every pixel from the nine samples' normals.
void shadeSphereBlock4x4(Hit* h, Object* O, uint8_t* out) {
    // In Hxy, x counts columns and y rows of samples, two pixels apart: H10 lies right of H00 and
    // H01 below it.
    Hit* H00 = h;
    Hit* H10 = h + 1;
    Hit* H20 = h + 2;
    Hit* H01 = h + HIT_COLUMNS;
    Hit* H11 = h + HIT_COLUMNS + 1;
    Hit* H21 = h + HIT_COLUMNS + 2;
    Hit* H02 = h + 2 * HIT_COLUMNS;
    Hit* H12 = h + 2 * HIT_COLUMNS + 1;
    Hit* H22 = h + 2 * HIT_COLUMNS + 2;
    const int32_t F = O->colorFamily;
    constexpr int S = PIXEL_COLUMNS;

    out[0] = shadeNormal(&H00->normal, F);
    // A shared sample an earlier block traced is shaded with its own object's family.
    if (H10->object == nullptr) fillSample(H10, H20, H00, O);
    out[2] = shadeNormal(&H10->normal, H10->object->colorFamily);
    if (H01->object == nullptr) fillSample(H01, H02, H00, O);
    out[2 * S] = shadeNormal(&H01->normal, H01->object->colorFamily);
    // No null test is needed: H11 is inside this block, and H21 and H12 lie on edges whose other
    // blocks come later in row-major order.
    fillSample(H11, H22, H00, O);
    out[2 * S + 2] = shadeNormal(&H11->normal, F);
    fillSample(H21, H22, H20, O);
    fillSample(H12, H22, H02, O);

    // Pixels between samples take the average of two of them. The pixel at (1, 0) lies between H00
    // and H10, and the one at (3, 1), in the middle of four samples, uses the diagonal H10 to H21.
    out[1] = shadeAvgNormal(H00, H10, F);
    out[3] = shadeAvgNormal(H10, H20, F);
    out[S] = shadeAvgNormal(H00, H01, F);
    out[S + 1] = shadeAvgNormal(H00, H11, F);
    out[S + 2] = shadeAvgNormal(H10, H11, F);
    out[S + 3] = shadeAvgNormal(H10, H21, F);
    out[2 * S + 1] = shadeAvgNormal(H01, H11, F);
    out[2 * S + 3] = shadeAvgNormal(H11, H21, F);
    out[3 * S] = shadeAvgNormal(H01, H02, F);
    out[3 * S + 1] = shadeAvgNormal(H01, H12, F);
    out[3 * S + 2] = shadeAvgNormal(H11, H12, F);
    out[3 * S + 3] = shadeAvgNormal(H11, H22, F);
}

// A uniform 4 x 4 block on the floor: the same order with points in place of normals, each
// pixel lit by its own direction's y.
void shadeFloorBlock4x4(Hit* h, const Vec3fp* dir, Object* O, uint8_t* out) {
    Hit* H00 = h;
    Hit* H10 = h + 1;
    Hit* H20 = h + 2;
    Hit* H01 = h + HIT_COLUMNS;
    Hit* H11 = h + HIT_COLUMNS + 1;
    Hit* H21 = h + HIT_COLUMNS + 2;
    Hit* H02 = h + 2 * HIT_COLUMNS;
    Hit* H12 = h + 2 * HIT_COLUMNS + 1;
    Hit* H22 = h + 2 * HIT_COLUMNS + 2;
    const int32_t B = O->abc.y;
    constexpr int S = PIXEL_COLUMNS;
    // Steps through directions by the grid's stride, while out steps by S.
    auto dirY = [dir](int x, int y) { return dir[y * GRID_COLUMNS + x].y; };

    out[0] = shadeFloor(H00->point.x, H00->point.z, dirY(0, 0), B);
    if (H10->object == nullptr) fillSample(H10, H20, H00, O);
    out[2] = shadeFloor(H10->point.x, H10->point.z, dirY(2, 0), H10->object->abc.y);
    if (H01->object == nullptr) fillSample(H01, H02, H00, O);
    out[2 * S] = shadeFloor(H01->point.x, H01->point.z, dirY(0, 2), H01->object->abc.y);
    fillSample(H11, H22, H00, O);
    out[2 * S + 2] = shadeFloor(H11->point.x, H11->point.z, dirY(2, 2), B);
    fillSample(H21, H22, H20, O);
    fillSample(H12, H22, H02, O);

    out[1] = shadeAvgFloor(H00, H10, dirY(1, 0), B);
    out[3] = shadeAvgFloor(H10, H20, dirY(3, 0), B);
    out[S] = shadeAvgFloor(H00, H01, dirY(0, 1), B);
    out[S + 1] = shadeAvgFloor(H00, H11, dirY(1, 1), B);
    out[S + 2] = shadeAvgFloor(H10, H11, dirY(2, 1), B);
    out[S + 3] = shadeAvgFloor(H10, H21, dirY(3, 1), B);
    out[2 * S + 1] = shadeAvgFloor(H01, H11, dirY(1, 2), B);
    out[2 * S + 3] = shadeAvgFloor(H11, H21, dirY(3, 2), B);
    out[3 * S] = shadeAvgFloor(H01, H02, dirY(0, 3), B);
    out[3 * S + 1] = shadeAvgFloor(H01, H12, dirY(1, 3), B);
    out[3 * S + 2] = shadeAvgFloor(H11, H12, dirY(2, 3), B);
    out[3 * S + 3] = shadeAvgFloor(H11, H22, dirY(3, 3), B);
}

}  // namespace

Vec3fp normalizeFp(int32_t x, int32_t y, int32_t z) {
    const int32_t m = fpSqrt(dot3(x, y, z, x, y, z));
    // A zero vector, or one so short that its root comes out as 0, is returned unchanged and not
    // divided by 0.
    if (m == 0) return {x, y, z};
    return {fpDiv(x, m), fpDiv(y, m), fpDiv(z, m)};
}

void calcABCD(Object* object) {
    if (object->kind == KIND_PLANE) {
        const Vec3fp& u = object->axisU;
        const Vec3fp& v = object->axisV;
        const Vec3fp& p = object->position;
        // The cross product of the two axes. The floor's axes (4096, 0, 0) and (0, 0, 4096) give
        // (0, -4096, 0), a normal that points down.
        const int32_t g = wrapSub(fpMul(u.y, v.z), fpMul(v.y, u.z));
        const int32_t h = wrapSub(fpMul(u.z, v.x), fpMul(v.z, u.x));
        const int32_t l = wrapSub(fpMul(v.y, u.x), fpMul(v.x, u.y));
        object->abc = normalizeFp(g, h, l);
        object->d = wrapNeg(fpSqrt(dot3(p.x, p.y, p.z, p.x, p.y, p.z)));
    } else if (object->kind == KIND_SPHERE) {
        // abc holds a copy of the centre, which traceRay uses for the normal, so a moved sphere
        // needs this call again. d is twice |c|^2 - r^2: multiplied by twoA it gives the 4ac of
        // the discriminant in one product.
        const Vec3fp& c = object->position;
        object->abc = c;
        object->d = wrapShl(
            wrapSub(dot3(c.x, c.y, c.z, c.x, c.y, c.z), fpMul(object->radius, object->radius)), 1);
    }
}

// Casts a ray from the origin and fills only what applies: object alone for a miss, point and
// object for the floor, and the normal as well for a sphere. row must be the grid row of dir,
// since the floor's distance is looked up by it.
void traceRay(const Vec3fp* dir, const PerPixelVars* vars, Hit* hit, int32_t row) {
    ++tracedRays;
    const int32_t dx = dir->x;
    const int32_t dy = dir->y;
    const int32_t dz = dir->z;
    const int32_t a = vars->twoA;
    const int32_t inv = vars->invTwoA;

    int32_t best = NO_HIT;
    Object* bestObject = &nothing;
    for (int k = 0; k < 3; ++k) {
        const Vec3fp& c = sphere[k].position;
        // The ray starts at the origin, so the offset from the centre is just -c, and b is twice
        // its product with the direction.
        const int32_t b = wrapShl(dot3(wrapNeg(c.x), wrapNeg(c.y), wrapNeg(c.z), dx, dy, dz), 1);
        const int32_t disc = wrapSub(fpMul(b, b), fpMul(a, sphere[k].d));
        if (disc < 0) continue;
        const int32_t s = fpSqrt(disc);
        int32_t t = fpMul(wrapSub(wrapNeg(b), s), inv);
        if (t <= 0) {
            // The near root is at or behind the origin, so the far one is tried; if that fails
            // too, the sphere lies behind.
            t = fpMul(wrapSub(s, b), inv);
            if (t <= 0) continue;
        }
        // The first sphere takes any hit; later ones only a strictly nearer one.
        if (k == 0 || t < best) {
            best = t;
            bestObject = &sphere[k];
        }
    }

    // A sphere hit is never compared with the floor. The spheres reach down to -1024 - 1024 =
    // -2048 at most, above the floor at -4096, so whatever they cover hides it.
    if (best == NO_HIT) {
        // No sphere: the floor, whose distance depends on the grid row only.
        const int32_t tp = planeYt[row];
        if (tp <= 0) {
            hit->object = &nothing;
            return;
        }
        hit->point = {fpMul(dx, tp), fpMul(dy, tp), fpMul(dz, tp)};
        hit->object = &plane;
        return;
    }

    const Vec3fp p{fpMul(dx, best), fpMul(dy, best), fpMul(dz, best)};
    const Vec3fp& centre = bestObject->abc;
    // The reciprocal of the radius, 16384 (4.0) for 1024 (0.25), turns the division into a
    // product.
    const int32_t R = bestObject->invRadius;
    hit->point = p;
    // The negation points the normal at the centre. lightDir0 is the direction the light travels,
    // so their product is positive on the lit side.
    hit->normal = {wrapNeg(fpMul(wrapSub(p.x, centre.x), R)),
                   wrapNeg(fpMul(wrapSub(p.y, centre.y), R)),
                   wrapNeg(fpMul(wrapSub(p.z, centre.z), R))};
    hit->object = bestObject;
}

uint8_t shadeNormal(const Vec3fp* n, int32_t family) {
    const int32_t L = dot3(lightDir0.x, lightDir0.y, lightDir0.z, n->x, n->y, n->z);
    // Brings a product of up to about 4096 down to 64 shades. 2048 gives 32, and 4096 gives 64,
    // which the clamp below turns into 63. Family 2 with shade 32 is then colour 160.
    int32_t i = L >> 6;
    if (i < 0) i = 0;
    if (i > 63) i = 63;
    return static_cast<uint8_t>(wrapAdd(wrapMul(family, 64), i));
}

uint8_t shadeFloor(int32_t px, int32_t pz, int32_t dirY, int32_t B) {
    // The raw product keeps 24 fraction bits, and the shift by 12 below brings it back to 12.
    // Directions nearer the horizon give a smaller product and so a darker floor.
    const int32_t P = wrapMul(dirY, B);
    // The cap at 4095 keeps the result below 64, inside the floor's own colours: 64 * 4095 >> 12
    // is 63. With dirY = -2000 and B = -4096, f is 2000 and a light square gets 31.
    int32_t f = P > 0xFFFFFF ? 4095 : P >> 12;
    if (f < 0) f = 0;
    // Bit 12 of the pattern coordinate, moved to bit 6: 0 or 64.
    const int32_t checker = ((wrapAdd(planeTicks, pz) ^ px) >> 6) & 64;
    return static_cast<uint8_t>((checker * f) >> 12);
}

uint8_t shadeHit(const Hit* hit, int32_t dirY) {
    // Both an unsampled entry and a ray that met nothing come out as colour 0.
    if (hit->object == nullptr) return 0;
    switch (hit->object->kind) {
        case KIND_PLANE:
            return shadeFloor(hit->point.x, hit->point.z, dirY, hit->object->abc.y);
        case KIND_SPHERE:
            return shadeNormal(&hit->normal, hit->object->colorFamily);
        default:
            return 0;
    }
}

void handleRender2x2(Hit* hit, const Vec3fp* dir, const PerPixelVars* vars, int32_t row,
                     uint8_t* out) {
    const Hit* h0 = hit;
    const Hit* h1 = hit + 1;
    const Hit* h161 = hit + HIT_COLUMNS;
    const Hit* h162 = hit + HIT_COLUMNS + 1;
    constexpr int S = PIXEL_COLUMNS;
    constexpr int G = GRID_COLUMNS;

    Object* O = h0->object;
    // The three comparisons together make all four corners the same object. Anything small enough
    // to pass between them goes unseen.
    const bool uniform = O == h1->object && h161->object == h162->object && O == h161->object;
    if (uniform) {
        if (O->kind == KIND_PLANE) {
            const int32_t B = O->abc.y;
            out[0] = shadeFloor(h0->point.x, h0->point.z, dir[0].y, B);
            out[1] = shadeAvgFloor(h0, h1, dir[1].y, B);
            out[S] = shadeAvgFloor(h0, h161, dir[G].y, B);
            // The diagonal pair stands for the middle of the four corners.
            out[S + 1] = shadeAvgFloor(h0, h162, dir[G + 1].y, B);
        } else if (O->kind == KIND_SPHERE) {
            const int32_t F = O->colorFamily;
            out[0] = shadeNormal(&h0->normal, F);
            out[1] = shadeAvgNormal(h0, h1, F);
            out[S] = shadeAvgNormal(h0, h161, F);
            out[S + 1] = shadeAvgNormal(h0, h162, F);
        } else {
            out[0] = out[1] = out[S] = out[S + 1] = 0;
        }
        return;
    }

    // Corners disagree: trace the three other pixels; the top-left one is its own corner.
    out[0] = shadeHit(h0, dir[0].y);
    // The three pixels lie off the sample positions and have no hitBuffer entry, so a local one
    // takes their hits.
    Hit local;
    traceRay(dir + 1, vars + 1, &local, row);
    // The top-left direction serves here because y is the same along a grid row.
    out[1] = shadeHit(&local, dir[0].y);
    traceRay(dir + G, vars + G, &local, row + 1);
    out[S] = shadeHit(&local, dir[G].y);
    traceRay(dir + G + 1, vars + G + 1, &local, row + 1);
    out[S + 1] = shadeHit(&local, dir[G + 1].y);
}

void handleRender4x4(Hit* h, const Vec3fp* dir, const PerPixelVars* vars, int32_t r, uint8_t* out) {
    Hit* H00 = h;
    Hit* H10 = h + 1;
    Hit* H20 = h + 2;
    Hit* H01 = h + HIT_COLUMNS;
    Hit* H11 = h + HIT_COLUMNS + 1;
    Hit* H21 = h + HIT_COLUMNS + 2;
    Hit* H02 = h + 2 * HIT_COLUMNS;
    Hit* H12 = h + 2 * HIT_COLUMNS + 1;
    Hit* H22 = h + 2 * HIT_COLUMNS + 2;
    constexpr int S = PIXEL_COLUMNS;
    constexpr int G = GRID_COLUMNS;

    // The four corners must already be traced; the five samples between them may still be null.
    Object* O = H00->object;
    const bool uniform = O == H20->object && H02->object == H22->object && O == H02->object;
    if (uniform) {
        if (O->kind == KIND_SPHERE) {
            shadeSphereBlock4x4(h, O, out);
        } else if (O->kind == KIND_PLANE) {
            shadeFloorBlock4x4(h, dir, O, out);
        } else {
            // The inner samples stay null here, so a neighbour that needs a shared one supplies it
            // itself.
            for (int y = 0; y < 4; ++y) std::memset(out + y * S, 0, 4);
        }
        return;
    }

    // Corners disagree: trace the inner samples no neighbour supplied, then refine the
    // four quarters.
    if (H10->object == nullptr) traceRay(dir + 2, vars + 2, H10, r);
    if (H01->object == nullptr) traceRay(dir + 2 * G, vars + 2 * G, H01, r + 2);
    if (H12->object == nullptr) traceRay(dir + 4 * G + 2, vars + 4 * G + 2, H12, r + 4);
    if (H21->object == nullptr) traceRay(dir + 2 * G + 4, vars + 2 * G + 4, H21, r + 2);
    if (H11->object == nullptr) traceRay(dir + 2 * G + 2, vars + 2 * G + 2, H11, r + 2);

    // All nine samples are filled by now, so each quarter finds its four corners set.
    handleRender2x2(H00, dir, vars, r, out);
    handleRender2x2(H10, dir + 2, vars + 2, r, out + 2);
    handleRender2x2(H01, dir + 2 * G, vars + 2 * G, r + 2, out + 2 * S);
    handleRender2x2(H11, dir + 2 * G + 2, vars + 2 * G + 2, r + 2, out + 2 * S + 2);
}

// Must come before the frame's first ray, since the block code takes a null object to mean not yet
// sampled.
void beginFrame1(int32_t time) {
    // Every entry back to the state set-up left it in. Clearing only the objects would let a
    // uniform sphere block shade a shared sample that a neighbour traced onto the floor
    // (which writes no normal) with a normal left by an earlier frame; this way every frame
    // equals the one a fresh process renders.
    for (int i = 0; i < HIT_COLUMNS * HIT_ROWS; ++i) hitBuffer[i] = Hit{};
    moveSpheres1(time);
}

void moveSpheres1(int32_t time) {
    for (int k = 0; k < 3; ++k) {
        // Positions follow from time alone, so frames can be drawn in any order. The offset of
        // 1024 per sphere sets them apart on the same curves.
        const double X = wrapAdd(time, 1024 * (k + 1));
        Vec3fp& p = sphere[k].position;
        p.x = static_cast<int32_t>(std::sin(X * static_cast<double>(FREQ_X)) * 2048.0);
        p.y = static_cast<int32_t>(std::sin(X * static_cast<double>(FREQ_Y)) * 1024.0);
        // z runs from 1.5 * 4096 = 6144 to 2.0 * 4096 = 8192, which with a radius of 1024 keeps
        // the spheres in front of the viewer.
        p.z = static_cast<int32_t>((std::sin(X * static_cast<double>(FREQ_Z)) * 0.25 + 1.75) *
                                   4096.0);
        calcABCD(&sphere[k]);
    }
    // Four units per tick, so the pattern moves by one square of 4096 every 1024 ticks.
    planeTicks = wrapShl(time, 2);
}

// Any subdiv other than 1 or 2 selects the 4 x 4 blocks. Only those two block modes read
// hitBuffer.
void raytraceRun1Faithful(Screen* screen, int32_t time, int32_t subdiv) {
    beginFrame1(time);
    if (subdiv == 1) {
        renderEveryPixel(screen->pixels);
    } else if (subdiv == 2) {
        render2x2Blocks(screen->pixels);
    } else {
        render4x4Blocks(screen->pixels);
    }
}

}  // namespace raytrac1

using namespace raytrac1;

void raytraceInit1() {
    constexpr int gridSize = GRID_ROWS * GRID_COLUMNS;
    // The tables live for the program's life; a second set-up (tools, tests) reuses them.
    if (perPixelPrecs.dirs == nullptr) {
        // The null test on dirs speaks for all four tables, so they must be allocated together.
        perPixelPrecs.dirs = new Vec3fp[gridSize];
        perPixelPrecs.vars = new PerPixelVars[gridSize];
        hitBuffer = new Hit[HIT_COLUMNS * HIT_ROWS];
        planeYt = new int32_t[GRID_ROWS];
    }
    for (int i = 0; i < HIT_COLUMNS * HIT_ROWS; ++i) hitBuffer[i] = Hit{};

    for (int32_t r = 0; r < GRID_ROWS; ++r) {
        for (int32_t c = 0; c < GRID_COLUMNS; ++c) {
            // Neighbouring rays differ by 25 units; column 160 and row 100 look straight ahead.
            // Directions are not unit length, which is why each needs its own twoA.
            const int32_t x = -4000 + 25 * c;
            const int32_t y = 2500 - 25 * r;
            perPixelPrecs.dirs[r * GRID_COLUMNS + c] = {x, y, FP_ONE};
            PerPixelVars& v = perPixelPrecs.vars[r * GRID_COLUMNS + c];
            // z is 1.0 and so is its square, which is why FP_ONE is added without a product.
            v.twoA = wrapShl(wrapAdd(wrapAdd(fpMul(y, y), fpMul(x, x)), FP_ONE), 1);
            // 16777216 is 4096 * 4096, so the quotient is a reciprocal in fixed point: straight
            // ahead twoA is 8192 (2.0) and the inverse 2048 (0.5).
            v.invTwoA = v.twoA == 0 ? 16777216 : wrapDiv(16777216, v.twoA);
        }
    }

    nothing = Object{};
    plane = Object{};
    plane.kind = KIND_PLANE;
    plane.position = {0, 0, -4096};
    plane.axisU = {4096, 0, 0};
    plane.axisV = {0, 0, 4096};
    for (int k = 0; k < 3; ++k) {
        sphere[k] = Object{};
        sphere[k].kind = KIND_SPHERE;
        sphere[k].radius = 1024;
        sphere[k].invRadius = 16384;
        // Families 1 to 3 take colours 64 to 255 and leave 0 to 63 to the floor.
        sphere[k].colorFamily = k + 1;
    }
    // The loop over the rows below needs the plane's abc and d, so this comes first.
    calcABCD(&plane);
    for (Object& s : sphere) calcABCD(&s);

    // The floor's t per grid row; the floor's A and C are 0, so one column stands for all.
    for (int32_t r = 0; r < GRID_ROWS; ++r) {
        const Vec3fp& d = perPixelPrecs.dirs[r * GRID_COLUMNS];
        // The arguments pair up as x with x, y with y and z with z, though the last pair is
        // swapped. Row 180 has y = -2000, so e is 2000 and t about 8388. Above the horizon e is
        // negative and so is t.
        const int32_t e = dot3(d.x, d.y, plane.abc.z, plane.abc.x, plane.abc.y, d.z);
        planeYt[r] = e == 0 ? -1 : wrapNeg(wrapDiv(wrapShl(plane.d, 12), e));
    }

    // The squares add up to 256 + 1024 + 3136 = 4416, whose root comes out as 66 * 64 = 4224, so
    // the vector is only slightly shortened.
    lightDir0 = normalizeFp(-1024, -2048, 3584);
}

void raytraceRun1(Screen* screen, int32_t time, int32_t subdiv) {
    raytraceRun1Fast(screen, time, subdiv);
}
