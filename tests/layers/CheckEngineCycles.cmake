# Fails when two parts of the engine include each other (a header or source of one includes
# the other's header, and back): such a pair can only be understood, changed and tested
# together. One of them takes a forward declaration, or the type both need gets a header
# of its own.
# Usage: cmake -DSRC=<src folder> -P CheckEngineCycles.cmake

cmake_minimum_required(VERSION 3.25)

file(GLOB files RELATIVE ${SRC}/engine ${SRC}/engine/*.cpp ${SRC}/engine/*.h)
set(parts "")
foreach(file IN LISTS files)
    string(REGEX REPLACE "\\.(cpp|h)$" "" part "${file}")
    list(APPEND parts ${part})
    file(STRINGS ${SRC}/engine/${file} includes REGEX "^#include \"engine/")
    foreach(line IN LISTS includes)
        string(REGEX REPLACE "^#include \"engine/(.*)\\.h\".*" "\\1" used "${line}")
        if(NOT used STREQUAL part)
            list(APPEND uses_${part} ${used})
        endif()
    endforeach()
endforeach()
list(REMOVE_DUPLICATES parts)
set(faults "")
foreach(a IN LISTS parts)
    foreach(b IN LISTS uses_${a})
        if(a STRLESS b AND b IN_LIST parts AND a IN_LIST uses_${b})
            string(APPEND faults "\n  engine/${a} <-> engine/${b}")
        endif()
    endforeach()
endforeach()
if(faults)
    message(FATAL_ERROR "Engine parts that include each other:${faults}")
endif()
