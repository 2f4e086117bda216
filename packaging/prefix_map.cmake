# Included after project() by scripts/build-deb.sh (CMAKE_PROJECT_INCLUDE):
# the source and build folders, which the programs' debug information names
# and so their GNU build IDs hash, are mapped to "." and "build", so that the
# packages are the same whichever folders they are built in. The build
# folder's map comes last: it wins where the build folder is in the source.
add_compile_options("-ffile-prefix-map=${PROJECT_SOURCE_DIR}=." "-ffile-prefix-map=${PROJECT_BINARY_DIR}=build")
