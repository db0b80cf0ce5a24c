# The ludora executable with its assets: the style sheet built from the templates, the six
# font files and the icon, all linked into the program and served by the UI layer's registry.
# Included from src/CMakeLists.txt; needs the window layer (LUDORA_APP).
if(NOT LUDORA_APP)
  return()
endif()

set(LUDORA_ASSETS_SRC ${PROJECT_SOURCE_DIR}/assets)
set(LUDORA_ASSETS_OUT ${CMAKE_CURRENT_BINARY_DIR}/assets)
find_program(RSVG_CONVERT rsvg-convert REQUIRED)
# /usr/local/bin/convert may be a stand-in: take ImageMagick's own.
find_program(IMAGEMAGICK_CONVERT convert PATHS /usr/bin NO_DEFAULT_PATH REQUIRED)

set(LUDORA_TAILWIND_CLI ${LUDORA_ASSETS_SRC}/node_modules/@tailwindcss/cli/dist/index.mjs)
set(LUDORA_SPECTRAL_DIR ${LUDORA_ASSETS_SRC}/node_modules/@expo-google-fonts/spectral)
set(LUDORA_OPENDYSLEXIC_DIR /usr/share/fonts/opentype/opendyslexic)
set(LUDORA_DOMPURIFY ${LUDORA_ASSETS_SRC}/node_modules/dompurify/dist/purify.min.js)
foreach(needed ${LUDORA_TAILWIND_CLI} ${LUDORA_SPECTRAL_DIR} ${LUDORA_OPENDYSLEXIC_DIR}
        ${LUDORA_DOMPURIFY})
  if(NOT EXISTS ${needed})
    message(FATAL_ERROR "${needed} is missing: run scripts/setup")
  endif()
endforeach()

# The style sheet covers the classes of every template, so it is rebuilt when any source changes.
file(GLOB_RECURSE LUDORA_TEMPLATE_FILES CONFIGURE_DEPENDS
     ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.hpp)
add_custom_command(
  OUTPUT ${LUDORA_ASSETS_OUT}/tailwind.css
  COMMAND ${NODE_EXECUTABLE} ${LUDORA_TAILWIND_CLI} --input ${LUDORA_ASSETS_SRC}/tailwind.input.css
          --output ${LUDORA_ASSETS_OUT}/tailwind.css --minify
  DEPENDS ${LUDORA_ASSETS_SRC}/tailwind.input.css ${LUDORA_TEMPLATE_FILES}
          ${LUDORA_ASSETS_SRC}/package-lock.json
  WORKING_DIRECTORY ${LUDORA_ASSETS_SRC}
  COMMENT "Building the style sheet"
  VERBATIM)

# Font files under the names the page asks for, and the bridge's sanitizer (DOMPurify, then our
# allow-list), which is not served to the page but run in the bridge's script world.
set(LUDORA_FONT_COPIES
    "${LUDORA_SPECTRAL_DIR}/400Regular/Spectral_400Regular.ttf|Spectral-Regular.ttf"
    "${LUDORA_SPECTRAL_DIR}/700Bold/Spectral_700Bold.ttf|Spectral-Bold.ttf"
    "${LUDORA_SPECTRAL_DIR}/400Regular_Italic/Spectral_400Regular_Italic.ttf|Spectral-Italic.ttf"
    "${LUDORA_OPENDYSLEXIC_DIR}/OpenDyslexic-Regular.otf|OpenDyslexic-Regular.otf"
    "${LUDORA_OPENDYSLEXIC_DIR}/OpenDyslexic-Bold.otf|OpenDyslexic-Bold.otf"
    "${LUDORA_OPENDYSLEXIC_DIR}/OpenDyslexic-Italic.otf|OpenDyslexic-Italic.otf")
set(LUDORA_BRIDGE_COPIES "${LUDORA_DOMPURIFY}|purify.min.js"
                         "${LUDORA_ASSETS_SRC}/sanitize_html.js|sanitize_html.js")
set(LUDORA_ASSET_NAMES tailwind.css favicon.ico)
foreach(copy ${LUDORA_FONT_COPIES} ${LUDORA_BRIDGE_COPIES})
  string(REPLACE "|" ";" parts "${copy}")
  list(GET parts 0 from)
  list(GET parts 1 to)
  if(to MATCHES "[.]js$")
    set(to bridge/${to})
  else()
    set(to fonts/${to})
  endif()
  add_custom_command(
    OUTPUT ${LUDORA_ASSETS_OUT}/${to}
    COMMAND ${CMAKE_COMMAND} -E copy ${from} ${LUDORA_ASSETS_OUT}/${to}
    DEPENDS ${from}
    VERBATIM)
  list(APPEND LUDORA_ASSET_NAMES ${to})
endforeach()

# The icon, drawn as SVG, in the sizes a window title and a task bar use.
set(LUDORA_ICON_PNGS)
foreach(size 16 32 48 64)
  add_custom_command(
    OUTPUT ${LUDORA_ASSETS_OUT}/favicon-${size}.png
    COMMAND ${RSVG_CONVERT} -w ${size} -h ${size} ${LUDORA_ASSETS_SRC}/favicon.svg
            -o ${LUDORA_ASSETS_OUT}/favicon-${size}.png
    DEPENDS ${LUDORA_ASSETS_SRC}/favicon.svg
    VERBATIM)
  list(APPEND LUDORA_ICON_PNGS ${LUDORA_ASSETS_OUT}/favicon-${size}.png)
endforeach()
add_custom_command(
  OUTPUT ${LUDORA_ASSETS_OUT}/favicon.ico
  COMMAND ${IMAGEMAGICK_CONVERT} ${LUDORA_ICON_PNGS} ${LUDORA_ASSETS_OUT}/favicon.ico
  DEPENDS ${LUDORA_ICON_PNGS}
  VERBATIM)

# The home screen's cover picture, drawn as SVG.
add_custom_command(
  OUTPUT ${LUDORA_ASSETS_OUT}/cover.png
  COMMAND ${RSVG_CONVERT} -w 800 -h 800 ${LUDORA_ASSETS_SRC}/cover.svg -o ${LUDORA_ASSETS_OUT}/cover.png
  DEPENDS ${LUDORA_ASSETS_SRC}/cover.svg
  VERBATIM)
list(APPEND LUDORA_ASSET_NAMES cover.png)

# Each asset becomes a symbol pair in read-only data, and a generated table hands them to the
# registry at start-up; the bridge's scripts go to the window instead, joined in this order.
set(LUDORA_ASSETS_ASM ${CMAKE_CURRENT_BINARY_DIR}/linked_assets.S)
set(LUDORA_ASSETS_TABLE ${CMAKE_CURRENT_BINARY_DIR}/linked_assets_table.cpp)
set(asm "  .section .rodata\n")
set(decls "")
set(entries "")
set(bridge_entries "")
set(files "")
set(index 0)
foreach(name ${LUDORA_ASSET_NAMES})
  string(APPEND asm "  .balign 16\n  .hidden ludora_asset_${index}_start\n"
         "  .global ludora_asset_${index}_start\n  .hidden ludora_asset_${index}_end\n"
         "  .global ludora_asset_${index}_end\nludora_asset_${index}_start:\n"
         "  .incbin \"${LUDORA_ASSETS_OUT}/${name}\"\nludora_asset_${index}_end:\n")
  string(APPEND decls "extern \"C\" const char ludora_asset_${index}_start[];\n"
         "extern \"C\" const char ludora_asset_${index}_end[];\n")
  if(name MATCHES "^bridge/")
    string(APPEND bridge_entries "    {\"${name}\", ludora_asset_${index}_start, ludora_asset_${index}_end},\n")
  else()
    string(APPEND entries "    {\"${name}\", ludora_asset_${index}_start, ludora_asset_${index}_end},\n")
  endif()
  list(APPEND files ${LUDORA_ASSETS_OUT}/${name})
  math(EXPR index "${index} + 1")
endforeach()
string(APPEND asm "  .section .note.GNU-stack,\"\",@progbits\n")
file(CONFIGURE OUTPUT ${LUDORA_ASSETS_ASM} CONTENT "${asm}" @ONLY)
file(CONFIGURE OUTPUT ${LUDORA_ASSETS_TABLE} CONTENT
"// Generated by src/app.cmake: the assets linked into the program.
#include \"ludora/linked_assets.hpp\"

#include \"ui/assets.hpp\"

${decls}
namespace ludora {

namespace {

struct Entry {
  const char* name;
  const char* start;
  const char* end;
  std::string_view bytes() const {
    return std::string_view(start, static_cast<std::size_t>(end - start));
  }
};

}  // namespace

void register_linked_assets() {
  static constexpr Entry kEntries[] = {
${entries}  };
  for (const Entry& e : kEntries) ui::register_asset(e.name, e.bytes());
}

std::string inner_html_sanitizer() {
  static constexpr Entry kEntries[] = {
${bridge_entries}  };
  std::string script;
  for (const Entry& e : kEntries) {
    script += e.bytes();
    script += '\\n';
  }
  return script;
}

}  // namespace ludora
" @ONLY)
set_source_files_properties(${LUDORA_ASSETS_ASM} PROPERTIES OBJECT_DEPENDS "${files}")
add_custom_target(ludora_assets DEPENDS ${files})

add_executable(ludora ${CMAKE_CURRENT_SOURCE_DIR}/main.cpp ${LUDORA_ASSETS_TABLE} ${LUDORA_ASSETS_ASM})
add_dependencies(ludora ludora_assets)
target_include_directories(ludora PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(ludora PRIVATE ludora_app ui_shell ludora_warnings)

if(LUDORA_TESTS)
  # Every text of the embedded library and the manual renders the same after the window's
  # sanitizer: a dump of their HTML, sanitized under jsdom with the bridge's own allow-list.
  add_executable(ludora_rendered_texts ${CMAKE_CURRENT_SOURCE_DIR}/tests/rendered_texts.cpp)
  target_link_libraries(ludora_rendered_texts PRIVATE ludora_app ludora_warnings)
  add_test(NAME ludora_sanitize_html
           COMMAND ${NODE_EXECUTABLE} --test ${CMAKE_CURRENT_SOURCE_DIR}/tests/sanitize_html.test.js)
  set_tests_properties(ludora_sanitize_html PROPERTIES LABELS app
    ENVIRONMENT "RENDERED_TEXTS=$<TARGET_FILE:ludora_rendered_texts>;ASSETS_DIR=${LUDORA_ASSETS_SRC}")

  # For the real-window tests: the same program with a course library whose texts try to run
  # script (e2e/fixtures/hostile_content). Its own blob object defines the library's symbols,
  # so the linker never takes the real library's blob out of ludora_library.
  set(LUDORA_HOSTILE_CONTENT ${PROJECT_SOURCE_DIR}/e2e/fixtures/hostile_content)
  file(GLOB_RECURSE LUDORA_HOSTILE_FILES CONFIGURE_DEPENDS ${LUDORA_HOSTILE_CONTENT}/*.json
       ${LUDORA_HOSTILE_CONTENT}/*.md)
  # The blob's assembler template (src/CMakeLists.txt) names LUDORA_LIBRARY_BLOB; the real
  # library's rules have taken their value already.
  set(LUDORA_LIBRARY_BLOB ${CMAKE_CURRENT_BINARY_DIR}/hostile_library.bin)
  add_custom_command(
    OUTPUT ${LUDORA_LIBRARY_BLOB}
    COMMAND library_builder build ${LUDORA_HOSTILE_CONTENT} ${LUDORA_LIBRARY_BLOB}
            ${PROJECT_SOURCE_DIR}/tools/wordlists
    DEPENDS library_builder ${LUDORA_HOSTILE_FILES} ${LUDORA_WORD_LIST_FILES}
    VERBATIM)
  configure_file(${LUDORA_LIBRARY_ASM}.in ${CMAKE_CURRENT_BINARY_DIR}/hostile_library.S @ONLY)
  set_source_files_properties(${CMAKE_CURRENT_BINARY_DIR}/hostile_library.S PROPERTIES
                              OBJECT_DEPENDS ${LUDORA_LIBRARY_BLOB})
  add_library(ludora_hostile_blob OBJECT ${CMAKE_CURRENT_BINARY_DIR}/hostile_library.S
                                         ${LUDORA_LIBRARY_BLOB})
  add_executable(ludora_hostile ${CMAKE_CURRENT_SOURCE_DIR}/main.cpp ${LUDORA_ASSETS_TABLE}
                                ${LUDORA_ASSETS_ASM} $<TARGET_OBJECTS:ludora_hostile_blob>)
  add_dependencies(ludora_hostile ludora_assets)
  target_include_directories(ludora_hostile PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
  target_link_libraries(ludora_hostile PRIVATE ludora_app ui_shell ludora_warnings)

  if(LUDORA_WINDOW_TESTS)
    # The practice screen, the other screens as a tutor uses them, what a tutor sees in a small
    # window, the window against scripts in its content, and its shell against links off the
    # app, downloads, the context menu and the signals of a logout; and held keys and
    # double-clicks, which press once.
    foreach(name practice screens tutor_view security window presses)
      add_test(NAME e2e_ludora_${name}
               COMMAND ${NODE_EXECUTABLE} --test ${PROJECT_SOURCE_DIR}/e2e/tests/ludora_${name}.test.js
               WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}/e2e)
      set_tests_properties(e2e_ludora_${name} PROPERTIES
        LABELS window RUN_SERIAL TRUE TIMEOUT 300
        ENVIRONMENT "E2E_APP=$<TARGET_FILE:ludora>;E2E_HOSTILE_APP=$<TARGET_FILE:ludora_hostile>;E2E_DRIVER=${WEBKIT_WEBDRIVER};E2E_OUT=${CMAKE_CURRENT_BINARY_DIR}/e2e-out")
    endforeach()
    # Start-up to the first painted screen over 10 starts, run by hand:
    # cmake --build build --target ludora_startup_bench
    add_custom_target(ludora_startup_bench
      COMMAND xvfb-run -a -s "-screen 0 1280x900x24" env E2E_APP=$<TARGET_FILE:ludora>
              E2E_DRIVER=${WEBKIT_WEBDRIVER} GSETTINGS_BACKEND=memory ${NODE_EXECUTABLE}
              ${PROJECT_SOURCE_DIR}/e2e/bench/ludora_startup.js
      DEPENDS ludora WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}/e2e USES_TERMINAL)
  endif()
endif()
