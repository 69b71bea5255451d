# The one version number of every program and package, taken from the
# project() call: a generated header carries it to the code and to the
# Windows version resource, CPack takes it for the packages.
configure_file(${CMAKE_CURRENT_LIST_DIR}/QuillmereVersion.h.in ${PROJECT_BINARY_DIR}/generated/QuillmereVersion.h @ONLY)

add_library(qm_version INTERFACE)
target_include_directories(qm_version INTERFACE ${PROJECT_BINARY_DIR}/generated)
set(QM_VERSION_HEADER ${PROJECT_BINARY_DIR}/generated/QuillmereVersion.h)
