# The text files of the Windows zip, written to ZIP_TEXT as Windows text with
# CR LF line ends: the README, the manual page rendered as plain text, and
# the license.
execute_process(COMMAND groff -man -ww -Tascii -P-cbou "${CMAKE_CURRENT_SOURCE_DIR}/doc/korrapin.1"
                OUTPUT_VARIABLE manual ERROR_VARIABLE warnings COMMAND_ERROR_IS_FATAL ANY)
if(warnings)
  message(FATAL_ERROR "The manual page does not render as plain text:\n${warnings}")
endif()
file(READ "${CMAKE_CURRENT_SOURCE_DIR}/README.md" readme)
file(READ "${CMAKE_CURRENT_SOURCE_DIR}/LICENSE" license)
foreach(name_and_text IN ITEMS "README.txt;readme" "korrapin.txt;manual" "LICENSE.txt;license")
  list(GET name_and_text 0 name)
  list(GET name_and_text 1 text)
  string(REPLACE "\n" "\r\n" text "${${text}}")
  file(WRITE "${ZIP_TEXT}/${name}" "${text}")
endforeach()
