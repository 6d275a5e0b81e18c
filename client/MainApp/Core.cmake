# The app core without network: settings, catalogue, day log and event log, machine identity,
# advice model and squid settings, the account's cached values, the extension's status record,
# the JSON writer.
add_library(tavrin_core STATIC
    AaSquidSettings.cpp AaSquidSettings.h
    AccountStore.cpp AccountStore.h
    AdviceModelSetting.cpp AdviceModelSetting.h
    AppInfo.cpp AppInfo.h
    AppSettings.cpp AppSettings.h SettingKeys.h
    BrandUI.cpp BrandUI.h
    DiagFile.cpp DiagFile.h
    DiagLog.cpp DiagLog.h
    EventLog.cpp EventLog.h
    ExtensionHeartbeat.cpp ExtensionHeartbeat.h
    GameCatalog.cpp GameCatalog.h
    GamePageRules.cpp GamePageRules.h
    MachineID.cpp MachineID.h
    SquidManualSettings.cpp SquidManualSettings.h
    StoredNumber.cpp StoredNumber.h
    ThrottledDefaults.cpp ThrottledDefaults.h
    WireJson.cpp WireJson.h
)
target_include_directories(tavrin_core PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(tavrin_core PUBLIC tavrin_shared Qt6::Core)
