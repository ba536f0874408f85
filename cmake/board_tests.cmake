# Which tests a board build (-DKRAX_PLATFORM=board) builds and registers.
#
# A board build runs its tests on the board forms, which act on the machine for real: a test written for the
# host forms (power-off, reboot, clock, unmounting, the recorded commands) or one that starts krax would
# power off, set the clock or map /dev/mem there. So a board build takes only the test folders listed below,
# and in them only the test programs listed below; everything else, and every folder or program added later,
# belongs to the host build until it is listed here after a look at what it touches.
#
#   KRAX_BOARD_TESTS       label `board`: the board forms' own programs and cheap pure-logic ones, built
#                          (target `board_tests`) and run under qemu-aarch64 by every CI run
#   KRAX_BOARD_SAFE_TESTS  label `board-safe`: on no form or on fakes only; built and run by the full board
#                          stage (KRAX_BOARD_STAGE=full scripts/test-board)
#
# A folder is listed only when every test it registers goes through krax_test (an unlisted program there is
# then built on request only and never registered); folders whose CMakeLists register programs or python
# tests by hand (communication, communication/web, main, method, ui/...) stay out.
set(KRAX_BOARD_TEST_DIRS
  board
  drivers method/math communication/SCPI communication/IEEE754 deps/lvgl parameter/param_storager
  parameter/base parameter/sa parameter/rtsa parameter/vsa parameter/ad parameter/emi parameter/parm_system
  physics physics/sim measure ui/language)

set(KRAX_BOARD_TESTS
  test_board_forms test_drivers test_method_math test_scpi test_ieee754 test_lvgl test_param_storager)

set(KRAX_BOARD_SAFE_TESTS
  test_parm_base test_parm_sa test_parm_rtsa test_parm_vsa test_parm_ad test_parm_emi test_parm_system
  test_physics test_physics_sim test_language
  test_measure test_measure_model test_sa_engine_model test_sa_objects_model test_kit_model test_rtsa_engine_model
  test_ad_engine_model test_emi_engine_model test_vsa_engine_model test_cal_init_model test_parm_ad_engine test_parm_rtsa_engine)
