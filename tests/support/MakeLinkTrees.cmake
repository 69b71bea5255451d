# Makes, on the host, the trees with real directory links that the Windows
# scan walks under wine (tests/engine/LinkScanTests_win32.cpp): wine cannot
# make such a link itself. Each tree holds one link only, so that a scan that
# follows links still ends (at the path limit) and fails instead of hanging.
#   cmake -DDIR=<directory> -P MakeLinkTrees.cmake
if(NOT DIR)
  message(FATAL_ERROR "DIR names no directory")
endif()
file(REMOVE_RECURSE ${DIR})
file(MAKE_DIRECTORY ${DIR}/outside ${DIR}/parent/sub ${DIR}/root/sub ${DIR}/beside/sub)
file(CREATE_LINK .. ${DIR}/parent/sub/up SYMBOLIC)
file(CREATE_LINK ${DIR}/root ${DIR}/root/sub/top SYMBOLIC)
file(CREATE_LINK ../../outside ${DIR}/beside/sub/out SYMBOLIC)
