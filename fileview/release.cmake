# The release fields of fileview: checking a name and turning it into the
# bytes of a 13-byte name field. Included by fileview/CMakeLists.txt; also
# run on its own (cmake -DNAME=... -P release.cmake) to check one name.

# A DOS file name: 1 to 8 characters, optionally a dot and 1 to 3 more. "$"
# is left out: the name field is also written as a "$"-terminated string.
set(_FILEVIEW_NAME_CHARS "[A-Za-z0-9_!#%&'(){}@^`~-]")
set(_FILEVIEW_NAME_REGEX
  "^${_FILEVIEW_NAME_CHARS}${_FILEVIEW_NAME_CHARS}?${_FILEVIEW_NAME_CHARS}?${_FILEVIEW_NAME_CHARS}?${_FILEVIEW_NAME_CHARS}?${_FILEVIEW_NAME_CHARS}?${_FILEVIEW_NAME_CHARS}?${_FILEVIEW_NAME_CHARS}?(\\.${_FILEVIEW_NAME_CHARS}${_FILEVIEW_NAME_CHARS}?${_FILEVIEW_NAME_CHARS}?)?$")

function(_fileview_check_name target what value)
  if(NOT value MATCHES "${_FILEVIEW_NAME_REGEX}")
    message(FATAL_ERROR
      "add_fileview(${target}): ${what} \"${value}\" is not a DOS file name "
      "(1-8 characters, optionally a dot and 1-3 more, at most 12 in all; "
      "letters, digits and _ ! # % & ' ( ) { } @ ^ ` ~ -)")
  endif()
endfunction()

# The bytes of a 13-byte name field as a C++ initializer list.
function(_fileview_field_bytes out value)
  string(LENGTH "${value}" len)
  set(bytes "")
  if(len GREATER 0)
    string(HEX "${value}" hex)
    string(REGEX REPLACE "(..)" "0x\\1, " bytes "${hex}")
  endif()
  math(EXPR pad "13 - ${len}")
  foreach(i RANGE 1 ${pad})
    string(APPEND bytes "0x00, ")
  endforeach()
  set(${out} "${bytes}" PARENT_SCOPE)
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  _fileview_check_name(check NAME "${NAME}")
  message(STATUS "\"${NAME}\" is a valid name")
endif()
