// The process's limit of open descriptors: every connection of every port takes one.
#pragma once

#include <cstddef>

namespace jade {

// Raises the soft limit to the hard one (a crowd of connections must not run out of
// descriptors long before the system would allow); returns the soft limit in force.
size_t RaiseDescriptorLimit();
// The soft limit in force.
size_t DescriptorLimit();

}  // namespace jade
