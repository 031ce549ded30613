# The set-up and run scripts on a copy of the tree, with npm and the package tools replaced (no network).
add_test(NAME scripts.setup COMMAND bash ${CMAKE_SOURCE_DIR}/tests/scripts/setup_scripts.sh ${CMAKE_SOURCE_DIR})
set_tests_properties(scripts.setup PROPERTIES TIMEOUT 300 LABELS scripts)
