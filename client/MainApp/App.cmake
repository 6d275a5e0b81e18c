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
    tavrin_reader Qt6::Gui Qt6::Quick)
