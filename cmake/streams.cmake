# Transport streams made at build time: ffmpeg makes the elementary streams, tsbuild the rest.

find_program(FFMPEG_PROGRAM ffmpeg REQUIRED)

# stb_media(<file> <source> [VIDEO_KBITS <rate>] [OPEN_GOP]): an elementary stream in the current
# binary folder, 4.8 s of one of ffmpeg's synthetic sources (lavfi). <name>.m2v is MPEG-2 video,
# 720x576 at 25 frames/s and about 1 Mbit/s (or VIDEO_KBITS), in closed groups of 10 pictures (an
# I-picture every 400 ms), or with OPEN_GOP in open groups of 12 as broadcasters send them (every
# 480 ms); <name>.mp2 is MPEG audio Layer II, 48 kHz stereo at 128 kbit/s.
function(stb_media file source)
  cmake_parse_arguments(PARSE_ARGV 2 ARG "OPEN_GOP" "VIDEO_KBITS" "")
  set(gop_flags +cgop+bitexact)
  if(ARG_OPEN_GOP)
    set(gop_flags +bitexact)
  endif()
  if(NOT ARG_VIDEO_KBITS)
    set(ARG_VIDEO_KBITS 1000)
  endif()
  math(EXPR max_kbits "${ARG_VIDEO_KBITS} * 6 / 5")
  math(EXPR buffer_kbits "${ARG_VIDEO_KBITS} * 2 / 5")
  if(file MATCHES "\\.m2v$")
    set(coding -s 720x576 -r 25 -aspect 4:3 -pix_fmt yuv420p -c:v mpeg2video -g 12 -bf 2
               -flags ${gop_flags} -sc_threshold 1000000000
               -b:v ${ARG_VIDEO_KBITS}k -maxrate ${max_kbits}k -bufsize ${buffer_kbits}k
               -f mpeg2video)
  else()
    set(coding -ar 48000 -ac 2 -c:a mp2 -b:a 128k -flags +bitexact -f mp2)
  endif()
  add_custom_command(
    OUTPUT "${CMAKE_CURRENT_BINARY_DIR}/${file}"
    COMMAND "${FFMPEG_PROGRAM}" -nostdin -loglevel error -y -f lavfi -i "${source}" -t 4.8
            -threads 1 ${coding} "${file}"
    VERBATIM)
endfunction()

# stb_streams(<target> <description> TRANSPONDERS <name>... [MEDIA <file>...]
#             [DESTINATION <folder>] [CHANNEL_FILE <file>])
# A target that builds <name>.ts for each named transponder of the description, and the network's
# channel file, in DESTINATION (default: the current binary folder). MEDIA: the stb_media() files
# that the description names.
function(stb_streams target description)
  cmake_parse_arguments(PARSE_ARGV 2 ARG "" "DESTINATION;CHANNEL_FILE" "TRANSPONDERS;MEDIA")
  cmake_path(ABSOLUTE_PATH description)
  list(TRANSFORM ARG_MEDIA PREPEND "${CMAKE_CURRENT_BINARY_DIR}/")
  if(NOT ARG_DESTINATION)
    set(ARG_DESTINATION "${CMAKE_CURRENT_BINARY_DIR}")
  endif()
  file(MAKE_DIRECTORY "${ARG_DESTINATION}")

  set(outputs)
  foreach(name IN LISTS ARG_TRANSPONDERS)
    set(output "${ARG_DESTINATION}/${name}.ts")
    add_custom_command(
      OUTPUT "${output}"
      COMMAND tsbuild stream "${description}" ${name} "${output}" "${CMAKE_CURRENT_BINARY_DIR}"
      DEPENDS tsbuild "${description}" ${ARG_MEDIA}
      VERBATIM)
    list(APPEND outputs "${output}")
  endforeach()
  if(ARG_CHANNEL_FILE)
    set(output "${ARG_DESTINATION}/${ARG_CHANNEL_FILE}")
    add_custom_command(
      OUTPUT "${output}"
      COMMAND tsbuild channels "${description}" "${output}"
      DEPENDS tsbuild "${description}"
      VERBATIM)
    list(APPEND outputs "${output}")
  endif()
  add_custom_target(${target} ALL DEPENDS ${outputs})
endfunction()
