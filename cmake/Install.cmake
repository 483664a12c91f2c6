# What `cmake --install` puts under the prefix: the shared library with the
# stand-in system modules beside it (where it looks for them), the public
# header and the headers it includes under include/ImageProcessing/, the CMake
# package (find_package(ImageProcessing CONFIG) gives
# ImageProcessing::ImageProcessing) and ImageProcessing.pc. Nothing else of
# the library's headers is installed: not the platform layer, not the test
# seams.
include(CMakePackageConfigHelpers)

install(TARGETS ImageProcessing EXPORT ImageProcessingTargets
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
        RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
foreach(module Shell32Module MscmsModule Gdi32Module LcmsModule)
  if(TARGET ${module})
    install(TARGETS ${module} LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
  endif()
endforeach()
if(DEFINED IMAGEPROCESSING_STANDARD_PROFILE_NAME)
  install(FILES "${IMAGEPROCESSING_MODULE_DIR}/${IMAGEPROCESSING_STANDARD_PROFILE_NAME}"
          DESTINATION ${CMAKE_INSTALL_LIBDIR})
endif()

# The public headers are the ones Include/ImageProcessing.h names, and the
# public types header; each must include nothing else of the library.
file(STRINGS ${PROJECT_SOURCE_DIR}/Include/ImageProcessing.h umbrella_lines REGEX "^#include \"")
set(IMAGEPROCESSING_PUBLIC_HEADERS platform/PublicTypes.h)
foreach(line ${umbrella_lines})
  string(REGEX REPLACE "^#include \"([^\"]+)\".*" "\\1" header "${line}")
  list(APPEND IMAGEPROCESSING_PUBLIC_HEADERS ${header})
endforeach()
foreach(header ${IMAGEPROCESSING_PUBLIC_HEADERS})
  file(STRINGS ${PROJECT_SOURCE_DIR}/${header} header_lines REGEX "^#[ ]*include \"")
  foreach(line ${header_lines})
    string(REGEX REPLACE "^#[ ]*include \"([^\"]+)\".*" "\\1" included "${line}")
    if(NOT included IN_LIST IMAGEPROCESSING_PUBLIC_HEADERS)
      message(FATAL_ERROR "${header} includes ${included}, which is not a public header")
    endif()
  endforeach()
  get_filename_component(folder ${header} DIRECTORY)
  install(FILES ${header} DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/ImageProcessing/${folder})
endforeach()
install(FILES Include/ImageProcessing.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/ImageProcessing)

set(package_dir ${CMAKE_INSTALL_LIBDIR}/cmake/ImageProcessing)
install(EXPORT ImageProcessingTargets NAMESPACE ImageProcessing:: DESTINATION ${package_dir})
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/ImageProcessingConfig.cmake.in
    ${PROJECT_BINARY_DIR}/ImageProcessingConfig.cmake INSTALL_DESTINATION ${package_dir})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/ImageProcessingConfigVersion.cmake
    COMPATIBILITY SameMinorVersion)
install(FILES ${PROJECT_BINARY_DIR}/ImageProcessingConfig.cmake
              ${PROJECT_BINARY_DIR}/ImageProcessingConfigVersion.cmake
        DESTINATION ${package_dir})

# The pkg-config file finds the prefix from where it lies, so that the tree
# can be installed under another prefix than the configured one.
set(pc_dir ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
file(RELATIVE_PATH pc_to_prefix ${CMAKE_INSTALL_PREFIX}/${pc_dir} ${CMAKE_INSTALL_PREFIX})
string(REGEX REPLACE "/$" "" pc_to_prefix "${pc_to_prefix}")
configure_file(${PROJECT_SOURCE_DIR}/cmake/ImageProcessing.pc.in ${PROJECT_BINARY_DIR}/ImageProcessing.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/ImageProcessing.pc DESTINATION ${pc_dir})
