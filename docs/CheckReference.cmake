# Builds the API reference and fails on any Doxygen warning, on an exported header without its
# page, or on a header people start from whose page lost its usage example.
# Arguments: DOXYGEN, DOXYFILE, OUTPUT (the Doxyfile's output folder), HEADERS.
file(REMOVE_RECURSE ${OUTPUT})
file(MAKE_DIRECTORY ${OUTPUT})
execute_process(COMMAND ${DOXYGEN} ${DOXYFILE} RESULT_VARIABLE status
  OUTPUT_VARIABLE out ERROR_VARIABLE err)
set(log ${OUTPUT}/doxygen-warnings.log)
set(warnings "")
if(EXISTS ${log})
  file(READ ${log} warnings)
endif()
string(STRIP "${warnings}${err}" warnings)
if(NOT status EQUAL 0 OR NOT warnings STREQUAL "")
  message(FATAL_ERROR "doxygen exited with ${status}; warnings:\n${warnings}")
endif()

set(html ${OUTPUT}/html)
if(NOT EXISTS ${html}/index.html)
  message(FATAL_ERROR "no ${html}/index.html")
endif()

# Every exported header has its page (Doxygen names it <name>_8h.html).
file(GLOB headers RELATIVE ${HEADERS} ${HEADERS}/*.h)
set(missing "")
foreach(h IN LISTS headers)
  string(REPLACE ".h" "_8h.html" page ${h})
  if(NOT EXISTS ${html}/${page})
    list(APPEND missing ${h})
  endif()
endforeach()
if(missing)
  message(FATAL_ERROR "headers without a page: ${missing}")
endif()

# The headers' plain comments reach the reference: the main classes carry their header's
# opening comment, and their members the comments in front of them.
foreach(page classOrvoString classOrvoStream classOrvoMatrix classOrvoOperator)
  file(READ ${html}/${page}.html text)
  string(FIND "${text}" "Detailed Description" at)
  string(REGEX MATCHALL "class=\"mdescRight\"" briefs "${text}")
  list(LENGTH briefs count)
  if(at EQUAL -1 OR count LESS 5)
    message(FATAL_ERROR "${page}.html lost its header's comments (${count} member briefs)")
  endif()
endforeach()

# The headers people start from show an example: a code fragment on their page.
set(starters OrvoString OrvoStream OrvoArray OrvoHashTable OrvoMatrix OrvoSparseMatrix
  OrvoTransformation OrvoOperator OrvoRecordReader)
foreach(s IN LISTS starters)
  file(READ ${html}/${s}_8h.html page)
  string(FIND "${page}" "class=\"fragment\"" at)
  if(at EQUAL -1)
    list(APPEND missing ${s}.h)
  endif()
endforeach()
if(missing)
  message(FATAL_ERROR "starter headers without a usage example: ${missing}")
endif()
# A brief is the whole first paragraph of its comment, not its first sentence; the state and the
# worker loop of the two-thread solve stay out of the pages.
file(READ ${html}/classOrvoSparseMatrix.html page)
if(NOT page MATCHES "decide how\\); returns its magnitude and position")
  message(FATAL_ERROR "classOrvoSparseMatrix.html: FindPivot's brief is cut short")
endif()
if(page MATCHES "REFThreadData|SolveGaussJordanThread")
  message(FATAL_ERROR "classOrvoSparseMatrix.html shows the two-thread solve's internals")
endif()

list(LENGTH headers count)
message(STATUS "API reference: ${count} headers, no warnings, in ${html}")
