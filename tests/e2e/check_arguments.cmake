# The program and ./run answer --help with the usage and refuse any other
# argument with status 2, before they start a run (or a build).
function(expect_call expected_status expected_text)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err
                  TIMEOUT 60)
  if(NOT status EQUAL expected_status)
    message(FATAL_ERROR "${ARGN}: status ${status}, expected ${expected_status}\n${out}${err}")
  endif()
  string(FIND "${out}${err}" "${expected_text}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "${ARGN} does not say '${expected_text}':\n${out}${err}")
  endif()
endfunction()
# Were a run started here, it would end at once with status 3 (no script).
set(ENV{TAVREK_HOST} headless)
unset(ENV{TAVREK_SCRIPT})
foreach(help --help -h)
  expect_call(0 "TAVREK_HOST                sdl, terminal or headless" ${TAVREK} ${help})
  expect_call(0 "./run --help" ${RUN} ${help})
endforeach()
expect_call(0 "4  headless: an expect line did not match" ${RUN} --help)
expect_call(2 "tavrek: unknown argument '--version'" ${TAVREK} --version)
expect_call(2 "run: unknown argument 'bogus'" ${RUN} bogus)
