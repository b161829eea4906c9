// The 4 x 4 pass worked out once, at set-up, as it goes with no sphere in the picture: every
// ray meets the floor or nothing. A block that no sphere comes near in a frame goes exactly
// so, which lets the engine draw it without deciding it (see Band::activeFirst). Kept: what
// each block leaves in the samples it decides first, the rays it traces and, in the rows
// that are not plain, the floor point and light of each pixel.
#include <algorithm>
#include <cstring>
#include <memory>

#include "raytrace/raytrac1_fast/samples.h"

namespace raytrac1::fast {
namespace {

// One pixel as it is shaded: its floor point and its row's light (0: black).
struct Shown {
    int32_t px = 0, pz = 0;
    uint8_t light = 0;
};

// The pass's hit grid, from the 4 x 4 starting grids, and its steps block by block in the
// reference's order.
class Pass {
  public:
    Pass(const Grid& grid, const StartGrids& start) : grid_(grid) {
        std::memcpy(object_, start.backgroundObject4, sizeof object_);
        std::memcpy(px_, start.floorFilledPx, sizeof px_);
        std::memcpy(pz_, start.floorFilledPz, sizeof pz_);
    }

    // Block (R, C): its samples decided and traced, its pixels into `pixels` (four rows of
    // PIXEL_COLUMNS, null: not kept); returns the rays it traced.
    int block(int R, int C, Shown* pixels) {
        const int r = 4 * R, c = 4 * C;
        const int i = 2 * R * HIT_COLUMNS + 2 * C;
        const int H10 = i + 1, H20 = i + 2, H01 = i + HIT_COLUMNS, H11 = H01 + 1, H21 = H01 + 2;
        const int H02 = i + 2 * HIT_COLUMNS, H12 = H02 + 1, H22 = H02 + 2;
        const uint8_t O = object_[i];
        rays_ = 0;
        pixels_ = pixels;
        if (agree(O, object_[H20], object_[H02], object_[H22])) {
            if (O == objNothing) {
                for (int y = 0; y < 4; ++y)
                    for (int x = 0; x < 4; ++x) show(x, y, {});
                return 0;
            }
            if (object_[H10] == objNone) fill(H10, H20, i, O);
            if (object_[H01] == objNone) fill(H01, H02, i, O);
            fill(H11, H22, i, O);
            fill(H21, H22, H20, O);
            fill(H12, H22, H02, O);
            floorBlock(r, i);
            return 0;
        }
        traceOnce(H10, r, c + 2);
        traceOnce(H01, r + 2, c);
        traceOnce(H12, r + 4, c + 2);
        traceOnce(H21, r + 2, c + 4);
        traceOnce(H11, r + 2, c + 2);
        quarter(i, r, 0, 0);
        quarter(H10, r, 2, 0);
        quarter(H01, r + 2, 0, 2);
        quarter(H11, r + 2, 2, 2);
        return rays_;
    }

    uint8_t object(int e) const { return object_[e]; }
    int32_t px(int e) const { return px_[e]; }
    int32_t pz(int e) const { return pz_[e]; }

  private:
    void fill(int to, int a, int b, uint8_t object) {
        px_[to] = avg(px_[a], px_[b]);
        pz_[to] = avg(pz_[a], pz_[b]);
        object_[to] = object;
    }
    Shown traced(int r, int c) const {
        const int32_t tp = planeYt[r];
        if (tp <= 0) return {};
        return {fpMul(grid_.colDx[c], tp), grid_.rowFloorZ[r],
                static_cast<uint8_t>(grid_.rowLight[r])};
    }
    void traceOnce(int e, int r, int c) {
        if (object_[e] != objNone) return;
        const Shown s = traced(r, c);
        object_[e] = planeYt[r] > 0 ? objPlane : objNothing;
        px_[e] = s.px;
        pz_[e] = s.pz;
        ++rays_;
    }
    // Sample e shaded with its own object on pixel row y, and the average of two floor
    // samples.
    Shown own(int e, int y) const {
        if (object_[e] != objPlane) return {};
        return {px_[e], pz_[e], static_cast<uint8_t>(grid_.rowLight[y])};
    }
    Shown between(int a, int b, int y) const {
        return {avg(px_[a], px_[b]), avg(pz_[a], pz_[b]), static_cast<uint8_t>(grid_.rowLight[y])};
    }
    void show(int x, int y, Shown s) {
        if (pixels_ != nullptr) pixels_[y * PIXEL_COLUMNS + x] = s;
    }

    // A uniform floor block, pixel by pixel as the reference shades it.
    void floorBlock(int r, int i) {
        const int H10 = i + 1, H20 = i + 2, H01 = i + HIT_COLUMNS, H11 = H01 + 1, H21 = H01 + 2;
        const int H02 = i + 2 * HIT_COLUMNS, H12 = H02 + 1, H22 = H02 + 2;
        const int pairs[4][4][2] = {{{i, i}, {i, H10}, {H10, H10}, {H10, H20}},
                                    {{i, H01}, {i, H11}, {H10, H11}, {H10, H21}},
                                    {{H01, H01}, {H01, H11}, {H11, H11}, {H11, H21}},
                                    {{H01, H02}, {H01, H12}, {H11, H12}, {H11, H22}}};
        for (int y = 0; y < 4; ++y) {
            for (int x = 0; x < 4; ++x) {
                const int a = pairs[y][x][0], b = pairs[y][x][1];
                // The shared samples are shaded with their own objects.
                const bool shared = (a == H10 || a == H01) && a == b;
                show(x, y, shared ? own(a, r + y) : between(a, b, r + y));
            }
        }
    }

    // The 2 x 2 quarter whose top-left sample is h, at pixel (x, y) of the block, grid row r.
    void quarter(int h, int r, int x, int y) {
        const int h1 = h + 1, h2 = h + HIT_COLUMNS, h3 = h + HIT_COLUMNS + 1;
        const uint8_t O = object_[h];
        if (agree(O, object_[h1], object_[h2], object_[h3])) {
            const bool floor = O == objPlane;
            show(x, y, floor ? own(h, r) : Shown{});
            show(x + 1, y, floor ? between(h, h1, r) : Shown{});
            show(x, y + 1, floor ? between(h, h2, r + 1) : Shown{});
            show(x + 1, y + 1, floor ? between(h, h3, r + 1) : Shown{});
            return;
        }
        const int gc = 2 * (h % HIT_COLUMNS);
        show(x, y, own(h, r));
        show(x + 1, y, traced(r, gc + 1));
        show(x, y + 1, traced(r + 1, gc));
        show(x + 1, y + 1, traced(r + 1, gc + 1));
        rays_ += 3;
    }

    const Grid& grid_;
    uint8_t object_[hitStore];
    int32_t px_[hitStore];
    int32_t pz_[hitStore];
    int rays_ = 0;
    Shown* pixels_ = nullptr;
};

// Which block rows are plain, and the table of each one that is not (while there are
// tables left).
void plainRows(StartGrids* start) {
    int tables = 0;
    for (int R = 0; R < blockRows; ++R) {
        int floorRows = 0, rows = 0;
        for (int r = std::max(0, 4 * R - 4); r <= 4 * R + 4; ++r, ++rows) {
            floorRows += planeYt[r] > 0;
        }
        start->plainFloor[R] = floorRows == rows;
        start->plainRow[R] = floorRows == rows || floorRows == 0;
        start->tableOf[R] = -1;
        if (!start->plainRow[R] && tables < maxTables) {
            start->tableOf[R] = static_cast<int8_t>(tables++);
        }
    }
}

}  // namespace

void buildBackground(const Grid& grid, StartGrids* start) {
    plainRows(start);
    std::memcpy(start->finalObject4, start->backgroundObject4, sizeof start->finalObject4);
    start->movedCount = 0;
    // The pass's own grid is large: kept off the stack.
    const auto pass = std::make_unique<Pass>(grid, *start);
    Shown pixels[4 * PIXEL_COLUMNS];
    for (int R = 0; R < blockRows; ++R) {
        const int table = start->tableOf[R];
        start->raysBefore[R][0] = 0;
        for (int C = 0; C < blockColumns; ++C) {
            const int rays = pass->block(R, C, table >= 0 ? pixels + 4 * C : nullptr);
            start->raysBefore[R][C + 1] = start->raysBefore[R][C] + rays;
            // A plain row's blocks trace nothing and leave their points (checked, not assumed).
            if (rays > 0) start->plainRow[R] = false;
            // The samples the block decides first: its centre, the middles of its right and
            // bottom edges, the first row's top edge and the first column's left one.
            const int i = 2 * R * HIT_COLUMNS + 2 * C;
            int own[5] = {i + HIT_COLUMNS + 1, i + HIT_COLUMNS + 2, i + 2 * HIT_COLUMNS + 1, -1,
                          -1};
            if (R == 0) own[3] = i + 1;
            if (C == 0) own[4] = i + HIT_COLUMNS;
            for (int e : own) {
                if (e < 0) continue;
                start->finalObject4[e] = pass->object(e);
                const bool moved = pass->px(e) != start->floorFilledPx[e] ||
                                   pass->pz(e) != start->floorFilledPz[e];
                // Only a table's row may leave its blocks undecided with moved samples.
                if (moved && table >= 0 && start->movedCount < maxMoved) {
                    start->moved[start->movedCount++] = {e, pass->px(e), pass->pz(e),
                                                         static_cast<int16_t>(R),
                                                         static_cast<int16_t>(C)};
                } else if (moved) {
                    start->tableOf[R] = -1;
                    start->plainRow[R] = false;
                }
            }
        }
        if (start->tableOf[R] < 0) continue;
        StartGrids::Table& t = start->tables[start->tableOf[R]];
        for (int p = 0; p < 4 * PIXEL_COLUMNS; ++p) {
            t.px[p] = pixels[p].px;
            t.pz[p] = pixels[p].pz;
            t.light[p] = pixels[p].light;
        }
    }
}

}  // namespace raytrac1::fast
