# Gathers a seed corpus for each fuzz target from the fixtures, one folder per target under OUT:
#   fonts          the fixture fonts, sound and damaged
#   settings_load  the settings messages make_fuzz_corpus wrote into CORPUS
#   direct_save    the URIs in tests/fuzz/corpus/direct-save
#   x11_selections the scripts in tests/fuzz/corpus/x11-selections
#   x11_xdnd       the scripts in tests/fuzz/corpus/x11-xdnd
foreach(folder fonts settings_load direct_save x11_selections x11_xdnd)
  file(MAKE_DIRECTORY ${OUT}/${folder})
endforeach()
file(GLOB fonts ${SOURCE}/tests/fixtures/fonts/* ${SOURCE}/tests/fixtures/damaged-fonts/*
     ${SOURCE}/tests/fixtures/extra-fonts/*)
file(COPY ${fonts} DESTINATION ${OUT}/fonts)
file(GLOB settings ${CORPUS}/settings* ${CORPUS}/empty)
file(COPY ${settings} DESTINATION ${OUT}/settings_load)
file(GLOB uris ${SOURCE}/tests/fuzz/corpus/direct-save/*)
file(COPY ${uris} DESTINATION ${OUT}/direct_save)
file(GLOB scripts ${SOURCE}/tests/fuzz/corpus/x11-selections/*)
file(COPY ${scripts} DESTINATION ${OUT}/x11_selections)
file(GLOB scripts ${SOURCE}/tests/fuzz/corpus/x11-xdnd/*)
file(COPY ${scripts} DESTINATION ${OUT}/x11_xdnd)
