if(VORNEL_SANITIZE STREQUAL "address")
    add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
    add_link_options(-fsanitize=address,undefined)
elseif(VORNEL_SANITIZE STREQUAL "thread")
    add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
    add_link_options(-fsanitize=thread)
elseif(NOT VORNEL_SANITIZE STREQUAL "")
    message(FATAL_ERROR "Unknown VORNEL_SANITIZE value '${VORNEL_SANITIZE}'")
endif()

# A sanitizer's report needs line tables only; full debug info adds a third to half of each
# compile. ThreadSanitizer's instrumentation at -O2 costs twice the compile time of -O1.
if(NOT VORNEL_SANITIZE STREQUAL "")
    add_compile_options("$<$<CONFIG:RelWithDebInfo>:$<IF:$<CXX_COMPILER_ID:Clang>,-gline-tables-only,-g1>>")
endif()
if(VORNEL_SANITIZE STREQUAL "thread")
    add_compile_options("$<$<CONFIG:RelWithDebInfo>:-O1>")
endif()

# Fuzz builds instrument everything for coverage; only the fuzz targets link libFuzzer's main.
if(VORNEL_BUILD_FUZZERS)
    if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
        message(FATAL_ERROR "The fuzz targets need clang")
    endif()
    add_compile_options(-fsanitize=fuzzer-no-link)
endif()
