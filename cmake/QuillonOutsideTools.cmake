# Every outside program and GStreamer element that the build, the tests and the application call,
# each with the Debian package that brings it (scripts/packages.txt installs the same packages).
# Configure checks them all before anything is built, so a machine that lacks one stops here with
# its name and package instead of failing deep inside a long build or at a test's first call.

# <variable> <program> <package>: the variable holds the program's path for the build steps.
set(quillon_build_programs
    "RSVG_CONVERT rsvg-convert librsvg2-bin"
    "QUILLON_GST_LAUNCH gst-launch-1.0 gstreamer1.0-tools"
    "QUILLON_GST_INSPECT gst-inspect-1.0 gstreamer1.0-tools")
set(quillon_test_programs
    "XVFB_RUN xvfb-run xvfb"
    "QUILLON_XAUTH xauth xauth"
    "QUILLON_SMBCLIENT smbclient smbclient"
    "QUILLON_RPCCLIENT rpcclient smbclient"
    "QUILLON_NMBLOOKUP nmblookup samba-common-bin"
    "QUILLON_TSHARK tshark tshark"
    "QUILLON_JQ jq jq"
    "QUILLON_CURL curl curl"
    "QUILLON_ZIP zip zip"
    "QUILLON_UNZIP unzip unzip"
    "QUILLON_OPENSSL openssl openssl"
    "QUILLON_PDFINFO pdfinfo poppler-utils"
    "QUILLON_PDFTOTEXT pdftotext poppler-utils"
    "QUILLON_PYTHON3 python3 python3"
    "QUILLON_XMLLINT xmllint libxml2-utils"
    "QUILLON_IDENTIFY identify imagemagick"
    "QUILLON_GETFATTR getfattr attr"
    "QUILLON_AVAHI_DAEMON avahi-daemon avahi-daemon"
    "QUILLON_AVAHI_BROWSE avahi-browse avahi-utils"
    "QUILLON_AVAHI_PUBLISH avahi-publish avahi-utils"
    "QUILLON_DBUS_DAEMON dbus-daemon dbus-daemon"
    "QUILLON_IP ip iproute2"
    "QUILLON_UNSHARE unshare util-linux")

# <element> <package>: the tutorial clips and narrations are made with the first group; the
# application's movie and sound players decode them with the second.
set(quillon_build_elements
    "videotestsrc gstreamer1.0-plugins-base"
    "textoverlay gstreamer1.0-x"
    "timeoverlay gstreamer1.0-x"
    "videoconvert gstreamer1.0-plugins-base"
    "vp9enc gstreamer1.0-plugins-good"
    "mp4mux gstreamer1.0-plugins-good"
    "filesink libgstreamer1.0-0"
    "audiotestsrc gstreamer1.0-plugins-base"
    "audioconvert gstreamer1.0-plugins-base"
    "lamemp3enc gstreamer1.0-plugins-good")
set(quillon_playback_elements
    "filesrc libgstreamer1.0-0"
    "decodebin gstreamer1.0-plugins-base"
    "qtdemux gstreamer1.0-plugins-good"
    "vp9dec gstreamer1.0-plugins-good"
    "mpegaudioparse gstreamer1.0-plugins-good"
    "mpg123audiodec gstreamer1.0-plugins-good"
    "appsink gstreamer1.0-plugins-base"
    "audioresample gstreamer1.0-plugins-base"
    "autoaudiosink gstreamer1.0-plugins-good"
    "fakesink libgstreamer1.0-0")

# Finds each program of the lists named, then asks GStreamer for each element, and stops with one
# message that names everything missing and the packages to install.
function(quillon_check_outside_tools)
    set(missing)
    set(packages)
    foreach(list IN LISTS ARGN)
        foreach(entry IN LISTS ${list})
            separate_arguments(fields UNIX_COMMAND "${entry}")
            list(GET fields 0 variable)
            list(GET fields 1 program)
            list(GET fields 2 package)
            find_program(${variable} ${program})
            if(NOT ${variable})
                list(APPEND missing "  program ${program} (Debian package ${package})")
                list(APPEND packages ${package})
            endif()
        endforeach()
    endforeach()
    if(QUILLON_GST_INSPECT)
        # One listing of every element ("plugin:  element: description" lines) answers them all.
        execute_process(COMMAND "${QUILLON_GST_INSPECT}" OUTPUT_VARIABLE elements ERROR_QUIET)
        foreach(entry IN LISTS quillon_build_elements quillon_playback_elements)
            separate_arguments(fields UNIX_COMMAND "${entry}")
            list(GET fields 0 element)
            list(GET fields 1 package)
            string(FIND "${elements}" ":  ${element}: " found)
            if(found EQUAL -1)
                list(APPEND missing "  GStreamer element ${element} (Debian package ${package})")
                list(APPEND packages ${package})
            endif()
        endforeach()
    endif()
    if(missing)
        list(REMOVE_DUPLICATES packages)
        list(JOIN missing "\n" lines)
        list(JOIN packages " " install)
        message(FATAL_ERROR "Missing outside tools:\n${lines}\n"
            "Install them with: sudo apt-get install --no-install-recommends ${install}\n"
            "(scripts/run and scripts/test install every package of scripts/packages.txt)")
    endif()
endfunction()

if(QUILLON_TESTS)
    quillon_check_outside_tools(quillon_build_programs quillon_test_programs)
else()
    quillon_check_outside_tools(quillon_build_programs)
endif()
