# The time limits of the test entries.
#
# velm_test_limit(<entry>... SECONDS <n>) gives each entry <n> seconds from the moment its test
# process holds one of the machine's test slots (tests/conftest.py): the process says
# "took test slot K of N" (or "took no test slot: ...") when it has one, and CTest then starts the
# entry's clock again with <n> seconds (TIMEOUT_AFTER_MATCH). Where the slots are in force (the
# sanitized build: scripts/sanitize sets VELM_TEST_SLOT_GB), the time a process waits for a slot
# is the other runs' tests finishing, not its own work: its first limit is <n> plus
# VELM_TEST_SLOT_WAIT seconds (default 5400, the 90 minutes of a whole CI run), so that a
# process that waited long on a busy machine is not taken for a hang. Elsewhere the first limit
# is <n> itself.
set(VELM_TEST_SLOT_WAIT 5400 CACHE STRING
    "Seconds a sanitized test process may wait for a test slot beyond its own time limit")
set(VELM_TEST_SLOT_TAKEN "took (no )?test slot")

function(velm_test_limit)
  list(FIND ARGV SECONDS _s)
  list(SUBLIST ARGV 0 ${_s} _entries)
  math(EXPR _s "${_s} + 1")
  list(GET ARGV ${_s} _seconds)
  set(_first ${_seconds})
  if(VELM_SANITIZE)
    math(EXPR _first "${_seconds} + ${VELM_TEST_SLOT_WAIT}")
  endif()
  set_tests_properties(${_entries} PROPERTIES TIMEOUT ${_first}
                       TIMEOUT_AFTER_MATCH "${_seconds};${VELM_TEST_SLOT_TAKEN}")
endfunction()
