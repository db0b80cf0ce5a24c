# Warning and sanitizer flags shared by every target of the project (not by dependencies).
add_library(ludora_warnings INTERFACE)
target_compile_options(ludora_warnings INTERFACE -Wall -Wextra -Wpedantic)
# g++ 12 reports false -Wrestrict overlaps inside std::string at -O3 (GCC bug 105329).
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  target_compile_options(ludora_warnings INTERFACE -Wno-restrict)
endif()
if(LUDORA_WERROR)
  target_compile_options(ludora_warnings INTERFACE -Werror)
endif()

if(LUDORA_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  # Our instrumented copies of libstdc++'s inline functions stay inside our programs: exported,
  # they would take the place of the web view's own copies (a program's definition wins), and
  # the vptr check would then run on the web view's objects, which carry no RTTI.
  add_compile_options($<$<COMPILE_LANGUAGE:CXX>:-fvisibility-inlines-hidden>)
  add_link_options(-fsanitize=address,undefined)
endif()

if(LUDORA_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "LUDORA_FUZZ needs clang (configure with CXX=clang++-14)")
  endif()
  # Everything is instrumented for coverage; only the fuzz targets link libFuzzer's main.
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()

# ludora_add_tests(DIR <dir> LIBS <libs...> [LABELS <labels...>])
# One test executable per *_test.cpp file in DIR, each case registered with CTest.
function(ludora_add_tests)
  cmake_parse_arguments(ARG "" "DIR" "LIBS;LABELS" ${ARGN})
  file(GLOB test_sources CONFIGURE_DEPENDS ${ARG_DIR}/*_test.cpp)
  file(GLOB support_sources CONFIGURE_DEPENDS ${ARG_DIR}/support/*.cpp)
  foreach(src ${test_sources})
    get_filename_component(name ${src} NAME_WE)
    get_filename_component(dirname ${ARG_DIR} NAME)
    get_filename_component(parent ${ARG_DIR} DIRECTORY)
    get_filename_component(component ${parent} NAME)
    set(target ${component}_${name})
    add_executable(${target} ${src} ${support_sources})
    target_link_libraries(${target} PRIVATE ${ARG_LIBS} GTest::gmock GTest::gtest_main ludora_warnings)
    target_include_directories(${target} PRIVATE ${ARG_DIR})
    gtest_discover_tests(${target} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
                         PROPERTIES LABELS "${ARG_LABELS}")
  endforeach()
endfunction()
