# The picture-in-picture stand-in (a floating window), the application lifecycle it needs and
# the shared audio session.
add_library(tavrin_platform_pip STATIC
    AudioSession.cpp AudioSession.h
    PipPlatform.cpp PipPlatform.h
    PipWindow.cpp PipWindow.h
)
target_include_directories(tavrin_platform_pip PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(tavrin_platform_pip PUBLIC tavrin_platform tavrin_reader Qt6::Gui Qt6::Quick)
