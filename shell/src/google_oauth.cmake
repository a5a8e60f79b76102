# Google loopback sign-in (google_login), linked into the shell.
add_library(ternova_google_oauth STATIC ${CMAKE_CURRENT_LIST_DIR}/google_oauth.cpp)
target_include_directories(ternova_google_oauth PUBLIC ${CMAKE_CURRENT_LIST_DIR})
