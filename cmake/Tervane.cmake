# SPDX-License-Identifier: GPL-3.0-or-later
# Build helpers. Each folder is one library of the sources it holds; each test folder is one test
# executable under CTest, without a view unless it links the view's test support (then on Qt's
# offscreen platform).
if(TERVANE_TESTS)
  find_package(GTest REQUIRED)
  include(GoogleTest)
endif()

# tervane_folder_library(<target> [FOLDERS <folder>...] [EXCLUDE <file>...] [LINK <target>...])
# A static library of every .cpp and .h of the current folder, or of the folders given (relative
# to it), except the excluded files (relative to it too).
function(tervane_folder_library target)
  cmake_parse_arguments(ARG "" "" "FOLDERS;EXCLUDE;LINK" ${ARGN})
  set(folders)
  foreach(folder ${ARG_FOLDERS})
    list(APPEND folders ${CMAKE_CURRENT_SOURCE_DIR}/${folder})
  endforeach()
  if(NOT folders)
    set(folders ${CMAKE_CURRENT_SOURCE_DIR})
  endif()
  set(sources)
  foreach(folder ${folders})
    file(GLOB found CONFIGURE_DEPENDS ${folder}/*.cpp ${folder}/*.h)
    list(APPEND sources ${found})
  endforeach()
  foreach(excluded ${ARG_EXCLUDE})
    list(REMOVE_ITEM sources ${CMAKE_CURRENT_SOURCE_DIR}/${excluded})
  endforeach()
  add_library(${target} STATIC ${sources})
  set_target_properties(${target} PROPERTIES LINKER_LANGUAGE CXX)
  if(ARG_LINK)
    target_link_libraries(${target} PUBLIC ${ARG_LINK})
  endif()
endfunction()

# tervane_test_folder(<target> [LINK <target>...])
# One GoogleTest executable of every .cpp of the current folder.
function(tervane_test_folder target)
  cmake_parse_arguments(ARG "" "" "LINK" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(NOT sources)
    return()
  endif()
  add_executable(${target} ${sources})
  target_link_libraries(${target} PRIVATE tervane_test_support ${ARG_LINK} GTest::gtest GTest::gtest_main)
  # The test support chooses the offscreen platform itself, for runs by hand as for CTest.
  gtest_discover_tests(${target}
    DISCOVERY_TIMEOUT 60
    PROPERTIES TIMEOUT 300)
endfunction()
