# Runs orvo_solver_bits and compares its lines with the committed ones; on a difference, names
# the first cases that differ (rerun the program with --values to see the values).
cmake_minimum_required(VERSION 3.25)  # IN_LIST below
execute_process(COMMAND ${PROGRAM} OUTPUT_VARIABLE actual RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "orvo_solver_bits failed: ${status}")
endif()
file(READ ${EXPECTED} expected)
if(actual STREQUAL expected)
  return()
endif()
string(REPLACE "\n" ";" actual_lines "${actual}")
string(REPLACE "\n" ";" expected_lines "${expected}")
set(shown 0)
foreach(line IN LISTS actual_lines)
  if(NOT line IN_LIST expected_lines AND shown LESS 10)
    message("differs: ${line}")
    math(EXPR shown "${shown} + 1")
  endif()
endforeach()
message(FATAL_ERROR "solver results differ from ${EXPECTED}: a change of the sources, or a "
                    "flag or CPU feature that changes floating-point results")
