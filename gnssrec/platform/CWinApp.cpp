#include "gnssrec/platform/CWinApp.h"

#include <atomic>

namespace gnssrec {
namespace {

std::atomic<CWinApp*>& CurrentApp() {
  static std::atomic<CWinApp*> app{nullptr};
  return app;
}

}  // namespace

CWinApp::CWinApp() { CurrentApp().store(this, std::memory_order_release); }

CWinApp::~CWinApp() {
  CWinApp* self = this;
  CurrentApp().compare_exchange_strong(self, nullptr,
                                       std::memory_order_acq_rel);
}

CWinApp* AfxGetApp() { return CurrentApp().load(std::memory_order_acquire); }

}  // namespace gnssrec
