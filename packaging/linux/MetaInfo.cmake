# Makes the AppStream metadata, QM_METAINFO_OUT, from its template. Needs
# QM_APP_ID, QM_VERSION, QM_RELEASE_DATE and QM_SCREENSHOTS_DIR (the
# pictures scripts/screenshots-linux makes); QM_SCREENSHOT_BASE_URL, where
# those pictures are published, may be empty. AppStream takes a screenshot
# only from a web address, so without one the metadata names none. Included
# by Packaging.cmake, or run with cmake -P (scripts/test-package checks the
# metadata with an address of its own).

# The width and height of a PNG picture, from its header.
function(qm_png_size file out_width out_height)
  file(READ ${file} header OFFSET 16 LIMIT 8 HEX)
  string(SUBSTRING ${header} 0 8 width)
  string(SUBSTRING ${header} 8 8 height)
  math(EXPR width "0x${width}")
  math(EXPR height "0x${height}")
  set(${out_width} ${width} PARENT_SCOPE)
  set(${out_height} ${height} PARENT_SCOPE)
endfunction()

set(QM_APPSTREAM_SCREENSHOTS "")
if(QM_SCREENSHOT_BASE_URL)
  set(base "${QM_SCREENSHOT_BASE_URL}")
  if(NOT base MATCHES "/$")
    string(APPEND base "/")
  endif()
  qm_png_size(${QM_SCREENSHOTS_DIR}/linux-main-window-en.png en_width en_height)
  qm_png_size(${QM_SCREENSHOTS_DIR}/linux-main-window.png ja_width ja_height)
  set(QM_APPSTREAM_SCREENSHOTS "
  <screenshots>
    <screenshot type=\"default\">
      <caption>The window watching a directory, after it collected three files</caption>
      <caption xml:lang=\"ja\">ディレクトリを監視し、3 つのファイルを集めたところ</caption>
      <image type=\"source\" width=\"${en_width}\" height=\"${en_height}\">${base}linux-main-window-en.png</image>
      <image type=\"source\" width=\"${ja_width}\" height=\"${ja_height}\" xml:lang=\"ja\">${base}linux-main-window.png</image>
    </screenshot>
  </screenshots>")
endif()
configure_file(${CMAKE_CURRENT_LIST_DIR}/${QM_APP_ID}.metainfo.xml.in ${QM_METAINFO_OUT} @ONLY)
