# notavo_add_plugin(NAME SOURCES ... MENU_TEXT text [DESCRIPTION text]
#                   [LONG_DESCRIPTION] [LIBS ...])
#
# Builds a plug-in library named NAME: NAME.so on POSIX, NAME.dll on Windows,
# without the "lib" prefix, whose only exports are the six entry points
# (shell/plugin_exports.cpp, compiled in here, answers them from the plug-in's
# NOTAVO_DECLARE_PLUGIN). It
# - links the shell (and with it the framework and pdk), and LIBS;
# - hides every other symbol (hidden visibility, and an export list generated
#   from NOTAVO_PLUGIN_EXPORTS: a version script on POSIX, a module definition
#   file on Windows);
# - on Windows links the C and C++ run time statically, so that the DLL loads
#   into the host with no run-time DLL beside it, and gives it a version
#   resource of its own: the project version, MENU_TEXT as the product name,
#   DESCRIPTION (default: MENU_TEXT) as the file description;
# - checks both texts when it is configured: printable ASCII without quotes,
#   backslashes or semicolons (CMake would read a semicolon as a list
#   separator and silently keep only the text before it), and at most the 64
#   bytes the host shows of each, so that no menu shows a text cut mid-word.
#   LONG_DESCRIPTION lets the description be longer, for a plug-in whose
#   users have always seen its first 64 bytes (the version resource carries
#   the whole text);
# - defines NOTAVO_PLUGIN_MENU_TEXT and NOTAVO_PLUGIN_DESCRIPTION (string
#   literals) for the plug-in's sources, so that its first menu item and its
#   version resource name the same product. The interface target NAME_texts
#   carries the two for tests that compile the plug-in's sources themselves;
# - records NAME for the checks that tests/CMakeLists.txt adds to each plug-in
#   (export list, and on Windows the import table and the version resource).

# The six names the host looks up, the only names a plug-in exports: read
# from the one list of them (shell/entry_points.h) that the loader and the
# validator take too.
set(notavo_entry_points_header ${CMAKE_CURRENT_LIST_DIR}/../shell/entry_points.h)
file(READ ${notavo_entry_points_header} notavo_entry_points_text)
string(REGEX MATCHALL "X\\(NotavoExtension[A-Za-z]+," notavo_entry_point_matches "${notavo_entry_points_text}")
set(NOTAVO_PLUGIN_EXPORTS "")
foreach(match IN LISTS notavo_entry_point_matches)
  string(REGEX REPLACE "^X\\((.*),$" "\\1" entry_point "${match}")
  list(APPEND NOTAVO_PLUGIN_EXPORTS ${entry_point})
endforeach()
list(LENGTH NOTAVO_PLUGIN_EXPORTS notavo_entry_point_count)
if(NOT notavo_entry_point_count EQUAL 6)
  message(FATAL_ERROR "${notavo_entry_points_header} lists ${notavo_entry_point_count} entry points, not 6")
endif()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${notavo_entry_points_header})

# The host shows at most this many bytes of each menu text.
set(NOTAVO_MENU_TEXT_BYTES 64)

# Stops the configuration when a plug-in's text cannot reach the host whole
# (see above); `what` names the text in the message.
function(notavo_check_plugin_text name what text allow_long)
  # A semicolon reaches a CMake function as a list separator: refused before
  # it splits the text.
  string(FIND "${text}" ";" semicolon)
  if(NOT semicolon EQUAL -1)
    message(FATAL_ERROR "notavo_add_plugin(${name}): ${what} may not hold a semicolon "
      "(CMake reads it as a list separator): ${text}")
  endif()
  if(text MATCHES "[^ -~]")
    message(FATAL_ERROR "notavo_add_plugin(${name}): ${what} may hold printable ASCII characters only "
      "(the host reads single bytes): ${text}")
  endif()
  if(text MATCHES "[\"\\\\]")
    message(FATAL_ERROR "notavo_add_plugin(${name}): ${what} may not hold quotes or backslashes: ${text}")
  endif()
  string(LENGTH "${text}" bytes)
  if(bytes GREATER NOTAVO_MENU_TEXT_BYTES AND NOT allow_long)
    string(SUBSTRING "${text}" 0 ${NOTAVO_MENU_TEXT_BYTES} shown)
    message(FATAL_ERROR "notavo_add_plugin(${name}): ${what} has ${bytes} bytes; the host shows "
      "${NOTAVO_MENU_TEXT_BYTES}, which would cut it to \"${shown}\". Shorten it.")
  endif()
endfunction()

function(notavo_add_plugin name)
  # PARSE_ARGV keeps a semicolon inside a text, so that it can be refused
  # rather than split the text into a list.
  cmake_parse_arguments(PARSE_ARGV 1 ARG "LONG_DESCRIPTION" "MENU_TEXT;DESCRIPTION" "SOURCES;LIBS")
  if(NOT ARG_SOURCES OR NOT ARG_MENU_TEXT)
    message(FATAL_ERROR "notavo_add_plugin(${name}): give SOURCES and MENU_TEXT")
  endif()
  if(ARG_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "notavo_add_plugin(${name}): unexpected arguments: ${ARG_UNPARSED_ARGUMENTS}")
  endif()
  if(NOT ARG_DESCRIPTION)
    set(ARG_DESCRIPTION "${ARG_MENU_TEXT}")
  endif()
  notavo_check_plugin_text(${name} MENU_TEXT "${ARG_MENU_TEXT}" FALSE)
  notavo_check_plugin_text(${name} DESCRIPTION "${ARG_DESCRIPTION}" ${ARG_LONG_DESCRIPTION})

  add_library(${name}_texts INTERFACE)
  target_compile_definitions(${name}_texts INTERFACE
    "NOTAVO_PLUGIN_MENU_TEXT=\"${ARG_MENU_TEXT}\""
    "NOTAVO_PLUGIN_DESCRIPTION=\"${ARG_DESCRIPTION}\"")

  add_library(${name} SHARED ${ARG_SOURCES} ${PROJECT_SOURCE_DIR}/shell/plugin_exports.cpp)
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} ${name}_texts shell)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  set_target_properties(${name} PROPERTIES PREFIX ""
    CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
  notavo_warnings(${name})

  set(generated ${CMAKE_CURRENT_BINARY_DIR}/${name}_generated)
  if(WIN32)
    list(JOIN NOTAVO_PLUGIN_EXPORTS "\n    " exports)
    file(GENERATE OUTPUT ${generated}/${name}.def
      CONTENT "LIBRARY ${name}.dll\nEXPORTS\n    ${exports}\n")
    set(PLUGIN_NAME ${name})
    set(PLUGIN_MENU_TEXT "${ARG_MENU_TEXT}")
    set(PLUGIN_DESCRIPTION "${ARG_DESCRIPTION}")
    configure_file(${PROJECT_SOURCE_DIR}/cmake/plugin_version.rc.in ${generated}/${name}.rc @ONLY)
    target_sources(${name} PRIVATE ${generated}/${name}.def ${generated}/${name}.rc)
    # The resource script includes the generated product_version.h.
    target_include_directories(${name} PRIVATE ${NOTAVO_GENERATED_DIR})
    # The link map beside the DLL says which run-time code went into it; the
    # release check holds it against the notices file.
    target_link_options(${name} PRIVATE ${NOTAVO_STATIC_RUNTIME}
      -Wl,-Map=$<TARGET_FILE:${name}>.map)
  else()
    list(JOIN NOTAVO_PLUGIN_EXPORTS ";\n    " exports)
    file(GENERATE OUTPUT ${generated}/exports.map
      CONTENT "{\n  global:\n    ${exports};\n  local: *;\n};\n")
    target_link_options(${name} PRIVATE -Wl,--version-script=${generated}/exports.map)
    set_target_properties(${name} PROPERTIES LINK_DEPENDS ${generated}/exports.map)
  endif()
  set_property(GLOBAL APPEND PROPERTY NOTAVO_PLUGINS ${name})
  set_property(TARGET ${name} PROPERTY NOTAVO_MENU_TEXT "${ARG_MENU_TEXT}")
endfunction()
