# The program's modules, lowest first: the main build and the fuzzing build
# both add exactly these (src/<module>/CMakeLists.txt).
set(QUOX_MODULES runtime textutil host console colourtext input dosfiles installer setupcheck cli)
