# The golden inheritance packets read back by Python's JSON reader (key order, no repeated key, both forms).
add_test(NAME packet_golden_python
         COMMAND /usr/bin/python3 ${CMAKE_SOURCE_DIR}/tests/cross/packet_golden.py
                 ${CMAKE_SOURCE_DIR}/tests/cpp/features/inheritance/golden)
set_tests_properties(packet_golden_python PROPERTIES TIMEOUT 60)
