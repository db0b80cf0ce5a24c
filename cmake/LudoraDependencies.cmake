# Every outside library the project stands on, found once here; scripts/setup installs their
# Debian packages. The programs the build and the tests run are found in LudoraPrograms.cmake.
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(SQLite3 REQUIRED)
find_package(nlohmann_json 3.11 REQUIRED)
find_package(fmt REQUIRED)
find_package(tl-expected REQUIRED)
find_package(OpenSSL REQUIRED)
find_package(CURL REQUIRED)
find_package(cmark REQUIRED)
pkg_check_modules(XXHASH REQUIRED IMPORTED_TARGET libxxhash)
pkg_check_modules(LIBGIT2 REQUIRED IMPORTED_TARGET libgit2)

if(LUDORA_APP)
  pkg_check_modules(GTK3 REQUIRED IMPORTED_TARGET gtk+-3.0)
  pkg_check_modules(WEBKIT REQUIRED IMPORTED_TARGET webkit2gtk-4.1)
endif()

if(LUDORA_TESTS)
  find_package(GTest REQUIRED)
  find_package(rapidcheck QUIET)
  if(NOT rapidcheck_FOUND)
    # Debian ships rapidcheck's headers and static library without a CMake package.
    find_path(RAPIDCHECK_INCLUDE_DIR rapidcheck.h REQUIRED)
    find_library(RAPIDCHECK_LIBRARY rapidcheck REQUIRED)
    add_library(rapidcheck UNKNOWN IMPORTED)
    set_target_properties(rapidcheck PROPERTIES IMPORTED_LOCATION ${RAPIDCHECK_LIBRARY}
                                                INTERFACE_INCLUDE_DIRECTORIES ${RAPIDCHECK_INCLUDE_DIR})
  endif()
endif()
if(LUDORA_BENCH AND NOT LUDORA_SANITIZE AND NOT LUDORA_FUZZ)
  find_package(benchmark REQUIRED)
endif()
