# Writes a C++ source that holds the bytes of INPUT as an array, so that the program carries its
# data in itself and finds it wherever it is started from (build folder, tests, an installed copy).
# Usage: cmake -DINPUT=file -DOUTPUT=file.cpp -DSYMBOL=name -DHEADER=header.h -P embed_file.cmake
file(READ "${INPUT}" content HEX)
string(LENGTH "${content}" hex_length)
math(EXPR byte_count "${hex_length} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${content}")
# Sixteen bytes a line keeps the generated file readable in a debugger.
string(REGEX REPLACE "((0x[0-9a-f][0-9a-f],){16})" "\\1\n    " bytes "${bytes}")
file(WRITE "${OUTPUT}.tmp"
    "// Generated from ${INPUT} by embed_file.cmake; do not edit.\n"
    "#include \"${HEADER}\"\n\n"
    "namespace {\n\n"
    "const unsigned char bytes[] = {\n    ${bytes}0x00};\n\n"
    "} // namespace\n\n"
    "std::string_view ${SYMBOL}()\n{\n"
    "    return {reinterpret_cast<const char*>(bytes), ${byte_count}};\n}\n")
# Only a changed text touches the output, so an unchanged file does not rebuild its users.
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
