#include "common/gemv_model.h"

namespace qvr_test::gemv {

std::string call_text(char trans, qvr_int m, qvr_int n, qvr_int lda, qvr_int incx, qvr_int incy) {
    return std::string("trans ") + trans + " m " + std::to_string(m) + " n " + std::to_string(n) + " lda " +
           std::to_string(lda) + " incx " + std::to_string(incx) + " incy " + std::to_string(incy);
}

}  // namespace qvr_test::gemv
