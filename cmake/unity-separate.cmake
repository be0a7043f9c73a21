# Sources that a unity build (TARN_UNITY, TARN_UNITY_TESTS) compiles on their own: each defines
# a file-local name that a sibling source of its target defines too. A new
# clash shows as a redefinition error in the unity build; rename the name or
# add the later file here (its path from the project's root).
if(NOT TARN_UNITY AND NOT TARN_UNITY_TESTS)
  return()
endif()

set(tarn_unity_separate
  apps/desktop-backend/src/handler.cpp
  apps/desktop-backend/src/headless.cpp
  apps/desktop-backend/tests/intake_test.cpp
  apps/desktop-backend/tests/report_commands_test.cpp
  apps/desktop-backend/tests/transport_test.cpp
  apps/tarn-cli/src/batch_rows.cpp
  apps/tarn-cli/src/session_args.cpp
  apps/tarn-cli/tests/calibration_test.cpp
  apps/tarn-cli/tests/watch_test.cpp
  engine/nc-calibrate/tests/calibrate_test.cpp
  engine/nc-config/src/toml.cpp
  engine/nc-dialect/src/heidenhain_dialect.cpp
  engine/nc-dialect/src/siemens_dialect.cpp
  engine/nc-dialect/tests/siemens_heidenhain_dialect_test.cpp
  engine/nc-fit/src/fit_cut.cpp
  engine/nc-fit/src/fit_rapid.cpp
  engine/nc-fit/src/fit_runs.cpp
  engine/nc-interp/tests/rotation_test.cpp
  engine/nc-kinematics/tests/template_property_test.cpp
  engine/nc-kinematics/tests/transform_test.cpp
  engine/nc-macro/tests/expander_block_test.cpp
  engine/nc-macro/tests/expander_calls_test.cpp
  engine/nc-macro/tests/expander_dprnt_test.cpp
  engine/nc-macro/tests/expander_fanuc_calls_test.cpp
  engine/nc-macro/tests/expander_paths_test.cpp
  engine/nc-macro/tests/expander_siemens_calls_test.cpp
  engine/nc-macro/tests/expander_statements_test.cpp
  engine/nc-macro/tests/expander_structured_test.cpp
  engine/nc-motion/tests/segments_test.cpp
  engine/nc-parse/tests/parser_test.cpp
  engine/nc-report/tests/text_report_test.cpp
  engine/nc-session/src/pipeline.cpp
  engine/nc-session/src/program_set.cpp
  engine/nc-session/tests/timing_test.cpp
)

list(TRANSFORM tarn_unity_separate PREPEND ${PROJECT_SOURCE_DIR}/)

# Every target of every folder of the build, and in each the sources above.
function(tarn_unity_separate_in folder)
  get_property(targets DIRECTORY ${folder} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "INTERFACE_LIBRARY" OR type STREQUAL "UTILITY")
      continue()
    endif()
    get_target_property(sources ${target} SOURCES)
    get_target_property(source_dir ${target} SOURCE_DIR)
    foreach(source IN LISTS sources)
      cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${source_dir} NORMALIZE)
      if(source IN_LIST tarn_unity_separate)
        set_source_files_properties(${source} TARGET_DIRECTORY ${target}
                                    PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
      endif()
    endforeach()
  endforeach()
  get_property(subfolders DIRECTORY ${folder} PROPERTY SUBDIRECTORIES)
  foreach(subfolder IN LISTS subfolders)
    tarn_unity_separate_in(${subfolder})
  endforeach()
endfunction()
tarn_unity_separate_in(${PROJECT_SOURCE_DIR})
