# Sanitized builds.
#   VESKA_SANITIZE: everything built with AddressSanitizer (leak detection included) and
#     UndefinedBehaviorSanitizer; any report ends the program.
#   VESKA_FUZZ: the fuzz targets of fuzz/ (clang only), with libFuzzer's coverage instrumentation
#     on every source and the two sanitizers above.
# The managed wrapper cannot run under AddressSanitizer (Mono loads the library): its part of the
# build checks VESKA_SANITIZE and stays out.
option(VESKA_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
option(VESKA_FUZZ "Build the libFuzzer targets (clang)" OFF)

if(VESKA_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "VESKA_FUZZ needs clang and libFuzzer: configure with "
                        "-DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14")
  endif()
  set(VESKA_SANITIZE ON)
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()

if(VESKA_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=all)
  add_link_options(-fsanitize=address,undefined)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    # GCC's flow analysis sees the sanitizers' shadow code as uninitialised reads.
    add_compile_options(-Wno-maybe-uninitialized)
  endif()
endif()
