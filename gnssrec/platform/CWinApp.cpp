// SPDX-License-Identifier: BSD-2-Clause
#include "gnssrec/platform/CWinApp.h"

#include <atomic>

namespace gnssrec {
namespace {

// Constant-initialised (atomic has a constexpr constructor and a trivial
// destructor): valid before any static constructor runs and never torn down.
std::atomic<CWinApp*> g_current_app{nullptr};

}  // namespace

CWinApp::CWinApp() { g_current_app.store(this, std::memory_order_release); }

CWinApp::~CWinApp() {
  CWinApp* self = this;
  g_current_app.compare_exchange_strong(self, nullptr,
                                        std::memory_order_acq_rel);
}

CWinApp* AfxGetApp() { return g_current_app.load(std::memory_order_acquire); }

}  // namespace gnssrec
