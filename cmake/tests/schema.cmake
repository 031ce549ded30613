# The database schema checked from outside: Python's own sqlite3 reads a database that the application
# created or upgraded and compares it with the schema written down independently in the script.
add_executable(pelto_make_db ${CMAKE_SOURCE_DIR}/tests/schema/make_db.cpp)
target_link_libraries(pelto_make_db PRIVATE pelto_core)
find_package(Python3 REQUIRED COMPONENTS Interpreter)
add_test(NAME schema.cross_check
         COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/tests/schema/check_schema.py $<TARGET_FILE:pelto_make_db>)
set_tests_properties(schema.cross_check PROPERTIES TIMEOUT 120)
