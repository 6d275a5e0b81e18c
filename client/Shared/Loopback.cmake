# The loopback protocol with the broadcast extension.
target_sources(tavrin_shared PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/Loopback.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Loopback.h
)
