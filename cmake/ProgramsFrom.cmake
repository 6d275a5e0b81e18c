# A folder that builds nothing of its own: it runs the programs of the build folder
# TAVRIN_PROGRAMS_FROM beside its own Info.plist, for another edition or other settings without
# a second build of the same code. The programs are hard links to that folder's (copies where
# a link cannot be made), taken again whenever that folder has built them anew; the programs
# find the Info.plist in the folder they were started from, so each folder keeps its own.

# What scripts/run starts: the app, the two peers and the extension stand-in.
set(TAVRIN_RUN_PROGRAMS tavrin tavrin_account_peer tavrin_gateway_peer com.tavrin.app.broadcast)

get_filename_component(from "${TAVRIN_PROGRAMS_FROM}" ABSOLUTE BASE_DIR "${CMAKE_BINARY_DIR}")
if(from STREQUAL CMAKE_BINARY_DIR)
    message(FATAL_ERROR "TAVRIN_PROGRAMS_FROM names this folder itself: ${from}")
endif()

set(taken "")
foreach(program ${TAVRIN_RUN_PROGRAMS})
    set(source "${from}/bin/${program}")
    set(output "${CMAKE_BINARY_DIR}/bin/${program}")
    add_custom_command(OUTPUT "${output}"
        COMMAND "${CMAKE_COMMAND}" -DSOURCE=${source} -DOUTPUT=${output} -P "${CMAKE_CURRENT_LIST_DIR}/TakeProgram.cmake"
        DEPENDS "${source}"
        COMMENT "Taking ${program} from ${from}"
        VERBATIM)
    list(APPEND taken "${output}")
endforeach()
add_custom_target(programs ALL DEPENDS ${taken})
