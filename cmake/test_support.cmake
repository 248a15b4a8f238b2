# GoogleTest and the kt_add_test function every room uses for its test programs.
#
# Native builds take the system's GoogleTest and register every test case with CTest. A
# cross build for Windows (cmake/mingw-w64-wine.cmake) builds GoogleTest from the source tree
# named by KT_GTEST_SOURCE_DIR with the same compiler, and registers one CTest entry per test
# program: each entry costs a start of the emulator, so one per test case would be slow.

if(KT_GTEST_SOURCE_DIR)
    set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
    set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
    add_subdirectory(${KT_GTEST_SOURCE_DIR} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
    foreach(lib gtest gtest_main)
        if(NOT TARGET GTest::${lib})
            add_library(GTest::${lib} ALIAS ${lib})
        endif()
    endforeach()
else()
    find_package(GTest REQUIRED)
    include(GoogleTest)
endif()

# Tests that need a QApplication run without a display. `kt_add_test(name USES_PTY ...)` marks
# a program whose tests open pseudo-terminals through the serial port: those never run beside
# each other, since a pseudo-terminal's number (and with it the serial port's lock file) is
# handed to the next process the moment one is freed. `USES_POSTGRES` marks a program whose
# tests start PostgreSQL servers (tests/support/postgres_cluster.h): one at a time, since a
# free port found by one may be taken by another before its server binds it.
function(kt_add_test target)
    set(sources ${ARGN})
    set(locks "")
    foreach(mark USES_PTY USES_POSTGRES)
        list(FIND sources ${mark} at)
        if(NOT at EQUAL -1)
            list(REMOVE_AT sources ${at})
            string(REPLACE "USES_" "" name ${mark})
            string(TOLOWER ${name} name)
            list(APPEND locks ${name})
        endif()
    endforeach()
    # One lock passes through test discovery as it is; a list of two would be split on the
    # way, so a program with both marks runs alone instead.
    list(LENGTH locks lockCount)
    set(lock "")
    if(lockCount EQUAL 1)
        set(lock RESOURCE_LOCK ${locks})
    elseif(lockCount GREATER 1)
        set(lock RUN_SERIAL TRUE)
    endif()
    add_executable(${target} ${sources})
    target_link_libraries(${target} PRIVATE GTest::gtest GTest::gtest_main)
    if(CMAKE_CROSSCOMPILING)
        # CTest runs the program through CMAKE_CROSSCOMPILING_EMULATOR.
        add_test(NAME ${target} COMMAND ${target})
        set_tests_properties(${target} PROPERTIES TIMEOUT 300)
    else()
        gtest_discover_tests(${target}
            PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" ${lock}
            DISCOVERY_TIMEOUT 60)
    endif()
endfunction()

# A folder of this machine as the test program sees it: under Wine the root of this machine is
# drive Z:, so fixture folders compiled into a Windows test program get that drive in front.
function(kt_test_path out path)
    if(CMAKE_CROSSCOMPILING AND WIN32)
        set(${out} "Z:${path}" PARENT_SCOPE)
    else()
        set(${out} "${path}" PARENT_SCOPE)
    endif()
endfunction()
