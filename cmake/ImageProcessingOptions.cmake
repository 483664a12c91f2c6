# Compiler settings shared by every target of the project.

# Floating-point arithmetic is evaluated as written: no fused multiply-add
# contraction, no fast-math reassociation.
function(imageprocessing_compile_options target)
  if(MSVC)
    target_compile_options(${target} PRIVATE /W4 /fp:precise)
    if(IMAGEPROCESSING_WARNINGS_AS_ERRORS)
      target_compile_options(${target} PRIVATE /WX)
    endif()
  else()
    target_compile_options(${target} PRIVATE -Wall -Wextra -ffp-contract=off -fno-fast-math)
    if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
      # Exported classes keep private fields of their documented layout that
      # the code never reads (the exposure filter's window length).
      target_compile_options(${target} PRIVATE -Wno-unused-private-field)
    endif()
    if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(i[3-6]86|x86)$")
      # 32-bit x86 would otherwise keep doubles in the x87 unit's 80-bit
      # registers and round them at whim; SSE2 evaluates them as written.
      target_compile_options(${target} PRIVATE -msse2 -mfpmath=sse)
    endif()
    if(WIN32)
      # The system's headers spell four-byte signatures as multi-character
      # constants ('sRGB', 'mntr').
      target_compile_options(${target} PRIVATE -Wno-multichar)
    endif()
    if(IMAGEPROCESSING_WARNINGS_AS_ERRORS)
      target_compile_options(${target} PRIVATE -Werror)
    endif()
    if(IMAGEPROCESSING_PLAIN_KERNELS)
      # Not even the vectoriser's baseline vector code.
      if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
        target_compile_options(${target} PRIVATE -fno-vectorize -fno-slp-vectorize)
      else()
        target_compile_options(${target} PRIVATE -fno-tree-vectorize)
      endif()
    endif()
    if(IMAGEPROCESSING_SANITIZE)
      target_compile_options(${target} PRIVATE
          -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
    endif()
    # Every object of a fuzzing build carries the fuzzer's coverage counters.
    if(IMAGEPROCESSING_FUZZ)
      target_compile_options(${target} PRIVATE -g
          -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
    endif()
    if(IMAGEPROCESSING_SANITIZE_THREAD)
      target_compile_options(${target} PRIVATE -g -fsanitize=thread)
    endif()
  endif()
endfunction()

function(imageprocessing_link_options target)
  if(IMAGEPROCESSING_SANITIZE AND NOT MSVC)
    target_link_options(${target} PRIVATE -fsanitize=address,undefined)
  endif()
  if(IMAGEPROCESSING_FUZZ AND NOT MSVC)
    target_link_options(${target} PRIVATE -fsanitize=address,undefined)
  endif()
  if(IMAGEPROCESSING_SANITIZE_THREAD AND NOT MSVC)
    target_link_options(${target} PRIVATE -fsanitize=thread)
  endif()
endfunction()
