# Test cases of the Windows build that cannot run under Wine, disabled by name so that ctest lists
# them as "Not Run (Disabled)" instead of dropping them. Each reason is in README, "Windows".
set(ORVO_WINDOWS_SKIPPED_TESTS
)
foreach(test IN LISTS ORVO_WINDOWS_SKIPPED_TESTS)
  set_tests_properties(${test} PROPERTIES DISABLED TRUE)
endforeach()
