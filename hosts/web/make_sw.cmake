# Writes the service worker of one build of the page: cmake -DTEMPLATE=...
# -DOUTPUT=... -DPAGE_DIR=... "-DFILES=a;b;..." -P make_sw.cmake. Its digest
# of the page's files makes a new build a new worker.
set(_all "")
set(_names "")
foreach(_f IN LISTS FILES)
  file(SHA256 ${PAGE_DIR}/${_f} _sum)
  string(APPEND _all "${_f} ${_sum}\n")
  list(APPEND _names "'${_f}'")
endforeach()
string(SHA256 TAVREK_WEB_BUILD "${_all}")
string(SUBSTRING ${TAVREK_WEB_BUILD} 0 16 TAVREK_WEB_BUILD)
list(JOIN _names ", " TAVREK_WEB_FILES)
configure_file(${TEMPLATE} ${OUTPUT} @ONLY)
