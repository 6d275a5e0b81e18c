# The app core without network: settings, catalogue, day log and event log, machine identity,
# advice model and squid settings, the extension's status record.
add_library(tavrin_core STATIC
    DiagFile.cpp DiagFile.h
    DiagLog.cpp DiagLog.h
)
target_include_directories(tavrin_core PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(tavrin_core PUBLIC tavrin_shared Qt6::Core)
