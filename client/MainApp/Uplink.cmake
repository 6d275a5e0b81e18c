# The gateway protocol: its JSON messages and the WebSocket uplink.
add_library(tavrin_uplink STATIC
    ${CMAKE_CURRENT_LIST_DIR}/ConnectionDrain.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ConnectionDrain.h
    ${CMAKE_CURRENT_LIST_DIR}/GatewayMessage.cpp
    ${CMAKE_CURRENT_LIST_DIR}/GatewayMessage.h
    ${CMAKE_CURRENT_LIST_DIR}/StreamUplink.cpp
    ${CMAKE_CURRENT_LIST_DIR}/StreamUplink.h
)
target_include_directories(tavrin_uplink PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(tavrin_uplink PUBLIC tavrin_core tavrin_platform Qt6::Core Qt6::Network Qt6::WebSockets)
