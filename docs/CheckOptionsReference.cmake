# Fails when docs/options.md is not what `orvo env --reference` writes from the option table, so
# that the reference cannot drift from the code. Arguments: ORVO (the tool), REFERENCE (the file).
execute_process(COMMAND ${CMAKE_COMMAND} -E env --unset=NexDevelopmentStage ${ORVO} env --reference
  OUTPUT_VARIABLE generated RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "orvo env --reference exited with ${status}")
endif()
file(READ ${REFERENCE} committed)
if(NOT generated STREQUAL committed)
  message(FATAL_ERROR "${REFERENCE} differs from the option table; regenerate it with\n"
    "  orvo env --reference > docs/options.md")
endif()
message(STATUS "docs/options.md matches the option table")
