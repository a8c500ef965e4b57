#include "toolkit/InOrder.h"

#include <algorithm>
#include <optional>
#include <thread>

#include "toolkit/Output.h"
#include "toolkit/Progress.h"

namespace gnssrec::tool {

unsigned JobsFor(unsigned requested, const std::string& path) {
  const std::optional<FileId> id = IdentifyPath(path);
  if (requested == 1 || !id || !id->regular) return 1;
  if (requested > 1) return requested;
  constexpr uint64_t kSplitAbove = 4u << 20;
  if (Progress::TotalSize({path}) <= kSplitAbove) return 1;
  return std::max(1u, std::thread::hardware_concurrency());
}

}  // namespace gnssrec::tool
