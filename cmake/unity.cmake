# Unity builds: the sources of one directory (within a target) compile as one unit, so the
# headers are parsed and the templates they share are generated once per directory instead
# of once per file. Off with -DCMAKE_UNITY_BUILD=OFF (quicker rebuilds of one changed file).
if(NOT DEFINED CMAKE_UNITY_BUILD)
  set(CMAKE_UNITY_BUILD ON)
endif()

# Files that cannot share a unit, relative to the source root, each with its reason. A new
# clash (a "redefinition" or "ambiguous" error between two files of a directory) is settled
# by adding one of the two files here.
set(JADE_UNITY_ALONE
  src/platform/console_screen.cpp  # curses' macros (timeout, clear, ...) break Asio
  src/db/database.cpp              # SOCI wraps sqlite3.h in a namespace: it must read it first
  src/db/statement_cache.cpp       # the same
  src/db/operator_guard.cpp        # the same
  src/pages/sects.cpp              # kExpelled, as in masters.cpp
  src/pages/status.cpp             # its TableLine meets the enum of list_page.h
  src/admin/table_editors.cpp      # SiteOf, as in operator_pages.cpp
  src/actions/chance.cpp           # IdOf, Refused, kNotLoggedIn, as in several others
  src/actions/work.cpp             # Material, kMaterials, kNotLoggedInText, as in shop.cpp
  src/actions/feast.cpp            # Attempt, as in auction.cpp
  src/actions/world_events.cpp     # kMinIntervalMs, as in duel.cpp
  tests/actions/shop_test.cpp      # kBad, as in arts_test.cpp
  # `using namespace social;` or `items;` at file scope would reach the files after them
  src/actions/acupoints_poison.cpp
  src/actions/challenge.cpp
  src/actions/floor_equipment.cpp
  src/actions/hunting_fishing.cpp
  src/actions/prop_cards.cpp
  src/actions/social.cpp
  src/actions/social_gifts.cpp
  src/actions/weapons.cpp
)
# A file moved or renamed must take its entry along.
foreach(alone ${JADE_UNITY_ALONE})
  if(NOT EXISTS ${CMAKE_CURRENT_LIST_DIR}/../${alone})
    message(FATAL_ERROR "cmake/unity.cmake names ${alone}, which is not there")
  endif()
endforeach()

# Groups the sources of target under root by directory; files elsewhere (generated ones)
# and the files above compile alone.
function(jade_unity target root)
  if(NOT CMAKE_UNITY_BUILD)
    return()
  endif()
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE GROUP)
  get_target_property(sources ${target} SOURCES)
  foreach(source ${sources})
    file(RELATIVE_PATH relative ${root} ${source})
    get_filename_component(dir ${relative} DIRECTORY)
    if(relative MATCHES "^\\.\\./" OR relative IN_LIST JADE_UNITY_ALONE)
      continue()
    endif()
    string(MAKE_C_IDENTIFIER "${target}_${dir}" group)
    set_source_files_properties(${source} TARGET_DIRECTORY ${target} PROPERTIES UNITY_GROUP ${group})
  endforeach()
endfunction()
