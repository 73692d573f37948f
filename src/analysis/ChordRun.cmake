# The chord analysis run: audio file in, chord document out, through the
# recogniser driven as a Vamp plug-in.
target_sources(vorla_analysis PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/ChordAnalysis.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ChordFrames.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ChordSpans.cpp)

target_link_libraries(vorla_analysis PUBLIC vorla_recogniser vorla_document)
