# Fails when the engine reads the program-wide backup list or system settings: a job works
# on the records and settings it was given when it was made, so that the window may edit its
# list while a job runs, and every caller (window, headless run, tests) gives a job the same.
# Usage: cmake -DSRC=<src folder> -P CheckEngineGlobals.cmake

file(GLOB files ${SRC}/engine/*.cpp ${SRC}/engine/*.h)
set(faults "")
foreach(file IN LISTS files)
    file(STRINGS ${file} lines REGEX "(^|[^A-Za-z_])(DataRecList|SystemSettings|GetDataRec)([^A-Za-z_]|$)")
    foreach(line IN LISTS lines)
        # The settings headers name their types (TDataRecList, TSystemSettings): no global.
        if(line MATCHES "^#include")
            continue()
        endif()
        get_filename_component(name ${file} NAME)
        string(APPEND faults "\n  engine/${name}: ${line}")
    endforeach()
endforeach()
if(faults)
    message(FATAL_ERROR "The engine reads a global:${faults}")
endif()
