# Small shared modules standing in for the system libraries the library loads
# by name at run time. The default ones go beside the library; variants that
# behave like older or broken systems go to bin/testmodules/<variant>/.

set(IMAGEPROCESSING_MODULE_DIR ${PROJECT_BINARY_DIR}/bin)
set(IMAGEPROCESSING_TEST_MODULE_DIR ${PROJECT_BINARY_DIR}/bin/testmodules)

# Windows has its own shell, colour system and GDI; of the modules only
# "lcms.dll" is the project's there, over a static Little CMS 2.
if(WIN32)
  include(${PROJECT_SOURCE_DIR}/cmake/LittleCms2Windows.cmake)
  if(TARGET LittleCms2)
    # Only this source sees the renamed version-2 names (LittleCms2Windows.cmake).
    add_library(LittleCms2Binding STATIC ${PROJECT_SOURCE_DIR}/platform/modules/windows/LittleCms2.cpp)
    target_include_directories(LittleCms2Binding PRIVATE ${PROJECT_SOURCE_DIR})
    target_link_libraries(LittleCms2Binding PRIVATE LittleCms2)
    imageprocessing_compile_options(LittleCms2Binding)
    add_library(LcmsModule MODULE ${PROJECT_SOURCE_DIR}/platform/modules/LcmsModule.cpp)
    target_include_directories(LcmsModule PRIVATE ${PROJECT_SOURCE_DIR})
    target_link_libraries(LcmsModule PRIVATE LittleCms2Binding)
    # One file beside the library: no run-time DLLs of the compiler.
    target_link_options(LcmsModule PRIVATE -static)
    set_target_properties(LcmsModule PROPERTIES
        PREFIX "" OUTPUT_NAME lcms SUFFIX ".dll" LIBRARY_OUTPUT_DIRECTORY ${IMAGEPROCESSING_MODULE_DIR})
    imageprocessing_compile_options(LcmsModule)
    add_dependencies(ImageProcessing LcmsModule)
  endif()
  return()
endif()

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

# ------------------------------------------------ the colour system's stand-ins
# "mscms.dll", "GDI32.dll" and "lcms.dll" over Little CMS 2, with the standard
# sRGB profile the build writes from Little CMS's own into each folder that
# holds a working "mscms.dll". Variants: COLOUR_MODULE_FAILS answers every call
# with a failure, COLOUR_MODULE_OMITS_<function> lacks that export.
find_package(PkgConfig REQUIRED)
pkg_check_modules(LCMS2 REQUIRED IMPORTED_TARGET lcms2)

add_executable(WriteStandardProfile ${PROJECT_SOURCE_DIR}/platform/modules/WriteStandardProfile.cpp)
target_link_libraries(WriteStandardProfile PRIVATE PkgConfig::LCMS2)
set_target_properties(WriteStandardProfile PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/tools)
set(IMAGEPROCESSING_STANDARD_PROFILE_NAME "sRGB Color Space Profile.icm")

function(imageprocessing_colour_module target kind output folder)
  add_library(${target} MODULE
      ${PROJECT_SOURCE_DIR}/platform/modules/${kind}Module.cpp
      ${PROJECT_SOURCE_DIR}/platform/modules/ColourModuleSupport.cpp)
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR})
  target_compile_definitions(${target} PRIVATE ${ARGN})
  if(kind STREQUAL "Mscms")
    target_link_libraries(${target} PRIVATE PkgConfig::LCMS2)
  elseif(kind STREQUAL "Lcms")
    target_sources(${target} PRIVATE ${PROJECT_SOURCE_DIR}/platform/modules/LittleCms2.cpp)
  endif()
  target_link_libraries(${target} PRIVATE ${CMAKE_DL_LIBS})
  set_target_properties(${target} PROPERTIES
      PREFIX "" OUTPUT_NAME ${output} SUFFIX ".dll"
      LIBRARY_OUTPUT_DIRECTORY ${folder}
      CXX_VISIBILITY_PRESET hidden)
  imageprocessing_compile_options(${target})
  imageprocessing_link_options(${target})
  # Unloaded with the last colour-management object: no coverage counters in it.
  if(IMAGEPROCESSING_FUZZ)
    target_compile_options(${target} PRIVATE -fno-sanitize=fuzzer-no-link)
  endif()
  add_dependencies(ImageProcessing ${target})
endfunction()

function(imageprocessing_standard_profile target folder)
  set(profile "${folder}/${IMAGEPROCESSING_STANDARD_PROFILE_NAME}")
  add_custom_command(OUTPUT ${profile}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${folder}
      COMMAND WriteStandardProfile ${profile}
      DEPENDS WriteStandardProfile
      COMMENT "Writing the standard sRGB profile to ${folder}")
  add_custom_target(${target} ALL DEPENDS ${profile})
  add_dependencies(ImageProcessing ${target})
endfunction()

set(colour_test_dir ${IMAGEPROCESSING_TEST_MODULE_DIR})
imageprocessing_colour_module(MscmsModule Mscms mscms ${IMAGEPROCESSING_MODULE_DIR})
imageprocessing_colour_module(Gdi32Module Gdi32 GDI32 ${IMAGEPROCESSING_MODULE_DIR})
imageprocessing_colour_module(LcmsModule Lcms lcms ${IMAGEPROCESSING_MODULE_DIR})
imageprocessing_standard_profile(StandardProfile ${IMAGEPROCESSING_MODULE_DIR})

imageprocessing_colour_module(MscmsModule_NoDelete Mscms mscms ${colour_test_dir}/mscms-missing-function
    COLOUR_MODULE_OMITS_DeleteColorTransform)
imageprocessing_colour_module(Gdi32Module_MscmsNoDelete Gdi32 GDI32 ${colour_test_dir}/mscms-missing-function)
imageprocessing_colour_module(MscmsModule_Failing Mscms mscms ${colour_test_dir}/mscms-failing
    COLOUR_MODULE_FAILS)
imageprocessing_colour_module(Gdi32Module_MscmsFailing Gdi32 GDI32 ${colour_test_dir}/mscms-failing)
imageprocessing_colour_module(MscmsModule_NoProfile Mscms mscms ${colour_test_dir}/colour-no-srgb)
imageprocessing_colour_module(Gdi32Module_NoProfile Gdi32 GDI32 ${colour_test_dir}/colour-no-srgb)
imageprocessing_colour_module(MscmsModule_GdiNoWide Mscms mscms ${colour_test_dir}/gdi-missing-function)
imageprocessing_colour_module(Gdi32Module_NoWide Gdi32 GDI32 ${colour_test_dir}/gdi-missing-function
    COLOUR_MODULE_OMITS_GetICMProfileW)
imageprocessing_standard_profile(StandardProfile_GdiNoWide ${colour_test_dir}/gdi-missing-function)
imageprocessing_colour_module(MscmsModule_GdiFailing Mscms mscms ${colour_test_dir}/gdi-failing)
imageprocessing_colour_module(Gdi32Module_Failing Gdi32 GDI32 ${colour_test_dir}/gdi-failing
    COLOUR_MODULE_FAILS)
imageprocessing_standard_profile(StandardProfile_GdiFailing ${colour_test_dir}/gdi-failing)
imageprocessing_colour_module(MscmsModule_NoGdi Mscms mscms ${colour_test_dir}/gdi-missing)
imageprocessing_standard_profile(StandardProfile_NoGdi ${colour_test_dir}/gdi-missing)
imageprocessing_colour_module(LcmsModule_NoErrorAction Lcms lcms ${colour_test_dir}/lcms-missing-function
    COLOUR_MODULE_OMITS_cmsErrorAction)
imageprocessing_colour_module(LcmsModule_Failing Lcms lcms ${colour_test_dir}/lcms-failing
    COLOUR_MODULE_FAILS)
