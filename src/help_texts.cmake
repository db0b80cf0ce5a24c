# The manual's sections (assets/help/*.md), assembled into the application library's read-only
# data, so the Help screen and its tests read the very texts the program carries. Included from
# src/CMakeLists.txt once ludora_app exists.

set(LUDORA_HELP_DIR ${PROJECT_SOURCE_DIR}/assets/help)
set(LUDORA_HELP_SECTIONS general_instructions user_interface reading_break symbol_lessons
                         word_lessons sentence_lessons)
set(asm "  .section .rodata\n")
set(LUDORA_HELP_FILES)
foreach(name ${LUDORA_HELP_SECTIONS})
  string(APPEND asm "  .global ludora_help_${name}_start\n  .hidden ludora_help_${name}_start\n"
         "  .global ludora_help_${name}_end\n  .hidden ludora_help_${name}_end\n"
         "ludora_help_${name}_start:\n  .incbin \"${LUDORA_HELP_DIR}/${name}.md\"\n"
         "ludora_help_${name}_end:\n")
  list(APPEND LUDORA_HELP_FILES ${LUDORA_HELP_DIR}/${name}.md)
endforeach()
string(APPEND asm "  .section .note.GNU-stack,\"\",@progbits\n")
set(LUDORA_HELP_ASM ${CMAKE_CURRENT_BINARY_DIR}/help_texts.S)
file(CONFIGURE OUTPUT ${LUDORA_HELP_ASM} CONTENT "${asm}" @ONLY)
set_source_files_properties(${LUDORA_HELP_ASM} PROPERTIES OBJECT_DEPENDS "${LUDORA_HELP_FILES}")
# Its own object library, so the C++ warning flags never reach the assembler.
add_library(ludora_help_texts OBJECT ${LUDORA_HELP_ASM})
target_sources(ludora_app PRIVATE $<TARGET_OBJECTS:ludora_help_texts>)
