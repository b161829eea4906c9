#include "gfx/vector.h"

// Every component is widened on load and every intermediate result stays in the extended
// format; the rounding to single precision happens only at the store.
using Ext = Extended;

Extended Vdist(const Vec3* a, const Vec3* b) {
    const Ext dx = Ext{b->x} - a->x;
    const Ext dy = Ext{b->y} - a->y;
    const Ext dz = Ext{b->z} - a->z;
    return squareRoot((dx * dx + dy * dy) + dz * dz);
}

void Vadd(const Vec3* a, const Vec3* b, Vec3* out) {
    out->x = static_cast<float>(Ext{a->x} + b->x);
    out->y = static_cast<float>(Ext{a->y} + b->y);
    out->z = static_cast<float>(Ext{a->z} + b->z);
}

void Vsub(const Vec3* a, const Vec3* b, Vec3* out) {
    out->x = static_cast<float>(Ext{a->x} - b->x);
    out->y = static_cast<float>(Ext{a->y} - b->y);
    out->z = static_cast<float>(Ext{a->z} - b->z);
}

void Vscale(const Vec3* src, Vec3* dst, float s) {
    const Ext k = s;
    dst->x = static_cast<float>(src->x * k);
    dst->y = static_cast<float>(src->y * k);
    dst->z = static_cast<float>(src->z * k);
}

void Vneg(Vec3* v) {
    v->x = -v->x;
    v->y = -v->y;
    v->z = -v->z;
}

void Vset(const Vec3* src, Vec3* dst) {
    *dst = *src;
}

void Vnormalize(Vec3* v) {
    const Ext x = v->x;
    const Ext y = v->y;
    const Ext z = v->z;
    const Ext s = x * x + y * y + z * z;
    // A zero or not-a-number squared length leaves the vector as it is.
    if (s == 0 || isNaN(s)) return;
    // One reciprocal, three products.
    const Ext k = 1 / squareRoot(s);
    v->x = static_cast<float>(x * k);
    v->y = static_cast<float>(y * k);
    v->z = static_cast<float>(z * k);
}

// out must not be a or b: out.x is stored before the other two lines read their inputs.
void Vcross(const Vec3* a, const Vec3* b, Vec3* out) {
    out->x = static_cast<float>(Ext{a->y} * b->z - Ext{b->y} * a->z);
    out->y = static_cast<float>(Ext{a->z} * b->x - Ext{b->z} * a->x);
    out->z = static_cast<float>(Ext{a->x} * b->y - Ext{b->x} * a->y);
}

Extended Vdot(const Vec3* a, const Vec3* b) {
    return (Ext{a->x} * b->x + Ext{a->y} * b->y) + Ext{a->z} * b->z;
}
