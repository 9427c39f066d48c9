# Test cases of the Windows build that cannot pass there as written, disabled by name so that
# ctest lists them as "Not Run (Disabled)" instead of dropping them. Reasons: README, "Windows".
set(ORVO_WINDOWS_SKIPPED_TESTS
  # Files written in text mode end their lines with CR LF; the expected texts have LF.
  OrvoStreamKinds.FileStreamEmptiesOrAppends
  OrvoStreamKinds.FlushMakesFileTextVisible
  OperatorRun.WorkedExampleWritesTheCheckLines
  OperatorRun.ORVLevelLine
  OperatorRun.NestedRunsShareTheCheckFileAndTheTrace
  OperatorRun.FailedChecksSayKOEverywhereButTheStatus
  OperatorRun.NestedRunsWriteNoStatusLines
  OperatorRun.InterruptedRunSkipsOnlyTheWork
  OperatorRun.ReplayModeBitsChooseWhatIsRecorded
  OperatorRun.NestedRecordsHaveNoVersionLine
  OperatorRun.MeasuredRunEndsTheCheckFileWithTimesAndTable
  ParallelRuns.ManyThreadsRunAtOnceAndEveryRunIsAccounted
  # The C runtime cannot hold an empty process variable: setting one removes it.
  CustomEnvironment.EmptyProcessVariableHidesAnEntry
  OptionCatalogTest.TellsSourceSettingAndEffectiveValue
  # The reference is the C runtime's printf: long has 32 bits, a negative NaN prints as nan.
  OrvoStringNumber.IntegersMatchPrintf
  OrvoStringNumber.DoublesMatchPrintf
  # The test removes its folder while the dump file is still open, which Windows refuses.
  GlobalParameters.DumpStreamIsNamedAfterTheRecordFile
  # Compares a record path read from JSON text unescaped; Windows paths hold backslashes.
  TraceEvents.RecordedRunsNameTheirRecordAndEventsChangeNoRecordName
  # The C runtime's math functions under Wine: a rotation near pi is off by ~1e-13 (the bound
  # is 4 ulp).
  Orvo3x3Matrix.TwoVectorRotation
)
foreach(test IN LISTS ORVO_WINDOWS_SKIPPED_TESTS)
  set_tests_properties(${test} PROPERTIES DISABLED TRUE)
endforeach()
