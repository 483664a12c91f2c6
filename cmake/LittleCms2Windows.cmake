# Little CMS 2 for the Windows build, which has no system copy of it: a
# static library compiled here from Debian's source package, which
# `scripts/install-deps --windows` fetches into its cache once
# (IMAGEPROCESSING_LCMS2_SOURCE). The source is unpacked into the build folder
# with the package's patches; the build needs no network.
#
# The "lcms.dll" stand-in exports version 1's names, five of which version 2
# has too; the static library renames those five (LittleCms2_*) so that both
# live in one module, and every user of the library sees the new names
# through its headers.
#
# Defines the target LittleCms2 when the source is there; otherwise says why
# not and leaves it undefined.

set(imageprocessing_cache "$ENV{IMAGEPROCESSING_CACHE}")
if(NOT imageprocessing_cache)
  if(DEFINED ENV{XDG_CACHE_HOME})
    set(imageprocessing_cache "$ENV{XDG_CACHE_HOME}/imageprocessing")
  else()
    set(imageprocessing_cache "$ENV{HOME}/.cache/imageprocessing")
  endif()
endif()
set(IMAGEPROCESSING_LCMS2_SOURCE "${imageprocessing_cache}/lcms2" CACHE PATH
    "Folder holding Debian's source package of Little CMS 2 (scripts/install-deps --windows)")

file(GLOB lcms2_descriptions "${IMAGEPROCESSING_LCMS2_SOURCE}/lcms2_*.dsc")
find_program(DPKG_SOURCE dpkg-source)
set(lcms2_unpacked "${PROJECT_BINARY_DIR}/lcms2-source")
if(NOT lcms2_descriptions OR NOT DPKG_SOURCE)
  message(STATUS "Little CMS 2 for Windows: no source package in ${IMAGEPROCESSING_LCMS2_SOURCE} "
                 "(scripts/install-deps --windows fetches it, dpkg-source unpacks it); "
                 "lcms.dll and scanproc.exe are left out")
  return()
endif()
list(SORT lcms2_descriptions)
list(GET lcms2_descriptions -1 lcms2_description)
if(NOT EXISTS "${lcms2_unpacked}/src/cmsxform.c" OR "${lcms2_description}" IS_NEWER_THAN "${lcms2_unpacked}/src/cmsxform.c")
  file(REMOVE_RECURSE "${lcms2_unpacked}")
  execute_process(COMMAND ${DPKG_SOURCE} --no-check -x "${lcms2_description}" "${lcms2_unpacked}"
                  RESULT_VARIABLE unpacked OUTPUT_QUIET ERROR_VARIABLE unpack_error)
  if(NOT unpacked EQUAL 0)
    message(STATUS "Little CMS 2 for Windows: cannot unpack ${lcms2_description}: ${unpack_error}; "
                   "lcms.dll and scanproc.exe are left out")
    return()
  endif()
endif()
get_filename_component(lcms2_package "${lcms2_description}" NAME)
string(REGEX REPLACE "\\.dsc$" "" lcms2_package "${lcms2_package}")
message(STATUS "Little CMS 2 for Windows: static, from ${lcms2_package}")

enable_language(C)
file(GLOB lcms2_sources "${lcms2_unpacked}/src/*.c")
add_library(LittleCms2 STATIC ${lcms2_sources})
target_include_directories(LittleCms2 SYSTEM PUBLIC "${lcms2_unpacked}/include")
target_compile_definitions(LittleCms2 PUBLIC
    cmsOpenProfileFromFile=LittleCms2_cmsOpenProfileFromFile
    cmsCloseProfile=LittleCms2_cmsCloseProfile
    cmsCreateTransform=LittleCms2_cmsCreateTransform
    cmsDeleteTransform=LittleCms2_cmsDeleteTransform
    cmsDoTransform=LittleCms2_cmsDoTransform)
# Its own code, as its authors build it: not held to the project's warnings.
target_compile_options(LittleCms2 PRIVATE -O2 -w)
set_target_properties(LittleCms2 PROPERTIES C_STANDARD 99 POSITION_INDEPENDENT_CODE ON)
