# qm-dsp (Debian: libqm-dsp-dev): the onset function and the beat tracker
# the analysis builds on. It ships no pkg-config file, and its headers
# include each other from the qm-dsp folder itself, so that folder is the
# include path. Defines the target qmdsp::qmdsp.
include_guard(GLOBAL)

find_path(VORLA_QMDSP_INCLUDE_DIR dsp/tempotracking/TempoTrackV2.h PATH_SUFFIXES qm-dsp)
find_library(VORLA_QMDSP_LIBRARY qm-dsp)
if(NOT VORLA_QMDSP_INCLUDE_DIR OR NOT VORLA_QMDSP_LIBRARY)
    message(FATAL_ERROR "The qm-dsp library is missing (Debian: libqm-dsp-dev); run scripts/setup.sh")
endif()

add_library(qmdsp::qmdsp UNKNOWN IMPORTED GLOBAL)
set_target_properties(qmdsp::qmdsp PROPERTIES
    IMPORTED_LOCATION ${VORLA_QMDSP_LIBRARY}
    INTERFACE_INCLUDE_DIRECTORIES ${VORLA_QMDSP_INCLUDE_DIR}
    # Its headers are not ours to keep free of warnings.
    INTERFACE_SYSTEM_INCLUDE_DIRECTORIES ${VORLA_QMDSP_INCLUDE_DIR})
