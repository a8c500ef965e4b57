# Fails when the README's C++ block is not examples/readme_example.cpp.
file(READ "${README}" readme)
file(READ "${EXAMPLE}" example)
string(FIND "${readme}" "```cpp\n${example}```" at)
if(at EQUAL -1)
  message(FATAL_ERROR "README.md's ```cpp block differs from ${EXAMPLE}")
endif()
