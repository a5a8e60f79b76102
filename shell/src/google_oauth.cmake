# Google loopback sign-in (google_login), linked into the shell.

# The OAuth client and endpoints come from the build profile. They are written into a
# generated header in the build tree, each byte as a hex escape so that no profile value
# can break out of its string literal.
function(_ternova_oauth_literal out key)
  ternova_profile_value(value ${key})
  if(value STREQUAL "")
    message(FATAL_ERROR "Build profile ${TERNOVA_PROFILE}: ${key} is empty")
  endif()
  string(HEX "${value}" hex)
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "\\\\x\\1" escaped "${hex}")
  set(${out} "${escaped}" PARENT_SCOPE)
endfunction()

foreach(key authorizationEndpoint tokenEndpoint)
  ternova_profile_value(endpoint ${key})
  if(NOT endpoint MATCHES "^https?://[^/?#]+")
    message(FATAL_ERROR "Build profile ${TERNOVA_PROFILE}: ${key} must be an http(s) URL")
  endif()
endforeach()
_ternova_oauth_literal(oauth_client_id desktopClientId)
_ternova_oauth_literal(oauth_client_secret desktopClientSecret)
_ternova_oauth_literal(oauth_authorization_endpoint authorizationEndpoint)
_ternova_oauth_literal(oauth_token_endpoint tokenEndpoint)
set(TERNOVA_OAUTH_GENERATED_DIR ${CMAKE_CURRENT_BINARY_DIR}/oauth_generated)
configure_file(${CMAKE_CURRENT_LIST_DIR}/oauth/build_settings.h.in
  ${TERNOVA_OAUTH_GENERATED_DIR}/oauth/build_settings.h @ONLY)

# The token request trusts only a copy of the public root certificates taken at build time.
set(TERNOVA_ROOT_CERTIFICATES "/etc/ssl/certs/ca-certificates.crt" CACHE FILEPATH
  "PEM bundle of public root certificates embedded into the shell")
add_custom_command(
  OUTPUT ${TERNOVA_OAUTH_GENERATED_DIR}/oauth/ca_bundle.cpp
  COMMAND ${CMAKE_COMMAND} -DINPUT=${TERNOVA_ROOT_CERTIFICATES}
    -DOUTPUT=${TERNOVA_OAUTH_GENERATED_DIR}/oauth/ca_bundle.cpp
    -P ${CMAKE_CURRENT_LIST_DIR}/oauth/embed_root_certificates.cmake
  DEPENDS ${TERNOVA_ROOT_CERTIFICATES} ${CMAKE_CURRENT_LIST_DIR}/oauth/embed_root_certificates.cmake
  COMMENT "Embedding root certificates"
  VERBATIM)

find_package(CURL REQUIRED)
find_package(OpenSSL REQUIRED)
find_package(nlohmann_json REQUIRED)
pkg_check_modules(TERNOVA_GIO REQUIRED IMPORTED_TARGET gio-2.0)

add_library(ternova_google_oauth STATIC
  ${CMAKE_CURRENT_LIST_DIR}/google_oauth.cpp
  ${CMAKE_CURRENT_LIST_DIR}/oauth/browser_launcher.cpp
  ${CMAKE_CURRENT_LIST_DIR}/oauth/encoding.cpp
  ${CMAKE_CURRENT_LIST_DIR}/oauth/http_client.cpp
  ${CMAKE_CURRENT_LIST_DIR}/oauth/loopback_listener.cpp
  ${CMAKE_CURRENT_LIST_DIR}/oauth/pkce.cpp
  ${TERNOVA_OAUTH_GENERATED_DIR}/oauth/ca_bundle.cpp)
target_include_directories(ternova_google_oauth
  PUBLIC ${CMAKE_CURRENT_LIST_DIR}
  PRIVATE ${TERNOVA_OAUTH_GENERATED_DIR})
target_link_libraries(ternova_google_oauth
  PRIVATE CURL::libcurl OpenSSL::Crypto nlohmann_json::nlohmann_json PkgConfig::TERNOVA_GIO
  PUBLIC Threads::Threads)

set(TERNOVA_OAUTH_TESTS ${CMAKE_CURRENT_LIST_DIR}/../tests)
add_executable(google_oauth_tests
  ${TERNOVA_OAUTH_TESTS}/google_oauth_helpers_test.cpp
  ${TERNOVA_OAUTH_TESTS}/google_oauth_flow_test.cpp
  ${TERNOVA_OAUTH_TESTS}/google_oauth_test_support.cpp)
target_include_directories(google_oauth_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(google_oauth_tests PRIVATE ternova_google_oauth OpenSSL::SSL
  nlohmann_json::nlohmann_json GTest::gtest_main)
include(GoogleTest)
gtest_discover_tests(google_oauth_tests TEST_PREFIX "google_oauth." DISCOVERY_TIMEOUT 30)

# The real GIO launcher gets a binary of its own: the test points the desktop's browser
# association at a scripted browser before GIO is first used in the process.
add_executable(google_oauth_launcher_test
  ${TERNOVA_OAUTH_TESTS}/google_oauth_launcher_test.cpp
  ${TERNOVA_OAUTH_TESTS}/google_oauth_test_support.cpp)
target_include_directories(google_oauth_launcher_test PRIVATE ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(google_oauth_launcher_test PRIVATE ternova_google_oauth OpenSSL::SSL
  nlohmann_json::nlohmann_json GTest::gtest_main)
gtest_discover_tests(google_oauth_launcher_test TEST_PREFIX "google_oauth." DISCOVERY_TIMEOUT 30)

# End to end: the real shell window signs in through the reference service's development
# identity provider, with a scripted default browser. Needs a display (ctest runs under
# Xvfb) and the service on the demo profile's port, taken under the shared e2e lock.
add_executable(google_oauth_e2e_browser ${TERNOVA_OAUTH_TESTS}/google_oauth_e2e_browser.cpp)
target_include_directories(google_oauth_e2e_browser PRIVATE ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(google_oauth_e2e_browser PRIVATE ternova_google_oauth CURL::libcurl)
set_target_properties(google_oauth_e2e_browser PROPERTIES
  RUNTIME_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})

add_executable(google_oauth_e2e_launch ${TERNOVA_OAUTH_TESTS}/google_oauth_e2e_launch.cpp)
target_link_libraries(google_oauth_e2e_launch PRIVATE ternova_shell)
set_target_properties(google_oauth_e2e_launch PROPERTIES
  RUNTIME_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})

add_executable(google_oauth_e2e_test ${TERNOVA_OAUTH_TESTS}/google_oauth_e2e_test.cpp)
target_link_libraries(google_oauth_e2e_test PRIVATE nlohmann_json::nlohmann_json
  PkgConfig::TERNOVA_GIO GTest::gtest_main)
# A service binary built elsewhere may stand in for this tree's own (saves a long build).
set(TERNOVA_E2E_SERVICE "" CACHE FILEPATH "ternova-service for the shell's end-to-end tests")
if(TERNOVA_E2E_SERVICE)
  set(oauth_e2e_service ${TERNOVA_E2E_SERVICE})
else()
  set(oauth_e2e_service $<TARGET_FILE:ternova-service>)
  add_dependencies(google_oauth_e2e_test ternova-service)
endif()
target_compile_definitions(google_oauth_e2e_test PRIVATE
  TERNOVA_SERVICE="${oauth_e2e_service}"
  TERNOVA_E2E_BROWSER="$<TARGET_FILE:google_oauth_e2e_browser>"
  TERNOVA_E2E_LAUNCH="$<TARGET_FILE:google_oauth_e2e_launch>")
add_dependencies(google_oauth_e2e_test google_oauth_e2e_browser google_oauth_e2e_launch)
gtest_discover_tests(google_oauth_e2e_test TEST_PREFIX "google_oauth." DISCOVERY_TIMEOUT 30
  PROPERTIES TIMEOUT 300 LABELS e2e)
