# Pictures made at build time from ffmpeg's synthetic sources (lavfi), nothing copied.

find_package(Python3 REQUIRED COMPONENTS Interpreter)

# stb_photo(<name> <source> [TITLE <text>] [PHOTOGRAPHER <text>] [ALBUM <text>]): <name>.png, one
# picture of the source, and <name>.pta, the store's picture file that tools/mediapack makes of it,
# in the current binary folder.
function(stb_photo name source)
  cmake_parse_arguments(PARSE_ARGV 2 ARG "" "TITLE;PHOTOGRAPHER;ALBUM" "")
  set(png "${CMAKE_CURRENT_BINARY_DIR}/${name}.png")
  set(pta "${CMAKE_CURRENT_BINARY_DIR}/${name}.pta")
  foreach(text IN ITEMS TITLE PHOTOGRAPHER ALBUM)
    if(NOT DEFINED ARG_${text})
      set(ARG_${text} "${name}")
    endif()
  endforeach()
  add_custom_command(
    OUTPUT "${pta}" "${png}"
    COMMAND "${FFMPEG_PROGRAM}" -nostdin -loglevel error -y -f lavfi -i "${source}"
            -frames:v 1 "${png}"
    COMMAND "${Python3_EXECUTABLE}" "${PROJECT_SOURCE_DIR}/tools/mediapack/mediapack.py" pta
            "${png}" "${pta}" "${ARG_TITLE}" "${ARG_PHOTOGRAPHER}" "${ARG_ALBUM}"
    DEPENDS "${PROJECT_SOURCE_DIR}/tools/mediapack/mediapack.py"
    VERBATIM)
endfunction()

# stb_still(<file> <source>): <file>, one MPEG-2 intra picture of the source at its own size, coded
# as the store's pictures are, in the current binary folder.
function(stb_still file source)
  add_custom_command(
    OUTPUT "${CMAKE_CURRENT_BINARY_DIR}/${file}"
    COMMAND "${FFMPEG_PROGRAM}" -nostdin -loglevel error -y -f lavfi -i "${source}" -frames:v 1
            -c:v mpeg2video -q:v 2 -flags +bitexact -f mpeg2video "${file}"
    VERBATIM)
endfunction()
