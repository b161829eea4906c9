// The demo's single-precision vectors, which the hall's scene and faithful engine
// (raytrace/raytrac0*) use: loaded widened, computed in 80-bit extended precision
// (numeric/extended.h), rounded to single precision only where a result is stored into a
// Vec3, so that every picture comes out bit for bit as the demo computes it. Pure functions
// on the caller's vectors; any thread may call them.
#pragma once

#include "numeric/extended.h"

struct Vec3 {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
};

Extended Vdist(const Vec3* a, const Vec3* b);
void Vadd(const Vec3* a, const Vec3* b, Vec3* out);
void Vsub(const Vec3* a, const Vec3* b, Vec3* out);
void Vscale(const Vec3* src, Vec3* dst, float s);
void Vneg(Vec3* v);
void Vset(const Vec3* src, Vec3* dst);
void Vnormalize(Vec3* v);
void Vcross(const Vec3* a, const Vec3* b, Vec3* out);
Extended Vdot(const Vec3* a, const Vec3* b);
