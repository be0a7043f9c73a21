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
  apps/tarn-cli/src/batch_rows.cpp
  apps/tarn-cli/src/session_args.cpp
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
