# The command's catalogue against the texts its sources hold (the template
# the build makes from them, POT): every text translated in po/ja.po, none
# fuzzy, none there that the sources no longer have, and the template kept
# in po/ the same as the sources'.
#   cmake -DMSGCMP=... -DPOT=... -DPO_DIR=... -P CheckCatalogue.cmake
function(compare what definitions references)
  execute_process(COMMAND ${MSGCMP} ${ARGN} ${definitions} ${references}
    RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT status EQUAL 0)
    message(SEND_ERROR "${what}:\n${out}${err}")
  endif()
endfunction()

compare("po/ja.po lacks a translation of a text of the sources (run the update-collect-po target)" ${PO_DIR}/ja.po ${POT})
compare("po/ja.po holds a text the sources no longer have" ${POT} ${PO_DIR}/ja.po --use-untranslated)
compare("po/quillmere-collect.pot lacks a text of the sources (run the update-collect-po target)"
  ${PO_DIR}/quillmere-collect.pot ${POT} --use-untranslated)
compare("po/quillmere-collect.pot holds a text the sources no longer have" ${POT} ${PO_DIR}/quillmere-collect.pot
  --use-untranslated)
