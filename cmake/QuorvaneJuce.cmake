# JUCE's modules, compiled once into one static library.
#
# Debian's JUCE has its bundled codecs removed, so the module options switch that code off
# and the system's own zlib, libpng, libjpeg, FLAC and Ogg/Vorbis libraries are linked instead.
# The web browser and libcurl support stay off: HTTP goes through the curl program.

find_package(PkgConfig REQUIRED)
pkg_check_modules(QV_SYSTEM_CODECS REQUIRED IMPORTED_TARGET
    zlib libpng libjpeg flac vorbis vorbisenc vorbisfile ogg)
pkg_check_modules(QV_FFTW REQUIRED IMPORTED_TARGET fftw3f)

# Settings that change what JUCE's headers declare: every target that includes a JUCE header
# must see the same values, so they travel with the library's interface.
set(QV_JUCE_DEFINITIONS
    JUCE_GLOBAL_MODULE_SETTINGS_INCLUDED=1
    JUCE_INCLUDE_ZLIB_CODE=0
    JUCE_INCLUDE_PNGLIB_CODE=0
    JUCE_INCLUDE_JPEGLIB_CODE=0
    JUCE_INCLUDE_FLAC_CODE=0
    JUCE_INCLUDE_OGGVORBIS_CODE=0
    JUCE_USE_FLAC=1
    JUCE_USE_OGGVORBIS=1
    JUCE_USE_MP3AUDIOFORMAT=1
    JUCE_USE_CURL=0
    JUCE_WEB_BROWSER=0
    JUCE_MODAL_LOOPS_PERMITTED=1
    JUCE_DISPLAY_SPLASH_SCREEN=0
    JUCE_REPORT_APP_USAGE=0
    JUCE_VST3_CAN_REPLACE_VST2=0
    JUCE_VST3_EMULATE_MIDI_CC_WITH_PARAMETERS=0
    JUCE_JACK=1
    JUCE_ALSA=1
    JUCE_USE_XRANDR=1
    JUCE_USE_XINERAMA=1
    JUCE_USE_XCURSOR=1
    JUCE_SILENCE_XCODE_15_LINKER_WARNING=1)

set(QV_JUCE_MODULES
    juce::juce_core juce::juce_events juce::juce_data_structures juce::juce_graphics
    juce::juce_gui_basics juce::juce_gui_extra juce::juce_audio_basics juce::juce_audio_devices
    juce::juce_audio_formats juce::juce_audio_processors juce::juce_audio_utils
    juce::juce_dsp juce::juce_opengl)

# Builds a static library named `name` holding the given JUCE modules, compiled with the
# shared definitions plus any extra ones.
function(qv_add_juce_module_library name)
    cmake_parse_arguments(ARG "" "" "MODULES;DEFINITIONS" ${ARGN})
    add_library(${name} STATIC)
    set_target_properties(${name} PROPERTIES POSITION_INDEPENDENT_CODE ON)
    target_link_libraries(${name}
        PRIVATE ${ARG_MODULES}
        PUBLIC juce::juce_recommended_config_flags
               PkgConfig::QV_SYSTEM_CODECS)
    target_compile_definitions(${name} PUBLIC ${QV_JUCE_DEFINITIONS} ${ARG_DEFINITIONS})
    # Consumers need the module headers and the module definitions, but must not compile
    # the module sources again: re-export only the include paths and definitions.
    target_include_directories(${name} INTERFACE
        $<TARGET_PROPERTY:${name},INCLUDE_DIRECTORIES>)
    target_compile_definitions(${name} INTERFACE
        $<TARGET_PROPERTY:${name},COMPILE_DEFINITIONS>)
endfunction()

qv_add_juce_module_library(quorvane_juce MODULES ${QV_JUCE_MODULES})

# The dsp module's transforms run on Debian's single-precision FFTW (libfftw3-dev), linked at
# build time, instead of the framework's fallback transform; the analyser calls FFTW itself
# (engine/analysis/RealSpectrumTransform). The switch only changes the module's own source, so it
# is set on that file alone.
set_source_files_properties(${JUCE_MODULES_DIR}/juce_dsp/juce_dsp.cpp
    PROPERTIES COMPILE_DEFINITIONS JUCE_DSP_USE_STATIC_FFTW=1)
target_link_libraries(quorvane_juce PUBLIC PkgConfig::QV_FFTW)

# The JACK client that the preview device opens is named after the program (the framework's
# own name for it is "JUCEJack"): that is the name JACK's connection tools show. The name is
# only read by the audio-devices module's own source.
set_source_files_properties(${JUCE_MODULES_DIR}/juce_audio_devices/juce_audio_devices.cpp
    PROPERTIES COMPILE_DEFINITIONS "JUCE_JACK_CLIENT_NAME=\"Quorvane Studio\"")

# A second module library with VST3 hosting switched on, for the test host that loads the built
# plug-in the way a DAW does. Only the modules hosting needs, so the extra compile stays small.
function(qv_add_vst3_host_module_library name)
    qv_add_juce_module_library(${name}
        MODULES juce::juce_core juce::juce_events juce::juce_data_structures juce::juce_graphics
                juce::juce_gui_basics juce::juce_gui_extra juce::juce_audio_basics
                juce::juce_audio_processors
        DEFINITIONS JUCE_PLUGINHOST_VST3=1)
endfunction()
