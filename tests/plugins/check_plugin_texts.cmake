# The configure-time checks of a plug-in's menu text and description
# (notavo_check_plugin_text in cmake/NotavoPlugin.cmake), each case run in a
# CMake process of its own since a refused text stops its process.
#   cmake -DSOURCE_DIR=<tree> -P check_plugin_texts.cmake
# A case: the text, whether LONG_DESCRIPTION is given, and the words the
# refusal must hold (empty when the text is accepted), separated by "|";
# "<semicolon>" stands for a semicolon, which a CMake list cannot hold.
cmake_policy(SET CMP0007 NEW)
set(cases
  "KQ Centre Articulations|FALSE|"
  "Splits composite articulations back into their known pairs.|FALSE|"
  "1234567890123456789012345678901234567890123456789012345678901234|FALSE|"
  "12345678901234567890123456789012345678901234567890123456789012345|FALSE|has 65 bytes"
  "12345678901234567890123456789012345678901234567890123456789012345|TRUE|"
  "Centres<semicolon>then moves|FALSE|may not hold a semicolon"
  "Says \\\"hello\\\"|FALSE|may not hold quotes"
  "Tab\there|FALSE|printable ASCII")

if(DEFINED CASE)
  include(${SOURCE_DIR}/cmake/NotavoPlugin.cmake)
  list(GET cases ${CASE} row)
  string(REPLACE "|" ";" fields "${row}")
  list(GET fields 0 text)
  list(GET fields 1 long)
  string(REPLACE "<semicolon>" ";" text "${text}")
  notavo_check_plugin_text(Probe DESCRIPTION "${text}" ${long})
  return()
endif()

set(failed 0)
list(LENGTH cases count)
math(EXPR last "${count} - 1")
foreach(index RANGE ${last})
  list(GET cases ${index} row)
  string(REPLACE "|" ";" fields "${row}")
  list(GET fields 0 text)
  list(LENGTH fields field_count)
  set(expected "")
  if(field_count GREATER 2)
    list(GET fields 2 expected)
  endif()
  execute_process(COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${SOURCE_DIR} -DCASE=${index} -P ${CMAKE_CURRENT_LIST_FILE}
    RESULT_VARIABLE result ERROR_VARIABLE message)
  if(expected STREQUAL "" AND NOT result EQUAL 0)
    message(SEND_ERROR "refused \"${text}\": ${message}")
    set(failed 1)
  elseif(NOT expected STREQUAL "")
    string(FIND "${message}" "${expected}" at)
    if(result EQUAL 0 OR at EQUAL -1)
      message(SEND_ERROR "\"${text}\" was not refused with \"${expected}\": ${message}")
      set(failed 1)
    endif()
  endif()
endforeach()
if(NOT failed)
  message(STATUS "the plug-in texts: ${count} cases as expected")
endif()
