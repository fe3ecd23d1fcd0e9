# Writes OUT, the manual page of objectstore-emulator (section 1, roff): its
# synopsis is what `EXE --help` prints, its name line and description are the
# package's (SUMMARY, DESCRIPTION), so the page follows the program's flags.
# Usage: cmake -DEXE=PATH -DOUT=FILE -DSUMMARY=TEXT -DDESCRIPTION=TEXT -P emulator_man.cmake
execute_process(COMMAND ${EXE} --help OUTPUT_VARIABLE usage RESULT_VARIABLE rc)
if(NOT rc EQUAL 0 OR NOT usage MATCHES "^usage: objectstore-emulator ")
  message(FATAL_ERROR "${EXE} --help: exit ${rc}, printed: ${usage}")
endif()
# The synopsis without "usage: " and the continuation lines' matching indent.
string(REGEX REPLACE "^usage: " "" usage "${usage}")
string(REPLACE "\n       " "\n" usage "${usage}")
foreach(var usage SUMMARY DESCRIPTION)
  string(REPLACE "\\" "\\e" ${var} "${${var}}")
  string(REPLACE "-" "\\-" ${var} "${${var}}")
endforeach()
file(WRITE ${OUT} ".TH \"OBJECTSTORE\\-EMULATOR\" \"1\" \"\" \"objectstore\" \"User Commands\"
.SH NAME
objectstore\\-emulator \\- ${SUMMARY}
.SH SYNOPSIS
.nf
${usage}.fi
.SH DESCRIPTION
${DESCRIPTION}
.SH SEE ALSO
\\fBobjectstore\\fR(1)
")
