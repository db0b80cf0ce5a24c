# The outside programs the build and the tests run, found once here. A missing one stops
# configure with its name and the package that has it: a suite that registered fewer tests
# would still end in "passed", and say nothing of what it left out.

set(LUDORA_NODE_MIN_MAJOR 20)

# ludora_require_programs(<what needs them> <VAR program package>...)
# Finds each program into VAR; stops naming every one that is missing.
function(ludora_require_programs what)
  set(missing "")
  set(args ${ARGN})
  while(args)
    list(POP_FRONT args var program package)
    if(${var} AND NOT EXISTS "${${var}}")
      unset(${var} CACHE)  # found by an earlier configure, gone since
    endif()
    find_program(${var} ${program})
    if(NOT ${var})
      list(APPEND missing "  ${program} (Debian package ${package})")
    endif()
  endwhile()
  if(missing)
    list(JOIN missing "\n" missing)
    message(FATAL_ERROR "${what} need programs that are not installed:\n${missing}\n"
                        "scripts/setup installs them.")
  endif()
endfunction()

# Node.js runs the style sheet's build, the content generator and the JavaScript tests; the
# npm packages they use need 20 or newer (Debian 12's own nodejs is 18).
function(ludora_require_node)
  if(NODE_EXECUTABLE AND NOT EXISTS "${NODE_EXECUTABLE}")
    unset(NODE_EXECUTABLE CACHE)
  endif()
  find_program(NODE_EXECUTABLE node)
  if(NOT NODE_EXECUTABLE)
    message(FATAL_ERROR "node is not on the PATH: the build needs Node.js "
                        "${LUDORA_NODE_MIN_MAJOR} or newer (see scripts/setup).")
  endif()
  execute_process(COMMAND ${NODE_EXECUTABLE} --version OUTPUT_VARIABLE version
                  OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE status)
  if(NOT status EQUAL 0 OR NOT version MATCHES "^v([0-9]+)[.]")
    message(FATAL_ERROR "${NODE_EXECUTABLE} --version failed (${status}): ${version}")
  endif()
  if(CMAKE_MATCH_1 LESS LUDORA_NODE_MIN_MAJOR)
    message(FATAL_ERROR "${NODE_EXECUTABLE} is Node.js ${version}; the build needs "
                        "${LUDORA_NODE_MIN_MAJOR} or newer. Put a newer node first on the PATH "
                        "(scripts/setup says how).")
  endif()
endfunction()

if(LUDORA_APP OR LUDORA_TESTS)
  ludora_require_node()
endif()

if(LUDORA_WINDOW_TESTS)
  ludora_require_programs("The real-window tests (or -DLUDORA_WINDOW_TESTS=OFF to leave them out)"
    WEBKIT_WEBDRIVER WebKitWebDriver webkit2gtk-driver
    XVFB_RUN xvfb-run xvfb
    XVFB Xvfb xvfb
    XAUTH xauth xauth
    XDOTOOL xdotool xdotool
    IMAGEMAGICK_IMPORT import imagemagick
    XWD xwd x11-apps
    SQLITE3_SHELL sqlite3 sqlite3)
  if(NOT EXISTS ${PROJECT_SOURCE_DIR}/e2e/node_modules/selenium-webdriver)
    message(FATAL_ERROR "e2e/node_modules/selenium-webdriver is missing: the real-window tests "
                        "need the npm packages of e2e/ (scripts/setup installs them).")
  endif()
endif()
