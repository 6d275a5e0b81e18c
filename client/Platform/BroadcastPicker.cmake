# The system broadcast picker, its sheet, the broadcast extension runner of this machine and the
# system's recording indicator.
add_library(tavrin_broadcastpicker STATIC
    ${CMAKE_CURRENT_LIST_DIR}/BroadcastPicker.cpp ${CMAKE_CURRENT_LIST_DIR}/BroadcastPicker.h
    ${CMAKE_CURRENT_LIST_DIR}/BroadcastSheet.cpp ${CMAKE_CURRENT_LIST_DIR}/BroadcastSheet.h
    ${CMAKE_CURRENT_LIST_DIR}/BroadcastExtensionProcess.cpp ${CMAKE_CURRENT_LIST_DIR}/BroadcastExtensionProcess.h
    ${CMAKE_CURRENT_LIST_DIR}/BroadcastIndicator.cpp ${CMAKE_CURRENT_LIST_DIR}/BroadcastIndicator.h
)
target_include_directories(tavrin_broadcastpicker PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(tavrin_broadcastpicker PUBLIC tavrin_platform tavrin_reader Qt6::Gui)
