# The real program under a virtual X display, driven by xdotool, against kestrova-sim on a
# pseudo-terminal. Skipped (exit code 77) where Xvfb or xdotool is missing.
if(UNIX)
    add_test(NAME e2e_pinpad_exchange
        COMMAND ${PROJECT_SOURCE_DIR}/tests/e2e/run_e2e.sh
            $<TARGET_FILE:kestrova-tester> $<TARGET_FILE:kestrova-sim>)
    set_tests_properties(e2e_pinpad_exchange PROPERTIES
        SKIP_RETURN_CODE 77
        TIMEOUT 90
        RESOURCE_LOCK pty
        # The program's own display comes from xvfb-run; offscreen would hide it from xdotool.
        ENVIRONMENT "QT_QPA_PLATFORM=xcb")
endif()
