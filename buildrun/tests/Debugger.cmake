# The debugger's tests beyond the unit tests. Its main road in the real
# application on an X server:
bw_tests(debugger_desktop_tests DIR desktop/debugger SERIAL DEPS panelor plinthar)
if(TARGET debugger_desktop_tests)
  add_dependencies(debugger_desktop_tests Brimwork)
  if(TARGET gdb-bridge)
    add_dependencies(debugger_desktop_tests gdb-bridge)
  endif()
  target_compile_definitions(debugger_desktop_tests PRIVATE BW_APP_DIR="${CMAKE_BINARY_DIR}/apps/Brimwork")
endif()
# The fix-and-go test inserts the injection library into a program.
if(TARGET buildrun_tests AND TARGET libInjection)
  add_dependencies(buildrun_tests libInjection)
endif()
