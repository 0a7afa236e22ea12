# SPDX-License-Identifier: MIT
# Writes OUT: a C++ source holding, as text, every file of the folders FOLDERS (comma-separated,
# relative to BASE), for embedded.h. Run by vz_embed_files at build time:
#   cmake -DBASE=dir -DFOLDERS=scenes,figures -DOUT=embedded.cpp -P embed.cmake
set(DELIM "vz_embedded")
set(BODY "// Made by the build from tools/assets (embed.cmake); edit the SVG files, not this.\n")
string(APPEND BODY "#include \"embedded.h\"\n\n#include <algorithm>\n\nnamespace {\n\n")
string(APPEND BODY "struct Entry {\n    std::string_view path, text;\n};\n\n")
set(TABLE "constexpr Entry ENTRIES[] = {\n")
set(N 0)
string(REPLACE "," ";" FOLDERS "${FOLDERS}")
set(FILES "")
foreach(d IN LISTS FOLDERS)
  file(GLOB found RELATIVE "${BASE}" "${BASE}/${d}/*.svg")
  list(APPEND FILES ${found})
endforeach()
list(SORT FILES)
foreach(f IN LISTS FILES)
  file(READ "${BASE}/${f}" TEXT)
  string(FIND "${TEXT}" ")${DELIM}\"" CLASH)
  if(NOT CLASH EQUAL -1)
    message(FATAL_ERROR "${f} holds the text that ends the embedding")
  endif()
  # The length from sizeof, not from the compiler counting the characters at compile time.
  string(APPEND BODY "constexpr char FILE_${N}[] = R\"${DELIM}(${TEXT})${DELIM}\";\n")
  string(APPEND TABLE "    {\"${f}\", {FILE_${N}, sizeof(FILE_${N}) - 1}},\n")
  math(EXPR N "${N} + 1")
endforeach()
string(APPEND BODY "\n${TABLE}    {\"\", \"\"},\n};\n\n}   // namespace\n\n")
string(APPEND BODY [=[
std::string_view embedded_file(std::string_view path) {
    for (const Entry& e : ENTRIES)
        if (!e.path.empty() && e.path == path) return e.text;
    return {};
}

std::vector<std::string_view> embedded_files(std::string_view folder) {
    std::vector<std::string_view> out;
    for (const Entry& e : ENTRIES)
        if (!e.path.empty() && e.path.substr(0, folder.size()) == folder) out.push_back(e.path);
    return out;
}
]=])
file(WRITE "${OUT}" "${BODY}")
