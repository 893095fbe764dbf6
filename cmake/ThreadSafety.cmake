# Which mutex guards which field is written as annotations
# (src/platform/thread_annotations.h) that clang checks: under clang a guarded
# field touched without its mutex, or a function called without the mutex it
# requires, fails the build. Other compilers ignore the annotations.
# scripts/test.sh builds vardocket_libraries with clang for this check.
if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  add_compile_options(-Wthread-safety -Werror=thread-safety)
endif()

# Adds to `result` the static libraries defined in `directory` and below it.
function(vardocket_collect_libraries directory result)
  set(found ${${result}})
  get_property(targets DIRECTORY "${directory}" PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "STATIC_LIBRARY")
      list(APPEND found ${target})
    endif()
  endforeach()
  get_property(subdirectories DIRECTORY "${directory}" PROPERTY SUBDIRECTORIES)
  foreach(subdirectory IN LISTS subdirectories)
    vardocket_collect_libraries("${subdirectory}" found)
  endforeach()
  set(${result} ${found} PARENT_SCOPE)
endfunction()

# Every library of src/ and nothing else: what the clang check compiles, so
# that it stays a few minutes on two cores.
function(vardocket_add_libraries_target)
  set(libraries "")
  get_property(subdirectories DIRECTORY "${PROJECT_SOURCE_DIR}" PROPERTY SUBDIRECTORIES)
  foreach(subdirectory IN LISTS subdirectories)
    if(subdirectory MATCHES "^${PROJECT_SOURCE_DIR}/src/")
      vardocket_collect_libraries("${subdirectory}" libraries)
    endif()
  endforeach()
  add_custom_target(vardocket_libraries DEPENDS ${libraries})
endfunction()
