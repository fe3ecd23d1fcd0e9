# Writes OUT, a header defining OBJECTSTORE_BUILD_SHA as the HEAD commit of the
# git checkout whose top is SOURCE, or as "" when SOURCE is no such checkout
# (an unpacked source archive, even one inside another repository). Run at
# every build: the file is rewritten only when its text changes, so an
# unchanged HEAD rebuilds nothing and a new commit rebuilds buildinfo.cc alone.
# Usage: cmake -DSOURCE=DIR -DOUT=FILE -P git_sha.cmake
set(sha "")
find_program(git_exe git)
if(git_exe)
  execute_process(COMMAND ${git_exe} -C ${SOURCE} rev-parse --show-toplevel HEAD
                  OUTPUT_VARIABLE out RESULT_VARIABLE rc ERROR_QUIET
                  OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(rc EQUAL 0)
    string(REPLACE "\n" ";" lines "${out}")
    list(GET lines 0 top)
    list(GET lines 1 head)
    file(REAL_PATH ${SOURCE} source_real)
    file(REAL_PATH ${top} top_real)
    if(source_real STREQUAL top_real AND head MATCHES "^[0-9a-f]+$")
      set(sha ${head})
    endif()
  endif()
endif()
set(text "#define OBJECTSTORE_BUILD_SHA \"${sha}\"\n")
if(EXISTS ${OUT})
  file(READ ${OUT} old)
endif()
if(NOT old STREQUAL text)
  file(WRITE ${OUT} "${text}")
endif()
