# The application model with the keep-alive and the open-platform client, and the QML module
# "Tavrin" that hands the screens the model and the read-only views they use.
qt_add_library(tavrin_model STATIC)
qt_add_qml_module(tavrin_model
    URI Tavrin
    VERSION 1.0
    RESOURCE_PREFIX /qt/qml
    OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/qml/Tavrin
    NO_PLUGIN_OPTIONAL
    SOURCES
        AaTableDraft.cpp AaTableDraft.h
        AppModel.cpp AppModel.h
        AppTermination.cpp AppTermination.h
        ExitDeadline.cpp ExitDeadline.h
        KeepAlive.cpp KeepAlive.h
        ModelTypes.h
        OpenPlatformSync.cpp OpenPlatformSync.h
        QmlTypes.cpp QmlTypes.h
        SquidNodeDraft.cpp SquidNodeDraft.h
        UplinkEventQueue.cpp UplinkEventQueue.h
)
target_include_directories(tavrin_model PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(tavrin_model PUBLIC
    tavrin_core tavrin_loopback tavrin_uplink tavrin_account tavrin_hud tavrin_platform_pip tavrin_displayloss
    Qt6::Network Qt6::Qml Qt6::Quick Qt6::Multimedia)
# The overlay's and the catalogue's QObject types are registered here through QML_FOREIGN,
# which needs their meta-type data.
qt_extract_metatypes(tavrin_hud)
qt_extract_metatypes(tavrin_core)
