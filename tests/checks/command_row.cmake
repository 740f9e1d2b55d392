# A row of the table of command kinds is checked by the compiler: water's
# target finder with water's rules compiles, and with the texture effects'
# rules the row fails to compile, at the check that its finder and its rules
# name one class. Usage: cmake -DCXX=... -DSOURCE=... -DGEN=... -P command_row.cmake
function(compile_row rules result error)
  execute_process(COMMAND ${CXX} -std=c++17 -fsyntax-only -I${SOURCE} -I${GEN} -DROW_RULES=${rules}
                          ${SOURCE}/tests/checks/command_row.cc
                  RESULT_VARIABLE r ERROR_VARIABLE e OUTPUT_VARIABLE o)
  set(${result} ${r} PARENT_SCOPE)
  set(${error} "${o}${e}" PARENT_SCOPE)
endfunction()

compile_row(WaterRules good good_error)
if(NOT good EQUAL 0)
  message(FATAL_ERROR "water's target with water's rules does not compile:\n${good_error}")
endif()
compile_row(TexgfxRules bad bad_error)
if(bad EQUAL 0)
  message(FATAL_ERROR "water's target with the texture effects' rules compiled")
endif()
if(NOT bad_error MATCHES "a command row pairs its target with the rules of the same class")
  message(FATAL_ERROR "the mismatched row failed, but not at the row's check:\n${bad_error}")
endif()
message(STATUS "a mismatched row fails to compile:\n${bad_error}")
