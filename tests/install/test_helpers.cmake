# What the install and package tests share.

# run(command...): runs the command, stops the test with its output when it fails, and leaves
# its output (standard output and error) in `output`.
function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE output
                  ERROR_VARIABLE output)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "Failed (${status}): ${ARGN}\n${output}")
  endif()
  set(output "${output}" PARENT_SCOPE)
endfunction()

# make_fresh_directory(variable stem): a new empty directory under WORK_ROOT.
function(make_fresh_directory variable stem)
  string(RANDOM LENGTH 10 suffix)
  set(directory ${WORK_ROOT}/${stem}-${suffix})
  file(REMOVE_RECURSE ${directory})
  file(MAKE_DIRECTORY ${directory})
  set(${variable} ${directory} PARENT_SCOPE)
endfunction()
