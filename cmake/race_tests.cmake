# The tests that race threads on purpose: a remote setter, a reader, a worker or a second client on a thread
# of its own beside the GUI thread, the engine or another writer. Most of them pass whatever the locking;
# what they are for is seen by ThreadSanitizer alone (an access without the lock is a report even when the
# values come out right), so a ThreadSanitizer build (-DKRAX_SANITIZE=thread) registers each of them as a
# ctest of its own, labelled race: scripts/test builds target `race_tests` (just the programs below) and runs
# `ctest -L race`. A window program (krax_window_test) runs all its cases in one process, as any other test
# program does; a row here runs its one case in a process of its own.
#
# One line per test: the program, then the GoogleTest case (Suite.Name; a gtest filter pattern also works).
# A test added here that races threads the same way is run by the stage with no other change.
set(KRAX_RACE_TESTS
  test_emi_engine_model    EmiEngine.RecordsAndListChangesFromOtherThreadsWhileMeasuring
  test_emi_engine_model    EmiEngine.SortingTheListDuringAnAllSignalsMeasureKeepsEachLevelWithItsSignal
  test_emi_engine_model    EmiEngine.ASearchWithLimitsWhileARemoteSetterRewritesTheLine
  test_emi_engine_model    EmiEngine.TheSignalFileOfASearchIsWrittenByTheDiskWriterWhileTheSearchGoesOn
  test_emi_engine_model    EmiEngine.TheLongestStepIsADwell
  test_hardware            CalTest.SweepsNeverSeeAHalfRebuiltTable
  test_hardware            DevDisk.QueriesWhileThePollChangesTheList
  test_hardware            DevInputModule.OtherThreadsFeedAndLockWhileTheGuiReads
  test_language            LgLookup.SelectionRacesNoLookup
  test_language            LgLookupDeathTest.FirstFallbackIsMadeOnceForConcurrentCallers
  test_lvgl                lv_tick.counter_or_the_program_clock
  test_measure             Kra3xThreads.LedsAndStatusDuringSweeps
  test_method              DiskWriter.PostersAndReadersOnManyThreads
  test_method              HeldList.APostAfterAJobIsWrittenAfterIt
  test_method              LoggerTest.ThreadsAddWhileReadersWalkAndClean
  test_method              Queue.SentWaitEndsWithTheNextSend
  test_method              Queue.WaitingSendBlocksUntilAReaderMakesRoom
  test_method              SysMsg.ThreadsAddWhileTheConsumerDrains
  test_method_math         MatFft.KeptPlansServeManyLengthsAndThreads
  test_method_math         Ne10Fft.ConcurrentPlansAreSafe
  test_mode_cycle_threads  ModeCycleThreads.QueriesAndSettingsWhileTheDesktopCyclesTheModes
  test_parm_ad             AdSystem.TwinsConvertTheirValuesAndAnswerTheRecord
  test_parm_ad             AdSystem.TwinsWriteUnderTheParameterModelsLock
  test_parm_base           Ampt.GuiReadsOfSpanAndUnitMeetRemoteSetters
  test_parm_base           ParmBase.EventBitsFromManyThreads
  test_parm_base           ParmBase.UpdateCounter
  test_parm_base           SyncMsg.AFullQueueLeavesTheRecordPendingAndTheModelFree
  test_parm_base           SyncMsg.SendsToAFullQueueAreHeldInOrderAndNeverWait
  test_parm_emi            SignalThreads.SearchSortDeleteMarkAndReadsTogether
  test_parm_system         ParmModes.ModeRequestsAreWaitedForUntilTheirObjectsAreBuilt
  test_parm_system         ParmModes.StateCopiesDoNotRaceRemoteWrites
  test_parm_system         ParmModes.FactoryDefaultsWriteTheModeARemoteReaderReadsMeanwhile
  test_parm_twins          CommonTwins.SettersWriteUnderTheModelLock
  test_parm_twins          SaTwins.SettersWriteUnderTheModelLock
  test_physics             RfRegWindow.ConcurrentWritersLoseNoLogEntry
  test_physics_sim         SimRegWindow.SharedBetweenThreads
  test_physics_sim         stream_on_sim.FramesFedFromAnotherThreadArriveWholeAndInOrder
  test_platform            HostPlatform.PathsMappedWhileTheRootChangesUseOneWholeRoot
  test_sa_objects_model    SaObjectsOnModel.TheEngineConvertsAtTheImpedanceOfItsCopyWhileTheLoadSwitchIsTouched
  test_sa_results          OpcAfterSingle.ALateQueryTakesTheWholeSweepTheEngineStoppedWith
  test_sa_results          OpcAfterSingle.AStartQueuedBehindAnUnfetchedWholeSweepIsWaitedFor
  test_sa_results          OpcAfterSingle.SendsToAFullEngineQueueKeepTheModelFree
  test_sa_results          OpcAfterSingle.WaiHoldsItsClientsLaterCommandsUntilTheSingleIsPublished
  test_sa_results          ResultThreads.FetchAndReadDuringHandOversAndModeSwitches
  test_scpi_cal_window     CalWindow.LevelQueryTouchesNoDeletedWindow
  test_scpi_sa_data        SaData.TraceReadsDuringHandOversAndWindowChangesSeeWholeResults
  test_scpi_server         ScpiServer.AnAnswerLaterThanThePostersLeastWaitStillArrives
  test_scpi_server         ScpiServer.AReadWhoseReaderLeftIsDroppedAndTheNextAsksItsOwnRestart
  test_scpi_server         ScpiServer.TheLateReportOfADroppedReadsRestartAnswersNoLaterRead
  test_scpi_server         ScpiServer.AReaderThatLeavesWhileTheAnswerBeforeItIsWrittenCostsNoRestart
  test_scpi_server         ScpiServer.ReadsWithdrawnTogetherAskNoRestartForEachOther
  test_scpi_server         ScpiServer.ClientsInterleavingGetOnlyTheirOwnAnswers
  test_scpi_server         ScpiServer.ReadIsWaitedForWhileTheMeasurementMakesProgress
  test_scpi_server         ScpiServer.ReplyOfAClientThatGaveUpNeverLeaksIntoTheNext
  test_scpi_server         ScpiServer.TheBoundFollowsTheLongestStepOfTheMeasurementInForce
  test_scpi_server         ScpiServer.AWindowBuildIsWaitedForButOneThatNeverEndsHoldsNobodyForEver
  test_scpi_server         TcpTransport.SixtyFourClientsAtOnceEachGetTheirOwnAnswerAndMemoryReturns
  test_scpi_server         TcpTransport.AClientLeavingWhileItsReadWaitsFreesTheNextAtOnce
  test_scpi_server         TcpTransport.ABurstOfClientsThatSendAndCloseLosesNothing
  test_scpi_server         TcpTransport.ContentIsTakenOnlyFromTheClientThatArmedIt
  test_scpi_server         TcpTransport.AnUploadIsTakenWholeHoweverManyReadsItTakes
  test_scpi_system         HeldStores.AStoreThatNeverEndsHoldsNobodyForEver
  test_scpi_system         HeldStores.ThePanelsSaveAndAStoreKeepTheirOwnCompletion
  test_scpi_system         HeldStores.LoadsAndStoresStartOnceTheModeWindowIsReplaced
  test_scpi_system         SystemRows.ARecallHoldsTheNextUnitUntilItsStateIsInPlace
  test_scpi_system         SystemRows.CalibrationWithoutAWindowAndItsBounds
  test_scpi_system         SystemRows.CalibrationDownloadsLeaveTheirFilesToTheDiskWriter
  test_slow_card           SlowCard.ARemoteClearOfTheListDoesNotHoldTheOtherClients
  test_slow_card           SlowCard.AStoreRightAfterAClearIsWrittenBeforePowerOff
  test_ui_ad               AdOnModel.ReadersUnderTheGuardSeeWholeHandOvers
  test_ui_ad               AdWindow.ChartTapsMeetRemoteTraceSelections
  test_ui_base             progress_t.a_workers_percentage_and_messages_posted_from_other_threads_reach_the_gui_thread
  test_ui_base             pts_table.offsets_applied_from_another_thread_meet_the_gui_refresh_under_the_model_lock
  test_ui_base             wnd_t.the_screen_copy_is_a_bottom_up_bmp_of_the_shown_frame
  test_ui_base             wnd_t.a_language_change_never_waits_for_the_card_and_replaces_the_web_file_whole
  test_ui_emi              EmiDesk.AnExportFromAnotherThreadDuringModeSwitchesIsWholeOrRefused
  test_ui_emi              ScanTable.FrameAndCheckboxTapsMeetRemoteSetters
  test_ui_emi              EmiDialogs.TheStandardSwitchAndADetectorConfirmationMeetRemoteSetters
  test_ui_emi              ScanTable.KeypadEntriesMeetRemoteSetters
  test_ui_emi              SigTable.TapsKeysAndBoxesMeetRemoteSelections
  test_ui_filesystem       SaveSA.RemoteRecallOfALimitClosesThePointEditorOnTheGuiThread
  test_ui_filesystem       SaveSA.TwoSavesFromTwoThreadsWriteTheirOwnFiles
  test_ui_filesystem       Files.ClearingWhileTheCardHoldsTenPostsLeavesNothingBehind
  test_ui_rtsa             RtsaOnModel.AReaderUnderTheGuardDuringHandOversRbwChangesAndAModeSwitch
  test_ui_rtsa             RtsaWindow.ChartTapsMeetRemoteTraceSelections
  test_ui_rtsa             RtsaPages.TouchedMarkerMenuMeetsRemoteMarkerSetters
  test_ui_setting          Settings.ControlsMeetRemoteSystemSettersAndTheStateSave
  test_ui_spectrum         SpecChart.TheBottomPopUpMeetsRemoteSetters
  test_ui_spectrum         SpecChart.MarkerAndLineDragsMeetRemoteSetters
  test_ui_spectrum         SpecFiles.SavesAndLoadsOnATaskThreadDuringHandOvers
  test_ui_spectrum         SpecLifecycle.DeletingTheWindowWhileTheEngineIsBuiltWaitsAndFreesIt
  test_ui_spectrum         SpeMon.IndicatorDragsMeetRemoteSetters
  test_ui_spectrum         pages_t.knob_keypad_and_switch_meet_remote_setters
  test_ui_spectrum         pages_t.plain_buttons_meet_remote_setters
  test_ui_vsa              VsaWindow.TheFormatChoiceMeetsRemoteSetters
  test_ui_vsa              VsaWindow.ChartTapsMeetRemoteTraceSelections
  test_vxi11               Vxi11.AHeldCommandAndClientsOfEveryTransportEachGetOnlyTheirOwnAnswers
  test_vxi11               Vxi11.TcpVxi11AndUsbClientsAtOnce
  test_vxi11               Vxi11.AReadThatTimedOutCostsNoRestartAndLeavesTheAnswersOfOtherClients
  test_vxi11               Vxi11.AClientGoneWhileItsReadWaitsFreesTheServiceAtOnce
  test_vxi11               Vxi11.FileContentComesOnlyFromTheClientThatArmedItOnEveryTransport
  test_vxi11               Vxi11.AClientLeavingDropsNoArmingOfAnother
  test_usbtmc              UsbTmc.AReplyTheHostStoppedWaitingForIsDropped
  test_web                 WebEnv.TwoServersBusyWhileTheGuiDrainsTheInput
  test_wnd_desktop         Capture.ACaptureAskedRightAfterAHandOverHoldsTheNewTrace
  test_wnd_desktop         Events.AWindowOpensForTheObjectsBuiltWhateverModeIsAskedMeanwhile
  test_wnd_desktop         Keys.ReaderUnderTheGuardDuringModeSwitches
  test_wnd_desktop         QuietSa.PresetMeetsRemoteSetters
  test_wnd_desktop         QuietSa.FactoryResetMeetsRemoteSetters
  test_wnd_desktop         Readers.TheStatusPanelRefreshMeetsTheStateSave
  test_wnd_desktop         Readers.TheTraceTableRefreshMeetsRemoteTraceSetters
  test_wnd_mode            ModeCtrl.DeletingTheWindowWaitsForTheLoadAndFreesTheEngine
  test_wnd_mode            ModeCtrl.ReadersAndTheCalibrationQueryNeverSeeATornRecord
  test_wnd_mode            ModeUi.TheTopBarsRunButtonMeetsRemoteSetters
)

list(LENGTH KRAX_RACE_TESTS _n)
math(EXPR _last "${_n} - 1")
foreach(_i RANGE 0 ${_last} 2)
  math(EXPR _j "${_i} + 1")
  list(GET KRAX_RACE_TESTS ${_i} _program)
  list(GET KRAX_RACE_TESTS ${_j} _case)
  # Under ThreadSanitizer the mode-cycling and hand-over tests take minutes on a busy machine.
  krax_gtest_cases(${_program} LABEL race TIMEOUT 900 CASES ${_case})
endforeach()
