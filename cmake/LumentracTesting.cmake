# lumentrac_add_test(<name> SOURCES ... LIBS ... [DBUS] [X11] [SCREEN WxHxD] [TIMEOUT s])
#
# Every test runs through tools/test-env: its own temporary HOME and XDG
# directories, GSettings from the build tree's compiled schemas with the
# memory backend, the offscreen platform unless X11 is asked for (then a
# private Xvfb display), and with DBUS its own private session bus.
set(LUMENTRAC_TEST_ENV ${CMAKE_SOURCE_DIR}/tools/test-env CACHE INTERNAL "")
set(LUMENTRAC_SCHEMA_DIR ${CMAKE_BINARY_DIR}/schemas CACHE INTERNAL "")

function(lumentrac_add_test name)
    cmake_parse_arguments(T "DBUS;X11" "TIMEOUT;SCREEN" "SOURCES;LIBS" ${ARGN})
    add_executable(${name} ${T_SOURCES})
    target_link_libraries(${name} PRIVATE Qt5::Test lumentrac_testsupport ${T_LIBS})
    set(flags)
    if(T_DBUS)
        list(APPEND flags --dbus)
    endif()
    if(T_X11)
        list(APPEND flags --x11)
    endif()
    if(T_SCREEN)
        list(APPEND flags --screen ${T_SCREEN})
    endif()
    add_test(NAME ${name}
             COMMAND ${LUMENTRAC_TEST_ENV} ${flags} --schemas ${LUMENTRAC_SCHEMA_DIR} -- $<TARGET_FILE:${name}>)
    if(NOT T_TIMEOUT)
        set(T_TIMEOUT 300)
    endif()
    set_tests_properties(${name} PROPERTIES TIMEOUT ${T_TIMEOUT})
endfunction()

# lumentrac_add_schema(<file.gschema.xml>): copies the schema into the build
# tree's schema directory, which the top level compiles.
function(lumentrac_add_schema file)
    get_filename_component(abs ${file} ABSOLUTE)
    get_filename_component(base ${file} NAME)
    configure_file(${abs} ${LUMENTRAC_SCHEMA_DIR}/${base} COPYONLY)
    set_property(GLOBAL APPEND PROPERTY LUMENTRAC_SCHEMAS ${LUMENTRAC_SCHEMA_DIR}/${base})
endfunction()

# lumentrac_add_bench(<name> SOURCES ... LIBS ...): a benchmark executable
# that prints its figures (Google Benchmark's main unless it has its own).
function(lumentrac_add_bench name)
    cmake_parse_arguments(B "" "" "SOURCES;LIBS" ${ARGN})
    add_executable(${name} ${B_SOURCES})
    target_link_libraries(${name} PRIVATE benchmark::benchmark ${B_LIBS})
endfunction()
