# The app's application object: held keys flagged as repeats, then the reader's key gate, and the
# app's registration with a registry that comes back.
add_library(tavrin_application STATIC ReaderKeyGatedApplication.cpp ReaderKeyGatedApplication.h)
target_include_directories(tavrin_application PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(tavrin_application PUBLIC tavrin_reader tavrin_heldkeys Qt6::Gui)

# The executable `tavrin`: the entry, the one window with its root chooser and the default
# unavailable screen, as the QML module "Tavrin.App". The Vex edition's screens come from
# the module "Tavrin.Vex" (Views/Vex).
qt_add_executable(tavrin
    main.cpp
    TavrinApp.cpp TavrinApp.h
)
qt_add_qml_module(tavrin
    URI Tavrin.App
    VERSION 1.0
    RESOURCE_PREFIX /qt/qml
    OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/qml/Tavrin/App
    QML_FILES
        Main.qml
        AppRoot.qml
        UnavailableView.qml
)
target_link_libraries(tavrin PRIVATE
    tavrin_model tavrin_modelplugin tavrin_views tavrin_viewsplugin tavrin_vex tavrin_vexplugin
    tavrin_application Qt6::Gui Qt6::Quick)
