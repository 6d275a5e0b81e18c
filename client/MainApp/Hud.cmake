# The floating overlay: frames, the picture-in-picture controller and the content it draws.
add_library(tavrin_hud STATIC
    HUDFrame.cpp HUDFrame.h
    HUDLabel.cpp HUDLabel.h
    HUDPipViewController.cpp HUDPipViewController.h
    RemoteHUD.cpp RemoteHUD.h
)
target_include_directories(tavrin_hud PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(tavrin_hud PUBLIC tavrin_core tavrin_platform_pip Qt6::Gui Qt6::Quick)
