# The plug-in's shared-code target "Vornel" is a static library holding JUCE's modules and the
# objects of the product's layers (vornel_add_layer); the format wrappers, the tests, the
# benchmark and the tools all link it.
set(VORNEL_LV2_URI "https://vornel.audio/plugins/vornel")
set(VORNEL_SUPPORT_EMAIL "support@vornel.audio")
set(VORNEL_LICENCE_IRI "http://usefulinc.com/doap/licenses/gpl")
# The LV2 bundle declares the plug-in classes of these categories too (tools/mend_lv2_ttl.py).
set(VORNEL_VST3_CATEGORIES Fx Dynamics EQ)

juce_add_plugin(Vornel
    PRODUCT_NAME "Vornel"
    COMPANY_NAME "HVK Audio"
    COMPANY_WEBSITE "https://vornel.audio"
    COMPANY_EMAIL "${VORNEL_SUPPORT_EMAIL}"
    BUNDLE_ID "audio.vornel.plugin"
    PLUGIN_MANUFACTURER_CODE Hvka
    PLUGIN_CODE Vrnl
    IS_SYNTH FALSE
    NEEDS_MIDI_INPUT FALSE
    NEEDS_MIDI_OUTPUT FALSE
    IS_MIDI_EFFECT FALSE
    EDITOR_WANTS_KEYBOARD_FOCUS FALSE
    NEEDS_CURL TRUE
    COPY_PLUGIN_AFTER_BUILD FALSE
    LV2URI "${VORNEL_LV2_URI}"
    VST3_CATEGORIES ${VORNEL_VST3_CATEGORIES}
    AU_MAIN_TYPE kAudioUnitType_Effect
    FORMATS ${VORNEL_FORMATS})

# The plug-in binaries export their entry points only.
if(NOT APPLE)
    foreach(format VST3 LV2)
        string(TOLOWER ${format} map)
        set(map_file ${CMAKE_SOURCE_DIR}/cmake/${map}-exports.map)
        target_link_options(Vornel_${format} PRIVATE -Wl,--version-script=${map_file})
        set_property(TARGET Vornel_${format} APPEND PROPERTY LINK_DEPENDS ${map_file})
    endforeach()

    # JUCE's step that writes the LV2 bundle's Turtle files makes an editor, and JUCE then asks
    # gsettings whether the desktop's theme is dark, which leaves dconf's cache in the user's HOME
    # (~/.cache/dconf/user): the build's own steps take GSettings' memory backend instead.
    # JUCE adds that step itself, so only a launcher for this folder's steps reaches it.
    set_property(DIRECTORY ${CMAKE_SOURCE_DIR} PROPERTY RULE_LAUNCH_CUSTOM "env GSETTINGS_BACKEND=memory")

    # JUCE writes the bundle's Turtle files after the link (a step added before this one);
    # this mends what JUCE 7 writes wrongly (see the script).
    find_package(Python3 REQUIRED COMPONENTS Interpreter)
    string(REPLACE ";" "," categories "${VORNEL_VST3_CATEGORIES}")
    add_custom_command(TARGET Vornel_LV2 POST_BUILD
        COMMAND Python3::Interpreter ${CMAKE_SOURCE_DIR}/tools/mend_lv2_ttl.py
                "$<TARGET_FILE_DIR:Vornel_LV2>" "${VORNEL_SUPPORT_EMAIL}" "${VORNEL_LICENCE_IRI}" "${categories}"
        VERBATIM)
endif()

# Sanitizer and coverage runtimes link into executables only, not into plug-in modules: those
# builds test the code through the test executables and leave the formats out.
set(VORNEL_INSTRUMENTED OFF)
if(VORNEL_BUILD_FUZZERS OR NOT VORNEL_SANITIZE STREQUAL "")
    set(VORNEL_INSTRUMENTED ON)
    foreach(format ${VORNEL_FORMATS})
        set_target_properties(Vornel_${format} PROPERTIES EXCLUDE_FROM_ALL TRUE)
    endforeach()
endif()

juce_add_binary_data(VornelBinaryData
    HEADER_NAME BinaryData.h
    NAMESPACE BinaryData
    SOURCES ${CMAKE_SOURCE_DIR}/resources/porcelain-bakelite-small-knob.png)
set_target_properties(VornelBinaryData PROPERTIES POSITION_INDEPENDENT_CODE ON)

target_compile_definitions(Vornel
    PUBLIC
        JUCE_WEB_BROWSER=0
        JUCE_USE_CURL=1
        JUCE_USE_FLAC=0
        JUCE_USE_OGGVORBIS=0
        JUCE_VST3_CAN_REPLACE_VST2=0
        JUCE_DISPLAY_SPLASH_SCREEN=0
        JUCE_REPORT_APP_USAGE=0
        JUCE_MODAL_LOOPS_PERMITTED=1
        JucePlugin_LV2URI="${VORNEL_LV2_URI}"
        VORNEL_VERSION_STRING="${PROJECT_VERSION}"
        VORNEL_UPDATE_BASE_URL="${VORNEL_UPDATE_BASE_URL}"
        VORNEL_DOWNLOAD_BASE_URL="${VORNEL_DOWNLOAD_BASE_URL}")

target_link_libraries(Vornel
    PRIVATE
        VornelBinaryData
        juce::juce_audio_utils
        juce::juce_dsp
    PUBLIC
        juce::juce_recommended_config_flags
        juce::juce_recommended_warning_flags)

target_compile_options(Vornel PUBLIC $<$<CXX_COMPILER_ID:GNU>:-Wno-dangling-pointer>)

# Lets a test or a tool link the product code with JUCE's headers and settings of the plug-in.
function(vornel_link_core target)
    target_link_libraries(${target} PRIVATE Vornel VornelBinaryData)
    target_include_directories(${target} PRIVATE $<TARGET_PROPERTY:Vornel,INCLUDE_DIRECTORIES>)
    target_compile_definitions(${target} PRIVATE $<TARGET_PROPERTY:Vornel,COMPILE_DEFINITIONS>)
    target_compile_options(${target} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-dangling-pointer>)
endfunction()

# The Standalone's own application: it exits with a message where JUCE's would crash without a
# display, and its window keeps the editor's size under any window manager.
if(TARGET Vornel_Standalone)
    target_sources(Vornel_Standalone PRIVATE ${CMAKE_SOURCE_DIR}/standalone/StandaloneApp.cpp)
    target_compile_definitions(Vornel_Standalone PRIVATE JUCE_USE_CUSTOM_PLUGIN_STANDALONE_APP=1)
endif()

# With VORNEL_WARNINGS_AS_ERRORS (the test command sets it), a warning in the target's own sources
# fails the build; JUCE's module sources keep their warnings. Call it in the folder that made the
# target, after its sources are added: source properties belong to that folder.
function(vornel_warnings_as_errors target)
    if(NOT VORNEL_WARNINGS_AS_ERRORS)
        return()
    endif()
    get_target_property(sources ${target} SOURCES)
    set(own "")
    foreach(source ${sources})
        get_filename_component(path "${source}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
        string(FIND "${path}" "${CMAKE_SOURCE_DIR}/" at)
        if(at EQUAL 0 AND path MATCHES "\\.(cpp|c)$")
            list(APPEND own "${path}")
        endif()
    endforeach()
    if(own)
        set_property(SOURCE ${own} APPEND PROPERTY COMPILE_OPTIONS -Werror)
    endif()
endfunction()

# JUCE's headers, parsed once per target instead of once per source file.
set(VORNEL_JUCE_HEADERS <juce_audio_processors/juce_audio_processors.h> <juce_dsp/juce_dsp.h>)
function(vornel_precompile_headers target)
    target_precompile_headers(${target} PRIVATE ${ARGN})
endfunction()

# JUCE's headers with the plug-in's settings, without JUCE's module sources: what a layer compiles
# with. The format wrappers define their own settings, so a layer keeps these to itself (PRIVATE)
# and each program that links the product takes them through vornel_link_core.
add_library(vornel_juce INTERFACE)
target_include_directories(vornel_juce INTERFACE $<TARGET_PROPERTY:Vornel,INCLUDE_DIRECTORIES>)
target_compile_definitions(vornel_juce INTERFACE $<TARGET_PROPERTY:Vornel,COMPILE_DEFINITIONS>)
target_compile_options(vornel_juce INTERFACE $<TARGET_PROPERTY:Vornel,COMPILE_OPTIONS>)

# One layer of the product: an object library whose objects go into Vornel, so JUCE still
# compiles once. A layer sees only its own folder and those of the layers it links: each folder is
# reached through an include root holding just that folder, so an include from a layer it does
# not link fails to compile. Call it in the layer's folder, with its sources.
function(vornel_add_layer layer)
    set(target vornel_${layer})
    add_library(${target} OBJECT ${ARGN})
    set(root ${CMAKE_BINARY_DIR}/layers/${layer})
    file(MAKE_DIRECTORY ${root})
    file(CREATE_LINK ${CMAKE_SOURCE_DIR}/${layer} ${root}/${layer} SYMBOLIC)
    target_include_directories(${target} PUBLIC ${root})
    target_link_libraries(${target} PRIVATE vornel_juce)
    # The plug-in's own code settings (JUCE gives them to its shared-code target).
    set_target_properties(${target} PROPERTIES
        VISIBILITY_INLINES_HIDDEN TRUE
        C_VISIBILITY_PRESET hidden
        CXX_VISIBILITY_PRESET hidden)
    # One precompiled JUCE header for every layer: they compile with the same settings.
    if(layer STREQUAL "common")
        vornel_precompile_headers(${target} ${VORNEL_JUCE_HEADERS})
    else()
        target_precompile_headers(${target} REUSE_FROM vornel_common)
    endif()
    vornel_warnings_as_errors(${target})
    target_sources(Vornel PRIVATE $<TARGET_OBJECTS:${target}>)
    # Programs that link Vornel see every layer's headers.
    target_link_libraries(Vornel INTERFACE ${target})
endfunction()

# Lowest first: a layer links only layers added before it.
foreach(layer common dsp presets updates ui plugin)
    add_subdirectory(${CMAKE_SOURCE_DIR}/${layer})
endforeach()
