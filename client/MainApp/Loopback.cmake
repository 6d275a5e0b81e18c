# The loopback listener for the broadcast extension's video samples.
add_library(tavrin_loopback STATIC
    FrameReceiver.cpp FrameReceiver.h
    LoopbackPacketParser.cpp LoopbackPacketParser.h
)
target_include_directories(tavrin_loopback PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(tavrin_loopback PUBLIC tavrin_core Qt6::Network)
