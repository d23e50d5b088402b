# Shared compile settings and the helpers every layer uses to declare itself.
add_library(vm_options INTERFACE)
target_compile_options(vm_options INTERFACE
  -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Wno-missing-field-initializers)
if(VASTMOOR_WERROR)
  target_compile_options(vm_options INTERFACE -Werror)
endif()
# GCC 12's -Wrestrict misfires on std::string concatenation at -O3.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  target_compile_options(vm_options INTERFACE -Wno-restrict)
endif()
if(VASTMOOR_SANITIZE)
  target_compile_options(vm_options INTERFACE -fsanitize=${VASTMOOR_SANITIZE} -fno-omit-frame-pointer -fno-sanitize-recover=all)
  target_link_options(vm_options INTERFACE -fsanitize=${VASTMOOR_SANITIZE})
  # Asio's fences are fine under TSan; GCC would warn about every one of them.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND VASTMOOR_SANITIZE MATCHES "thread")
    target_compile_options(vm_options INTERFACE -Wno-tsan)
  endif()
  # clang 14 cannot emit the function sanitizer's checks for coroutines.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang" AND VASTMOOR_SANITIZE MATCHES "undefined")
    target_compile_options(vm_options INTERFACE -fno-sanitize=function)
  endif()
endif()
target_compile_definitions(vm_options INTERFACE GLM_FORCE_LEFT_HANDED GLM_FORCE_XYZW_ONLY)

# vm_layer(NAME DIR [EXCLUDE REGEX] DEPS...): a static library of every .cpp under DIR except
# tests (and the files REGEX matches, which go into a library of their own).
function(vm_layer name dir)
  cmake_parse_arguments(PARSE_ARGV 2 arg "" "EXCLUDE" "")
  set(ARGN ${arg_UNPARSED_ARGUMENTS})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${dir}/*.cpp)
  list(FILTER srcs EXCLUDE REGEX "/test/")
  if(arg_EXCLUDE)
    list(FILTER srcs EXCLUDE REGEX "${arg_EXCLUDE}")
  endif()
  if(NOT srcs)
    # A layer with no sources yet still links as an empty library.
    set(srcs ${CMAKE_CURRENT_BINARY_DIR}/${name}_empty.cpp)
    file(WRITE ${srcs} "")
  endif()
  add_library(${name} STATIC ${srcs})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC vm_options ${ARGN})
endfunction()

# vm_layer_tests(NAME DIR DEPS...): one GoogleTest binary of every test/*.cpp under DIR.
# Test data sits in test/data; tests find it through VM_TEST_DATA.
function(vm_layer_tests name dir)
  if(NOT VASTMOOR_TESTS)
    return()
  endif()
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${dir}/*.cpp)
  list(FILTER srcs INCLUDE REGEX "/test/")
  if(NOT srcs)
    return()
  endif()
  add_executable(${name} ${srcs})
  target_link_libraries(${name} PRIVATE ${ARGN} GTest::gtest GTest::gmock GTest::gtest_main)
  target_compile_definitions(${name} PRIVATE
    VM_SOURCE_DIR="${PROJECT_SOURCE_DIR}" VM_BINARY_DIR="${PROJECT_BINARY_DIR}")
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 120)
endfunction()
