# The credential store against a real gnome-keyring inside its own D-Bus session (one locked-keyring case).
add_test(NAME keychain_secret_service
         COMMAND bash ${CMAKE_SOURCE_DIR}/tests/cross/keychain_session.sh $<TARGET_FILE:pelto_tests>)
set_tests_properties(keychain_secret_service PROPERTIES TIMEOUT 180)
