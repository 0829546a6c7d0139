// The tuning table and its lookup.
#include "dispatch/tuning.h"
#include <cstddef>
#include "dispatch/cpu_type.h"
#include "dispatch/path_index.h"
#include "service/errors.h"

namespace qvr {
namespace {

// A decision function of two dimensions: cuts are the inclusive upper bounds
// of every row (m) and column (n) but the last; the first row and column also
// take every smaller value, the last every larger one.
template <size_t NM, size_t NN>
int64_t grid_answer(const int64_t (&mcut)[NM], const int64_t (&ncut)[NN], const int64_t (&v)[NM + 1][NN + 1],
                    const int64_t* mn) {
    size_t r = 0, c = 0;
    while (r < NM && mn[0] > mcut[r]) ++r;
    while (c < NN && mn[1] > ncut[c]) ++c;
    return v[r][c];
}

// Problem 0: asked by no routine; kept for the table's shape.
constexpr int64_t p0_m[] = {1, 2, 7, 12, 17, 22, 37, 42, 47};
constexpr int64_t p0_n[] = {40, 96, 192, 384, 768, 1536};
constexpr int64_t p0_avx_v[10][7] = {
    {-2, -2, -2, -2, -2, -2, -2}, {1, 1, 1, 2, 2, 2, 2},     {1, 2, 2, 4, 4, 4, 4},
    {2, 2, 4, 4, 8, 8, 8},        {2, 4, 4, 8, 8, 16, 16},   {4, 4, 8, 8, 16, 16, 16},
    {4, 8, 8, 16, 16, 20, 20},    {8, 8, 16, 16, 20, 22, 22}, {8, 16, 16, 20, 22, 22, 34},
    {16, 16, 20, 22, 22, 34, 34},
};
constexpr int64_t p0_avx512_v[10][7] = {
    {-2, -2, -2, -2, -2, -2, -2}, {1, 1, 2, 2, 2, 2, 2},      {2, 2, 4, 4, 4, 4, 4},
    {2, 4, 4, 8, 8, 8, 8},        {4, 4, 8, 8, 16, 16, 16},   {4, 8, 8, 16, 16, 16, 16},
    {8, 8, 16, 16, 20, 20, 20},   {8, 16, 16, 20, 22, 22, 22}, {16, 16, 20, 22, 22, 34, 34},
    {16, 20, 22, 22, 34, 34, 34},
};
constexpr int64_t p0_avx512m_v[10][7] = {
    {-2, -2, -2, -2, -2, -2, -2}, {-2, -2, 1, 1, 1, 2, 2},   {1, 1, 1, 2, 2, 2, 2},
    {1, 2, 2, 4, 4, 4, 4},        {2, 2, 4, 4, 8, 8, 8},      {2, 4, 4, 8, 8, 16, 16},
    {4, 4, 8, 8, 16, 16, 16},     {4, 8, 8, 16, 16, 20, 20},  {8, 8, 16, 16, 20, 22, 22},
    {8, 16, 16, 20, 22, 22, 34},
};
int64_t p0_avx(const int64_t* mn) { return grid_answer(p0_m, p0_n, p0_avx_v, mn); }
int64_t p0_avx512(const int64_t* mn) { return grid_answer(p0_m, p0_n, p0_avx512_v, mn); }
int64_t p0_avx512m(const int64_t* mn) { return grid_answer(p0_m, p0_n, p0_avx512m_v, mn); }

// Problem 1, the tall-skinny QR.
// qvr_tsqr_use_d_t18
constexpr int64_t use_d_t18_m[] = {3500, 35000};
constexpr int64_t use_d_t18_n[] = {30, 250};
constexpr int64_t use_d_t18_v[3][3] = {
    {1, 0, 0},
    {1, 1, 0},
    {1, 1, 1},
};
// qvr_tsqr_use_s_t18
constexpr int64_t use_s_t18_m[] = {3500, 62500, 150000};
constexpr int64_t use_s_t18_n[] = {30, 250, 400, 750};
constexpr int64_t use_s_t18_v[4][5] = {
    {1, 0, 0, 0, 0},
    {1, 1, 0, 0, 0},
    {1, 1, 1, 0, 1},
    {1, 1, 1, 1, 1},
};
// qvr_tsqr_use_d_t44
constexpr int64_t use_d_t44_m[] = {150, 350, 750, 3500, 7500, 15000, 87500, 150000};
constexpr int64_t use_d_t44_n[] = {1, 17, 27, 40, 87, 112, 250};
constexpr int64_t use_d_t44_v[9][8] = {
    {0, 0, 0, 0, 0, 0, 0, 0},
    {1, 1, 1, 1, 0, 0, 0, 0},
    {1, 1, 1, 0, 0, 0, 0, 0},
    {1, 1, 0, 0, 0, 0, 0, 0},
    {1, 1, 1, 1, 0, 1, 1, 0},
    {1, 1, 1, 1, 1, 1, 1, 0},
    {1, 1, 1, 1, 1, 0, 0, 0},
    {0, 1, 1, 1, 1, 0, 1, 1},
    {0, 1, 1, 1, 1, 1, 1, 1},
};
// qvr_tsqr_use_s_t44
constexpr int64_t use_s_t44_m[] = {3500, 35000, 62500, 150000};
constexpr int64_t use_s_t44_n[] = {30, 125, 750, 1500};
constexpr int64_t use_s_t44_v[5][5] = {
    {1, 0, 0, 0, 0},
    {1, 1, 0, 0, 0},
    {1, 1, 1, 0, 0},
    {1, 1, 1, 1, 0},
    {1, 1, 1, 1, 1},
};
// qvr_tsqr_use_d_avx512m
constexpr int64_t use_d_avx512m_m[] = {3500, 35000};
constexpr int64_t use_d_avx512m_n[] = {30, 750};
constexpr int64_t use_d_avx512m_v[3][3] = {
    {0, 0, 0},
    {0, 1, 0},
    {0, 1, 1},
};
// qvr_tsqr_use_s_avx512m
constexpr int64_t use_s_avx512m_m[] = {3500, 7500, 35000};
constexpr int64_t use_s_avx512m_n[] = {30, 75, 175, 400, 1500};
constexpr int64_t use_s_avx512m_v[4][6] = {
    {0, 0, 0, 0, 0, 0},
    {0, 0, 1, 0, 0, 0},
    {0, 1, 1, 1, 0, 0},
    {0, 1, 1, 1, 1, 0},
};
// qvr_tsqr_rowblock_d_avx2
constexpr int64_t rowblock_d_avx2_m[] = {350, 3000, 32500, 175000, 400000};
constexpr int64_t rowblock_d_avx2_n[] = {3, 40, 112};
constexpr int64_t rowblock_d_avx2_v[6][4] = {
    {200, 200, 5000, 50},
    {25, 25, 5000, 50},
    {500, 25, 6, 6},
    {5000, 25, 12, 4},
    {5000, 25, 12, 6},
    {500, 25, 12, 6},
};
// qvr_tsqr_rowblock_s_avx2
constexpr int64_t rowblock_s_avx2_m[] = {6250, 8750, 12500, 20000, 32500, 45000, 62500, 87500, 125000, 175000, 250000};
constexpr int64_t rowblock_s_avx2_n[] = {7, 17, 27, 40, 87, 112, 137, 162, 187};
constexpr int64_t rowblock_s_avx2_v[12][10] = {
    {25, 12, 12, 12, 8, 8, 8, 4, 4, 4},
    {25, 8, 8, 8, 15, 15, 6, 6, 4, 4},
    {25, 15, 15, 15, 15, 15, 8, 6, 4, 4},
    {25, 15, 15, 15, 4, 4, 8, 6, 4, 4},
    {25, 15, 15, 12, 12, 8, 12, 8, 6, 6},
    {25, 15, 15, 12, 12, 8, 8, 4, 4, 6},
    {25, 15, 15, 12, 12, 8, 6, 4, 4, 6},
    {25, 15, 15, 12, 12, 8, 8, 6, 6, 6},
    {25, 15, 12, 12, 15, 8, 8, 6, 6, 6},
    {25, 25, 12, 12, 15, 8, 8, 6, 6, 6},
    {25, 25, 12, 12, 15, 12, 8, 6, 6, 6},
    {25, 25, 12, 12, 15, 12, 8, 8, 8, 6},
};
// qvr_tsqr_rowblock_d_avx512m
constexpr int64_t rowblock_d_avx512m_m[] = {12500, 20000, 32500, 45000, 62500, 87500, 125000, 175000, 400000};
constexpr int64_t rowblock_d_avx512m_n[] = {7, 17, 27, 40, 62, 87, 112, 137, 162, 187};
constexpr int64_t rowblock_d_avx512m_v[10][11] = {
    {25, 12, 12, 12, 4, 15, 8, 8, 8, 12, 4},
    {25, 25, 25, 25, 25, 15, 12, 12, 12, 8, 15},
    {25, 25, 25, 25, 25, 15, 12, 12, 12, 15, 15},
    {25, 15, 15, 12, 25, 15, 25, 25, 12, 12, 12},
    {25, 15, 15, 12, 25, 25, 25, 25, 12, 12, 12},
    {25, 15, 15, 12, 25, 25, 25, 25, 25, 25, 25},
    {25, 15, 15, 12, 25, 25, 25, 25, 25, 25, 25},
    {25, 25, 15, 12, 25, 25, 25, 25, 25, 25, 25},
    {25, 25, 15, 12, 25, 25, 25, 25, 25, 15, 15},
    {25, 25, 15, 12, 25, 25, 25, 15, 12, 12, 15},
};
// qvr_tsqr_rowblock_s_avx512m
constexpr int64_t rowblock_s_avx512m_m[] = {20000, 45000, 125000, 175000, 250000, 400000};
constexpr int64_t rowblock_s_avx512m_n[] = {7, 17, 40, 62, 87, 162, 187};
constexpr int64_t rowblock_s_avx512m_v[7][8] = {
    {25, 15, 6, 8, 12, 12, 8, 8},
    {25, 15, 25, 25, 25, 25, 12, 6},
    {25, 15, 25, 25, 25, 25, 12, 15},
    {25, 15, 25, 25, 25, 25, 15, 25},
    {25, 15, 25, 12, 12, 25, 15, 25},
    {25, 15, 25, 12, 12, 25, 15, 15},
    {25, 15, 25, 25, 25, 25, 15, 25},
};
// qvr_tsqr_blocks_d_avx2
constexpr int64_t blocks_d_avx2_m[] = {3000, 32500, 400000};
constexpr int64_t blocks_d_avx2_n[] = {3, 40, 112};
constexpr int64_t blocks_d_avx2_v[4][4] = {
    {1, 1, 1, 1},
    {12, 12, 24, 12},
    {12, 44, 44, 44},
    {24, 44, 44, 44},
};
// qvr_tsqr_blocks_s_avx2
constexpr int64_t blocks_s_avx2_m[] = {6250, 8750, 12500, 20000, 32500, 45000, 62500, 125000};
constexpr int64_t blocks_s_avx2_n[] = {7, 17, 40, 62, 112, 137, 162, 187};
constexpr int64_t blocks_s_avx2_v[9][9] = {
    {24, 12, 12, 44, 12, 12, 12, 12, 12},
    {24, 12, 12, 12, 12, 12, 12, 12, 12},
    {24, 24, 24, 12, 12, 24, 12, 12, 12},
    {24, 24, 24, 24, 24, 24, 12, 12, 12},
    {44, 24, 44, 44, 44, 24, 44, 12, 12},
    {44, 24, 44, 44, 44, 24, 44, 44, 24},
    {44, 24, 44, 44, 44, 44, 44, 44, 44},
    {44, 44, 44, 44, 44, 44, 44, 44, 44},
    {44, 44, 44, 44, 44, 44, 44, 44, 44},
};
// qvr_tsqr_blocks_d_avx512m
constexpr int64_t blocks_d_avx512m_m[] = {6250, 12500, 20000, 32500, 62500, 87500, 125000, 175000, 250000, 400000};
constexpr int64_t blocks_d_avx512m_n[] = {7, 27, 40, 87, 112, 137, 162, 187};
constexpr int64_t blocks_d_avx512m_v[11][9] = {
    {24, 12, 12, 12, 12, 12, 12, 12, 12},
    {36, 12, 12, 12, 12, 12, 12, 12, 12},
    {36, 24, 24, 24, 12, 12, 12, 12, 12},
    {36, 24, 24, 24, 24, 24, 24, 12, 12},
    {36, 68, 68, 36, 24, 24, 24, 24, 24},
    {36, 68, 68, 36, 36, 24, 24, 24, 24},
    {36, 68, 68, 36, 36, 36, 24, 24, 24},
    {68, 68, 68, 68, 36, 36, 36, 36, 36},
    {68, 68, 68, 68, 48, 48, 36, 36, 36},
    {68, 68, 68, 68, 48, 48, 36, 48, 48},
    {68, 68, 68, 68, 68, 68, 68, 68, 48},
};
// qvr_tsqr_blocks_s_avx512m
constexpr int64_t blocks_s_avx512m_m[] = {6250, 8750, 12500, 20000, 45000, 62500, 125000, 175000, 250000, 400000};
constexpr int64_t blocks_s_avx512m_n[] = {7, 17, 27, 40, 62, 87, 162, 187};
constexpr int64_t blocks_s_avx512m_v[11][9] = {
    {36, 12, 24, 24, 12, 12, 12, 12, 12},
    {36, 68, 24, 24, 12, 12, 12, 12, 12},
    {36, 36, 24, 24, 12, 12, 12, 12, 12},
    {24, 36, 24, 24, 12, 12, 12, 12, 12},
    {36, 68, 36, 24, 24, 24, 24, 36, 24},
    {68, 68, 36, 24, 24, 24, 24, 36, 36},
    {68, 68, 36, 36, 36, 36, 36, 48, 36},
    {68, 68, 36, 36, 48, 48, 48, 68, 48},
    {68, 68, 68, 68, 68, 68, 48, 68, 48},
    {68, 68, 68, 68, 68, 68, 48, 68, 68},
    {68, 68, 68, 68, 68, 68, 68, 68, 68},
};

}  // namespace

int64_t qvr_tsqr_use_d_t18(const int64_t* mn) { return grid_answer(use_d_t18_m, use_d_t18_n, use_d_t18_v, mn); }
int64_t qvr_tsqr_use_s_t18(const int64_t* mn) { return grid_answer(use_s_t18_m, use_s_t18_n, use_s_t18_v, mn); }
int64_t qvr_tsqr_use_d_t44(const int64_t* mn) { return grid_answer(use_d_t44_m, use_d_t44_n, use_d_t44_v, mn); }
int64_t qvr_tsqr_use_s_t44(const int64_t* mn) { return grid_answer(use_s_t44_m, use_s_t44_n, use_s_t44_v, mn); }
int64_t qvr_tsqr_use_d_avx512m(const int64_t* mn) { return grid_answer(use_d_avx512m_m, use_d_avx512m_n, use_d_avx512m_v, mn); }
int64_t qvr_tsqr_use_s_avx512m(const int64_t* mn) { return grid_answer(use_s_avx512m_m, use_s_avx512m_n, use_s_avx512m_v, mn); }
int64_t qvr_tsqr_rowblock_d_avx2(const int64_t* mn) { return grid_answer(rowblock_d_avx2_m, rowblock_d_avx2_n, rowblock_d_avx2_v, mn); }
int64_t qvr_tsqr_rowblock_s_avx2(const int64_t* mn) { return grid_answer(rowblock_s_avx2_m, rowblock_s_avx2_n, rowblock_s_avx2_v, mn); }
int64_t qvr_tsqr_rowblock_d_avx512m(const int64_t* mn) { return grid_answer(rowblock_d_avx512m_m, rowblock_d_avx512m_n, rowblock_d_avx512m_v, mn); }
int64_t qvr_tsqr_rowblock_s_avx512m(const int64_t* mn) { return grid_answer(rowblock_s_avx512m_m, rowblock_s_avx512m_n, rowblock_s_avx512m_v, mn); }
int64_t qvr_tsqr_blocks_d_avx2(const int64_t* mn) { return grid_answer(blocks_d_avx2_m, blocks_d_avx2_n, blocks_d_avx2_v, mn); }
int64_t qvr_tsqr_blocks_s_avx2(const int64_t* mn) { return grid_answer(blocks_s_avx2_m, blocks_s_avx2_n, blocks_s_avx2_v, mn); }
int64_t qvr_tsqr_blocks_d_avx512m(const int64_t* mn) { return grid_answer(blocks_d_avx512m_m, blocks_d_avx512m_n, blocks_d_avx512m_v, mn); }
int64_t qvr_tsqr_blocks_s_avx512m(const int64_t* mn) { return grid_answer(blocks_s_avx512m_m, blocks_s_avx512m_n, blocks_s_avx512m_v, mn); }

namespace {

// The records. Lists end with a null address.
using Q = qvr_tuning_question;
using P = qvr_tuning_precision;
using T = qvr_tuning_threads;
using R = qvr_tuning_path;

constexpr Q p0_q_avx{2, p0_avx}, p0_q_avx512{2, p0_avx512}, p0_q_avx512m{2, p0_avx512m};
constexpr const Q* p0_ql_avx[] = {&p0_q_avx, nullptr};
constexpr const Q* p0_ql_avx512[] = {&p0_q_avx512, nullptr};
constexpr const Q* p0_ql_avx512m[] = {&p0_q_avx512m, nullptr};
constexpr P p0_p_avx{1, p0_ql_avx}, p0_p_avx512{1, p0_ql_avx512}, p0_p_avx512m{1, p0_ql_avx512m};
constexpr const P* p0_pl_avx[] = {&p0_p_avx, nullptr};
constexpr const P* p0_pl_avx512[] = {&p0_p_avx512, nullptr};
constexpr const P* p0_pl_avx512m[] = {&p0_p_avx512m, nullptr};
constexpr T p0_t_avx{1, p0_pl_avx}, p0_t_avx512{1, p0_pl_avx512}, p0_t_avx512m{1, p0_pl_avx512m};
constexpr const T* p0_tl_avx[] = {&p0_t_avx, nullptr};
constexpr const T* p0_tl_avx512[] = {&p0_t_avx512, nullptr};
constexpr const T* p0_tl_avx512m[] = {&p0_t_avx512m, nullptr};
constexpr R p0_r_avx{path_index_avx, p0_tl_avx}, p0_r_avx512{path_index_avx512, p0_tl_avx512},
    p0_r_avx512m{path_index_avx512m, p0_tl_avx512m};
constexpr const R* p0_rl[] = {&p0_r_avx, &p0_r_avx512, &p0_r_avx512m, nullptr};
constexpr qvr_tuning_problem problem0{0, p0_rl};

// Questions 0, 1 and 3 of one precision record.
#define QVR_TSQR_QUESTIONS(tag, rowblock, blocks, use)                                  \
    constexpr Q tag##_q0{0, rowblock}, tag##_q1{1, blocks}, tag##_q3{3, use};           \
    constexpr const Q* tag##_ql[] = {&tag##_q0, &tag##_q1, &tag##_q3, nullptr};
QVR_TSQR_QUESTIONS(d18, qvr_tsqr_rowblock_d_avx2, qvr_tsqr_blocks_d_avx2, qvr_tsqr_use_d_t18)
QVR_TSQR_QUESTIONS(s18, qvr_tsqr_rowblock_s_avx2, qvr_tsqr_blocks_s_avx2, qvr_tsqr_use_s_t18)
QVR_TSQR_QUESTIONS(d44, qvr_tsqr_rowblock_d_avx2, qvr_tsqr_blocks_d_avx2, qvr_tsqr_use_d_t44)
QVR_TSQR_QUESTIONS(s44, qvr_tsqr_rowblock_s_avx2, qvr_tsqr_blocks_s_avx2, qvr_tsqr_use_s_t44)
QVR_TSQR_QUESTIONS(d68, qvr_tsqr_rowblock_d_avx512m, qvr_tsqr_blocks_d_avx512m, qvr_tsqr_use_d_avx512m)
QVR_TSQR_QUESTIONS(s68, qvr_tsqr_rowblock_s_avx512m, qvr_tsqr_blocks_s_avx512m, qvr_tsqr_use_s_avx512m)
#undef QVR_TSQR_QUESTIONS

// Double first, then single, in every thread record.
constexpr P d18_p{1, d18_ql}, s18_p{0, s18_ql}, d44_p{1, d44_ql}, s44_p{0, s44_ql}, d68_p{1, d68_ql},
    s68_p{0, s68_ql};
constexpr const P* t18_pl[] = {&d18_p, &s18_p, nullptr};
constexpr const P* t44_pl[] = {&d44_p, &s44_p, nullptr};
constexpr const P* t68_pl[] = {&d68_p, &s68_p, nullptr};
constexpr T t18{18, t18_pl}, t44{44, t44_pl}, t68{68, t68_pl};
constexpr const T* avx2_tl[] = {&t18, &t44, nullptr};
constexpr const T* avx512m_tl[] = {&t68, nullptr};
constexpr R p1_r_avx2{path_index_avx2, avx2_tl}, p1_r_avx512m{path_index_avx512m, avx512m_tl};
constexpr const R* p1_rl[] = {&p1_r_avx2, &p1_r_avx512m, nullptr};
constexpr qvr_tuning_problem problem1{1, p1_rl};

// Distance of a record's path to the running one; on the many-core path only
// an exact match counts.
int64_t path_distance(int32_t record, int32_t running) {
    if (record == running) return 0;
    if (running == path_index_avx512m) return 0x7FFFFFFF;
    return record > running ? record - running : running - record;
}

int64_t abs_diff(int64_t a, int64_t b) { return a > b ? a - b : b - a; }

}  // namespace

const qvr_tuning_problem* const qvr_tuning_table[qvr_tuning_problem_count] = {&problem0, &problem1};

int64_t qvr_tuning_lookup_at(int32_t path, int64_t threads, int64_t precision, int64_t problem, int64_t question,
                             int64_t m, int64_t n) {
    // The problem number indexes the table: anything outside it has no
    // record to answer from.
    if (problem < 0 || problem >= qvr_tuning_problem_count) return 0;
    const qvr_tuning_problem* pr = qvr_tuning_table[problem];

    const qvr_tuning_path* const* paths = pr->paths;
    const qvr_tuning_path* best_path = paths[0];
    int64_t best = path_distance(best_path->path, path);
    for (const qvr_tuning_path* const* p = paths + 1; *p; ++p) {
        const int64_t d = path_distance((*p)->path, path);
        if (d < best) {
            best = d;
            best_path = *p;
        }
    }

    const qvr_tuning_threads* best_threads = best_path->threads[0];
    best = abs_diff(best_threads->threads, threads);
    for (const qvr_tuning_threads* const* t = best_path->threads + 1; *t; ++t) {
        const int64_t d = abs_diff((*t)->threads, threads);
        if (d < best) {
            best = d;
            best_threads = *t;
        }
    }

    // The exact precision, else the last record whose precision differs from
    // the flag, else the first.
    const qvr_tuning_precision* const* precs = best_threads->precisions;
    const qvr_tuning_precision* prec = nullptr;
    for (const qvr_tuning_precision* const* p = precs; *p; ++p)
        if ((*p)->precision == precision) {
            prec = *p;
            break;
        }
    if (!prec) {
        const int64_t flag = precision < 3 ? 1 : 0;
        prec = precs[0];
        for (const qvr_tuning_precision* const* p = precs; *p; ++p)
            if ((*p)->precision != flag) prec = *p;
    }

    const qvr_tuning_question* q = prec->questions[0];
    for (const qvr_tuning_question* const* p = prec->questions; *p; ++p)
        if ((*p)->question == question) {
            q = *p;
            break;
        }

    const int64_t mn[2] = {m, n};
    return q->decide(mn);
}

int64_t qvr_tuning_lookup(int64_t precision, int64_t problem, int64_t question, int64_t m, int64_t n) {
    return qvr_tuning_lookup_at(qvr_cpu_type(), qvr_return_one(), precision, problem, question, m, n);
}

}  // namespace qvr
