# The executable `tavrin`: the entry, the one window with its root chooser and the two
# unavailable screens, as the QML module "Tavrin.App".
# Qt 6.4's compiled bindings loop forever on type lookups in files of a module subfolder:
# the Vex files run as interpreted QML.
set_source_files_properties(Views/Vex/VexUnavailableView.qml Views/Vex/VexPageBackground.qml
    PROPERTIES QT_QML_SKIP_CACHEGEN TRUE)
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
        Views/Vex/VexUnavailableView.qml
        Views/Vex/VexPageBackground.qml
)
target_link_libraries(tavrin PRIVATE
    tavrin_model tavrin_modelplugin tavrin_views tavrin_viewsplugin Qt6::Gui Qt6::Quick)
