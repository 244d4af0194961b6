# A manual page as a plain HTML file, for systems without man: the text man
# would show (groff's own HTML device has no Japanese glyphs), in UTF-8.
#
# cmake -D GROFF=... -D PAGE=man/d88cut.1 -D OUTPUT=d88cut-manual.html -P man_page_html.cmake
execute_process(COMMAND "${GROFF}" -man -Tutf8 -P-cbou "${PAGE}"
                RESULT_VARIABLE status OUTPUT_VARIABLE text ERROR_VARIABLE warnings)
if(NOT status EQUAL 0 OR NOT warnings STREQUAL "")
  message(FATAL_ERROR "groff could not render ${PAGE} (status ${status}):\n${warnings}")
endif()
string(REPLACE "&" "&amp;" text "${text}")
string(REPLACE "<" "&lt;" text "${text}")
string(REPLACE ">" "&gt;" text "${text}")
get_filename_component(name "${PAGE}" NAME)
string(REGEX REPLACE "\\.([0-9])$" "(\\1)" title "${name}")
file(WRITE "${OUTPUT}" "<!DOCTYPE html>
<html lang=\"en\">
<head>
<meta charset=\"utf-8\">
<title>${title}</title>
</head>
<body>
<pre>
${text}</pre>
</body>
</html>
")
