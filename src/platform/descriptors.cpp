#include "platform/descriptors.h"

#include <sys/resource.h>

namespace jade {

namespace {

// An unlimited hard limit cannot be the soft one for descriptors; the kernel's usual
// ceiling stands in for it.
constexpr rlim_t kUnlimitedStandIn = 1 << 20;

}  // namespace

size_t RaiseDescriptorLimit() {
  struct rlimit limit {};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return DescriptorLimit();
  rlim_t wanted = limit.rlim_max == RLIM_INFINITY ? kUnlimitedStandIn : limit.rlim_max;
  if (limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur >= wanted) return DescriptorLimit();
  limit.rlim_cur = wanted;
  ::setrlimit(RLIMIT_NOFILE, &limit);  // refused: the old limit stays, and is reported
  return DescriptorLimit();
}

size_t DescriptorLimit() {
  struct rlimit limit {};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return 1024;
  return limit.rlim_cur == RLIM_INFINITY ? kUnlimitedStandIn : static_cast<size_t>(limit.rlim_cur);
}

}  // namespace jade
