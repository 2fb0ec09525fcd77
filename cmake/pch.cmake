# Precompiled headers: the library headers that nearly every unit reads, parsed once per
# build instead of once per unit.
set(JADE_PCH <algorithm> <array> <chrono> <cstdint> <deque> <functional> <map> <memory>
    <optional> <span> <stdexcept> <string> <string_view> <unordered_map> <vector>
    <asio/io_context.hpp> <asio/ip/tcp.hpp> <asio/steady_timer.hpp>)
set(JADE_TEST_PCH ${JADE_PCH} <filesystem> <thread> <gtest/gtest.h>)

# GCC 12 forgets the `#pragma GCC diagnostic` lines of headers read precompiled, and libstdc++
# silences its false -O2 warnings inside std::string with them (-Warray-bounds on
# `std::string(...) + "..."`), which would then reach -Werror: optimized GCC builds go without.
if(NOT DEFINED CMAKE_DISABLE_PRECOMPILE_HEADERS AND CMAKE_CXX_COMPILER_ID STREQUAL GNU
   AND NOT CMAKE_BUILD_TYPE STREQUAL Debug)
  set(CMAKE_DISABLE_PRECOMPILE_HEADERS ON)
endif()
