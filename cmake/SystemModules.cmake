# Small shared modules standing in for the system libraries the library loads
# by name at run time. The default ones go beside the library; variants that
# behave like older or broken systems go to bin/testmodules/<variant>/.

function(imageprocessing_shell32_module target folder)
  add_library(${target} MODULE ${PROJECT_SOURCE_DIR}/platform/modules/Shell32Module.cpp)
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR})
  target_compile_definitions(${target} PRIVATE ${ARGN})
  set_target_properties(${target} PROPERTIES
      PREFIX "" OUTPUT_NAME "Shell32" SUFFIX ".dll"
      LIBRARY_OUTPUT_DIRECTORY ${folder}
      CXX_VISIBILITY_PRESET hidden)
  imageprocessing_compile_options(${target})
  imageprocessing_link_options(${target})
  # The library loads and unloads a module on every lookup; a fuzzer must not
  # count coverage in memory that goes away.
  if(IMAGEPROCESSING_FUZZ)
    target_compile_options(${target} PRIVATE -fno-sanitize=fuzzer-no-link)
  endif()
  add_dependencies(ImageProcessing ${target})
endfunction()

set(IMAGEPROCESSING_MODULE_DIR ${PROJECT_BINARY_DIR}/bin)
set(IMAGEPROCESSING_TEST_MODULE_DIR ${PROJECT_BINARY_DIR}/bin/testmodules)

imageprocessing_shell32_module(Shell32Module ${IMAGEPROCESSING_MODULE_DIR}
    SHELL32_HAS_DLLGETVERSION SHELL32_MAJOR_VERSION=6 SHELL32_MINOR_VERSION=0
    SHELL32_BUILD_NUMBER=2900)
imageprocessing_shell32_module(Shell32Module_4_72 ${IMAGEPROCESSING_TEST_MODULE_DIR}/shell-4.72
    SHELL32_HAS_DLLGETVERSION SHELL32_MAJOR_VERSION=4 SHELL32_MINOR_VERSION=72
    SHELL32_BUILD_NUMBER=3110)
imageprocessing_shell32_module(Shell32Module_5_0 ${IMAGEPROCESSING_TEST_MODULE_DIR}/shell-5.0
    SHELL32_HAS_DLLGETVERSION SHELL32_MAJOR_VERSION=5 SHELL32_MINOR_VERSION=0
    SHELL32_BUILD_NUMBER=2195)
imageprocessing_shell32_module(Shell32Module_NoVersion ${IMAGEPROCESSING_TEST_MODULE_DIR}/shell-no-version)
file(MAKE_DIRECTORY ${IMAGEPROCESSING_TEST_MODULE_DIR}/empty)
