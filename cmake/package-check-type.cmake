# Runs inside cpack before anything is staged: a package holds an optimised
# program, so a build without a build type (no optimisation) or a Debug one
# is refused, with the way to a Release build.
if(NOT CPACK_KORRAPIN_BUILD_TYPE OR CPACK_KORRAPIN_BUILD_TYPE STREQUAL "Debug")
  if(NOT CPACK_KORRAPIN_BUILD_TYPE)
    set(type "no build type, so it is not optimised")
  else()
    set(type "the build type Debug")
  endif()
  message(FATAL_ERROR "This build has ${type}; packages are made from an optimised build: "
                      "configure with -DCMAKE_BUILD_TYPE=Release (the default preset does), build, and package again.")
endif()
