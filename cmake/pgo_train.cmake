# The training runs of the model's profile (MICROPINCH_PGO), run by `cmake -P` with
# TRAIN_DIR (the instrumented build), SOURCE_DIR and WORK_DIR: the three setups of the
# step benchmark (state_hashes 3: their whole runs, each first checked as a batch run
# checks it), then every example's batch run and the fit example's fit. A run that
# fails fails the training.
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})
execute_process(COMMAND ${TRAIN_DIR}/state_hashes 3 OUTPUT_FILE ${WORK_DIR}/hashes.txt
  RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "training: state_hashes failed (${rc})")
endif()
file(GLOB examples LIST_DIRECTORIES true ${SOURCE_DIR}/examples/*)
foreach(example ${examples})
  if(NOT EXISTS ${example}/setup41.pz)
    continue()
  endif()
  get_filename_component(name ${example} NAME)
  set(dir ${WORK_DIR}/${name})
  file(MAKE_DIRECTORY ${dir})
  file(COPY ${example}/ DESTINATION ${dir})
  if(EXISTS ${dir}/trace.csv)
    set(command ${TRAIN_DIR}/micropinch fit setup41.pz --trace trace.csv --free L --free P
      --output fitted.pz)
  else()
    set(command ${TRAIN_DIR}/micropinch --batch setup41.pz --csv run.csv)
  endif()
  execute_process(COMMAND ${command} WORKING_DIRECTORY ${dir} OUTPUT_FILE ${dir}/out.txt
    ERROR_FILE ${dir}/err.txt RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "training: ${name} failed (${rc}), see ${dir}/err.txt")
  endif()
endforeach()
