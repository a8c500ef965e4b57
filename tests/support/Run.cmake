# SPDX-License-Identifier: BSD-2-Clause
# run(WHAT COMMAND...): runs the command, stops the test with WHAT and the
# command's output when it fails; its output is left in `run_output`.
function(run what)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(rc)
    message(FATAL_ERROR "${what} failed (${rc}):\n${out}")
  endif()
  set(run_output "${out}" PARENT_SCOPE)
endfunction()
