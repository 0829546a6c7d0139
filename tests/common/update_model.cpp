#include "common/update_model.h"

namespace qvr_test {
namespace update {

namespace {
const char* form_text(real_form f) {
    switch (f) {
    case real_form::separate: return "separate";
    case real_form::fused_update: return "fused update";
    case real_form::fused_scale: return "fused scale";
    }
    return "?";
}
}  // namespace

std::string real_rule::text() const {
    if (step == 0) return form_text(leftover);
    return std::string("block ") + std::to_string(step) + ": " + form_text(block) + ", leftover: " +
           form_text(leftover);
}

std::string complex_rule::text() const {
    std::string s = "column " + column.text() + "; scaling " + alpha_zero_scale.text();
    s += "; rows update " + leftover.update.text() + ", beta " + leftover.scale.text();
    if (step > 0)
        s += "; block " + std::to_string(step) + " update " + block.update.text() + ", beta " + block.scale.text();
    return s;
}

template <class T>
void real_k1(qvr_int m, qvr_int n, T alpha, const T* a, qvr_int inca, const T* b, qvr_int incb, T beta, T* c,
             qvr_int ldc, const real_rule& rule) {
    if (m < 1 || n < 1) return;
    if (alpha == T(0)) {
        const update_case k = classify(beta);
        if (k == update_case::beta_one) return;
        for (qvr_int j = 0; j < n; ++j)
            for (qvr_int i = 0; i < m; ++i) {
                T& e = c[i + j * ldc];
                e = k == update_case::beta_zero ? T(0) : beta * e;
            }
        return;
    }
    const update_case k = classify(beta);
    for (qvr_int j = 0; j < n; ++j) {
        const T t = alpha * b[j * incb];
        for (qvr_int i = 0; i < m; ++i) {
            T& e = c[i + j * ldc];
            e = real_element(k, rule.form(i, m), k == update_case::beta_zero ? T(0) : e, beta, t, a[i * inca]);
        }
    }
}

template <class T>
void complex_k1(qvr_int m, qvr_int n, bool conj_a, bool conj_b, cx<T> alpha, const T* a, qvr_int inca, const T* b,
                qvr_int incb, cx<T> beta, T* c, qvr_int ldc, const complex_rule& rule) {
    if (m < 1 || n < 1) return;
    const update_case k = classify(beta);
    if (is_zero(alpha)) {
        if (k == update_case::beta_one) return;
        for (qvr_int j = 0; j < n; ++j)
            for (qvr_int i = 0; i < m; ++i) {
                const qvr_int e = i + j * ldc;
                store_cx(c, e,
                         k == update_case::beta_zero ? cx<T>{T(0), T(0)}
                                                     : rule.alpha_zero_scale(load_cx(c, e), beta));
            }
        return;
    }
    for (qvr_int j = 0; j < n; ++j) {
        cx<T> bj = load_cx(b, j * incb);
        if (conj_b) bj = conj(bj);
        const cx<T> t = rule.column(bj, alpha);
        for (qvr_int i = 0; i < m; ++i) {
            cx<T> ai = load_cx(a, i * inca);
            if (conj_a) ai = conj(ai);
            const qvr_int e = i + j * ldc;
            const cx<T> old = k == update_case::beta_zero ? cx<T>{T(0), T(0)} : load_cx(c, e);
            store_cx(c, e, complex_element(k, rule.row(i, m), old, beta, t, ai));
        }
    }
}

template void real_k1<float>(qvr_int, qvr_int, float, const float*, qvr_int, const float*, qvr_int, float, float*,
                             qvr_int, const real_rule&);
template void real_k1<double>(qvr_int, qvr_int, double, const double*, qvr_int, const double*, qvr_int, double,
                              double*, qvr_int, const real_rule&);
template void complex_k1<float>(qvr_int, qvr_int, bool, bool, cx<float>, const float*, qvr_int, const float*,
                                qvr_int, cx<float>, float*, qvr_int, const complex_rule&);
template void complex_k1<double>(qvr_int, qvr_int, bool, bool, cx<double>, const double*, qvr_int, const double*,
                                 qvr_int, cx<double>, double*, qvr_int, const complex_rule&);

}  // namespace update
}  // namespace qvr_test
