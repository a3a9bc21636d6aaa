# Fails when a source file includes a header of a layer above its own, so that the layers
# stay what src/CMakeLists.txt says they are: a library that compiles today because the
# include path happens to reach a higher folder would otherwise link only by luck.
# Usage: cmake -DSRC=<src folder> -P CheckLayers.cmake

set(rank_text 0)
set(rank_platform 1)
set(rank_settings 2)
set(rank_engine 2)
set(rank_textview 3)
set(rank_gui 4)
set(rank_dialogs 4)
set(rank_mainwindow 4)
set(rank_app 5)

file(GLOB_RECURSE files RELATIVE ${SRC} ${SRC}/*.cpp ${SRC}/*.h)
set(faults "")
foreach(file IN LISTS files)
    string(REGEX MATCH "^[^/]+" folder "${file}")
    if(NOT DEFINED rank_${folder})
        continue()
    endif()
    file(STRINGS ${SRC}/${file} includes REGEX "^#include \"[a-z]+/")
    foreach(line IN LISTS includes)
        string(REGEX REPLACE "^#include \"([a-z]+)/.*" "\\1" target "${line}")
        if(NOT DEFINED rank_${target})
            continue()
        endif()
        # dialogs/ shares the widget library with mainwindow/ but never reaches into it.
        if(rank_${target} GREATER rank_${folder}
           OR (folder STREQUAL "dialogs" AND target STREQUAL "mainwindow"))
            string(APPEND faults "\n  ${file}: ${line}")
        endif()
    endforeach()
endforeach()
if(faults)
    message(FATAL_ERROR "Includes of a higher layer:${faults}")
endif()
