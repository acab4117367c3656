# Writes OUTPUT, a C++ source holding the resource script (SCRIPT), its header (HEADER)
# and the files of FILES ("|"-separated paths) as byte arrays, for ModuleResources.h.
# Run with cmake -P at build time.

function(hex_array var path)
  file(READ "${path}" hex HEX)
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  string(REGEX REPLACE "((0x[0-9a-f][0-9a-f],){24})" "\\1\n  " bytes "${bytes}")
  set(${var} "${bytes}" PARENT_SCOPE)
endfunction()

string(REPLACE "|" ";" files "${FILES}")

set(out "// Generated from the files of resources/ at build time: do not edit.\n")
string(APPEND out "#include \"resources/ModuleResources.h\"\n\nnamespace {\n\n")
hex_array(script "${SCRIPT}")
string(APPEND out "const unsigned char kScript[] = {\n  ${script}0x00};\n\n")
hex_array(header "${HEADER}")
string(APPEND out "const unsigned char kHeader[] = {\n  ${header}0x00};\n\n")

set(index 0)
set(table "")
foreach(path IN LISTS files)
  get_filename_component(name "${path}" NAME)
  file(SIZE "${path}" size)
  hex_array(bytes "${path}")
  string(APPEND out "const unsigned char kFile${index}[] = {\n  ${bytes}};\n\n")
  string(APPEND table "  {\"${name}\", kFile${index}, ${size}UL},\n")
  math(EXPR index "${index} + 1")
endforeach()

string(APPEND out "const EmbeddedResourceFile kFiles[] = {\n${table}  {nullptr, nullptr, 0UL}};\n\n")
string(APPEND out "}  // namespace\n\n")
string(APPEND out "const char* ModuleResourceScript() { return reinterpret_cast<const char*>(kScript); }\n\n")
string(APPEND out "const char* ModuleResourceHeader() { return reinterpret_cast<const char*>(kHeader); }\n\n")
string(APPEND out "const EmbeddedResourceFile* ModuleResourceFiles(unsigned long* count) {\n")
string(APPEND out "  if (count) *count = ${index};\n  return kFiles;\n}\n")

file(WRITE "${OUTPUT}" "${out}")
