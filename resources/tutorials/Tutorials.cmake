# The connection tutorials' clips and narrations, made at build time with the GStreamer tools:
# each clip is a few seconds of a test card with the tutorial's name and a running time code, each
# narration a tone pattern as long as its clip, in English ("ENG") and German ("DEU"). Small and
# quick on purpose: they stand for the real recordings, which have the same names and formats.
# The video is VP9 in MP4: the MPEG-4 encoder of Debian's libav plugin loses the frames' times.

set(quillon_tutorial_outputs)
set(quillon_tutorial_frames 30) # 3 s at 10 frames a second
function(quillon_tutorial_clip file title)
    set(output "${CMAKE_BINARY_DIR}/resources/${file}")
    add_custom_command(OUTPUT "${output}"
        COMMAND "${QUILLON_GST_LAUNCH}" -q
            videotestsrc num-buffers=${quillon_tutorial_frames} pattern=smpte
            ! video/x-raw,width=320,height=240,framerate=10/1
            ! textoverlay "text=${title}" valignment=top halignment=center "font-desc=Sans Bold 14"
            ! timeoverlay valignment=bottom halignment=center "font-desc=Sans 12"
            ! videoconvert ! video/x-raw,format=I420 ! vp9enc deadline=1 cpu-used=8
            ! video/x-vp9,chroma-format=4:2:0 ! mp4mux ! filesink "location=${output}"
        COMMENT "Making the tutorial clip ${file}" VERBATIM)
    list(APPEND quillon_tutorial_outputs "${output}")
    set(quillon_tutorial_outputs "${quillon_tutorial_outputs}" PARENT_SCOPE)
endfunction()

# `pitch` tells the languages apart: ticks of the tone, ten a second.
function(quillon_tutorial_narration file pitch)
    set(output "${CMAKE_BINARY_DIR}/resources/${file}")
    add_custom_command(OUTPUT "${output}"
        COMMAND "${QUILLON_GST_LAUNCH}" -q
            audiotestsrc wave=ticks freq=${pitch} samplesperbuffer=4410 num-buffers=${quillon_tutorial_frames}
            ! audio/x-raw,rate=44100,channels=1 ! audioconvert ! lamemp3enc ! filesink "location=${output}"
        COMMENT "Making the tutorial narration ${file}" VERBATIM)
    list(APPEND quillon_tutorial_outputs "${output}")
    set(quillon_tutorial_outputs "${quillon_tutorial_outputs}" PARENT_SCOPE)
endfunction()

quillon_tutorial_clip(connectToMacTutorial.mp4 "Connect from a Mac")
quillon_tutorial_clip(connectToWindowsTutorial.mp4 "Connect from Windows")
quillon_tutorial_clip(QL_Explainer.mp4 "Quillon explained")
foreach(language ENG DEU)
    if(language STREQUAL "ENG")
        set(pitch 440)
    else()
        set(pitch 660)
    endif()
    quillon_tutorial_narration(${language}_QL_tutorial_MAC.mp3 ${pitch})
    quillon_tutorial_narration(${language}_QL_tutorial_PC.mp3 ${pitch})
    quillon_tutorial_narration(${language}_QL_Explainer.mp3 ${pitch})
endforeach()
add_custom_target(quillon_tutorials ALL DEPENDS ${quillon_tutorial_outputs})
