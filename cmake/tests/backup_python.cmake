# Cross-check of encrypted backup files with an independent reader (Debian's python3-argon2 and
# python3-cryptography), in both directions, comparing every table with Python's sqlite3.
add_test(NAME backup_python_reader
         COMMAND /usr/bin/python3 ${CMAKE_SOURCE_DIR}/tests/cross/backup_reader.py $<TARGET_FILE:pelto_tests>)
set_tests_properties(backup_python_reader PROPERTIES TIMEOUT 120)
