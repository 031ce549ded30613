# Cross-check of the vault's stored parameters and canary with an independent reader (Debian's
# python3-argon2 and python3-cryptography), in both directions.
add_test(NAME vault_python_reader
         COMMAND /usr/bin/python3 ${CMAKE_SOURCE_DIR}/tests/cross/vault_reader.py $<TARGET_FILE:pelto_tests>)
set_tests_properties(vault_python_reader PROPERTIES TIMEOUT 120)
