# The app's information dictionary: ${CMAKE_BINARY_DIR}/bin/Info.plist, beside the executables.
#
# Every key is a cache variable of the same name, e.g. -DTavrinBrand=vex. An empty value is
# written as an empty <string>; the value "<absent>" (or naming the key in TAVRIN_PLIST_OMIT)
# leaves the key out of the file, for builds that test a missing key.

set(TAVRIN_INFO_PLIST_KEYS
    CFBundleIdentifier CFBundleDisplayName CFBundleShortVersionString CFBundleVersion
    BroadcastExtensionID
    TavrinEnvironmentReady TavrinEnvironment TavrinBrand
    TavrinDefaultServerURL TavrinPineappleServerURL TavrinDaxEndpoint
    TavrinSupportedPlatforms TavrinOpenPlatforms
    TavrinAppGroupID TavrinLoopbackPort
    TavrinSupportHost TavrinSupportURL)

set(CFBundleIdentifier "com.tavrin.app" CACHE STRING "Bundle identifier")
set(CFBundleDisplayName "Tavrin" CACHE STRING "Name shown to the user")
set(CFBundleShortVersionString "${PROJECT_VERSION}" CACHE STRING "Marketing version")
set(CFBundleVersion "1" CACHE STRING "Build number")
set(BroadcastExtensionID "com.tavrin.app.broadcast" CACHE STRING "Bundle identifier of the broadcast extension")
set(TavrinEnvironmentReady "YES" CACHE STRING "YES enables the server addresses and launch overrides")
set(TavrinEnvironment "development" CACHE STRING "Build environment name")
set(TavrinBrand "" CACHE STRING "Edition code: empty or nu (default edition), vex")
set(TavrinDefaultServerURL "ws://127.0.0.1:47020" CACHE STRING "Default gateway address")
set(TavrinPineappleServerURL "" CACHE STRING "Gateway address of the pineapple platforms")
set(TavrinDaxEndpoint "ws://127.0.0.1:47030" CACHE STRING "Account-platform endpoint")
set(TavrinSupportedPlatforms "wpk,aa,ypk,hh" CACHE STRING "Platform keys built in (comma list)")
set(TavrinOpenPlatforms "wpk,aa,ypk,hh" CACHE STRING "Platform keys open by default (comma list)")
set(TavrinAppGroupID "group.com.tavrin.app" CACHE STRING "Shared-container suite name")
set(TavrinLoopbackPort "47010" CACHE STRING "Loopback TCP port of the broadcast extension")
set(TavrinSupportHost "127.0.0.1" CACHE STRING "Link text of the support line")
set(TavrinSupportURL "http://127.0.0.1:47040/support" CACHE STRING "Link target of the support line")
set(TAVRIN_PLIST_OMIT "" CACHE STRING "Information-dictionary keys to leave out of Info.plist")

function(_tavrin_xml_escape out text)
    string(REPLACE "&" "&amp;" text "${text}")
    string(REPLACE "<" "&lt;" text "${text}")
    string(REPLACE ">" "&gt;" text "${text}")
    string(REPLACE "\"" "&quot;" text "${text}")
    string(REPLACE "'" "&apos;" text "${text}")
    set(${out} "${text}" PARENT_SCOPE)
endfunction()

# tavrin_write_info_plist(<output> [OMIT <keys...>] [SET <key> <value> ...])
# Writes an Info.plist with the build's values, less the keys in OMIT, with the SET pairs
# replacing (or adding) values. The file is rewritten only when its content changes.
function(tavrin_write_info_plist output)
    cmake_parse_arguments(P "" "" "OMIT;SET" ${ARGN})
    set(keys ${TAVRIN_INFO_PLIST_KEYS})
    foreach(key ${keys})
        set(value_${key} "${${key}}")
    endforeach()
    list(LENGTH P_SET count)
    math(EXPR odd "${count} % 2")
    if(odd)
        message(FATAL_ERROR "tavrin_write_info_plist: SET takes key and value pairs")
    endif()
    set(i 0)
    while(i LESS count)
        list(GET P_SET ${i} key)
        math(EXPR j "${i} + 1")
        list(GET P_SET ${j} value)
        if(NOT key IN_LIST keys)
            list(APPEND keys ${key})
        endif()
        set(value_${key} "${value}")
        math(EXPR i "${i} + 2")
    endwhile()

    set(body "")
    foreach(key ${keys})
        if(key IN_LIST P_OMIT OR key IN_LIST TAVRIN_PLIST_OMIT OR "${value_${key}}" STREQUAL "<absent>")
            continue()
        endif()
        _tavrin_xml_escape(k "${key}")
        _tavrin_xml_escape(v "${value_${key}}")
        string(APPEND body "\t<key>${k}</key>\n\t<string>${v}</string>\n")
    endforeach()
    set(content "<?xml version=\"1.0\" encoding=\"UTF-8\"?>
<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">
<plist version=\"1.0\">
<dict>
${body}</dict>
</plist>
")
    if(EXISTS "${output}")
        file(READ "${output}" old)
        if(old STREQUAL content)
            return()
        endif()
    endif()
    file(WRITE "${output}" "${content}")
endfunction()

tavrin_write_info_plist(${CMAKE_BINARY_DIR}/bin/Info.plist)
