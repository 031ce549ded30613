# The set-up and run scripts on a copy of the tree, with npm and the package tools replaced (no network). Each
# part is a test of its own: every set-up it runs starts node several times, which on a loaded machine takes
# a second or more each, so the parts run side by side.
foreach(part installs npm_settings signals failures old_node old_node_web pinned_offline pinned_damaged pinned_wrong)
  add_test(NAME scripts.setup_${part}
           COMMAND bash ${CMAKE_SOURCE_DIR}/tests/scripts/setup_scripts.sh ${CMAKE_SOURCE_DIR} ${part})
  set_tests_properties(scripts.setup_${part} PROPERTIES TIMEOUT 300 LABELS scripts)
endforeach()
